#include "codec/blocksort_block.h"

#include <algorithm>
#include <cstring>

#include "codec/blocksort_coder.h"

namespace blocksort {

void growthFailed(const char* message) { codecFault(__LINE__, message); }

void spotBlock(std::span<std::uint8_t> block, SpotMode mode) {
  // Next step after step d in the cycle 1, 4, 5, 9, 2, 6, 7, 3.
  static constexpr std::array<int, 10> kNextStep{0, 4, 6, 1, 5, 9, 7, 3, 0, 2};
  const std::int64_t last = static_cast<std::int64_t>(block.size()) - 1;
  const std::uint8_t delta = mode == SpotMode::compress ? 1 : 0xFF;
  std::int64_t position = 8000;
  int step = 1;
  while (position < last) {
    block[static_cast<std::size_t>(position)] =
        static_cast<std::uint8_t>(block[static_cast<std::size_t>(position)] + delta);
    step = kNextStep[static_cast<std::size_t>(step)];
    position += 17 * step + 7915;
  }
}

// ---------------------------------------------------------------- pre-pass

bool PairReader::fill() {
  if (ended_) return false;
  size_ = source_.read(buffer_.data(), buffer_.size());
  pos_ = 0;
  if (size_ < buffer_.size()) ended_ = true;
  return size_ > 0;
}

bool PairReader::next(std::uint8_t& byte, int& run) {
  if (pos_ == size_ && !fill()) return false;
  byte = buffer_[pos_++];
  run = 1;
  while (run < 255) {
    if (pos_ == size_ && !fill()) break;
    if (buffer_[pos_] != byte) break;
    ++pos_;
    ++run;
  }
  return true;
}

namespace {
constexpr std::uint32_t kProgressEvery = 32769;
}

bool getRLEpair(PairReader& in, GrowingArray<std::uint8_t>& storage, std::int32_t& length,
                ProgressCallback progress) {
  std::int32_t n = 0;
  std::uint32_t pairs = 0;
  std::uint8_t* block = storage.data();
  while (n < kBlockFill) {
    if (static_cast<std::size_t>(n) + 5 > storage.size()) {
      storage.reserve(static_cast<std::size_t>(n) + 5, kBlockCapacity);
      block = storage.data();
    }
    if (pairs++ % kProgressEvery == 0) progress();
    std::uint8_t byte = 0;
    int run = 0;
    if (!in.next(byte, run)) {
      block[n++] = kTerminator;
      length = n;
      return true;
    }
    if (run < 4) {
      for (int i = 0; i < run; ++i) block[n++] = byte;
    } else {
      std::memset(block + n, byte, 4);
      block[n + 4] = static_cast<std::uint8_t>(run - 4);
      n += 5;
    }
  }
  length = n;
  return false;
}

// ---------------------------------------------------------------- expansion

namespace {

// Writes bytes through an ExpandTarget's rooms.
class Writer {
 public:
  explicit Writer(ExpandTarget& target) : target_(target) { take(); }
  ~Writer() { target_.commit(static_cast<std::size_t>(at_ - begin_)); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool put(std::uint8_t byte) {
    if (at_ == end_ && !next()) return false;
    *at_++ = byte;
    return true;
  }
  bool repeat(std::uint8_t byte, std::size_t count) {
    while (count > 0) {
      if (at_ == end_ && !next()) return false;
      std::size_t n = std::min(count, static_cast<std::size_t>(end_ - at_));
      std::memset(at_, byte, n);
      at_ += n;
      count -= n;
    }
    return true;
  }

 private:
  bool next() {
    target_.commit(static_cast<std::size_t>(at_ - begin_));
    take();
    return at_ != end_;
  }
  void take() {
    std::span<std::uint8_t> room = target_.room();
    begin_ = at_ = room.data();
    end_ = room.data() + room.size();
  }

  ExpandTarget& target_;
  std::uint8_t* begin_ = nullptr;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

}  // namespace

ExpandStatus expandBlock(std::span<const std::uint8_t> block, bool lastBlock,
                         ExpandTarget& target) {
  if (lastBlock && block.empty()) return ExpandStatus::noTerminator;
  const std::size_t count = lastBlock ? block.size() - 1 : block.size();
  Writer out(target);
  int previous = -1;
  int run = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t x = block[i];
    if (!out.put(x)) return ExpandStatus::full;
    run = x == previous ? run + 1 : 1;
    previous = x;
    if (run == 4) {
      // A compressor never ends a block on four equal bytes without their
      // length byte; a stream that does is damaged.
      if (i + 1 >= count) return ExpandStatus::missingLength;
      if (!out.repeat(x, block[++i])) return ExpandStatus::full;
      run = 0;
    }
  }
  if (lastBlock && block[count] != kTerminator) return ExpandStatus::noTerminator;
  return ExpandStatus::ok;
}

}  // namespace blocksort
