// The example product of examples/demo packed into an archive, whole, with
// files left out, or with two entries damaged: the inputs of the tests that
// preview or read a real setup payload.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

const std::filesystem::path kDemoFolder =
    std::filesystem::path(ORVEL_TEST_DATA_DIR) / ".." / ".." / "examples" / "demo";

// The arguments of `orvel add ARCHIVE` that pack the example with LZ (run in
// kDemoFolder), leaving out the files named in skip.
inline std::vector<std::string> DemoAddArgs(const std::string& archive, const std::vector<std::string>& skip = {}) {
  std::vector<std::string> args = {"add", archive, "--method", "lz", "-q"};
  for (const char* f : {"Orvel.ini", "English.clg", "Russian.clg", "logo.bmp", "demo.exe", "readme.txt",
                        "langs/english.lng", "uninst.exe"})
    if (std::find(skip.begin(), skip.end(), f) == skip.end()) args.push_back(f);
  return args;
}

// Flips one byte of demo.exe and one of readme.txt in an archive that
// DemoAddArgs packed (offsets in its LZ layout, which is fixed), so that
// both fail their CRC and the other entries stay intact.
inline void DamageDemo(const std::filesystem::path& archive) {
  std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
  for (std::streamoff at : {1448 + 20, 1502 + 30}) {
    file.seekg(at);
    const char c = static_cast<char>(file.get());
    file.seekp(at);
    file.put(static_cast<char>(c ^ 0x5A));
  }
}
