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

// Reads files back through the machine itself.
PlatformUnderTest Under(std::unique_ptr<sim::SimMachine> machine, std::function<void()> cleanup) {
  sim::SimMachine* reader = machine.get();
  return {std::move(machine), "C:\\Scratch", "SOFTWARE\\Orvel\\Contract", std::move(cleanup),
          [reader](const std::string& path) -> std::optional<std::string> {
            auto bytes = reader->ReadFile(path);
            if (!bytes) return std::nullopt;
            return std::string(bytes->begin(), bytes->end());
          }};
}

PlatformUnderTest MakeInMemory() { return Under(std::make_unique<sim::SimMachine>(Machine()), {}); }

PlatformUnderTest MakeOnHost() {
  const std::filesystem::path folder = orvel::testing::MakeUniqueFolder("orvel-contract");
  return Under(std::make_unique<sim::SimMachine>(Machine(), folder / "machine"),
               [folder] { std::filesystem::remove_all(folder); });
}

INSTANTIATE_TEST_SUITE_P(Simulated, PlatformContract,
                         ::testing::Values(PlatformCase{"memory", MakeInMemory},
                                           PlatformCase{"host", MakeOnHost}),
                         PlatformCaseName);

}  // namespace
}  // namespace orvel::platform::testing
