#include "codec/blocksort_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

bool PairReader::nextNearEnd(std::uint8_t& byte, int& run) {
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
//
// The link table holds, for each row, the row's byte of the last column
// (bits 0-7) and the row that precedes it in the block (bits 8-27). Walking
// it from the origin row yields the block from its end backwards, one
// dependent load per byte; on a full block the table is far larger than the
// nearer caches, so a single walk waits for memory at every step.
//
// Instead the walk is cut into chains that start at evenly spaced rows, each
// marked in the table (bit 31). A chain runs until it reaches a marked row,
// which is where its successor chain starts. Two dozen lanes each walk one
// chain at a time, taking turns step by step, so their loads overlap. As
// nobody knows in advance where a chain's bytes belong, each lane writes them
// downwards into chunks of the scratch area, the next chain of a lane right
// below the previous one; once all chains are done, they are copied into
// place from the origin's chain along the successors.
//
// The table is a permutation of the rows whatever the column holds, so every
// chain meets a mark within its cycle, and the chains together take at most
// n steps. A damaged or periodic block whose origin lies on a cycle shorter
// than the block closes the succession early; the single walk would then go
// round that cycle again, so the restored cycle is repeated to fill the block.

namespace {

constexpr int kRowShift = 8;                    // rows below 2^20 (k <= 9)
constexpr std::uint32_t kChainStart = 1U << 31;
constexpr int kLanes = 24;                      // loads in flight
constexpr std::int32_t kRowsPerChain = 256;     // short chains keep every lane busy to the end
constexpr std::uint32_t kRound = 64;            // steps of every lane between bookkeeping
constexpr std::uint32_t kChunk = 1024;          // bytes per chunk, a multiple of kRound
constexpr std::uint32_t kNoChain = 0xFFFFFFFFU;

std::int32_t chainCount(std::int32_t n) { return std::max<std::int32_t>(1, n / kRowsPerChain); }
// Small blocks have fewer chains than lanes.
int laneCount(std::int32_t n) { return std::min<std::int32_t>(kLanes, chainCount(n)); }

// Chunks a walk can take: chunk 0 is never written, and each lane fills all
// its chunks but the last, and may take one more that it never writes.
std::size_t chunkCount(std::int32_t n) {
  return static_cast<std::size_t>(n) / kChunk + 2 * static_cast<std::size_t>(laneCount(n)) + 2;
}

// Builds the link table. Repeats of one byte are frequent in a last column,
// and each repeat waits for the previous one's counter in memory; cutting the
// column into parts with counters of their own interleaves several such
// chains of waits.
void buildLinks(const std::uint8_t* column, std::uint32_t* links, std::int32_t n) {
  constexpr int kParts = 8;
  const std::int32_t part = n / kParts;  // the last part also takes the rest
  std::array<std::array<std::uint32_t, 256>, kParts> next{};
  auto& last = next[kParts - 1];
  for (std::int32_t i = 0; i < part; ++i) {
    for (int p = 0; p < kParts; ++p) ++next[static_cast<std::size_t>(p)][column[p * part + i]];
  }
  for (std::int32_t i = kParts * part; i < n; ++i) ++last[column[i]];
  // Rows of equal bytes keep their column order: part by part.
  std::uint32_t sum = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    for (auto& counter : next) sum += std::exchange(counter[c], sum);
  }
  auto link = [&](std::array<std::uint32_t, 256>& counter, std::int32_t i) {
    const std::uint8_t c = column[i];
    links[i] = (counter[c]++ << kRowShift) | c;
  };
  for (std::int32_t i = 0; i < part; ++i) {
    for (int p = 0; p < kParts; ++p) link(next[static_cast<std::size_t>(p)], p * part + i);
  }
  for (std::int32_t i = kParts * part; i < n; ++i) link(last, i);
}

// Scratch layout (32-bit words): the chunks' bytes, then each chunk's
// successor in its lane, then per chain its top, length and end row.
//
// The lanes advance in rounds of kRound steps. A lane starts a round with
// room for the whole round in its chunk, and writes step r of the round at
// base - r; the bookkeeping of chunks and positions happens between rounds.
// A lane that has no chain left to walk idles on the origin row (always
// marked) until the round ends.
class ChainWalk {
 public:
  ChainWalk(std::uint32_t* links, std::uint32_t* scratch, std::int32_t n, std::int32_t origin)
      : links_(links),
        bytes_(reinterpret_cast<std::uint8_t*>(scratch)),
        chunkNext_(scratch + chunkCount(n) * kChunk / 4),
        chainTop_(chunkNext_ + chunkCount(n)),
        chainLength_(chainTop_ + chainCount(n)),
        chainEnd_(chainLength_ + chainCount(n)),
        n_(n),
        origin_(origin),
        chains_(chainCount(n)) {}

  void run(std::uint8_t* block) {
    for (std::int32_t c = 0; c < chains_; ++c) links_[startRow(c)] |= kChainStart;
    for (Lane& lane : lanes_) lane.at = startRow(0);  // each takes a chain on its first step
    int live = laneCount(n_);
    while (live > 0) {
      for (int l = 0; l < live; ++l) {
        if (room(l) < kRound) takeChunk(l);
      }
      for (std::uint32_t r = 0; r < kRound; ++r) step(live, r);
      live = endRound(live);
    }
    assemble(block);
  }

 private:
  struct Lane {
    std::uint32_t at = 0;    // the row of the next step
    std::uint32_t base = 0;  // where step 0 of this round writes
  };
  struct LaneBook {
    std::uint32_t chain = kNoChain;
    std::uint32_t chunk = 0;      // the chunk being filled; 0 stands for none
    std::uint32_t written = 0;    // bytes written before this round
    std::uint32_t chainBase = 0;  // bytes written before the present chain
  };

  // Step r of the round in every lane. Chunk j holds bytes [j*C, (j+1)*C);
  // out is offset by one chunk so that it stays within the scratch.
  void step(int live, std::uint32_t r) {
    const std::uint32_t* const links = links_;
    std::uint8_t* const out = bytes_ + kChunk - r;
    for (int l = 0; l < live; ++l) {
      Lane& lane = lanes_[static_cast<std::size_t>(l)];
      const std::uint32_t link = links[lane.at];
      if ((link & kChainStart) != 0) [[unlikely]] {
        turn(l, r);
        continue;
      }
      out[static_cast<std::ptrdiff_t>(lane.base) - std::ptrdiff_t{kChunk}] =
          static_cast<std::uint8_t>(link);
      lane.at = link >> kRowShift;
    }
  }

  // At a marked row: ends the lane's chain and takes step r as the first of
  // the next chain, which passes that chain's own mark. Kept out of the step
  // loop, which then holds its state in registers.
  [[gnu::noinline]] void turn(int l, std::uint32_t r) {
    Lane& lane = lanes_[static_cast<std::size_t>(l)];
    LaneBook& book = books_[static_cast<std::size_t>(l)];
    const std::uint32_t written = book.written + r;
    if (book.chain != kNoChain) {
      chainLength_[book.chain] = written - book.chainBase;
      chainEnd_[book.chain] = lane.at;
      book.chain = kNoChain;
    }
    if (started_ == chains_) {
      lane.at = startRow(0);
      return;
    }
    const std::int32_t c = started_++;
    book.chain = static_cast<std::uint32_t>(c);
    book.chainBase = written;
    chainTop_[c] = lane.base - r + 1;
    const std::uint32_t link = links_[startRow(c)];
    bytes_[lane.base - r] = static_cast<std::uint8_t>(link);
    lane.at = (link & ~kChainStart) >> kRowShift;
  }

  // Moves every lane past the round and drops the idle ones.
  int endRound(int live) {
    for (int l = 0; l < live;) {
      const auto i = static_cast<std::size_t>(l);
      lanes_[i].base -= kRound;
      books_[i].written += kRound;
      if (books_[i].chain != kNoChain) {
        ++l;
      } else {
        --live;
        lanes_[i] = lanes_[static_cast<std::size_t>(live)];
        books_[i] = books_[static_cast<std::size_t>(live)];
      }
    }
    return live;
  }

  std::uint32_t room(int l) const {
    const LaneBook& book = books_[static_cast<std::size_t>(l)];
    if (book.chunk == 0) return 0;
    return lanes_[static_cast<std::size_t>(l)].base + 1 - book.chunk * kChunk;
  }
  void takeChunk(int l) {
    LaneBook& book = books_[static_cast<std::size_t>(l)];
    chunkNext_[book.chunk] = next_;
    book.chunk = next_++;
    lanes_[static_cast<std::size_t>(l)].base = (book.chunk + 1) * kChunk - 1;
  }

  std::uint32_t startRow(std::int32_t c) const {
    return static_cast<std::uint32_t>((origin_ + std::int64_t{c} * n_ / chains_) % n_);
  }
  // The chain that starts at a marked row (the inverse of startRow).
  std::int32_t chainAt(std::uint32_t row) const {
    const std::int64_t d = (std::int64_t{row} - origin_ + n_) % n_;
    return static_cast<std::int32_t>((d * chains_ + n_ - 1) / n_);
  }

  // Copies chain c's bytes to end at block[top], moving top down.
  void place(std::int32_t c, std::uint8_t* block, std::int32_t& top) const {
    std::uint32_t left = std::min(chainLength_[c], static_cast<std::uint32_t>(top));
    std::uint32_t t = chainTop_[c];
    while (left > 0) {
      const std::uint32_t chunk = (t - 1) / kChunk;
      const std::uint32_t piece = std::min(left, t - chunk * kChunk);
      top -= static_cast<std::int32_t>(piece);
      std::memcpy(block + top, bytes_ + t - piece, piece);
      left -= piece;
      t = (chunkNext_[chunk] + 1) * kChunk;
    }
  }
  void assemble(std::uint8_t* block) const {
    std::int32_t top = n_;
    std::int32_t c = 0;
    do {
      place(c, block, top);
      c = chainAt(chainEnd_[c]);
    } while (top > 0 && c != 0);
    // The origin's cycle is shorter than the block: repeat it.
    while (top > 0) {
      const std::int32_t filled = n_ - top;
      const std::int32_t count = std::min(top, filled);
      std::memcpy(block + top - count, block + top - count + filled, static_cast<std::size_t>(count));
      top -= count;
    }
  }

  std::uint32_t* links_;
  std::uint8_t* bytes_;
  std::uint32_t* chunkNext_;
  std::uint32_t* chainTop_;
  std::uint32_t* chainLength_;
  std::uint32_t* chainEnd_;
  std::int32_t n_;
  std::int32_t origin_;
  std::int32_t chains_;
  std::int32_t started_ = 0;
  std::uint32_t next_ = 1;  // the next chunk to take
  std::array<Lane, kLanes> lanes_{};
  std::array<LaneBook, kLanes> books_{};
};

}  // namespace

std::size_t inverseScratchWords(std::int32_t n) {
  return chunkCount(n) * (kChunk / 4 + 1) + 3 * static_cast<std::size_t>(chainCount(n));
}

void inverseTransform(std::uint8_t* column, std::uint32_t* links, std::uint32_t* scratch,
                      std::int32_t n, std::int32_t origin) {
  if (n <= 0) return;
  buildLinks(column, links, n);
  ChainWalk(links, scratch, n, origin).run(column);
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
