// Arbitrary bytes as an archive file: opening and reading every entry must
// stay inside the file and the buffers, whatever the trailer, directory or
// streams say, and a damaged entry must fail alone, with its reason: a
// report of the error service is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/resfile.h"
#include "fuzz/fuzz_support.h"
#include "runtime/error.h"

namespace {

// Bigger entries are skipped: allocating them is legal but only slows the
// fuzzer down (the memory limit would report them as findings).
constexpr std::uint32_t kLargestRead = 16u << 20;

// A private folder holds the input file and an "error.lst" that goes to
// /dev/null, so the run leaves nothing behind.
std::string scratchFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchFolder();
  scratchFile = (std::filesystem::current_path() / "input.arc").string();
  setRuntimeErrorPresenter(abortOnReport);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratchFile;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  TResFile archive(path, false);
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    if (e->size > kLargestRead) continue;
    std::uint32_t got = 0;
    archive.error = false;
    auto bytes = archive.ReadEntry(e->name, true, &got);
    if (bytes && (got != e->size || bytes[got] != 0)) __builtin_trap();
    if (archive.error == archive.Fault().empty()) __builtin_trap();  // a failure names its reason
  }
  return 0;
}
