// blockSortCompress: fills blocks through the run-length pre-pass, perturbs
// and sorts each, and sends its last column as move-to-front values.
#include <cstring>
#include <memory>
#include <new>

#include "codec/blocksort.h"
#include "codec/blocksort_block.h"
#include "codec/blocksort_coder.h"
#include "codec/blocksort_sort.h"

namespace blocksort {

// Sends one sorted block: header value, move-to-front values with zero runs,
// end of block.
void sendBlock(SymbolEncoder& encoder, const SortStorage& sorted, std::int32_t origin, bool last) {
  encoder.sendBlockHeader(last ? -origin - 1 : origin + 1);
  std::array<std::uint8_t, 256> list{};
  for (int i = 0; i < 256; ++i) list[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const std::int32_t n = sorted.length();
  const std::int32_t* rows = sorted.index();
  std::uint32_t zeros = 0;
  // The rows visit the block in a random order; fetch the words ahead.
  constexpr std::int32_t kAhead = 24;
  const std::uint8_t* words = reinterpret_cast<const std::uint8_t*>(sorted.words());
  for (std::int32_t row = 0; row < n; ++row) {
    if (row + kAhead < n) __builtin_prefetch(words + 4 * static_cast<std::size_t>(rows[row + kAhead]));
    const std::int32_t start = rows[row];
    const std::uint8_t c = sorted.byteAt(start == 0 ? n - 1 : start - 1);
    if (list[0] == c) {
      ++zeros;
      continue;
    }
    // Search and shift in one pass: each byte passed moves one place up.
    std::uint8_t carried = list[0];
    std::size_t j = 1;
    while (list[j] != c) {
      std::swap(carried, list[j]);
      ++j;
    }
    list[j] = carried;
    list[0] = c;
    encoder.sendZeroRun(zeros);
    zeros = 0;
    encoder.sendMTFVal(static_cast<int>(j));
  }
  encoder.sendZeroRun(zeros);
  encoder.sendMTFVal(kEndOfBlock);
}

}  // namespace blocksort

void blockSortCompress(TByteSource& source, TByteSink& destination, ProgressCallback progress) {
  using namespace blocksort;
  if (progress == nullptr) progress = noProgress;
  // The block is filled straight into the key words, which grow with the
  // first block, so a small input costs little: at most 3.6 MB of key words,
  // 3.6 MB of indices and 256 KB of counters.
  SortStorage storage;

  BitWriter out(destination);
  for (unsigned byte : {0x52U, 0x65U, 0x73U, 0x41U + kWriteFactor}) out.putBits8(byte);
  SymbolEncoder encoder(out);
  PairReader pairs(source);
  bool last = false;
  while (!last) {
    std::int32_t length = 0;
    last = getRLEpair(pairs, storage.wordBuffer(), length, progress, kBlockCapacity + 16);
    spotBlock(std::span<std::uint32_t>(storage.words(), static_cast<std::size_t>(length)),
              SpotMode::compress);
    storage.loadFilled(length);
    storage.reserveIndex();
    const std::int32_t origin = doReversibleTransformation(storage);
    sendBlock(encoder, storage, origin, last);
  }
  encoder.finish();
  out.close();
  if (source.bad()) codecFault(__LINE__, "streamBad!");
  source.clear();
  destination.clear();
}
