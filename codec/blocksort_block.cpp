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

// ---------------------------------------------------------------- inverse

namespace {

constexpr std::uint32_t kNextMask = 0xFFFFFU;  // rows below 2^20 (k <= 9)
constexpr std::uint32_t kChainStart = 1U << 23;

// Walks the link cycle in several chains at once. One chain starting at the
// origin row yields the block from its end backwards, one dependent load per
// byte; that chain of cache misses dominates decoding. Chains started at
// other rows run side by side, each until it reaches the start of another.
// A first pass learns each chain's length and successor, which fixes where
// its bytes go; a second pass writes them.
class ChainWalk {
 public:
  static constexpr int kChains = 16;

  ChainWalk(std::uint32_t* links, std::int32_t n, std::int32_t origin)
      : links_(links), n_(n) {
    for (int c = 0; c < kChains; ++c) {
      start_[c] = static_cast<std::uint32_t>((origin + static_cast<std::int64_t>(c) * n / kChains) % n);
      links_[start_[c]] |= kChainStart;
    }
  }

  // False when the chains do not form one cycle through every row (a block
  // that repeats a shorter pattern, or a damaged one); nothing is written then.
  bool run(std::uint8_t* restored) {
    walk(nullptr);
    // Chain 0 starts at rotation 0, so it yields the last bytes of the block.
    std::int32_t top = n_ - 1;
    std::array<bool, kChains> placed{};
    int c = 0;
    for (int k = 0; k < kChains; ++k) {
      if (placed[c]) break;
      placed[c] = true;
      top_[c] = top;
      top -= length_[c];
      c = successor_[c];
    }
    const bool oneCycle = top == -1 && c == 0 &&
                          std::all_of(placed.begin(), placed.end(), [](bool p) { return p; });
    if (oneCycle) walk(restored);
    for (int k = 0; k < kChains; ++k) links_[start_[k]] &= ~kChainStart;
    return oneCycle;
  }

 private:
  // With out null, only measures; else writes each chain's bytes downwards
  // from its top position.
  void walk(std::uint8_t* out) {
    std::array<std::uint32_t, kChains> at = start_;
    std::array<std::int32_t, kChains> position = top_;
    std::array<int, kChains> live{};
    for (int c = 0; c < kChains; ++c) live[c] = c;
    int count = kChains;
    for (int c = 0; c < kChains; ++c) length_[c] = 0;
    while (count > 0) {
      for (int k = 0; k < count;) {
        const int c = live[k];
        const std::uint32_t link = links_[at[c]];
        if ((link & kChainStart) != 0 && length_[c] > 0) {
          successor_[c] = chainStartingAt(at[c]);
          live[k] = live[--count];
          continue;
        }
        if (out != nullptr) out[position[c]--] = static_cast<std::uint8_t>(link >> 24);
        ++length_[c];
        at[c] = link & kNextMask;
        ++k;
      }
    }
  }

  int chainStartingAt(std::uint32_t row) const {
    for (int c = 0; c < kChains; ++c) {
      if (start_[c] == row) return c;
    }
    return 0;
  }

  std::uint32_t* links_;
  std::int32_t n_;
  std::array<std::uint32_t, kChains> start_{};
  std::array<std::int32_t, kChains> length_{};
  std::array<std::int32_t, kChains> top_{};
  std::array<int, kChains> successor_{};
};

}  // namespace

void inverseTransform(std::uint8_t* column, std::uint32_t* links, std::int32_t n,
                      std::int32_t origin) {
  if (n == 0) return;
  std::array<std::uint32_t, 256> next{};
  for (std::int32_t i = 0; i < n; ++i) ++next[column[i]];
  std::uint32_t sum = 0;
  for (std::uint32_t& c : next) {
    const std::uint32_t count = c;
    c = sum;
    sum += count;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t c = column[i];
    links[i] = next[c]++ | (static_cast<std::uint32_t>(c) << 24);
  }
  // Small blocks stay in the cache: one chain is as fast.
  if (n >= 65536 && ChainWalk(links, n, origin).run(column)) return;
  std::uint32_t at = static_cast<std::uint32_t>(origin);
  for (std::int32_t a = n - 1; a >= 0; --a) {
    const std::uint32_t link = links[at];
    column[a] = static_cast<std::uint8_t>(link >> 24);
    at = link & kNextMask;
  }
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
