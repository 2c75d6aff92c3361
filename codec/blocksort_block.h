// Block contents of the block-sorting codec: the run-length pre-pass that
// fills a block from the source, the fixed perturbation of a few positions,
// and the expansion of a restored block back into bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "codec/stream.h"

namespace blocksort {

// The terminator that closes the last block.
inline constexpr std::uint8_t kTerminator = 0x2A;
// A block is closed once it holds this many bytes (k * 100,000 - 19).
inline constexpr std::int32_t kBlockFill = 9 * 100000 - 19;
// Bytes a compressor block may reach: the fill mark plus one pair of five.
inline constexpr std::int32_t kBlockCapacity = 9 * 100000;

// Reports a failed allocation of working storage (fatal).
[[noreturn]] void growthFailed(const char* message);

// Working storage that starts small and doubles up to what a block needs, so
// small inputs cost little memory. A failed allocation is the fatal fault
// named at construction ("compressOutOfMemory", "uncompressOutOfMemory").
template <class T>
class GrowingArray {
 public:
  explicit GrowingArray(const char* failure) : failure_(failure) {}
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  // Makes room for at least `needed` elements, keeping the present ones; grows
  // by doubling, never beyond `limit` (needed <= limit).
  void reserve(std::size_t needed, std::size_t limit) {
    if (needed <= size_) return;
    std::size_t grown = std::max<std::size_t>({needed, size_ * 2, 4096});
    grown = std::min(grown, limit);
    std::unique_ptr<T[]> next(new (std::nothrow) T[grown]);
    if (!next) growthFailed(failure_);
    if (size_ > 0) std::memcpy(next.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(next);
    size_ = grown;
  }

 private:
  const char* failure_;
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
};

enum class SpotMode { compress, decompress };

// Changes the bytes at positions 8000, 15983, 23983, ... below the highest
// index by +1 (compress) or -1 (decompress), modulo 256. Blocks whose highest
// index is 8000 or less stay as they are.
void spotBlock(std::span<std::uint8_t> block, SpotMode mode);

// Reads (byte, run length 1..255) pairs from a source, in chunks.
class PairReader {
 public:
  explicit PairReader(TByteSource& source) : source_(source) {}
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;
  // The next pair, or false at the end of the source.
  bool next(std::uint8_t& byte, int& run);

 private:
  bool fill();

  TByteSource& source_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

// Fills one block from the pairs of in, growing it as needed, and stores its
// length. Returns true when the source ended, in which case
// the block ends with the terminator and is the last. The progress callback
// runs for the first pair of the block and every 32,769th pair after it.
bool getRLEpair(PairReader& in, GrowingArray<std::uint8_t>& block, std::int32_t& length,
                ProgressCallback progress);

// Where expanded bytes go: a bounded buffer or a sink, both through this
// window of plain memory so the hot loop stays free of virtual calls.
class ExpandTarget {
 public:
  virtual ~ExpandTarget() = default;
  // A run of free bytes to write into; empty when nothing more fits.
  virtual std::span<std::uint8_t> room() = 0;
  // Marks the first count bytes of the last room() as written.
  virtual void commit(std::size_t count) = 0;
};

enum class ExpandStatus { ok, full, missingLength, noTerminator };

// Expands a restored block: after four equal bytes, the next byte tells how
// many more copies follow. The last block must end with the terminator,
// which is not expanded.
ExpandStatus expandBlock(std::span<const std::uint8_t> block, bool lastBlock,
                         ExpandTarget& target);

}  // namespace blocksort
