// A contract every Platform backend keeps, run against each backend.
//
// A backend's test file instantiates the suite with a factory:
//   INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract,
//                            ::testing::Values(PlatformCase{"win32", MakeWin32}),
//                            PlatformCaseName);
// The factory gives a fresh platform and an empty scratch folder on it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace orvel::platform::testing {

struct PlatformUnderTest {
  std::unique_ptr<Platform> platform;
  std::string scratch;      // an existing, empty folder; Windows path, no trailing "\"
  std::string registryKey;  // a key below HKEY_LOCAL_MACHINE the test may create
  std::function<void()> cleanup;  // removes what the test left (may be empty)
  // A file's bytes as the backend's storage holds them; nothing when it
  // cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> readFile;
};

struct PlatformCase {
  std::string name;
  std::function<PlatformUnderTest()> make;
};

// Shown by GoogleTest and ctest instead of the case's bytes.
inline void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.name; }

inline std::string PlatformCaseName(const ::testing::TestParamInfo<PlatformCase>& info) {
  return info.param.name;
}

class PlatformContract : public ::testing::TestWithParam<PlatformCase> {
 protected:
  void SetUp() override { under_ = GetParam().make(); }
  void TearDown() override {
    if (under_.cleanup) under_.cleanup();
  }
  Platform& platform() { return *under_.platform; }
  std::string Scratch(const std::string& name) const { return under_.scratch + "\\" + name; }
  std::optional<std::string> ReadBack(const std::string& name) const {
    return under_.readFile(Scratch(name));
  }
  PlatformUnderTest under_;
};

}  // namespace orvel::platform::testing
