// Any input packs to a stream that unpacks to exactly that input, with no
// overflow or truncation reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/lz.h"

// Enough for several slides of the encoder's buffer; larger seeds (the
// megabyte reference inputs) are cut so that the runs stay quick.
constexpr std::size_t kLargestInput = 128 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = size < kLargestInput ? size : kLargestInput;
  std::vector<std::uint8_t> packed;
  TMemorySource source(data, size);
  TVectorSink sink(packed);
  const std::int32_t total = lzCompress(source, sink, noProgress);
  if (total < 0 || static_cast<std::size_t>(total) != packed.size()) __builtin_trap();
  std::vector<std::uint8_t> back(size + 1);
  TMemorySource stream(packed.data(), packed.size());
  DecodeResult r = lzUncompress(stream, back.data(), back.size(), noProgress);
  if (!r.ok() || r.written != size || std::memcmp(back.data(), data, size) != 0) __builtin_trap();
  if (stream.position() != packed.size()) __builtin_trap();  // the end item ends the stream
  return 0;
}
