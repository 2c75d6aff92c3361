#include "codec/blocksort_block.h"

#include <algorithm>
#include <cstring>

#include "codec/blocksort_coder.h"

namespace blocksort {

void growthFailed(const char* message) { codecFault(__LINE__, message); }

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
