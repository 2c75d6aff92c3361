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
  // Like reserve, but the present contents may go: the old storage is freed
  // before the new is taken, so the two never coexist.
  void reserveDiscarding(std::size_t needed, std::size_t limit) {
    if (needed <= size_) return;
    const std::size_t keep = size_;
    data_.reset();
    size_ = 0;
    reserve(std::max(needed, std::min(keep * 2, limit)), limit);
  }
  void release() {
    data_.reset();
    size_ = 0;
  }

 private:
  const char* failure_;
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
};

enum class SpotMode { compress, decompress };

// Block elements are bytes, or key words that carry the byte in their top
// eight bits (the compressor fills its key words directly).
template <class T>
inline constexpr int kByteShift = static_cast<int>(sizeof(T) - 1) * 8;

// Changes the bytes at positions 8000, 15983, 23983, ... below the highest
// index by +1 (compress) or -1 (decompress), modulo 256. Blocks whose highest
// index is 8000 or less stay as they are.
template <class T>
void spotBlock(std::span<T> block, SpotMode mode) {
  // Next step after step d in the cycle 1, 4, 5, 9, 2, 6, 7, 3.
  static constexpr std::array<int, 10> kNextStep{0, 4, 6, 1, 5, 9, 7, 3, 0, 2};
  const std::int64_t last = static_cast<std::int64_t>(block.size()) - 1;
  // Adding 0xFF in the byte's place subtracts one from it, modulo 256.
  const T delta = static_cast<T>(static_cast<T>(mode == SpotMode::compress ? 1 : 0xFF)
                                 << kByteShift<T>);
  std::int64_t position = 8000;
  int step = 1;
  while (position < last) {
    T& element = block[static_cast<std::size_t>(position)];
    element = static_cast<T>(element + delta);
    step = kNextStep[static_cast<std::size_t>(step)];
    position += 17 * step + 7915;
  }
}
inline void spotBlock(std::span<std::uint8_t> block, SpotMode mode) {
  spotBlock<std::uint8_t>(block, mode);
}

// Reads (byte, run length 1..255) pairs from a source, in chunks.
class PairReader {
 public:
  static constexpr int kMaxRun = 255;

  explicit PairReader(TByteSource& source) : source_(source) {}
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;
  // The next pair, or false at the end of the source.
  bool next(std::uint8_t& byte, int& run) {
    // With a whole run's worth buffered, no refill can cut the run short.
    if (size_ - pos_ < static_cast<std::size_t>(kMaxRun)) return nextNearEnd(byte, run);
    const std::uint8_t* at = buffer_.data() + pos_;
    byte = at[0];
    run = runLength(at);
    pos_ += static_cast<std::size_t>(run);
    return true;
  }

 private:
  bool nextNearEnd(std::uint8_t& byte, int& run);
  bool fill();

  // How many of the kMaxRun bytes from `at` on equal the first, eight at a
  // time once the run is longer than a few.
  static int runLength(const std::uint8_t* at) {
    int run = 1;
    while (run < 4 && at[run] == at[0]) ++run;
    if (run < 4) return run;
    const std::uint64_t pattern = at[0] * 0x0101010101010101ULL;
    while (run + 8 <= kMaxRun) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, at + run, sizeof chunk);
      if (chunk != pattern) break;
      run += 8;
    }
    while (run < kMaxRun && at[run] == at[0]) ++run;
    return run;
  }

  TByteSource& source_;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

// Fills one block from the pairs of in, growing it as needed (up to `limit`
// elements), and stores its length. Returns true when the source ended, in
// which case the block ends with the terminator and is the last. The progress
// callback runs for the first pair of the block and every 32,769th pair.
template <class T>
bool getRLEpair(PairReader& in, GrowingArray<T>& storage, std::int32_t& length,
                ProgressCallback progress, std::size_t limit = kBlockCapacity) {
  constexpr std::uint32_t kProgressEvery = 32769;
  auto element = [](std::uint8_t byte) {
    return static_cast<T>(static_cast<T>(byte) << kByteShift<T>);
  };
  std::int32_t n = 0;
  std::uint32_t untilProgress = 1;
  T* block = storage.data();
  while (n < kBlockFill) {
    if (static_cast<std::size_t>(n) + 5 > storage.size()) {
      storage.reserve(static_cast<std::size_t>(n) + 5, limit);
      block = storage.data();
    }
    if (--untilProgress == 0) {
      progress();
      untilProgress = kProgressEvery;
    }
    std::uint8_t byte = 0;
    int run = 0;
    if (!in.next(byte, run)) {
      block[n++] = element(kTerminator);
      length = n;
      return true;
    }
    // Room for five is there: four copies go in whatever the run's length,
    // and n moves past those that belong to it.
    const T value = element(byte);
    block[n] = value;
    block[n + 1] = value;
    block[n + 2] = value;
    block[n + 3] = value;
    if (run >= 4) {
      block[n + 4] = element(static_cast<std::uint8_t>(run - 4));
      n += 5;
    } else {
      n += run;
    }
  }
  length = n;
  return false;
}

// Words of scratch inverseTransform needs besides the link table, for a
// block of n bytes (a little over n / 4).
std::size_t inverseScratchWords(std::int32_t n);

// Inverts the transform: column holds the block's last column (n bytes, n
// below 2^20), the origin the row of rotation 0 (0 <= origin < n); on return
// column holds the block, exactly as one walk from the origin row gives it
// even when the column is damaged. links is scratch of n words, scratch of
// inverseScratchWords(n).
void inverseTransform(std::uint8_t* column, std::uint32_t* links, std::uint32_t* scratch,
                      std::int32_t n, std::int32_t origin);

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
