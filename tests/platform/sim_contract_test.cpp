// The simulated machine keeps the platform contract, with its drives in
// memory and with its drives below a host folder.
#include <atomic>
#include <filesystem>

#include "platform/sim/machine.h"
#include "tests/platform/platform_contract.h"

namespace orvel::platform::testing {
namespace {

sim::MachineDescription Machine() {
  sim::MachineDescription machine;
  machine.folders.push_back("C:\\Scratch");
  return machine;
}

PlatformUnderTest MakeInMemory() {
  return {std::make_unique<sim::SimMachine>(Machine()), "C:\\Scratch", "SOFTWARE\\Orvel\\Contract",
          {}};
}

PlatformUnderTest MakeOnHost() {
  static std::atomic<int> counter = 0;
  auto root = std::filesystem::temp_directory_path() /
              ("orvel-contract-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + std::to_string(counter++));
  std::filesystem::remove_all(root);
  return {std::make_unique<sim::SimMachine>(Machine(), root), "C:\\Scratch",
          "SOFTWARE\\Orvel\\Contract", [root] { std::filesystem::remove_all(root); }};
}

INSTANTIATE_TEST_SUITE_P(Simulated, PlatformContract,
                         ::testing::Values(PlatformCase{"memory", MakeInMemory},
                                           PlatformCase{"host", MakeOnHost}),
                         PlatformCaseName);

}  // namespace
}  // namespace orvel::platform::testing
