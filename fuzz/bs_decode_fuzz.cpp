// Decodes arbitrary bytes as a block-sorting stream. The decoder must never
// read or write outside its buffers, and must return every fault of the
// stream to its caller: a report of the error service is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "codec/blocksort.h"
#include "fuzz/fuzz_support.h"
#include "runtime/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchFolder();
  setRuntimeErrorPresenter(abortOnReport);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Long inputs (the reference streams among the seeds) take seconds under
  // the sanitizers; short streams reach every decoder path, several blocks
  // included (a block of one repeated byte costs a few bytes of stream).
  if (size > 65536) return 0;
  // The first byte picks the capacity, so short buffers are fuzzed as well.
  static std::vector<std::uint8_t> buffer(1 << 21);
  const std::size_t capacity = size > 0 && (data[0] & 1) != 0 ? data[0] * 64 : buffer.size();
  TMemorySource source(data, size);
  DecodeResult result = blockSortUncompress(source, buffer.data(), capacity, noProgress);
  if (result.written > capacity) std::abort();
  if (result.ok() != (result.what() == nullptr)) std::abort();
  return 0;
}
