// Arbitrary bytes as an LZ stream: the decoder must stay inside its buffer
// and never copy from before the start, for any capacity.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/lz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the capacity, so small buffers get hit too.
  const std::size_t capacity = (std::size_t{data[0]} | (std::size_t{data[1]} << 8)) * 4;
  std::vector<std::uint8_t> out(capacity);
  TMemorySource source(data + 2, size - 2);
  DecodeResult r = lzUncompress(source, out.data(), out.size(), noProgress);
  if (r.written > capacity) __builtin_trap();
  return 0;
}
