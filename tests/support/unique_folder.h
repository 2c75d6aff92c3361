// A fresh folder below the system's temporary folder for one test, under a
// name no other test process can be using: ctest runs tests as separate
// processes in parallel, and those all start with the same counters and
// the same GoogleTest seed.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace orvel::testing {

inline std::filesystem::path MakeUniqueFolder(const std::string& prefix) {
  static std::random_device entropy;
  for (;;) {
    auto folder = std::filesystem::temp_directory_path() /
                  (prefix + "-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
    std::error_code error;
    // Creation fails for a folder that exists, so the folder is ours alone.
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error && error != std::errc::file_exists) return {};
  }
}

}  // namespace orvel::testing
