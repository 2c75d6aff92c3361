// The simulated machine keeps the platform contract, with its drives in
// memory and with its drives below a host folder.
#include <filesystem>

#include "platform/sim/machine.h"
#include "tests/platform/platform_contract.h"
#include "tests/support/unique_folder.h"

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
  const std::filesystem::path folder = orvel::testing::MakeUniqueFolder("orvel-contract");
  return {std::make_unique<sim::SimMachine>(Machine(), folder / "machine"), "C:\\Scratch",
          "SOFTWARE\\Orvel\\Contract", [folder] { std::filesystem::remove_all(folder); }};
}

INSTANTIATE_TEST_SUITE_P(Simulated, PlatformContract,
                         ::testing::Values(PlatformCase{"memory", MakeInMemory},
                                           PlatformCase{"host", MakeOnHost}),
                         PlatformCaseName);

}  // namespace
}  // namespace orvel::platform::testing
