// Block contents: the run-length pre-pass, the perturbation and the
// expansion of restored blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/blocksort_block.h"
#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using bstest::bytesOf;
using namespace blocksort;

// Fills a block with 0x10, perturbs it, and returns the positions changed; each must have been
// raised by exactly one.
std::vector<std::size_t> changedPositions(std::size_t size) {
  Bytes block(size, 0x10);
  spotBlock(block, SpotMode::compress);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < size; ++i) {
    if (block[i] != 0x10) {
      EXPECT_EQ(block[i], 0x11);
      changed.push_back(i);
    }
  }
  return changed;
}

TEST(BlockSortSpotBlock, ChangesTheFixedSeriesBelowTheHighestIndex) {
  const std::vector<std::size_t> series{8000,  15983, 23983, 32051, 40000,
                                        48017, 56051, 64017, 71949, 79932};
  std::vector<std::size_t> changed = changedPositions(80000);
  EXPECT_EQ(changed, series);
  // A size of 8001 has highest index 8000, which is not changed; a size of 8002 changes 8000.
  EXPECT_TRUE(changedPositions(8001).empty()) << "highest index 8000";
  EXPECT_EQ(changedPositions(8002), std::vector<std::size_t>{8000});
  EXPECT_EQ(changedPositions(15984), std::vector<std::size_t>{8000})
      << "the highest index itself stays";
}

TEST(BlockSortSpotBlock, DecompressingUndoesCompressingModulo256) {
  Bytes block(900000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  // 0xFF + 1 wraps to 0x00, and decompress must bring it back to 0xFF.
  block[8000] = 0xFF;
  const Bytes original = block;
  spotBlock(block, SpotMode::compress);
  EXPECT_EQ(block[8000], 0x00);
  spotBlock(block, SpotMode::decompress);
  EXPECT_EQ(block, original);
}

struct FillResult {
  Bytes block;
  bool ended = false;
};

std::vector<FillResult> fillBlocks(const Bytes& input, int* progressCalls = nullptr) {
  // Static, so the captureless progress lambda can count; it is reset on each call.
  static int calls;
  calls = 0;
  TMemorySource source(input.data(), input.size());
  PairReader pairs(source);
  std::vector<FillResult> blocks;
  GrowingArray<std::uint8_t> block("compressOutOfMemory");
  bool ended = false;
  while (!ended) {
    std::int32_t length = 0;
    // Each call fills one block and returns true once the input's end was reached; the loop
    // collects blocks until then.
    ended = getRLEpair(pairs, block, length, [] { ++calls; });
    EXPECT_LE(block.size(), static_cast<std::size_t>(kBlockCapacity));
    // Only the first length bytes are the block's content.
    blocks.push_back({Bytes(block.data(), block.data() + length), ended});
  }
  if (progressCalls != nullptr) *progressCalls = calls;
  return blocks;
}

Bytes runOf(std::size_t n, std::uint8_t byte) { return Bytes(n, byte); }

TEST(BlockSortPrePass, PairsBecomeCopiesAndLengthBytes) {
  struct Case {
    Bytes input;
    Bytes block;
  };
  // Runs of four or more become four copies plus a byte with the extra count (10 gives 6); a run
  // longer than 255 is split, so 300 becomes 255 (4 + 251) then 45 (4 + 41); 256 leaves one single
  // byte; every last block ends in the terminator '*' (0x2A).
  const std::vector<Case> cases{
      {{}, {0x2A}},
      {bytesOf("abc"), bytesOf("abc*")},
      {bytesOf("aaab"), bytesOf("aaab*")},
      {runOf(4, 'a'), {'a', 'a', 'a', 'a', 0, '*'}},
      {runOf(10, 'a'), {'a', 'a', 'a', 'a', 6, '*'}},
      {runOf(255, 'x'), {'x', 'x', 'x', 'x', 251, '*'}},
      {runOf(256, 'x'), {'x', 'x', 'x', 'x', 251, 'x', '*'}},
      {runOf(300, 'x'), {'x', 'x', 'x', 'x', 251, 'x', 'x', 'x', 'x', 41, '*'}},
  };
  for (const Case& c : cases) {
    std::vector<FillResult> blocks = fillBlocks(c.input);
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_TRUE(blocks[0].ended);
    EXPECT_EQ(blocks[0].block, c.block) << "input of " << c.input.size() << " bytes";
  }
}

// Bytes without any run: each pair has length 1.
Bytes noRuns(std::size_t n) {
  Bytes out(n);
  // Neighbours always differ, including 250 followed by 0, so no run forms.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

TEST(BlockSortPrePass, BlocksCloseAfterAWholePairAtTheFillMark) {
  // kBlockFill single pairs fill the first block exactly, and the end goes into a second block.
  std::vector<FillResult> exact = fillBlocks(noRuns(kBlockFill));
  ASSERT_EQ(exact.size(), 2U);
  EXPECT_EQ(exact[0].block.size(), static_cast<std::size_t>(kBlockFill));
  EXPECT_FALSE(exact[0].ended);
  EXPECT_EQ(exact[1].block, Bytes{0x2A}) << "the end is noticed in a block of its own";

  Bytes input = noRuns(kBlockFill - 1);
  input.insert(input.end(), 10, 0xFE);
  std::vector<FillResult> split = fillBlocks(input);
  ASSERT_EQ(split.size(), 2U);
  // The run of ten becomes a 5-byte pair that crosses the fill mark but stays whole: kBlockFill -
  // 1 + 5 = kBlockFill + 4.
  EXPECT_EQ(split[0].block.size(), static_cast<std::size_t>(kBlockFill + 4));
  EXPECT_EQ(split[1].block, Bytes{0x2A});
}

TEST(BlockSortPrePass, ProgressForTheFirstPairAndEvery32769th) {
  int calls = 0;
  // Pair 0 calls; pair 32769 would be the next, and there are only 32769 pairs (0 to 32768).
  fillBlocks(noRuns(32768), &calls);  // 32,769 pairs with the end
  EXPECT_EQ(calls, 1);
  // 32770 pairs, so pairs 0 and 32769 both call.
  fillBlocks(noRuns(32769), &calls);
  EXPECT_EQ(calls, 2);
  fillBlocks(noRuns(kBlockFill), &calls);  // 28 calls in the full block, 1 for the last
  EXPECT_EQ(calls, (kBlockFill + 32768) / 32769 + 1);
}

class CollectTarget final : public ExpandTarget {
 public:
  explicit CollectTarget(std::size_t capacity) : buffer_(capacity) {}
  // The unused tail of the buffer; expandBlock writes there and then commits the count.
  std::span<std::uint8_t> room() override { return {buffer_.data() + used_, buffer_.size() - used_}; }
  void commit(std::size_t count) override { used_ += count; }
  Bytes bytes() const { return Bytes(buffer_.begin(), buffer_.begin() + used_); }

 private:
  Bytes buffer_;
  std::size_t used_ = 0;
};

TEST(BlockSortExpansion, LengthBytesAreNeverData) {
  struct Case {
    Bytes block;
    bool last;
    ExpandStatus status;
    Bytes output;
  };
  Bytes aaaa = runOf(4, 'a');
  Bytes lengthIsA = runOf(4 + 'a', 'a');
  // A length byte is always read as a count, even when it equals the run byte ('a' gives 4 + 97);
  // in a last block the final byte is the terminator and never data, so four copies right before
  // it lack their length, and a last byte other than '*' gives noTerminator with the bytes before
  // it expanded.
  const std::vector<Case> cases{
      {{'a', 'a', 'a', 'a', 0, '*'}, true, ExpandStatus::ok, aaaa},
      {{'a', 'a', 'a', 'a', 'a', '*'}, true, ExpandStatus::ok, lengthIsA},
      {{'a', 'a', 'a', 'a', 0, 'a', 'a', 'a', 'a', 1, '*'}, true, ExpandStatus::ok, runOf(9, 'a')},
      {{'a', 'b', 'b', 'b', 'b', 2, 'c'}, false, ExpandStatus::ok, bytesOf("abbbbbbc")},
      {{}, false, ExpandStatus::ok, {}},
      {{'a', 'a', 'a', 'a'}, false, ExpandStatus::missingLength, aaaa},
      {{'a', 'a', 'a', 'a', '*'}, true, ExpandStatus::missingLength, aaaa},
      {{'a', 'b'}, true, ExpandStatus::noTerminator, {'a'}},
      {{}, true, ExpandStatus::noTerminator, {}},
  };
  for (const Case& c : cases) {
    CollectTarget target(1000);
    EXPECT_EQ(expandBlock(c.block, c.last, target), c.status);
    EXPECT_EQ(target.bytes(), c.output);
  }
}

TEST(BlockSortExpansion, StopsWhenTheTargetIsFull) {
  // Expands to 1 + (4 + 200) + 1 = 206 bytes.
  const Bytes block{'a', 'b', 'b', 'b', 'b', 200, 'c', '*'};
  for (std::size_t capacity : {0U, 1U, 5U, 205U}) {
    CollectTarget target(capacity);
    EXPECT_EQ(expandBlock(block, true, target), ExpandStatus::full);
    // Even when full, the target is filled up to its capacity.
    EXPECT_EQ(target.bytes().size(), capacity);
  }
  CollectTarget exact(206);
  EXPECT_EQ(expandBlock(block, true, exact), ExpandStatus::ok);
}

}  // namespace

namespace {

using bstest::readVector;

// The reference: one walk from the origin row, however the links cycle.
Bytes plainInverse(const Bytes& column, std::int32_t origin) {
  const auto n = static_cast<std::int32_t>(column.size());
  std::array<std::uint32_t, 256> next{};
  for (std::uint8_t c : column) ++next[c];
  std::uint32_t sum = 0;
  // Turns the counts into each byte's first row: counts {2, 3} become {0, 2}.
  for (std::uint32_t& c : next) sum += std::exchange(c, sum);
  std::vector<std::uint32_t> lf(column.size());
  // lf maps a row to the row of its byte in the sorted first column.
  for (std::int32_t i = 0; i < n; ++i) lf[static_cast<std::size_t>(i)] = next[column[static_cast<std::size_t>(i)]]++;
  Bytes out(column.size());
  std::uint32_t at = static_cast<std::uint32_t>(origin);
  // The walk goes from the origin row and writes the block from its end towards its start.
  for (std::int32_t a = n - 1; a >= 0; --a) {
    out[static_cast<std::size_t>(a)] = column[at];
    at = lf[at];
  }
  return out;
}

struct Restored {
  Bytes block;
  bool guardsIntact = false;
};

// The transform under test, with guards behind every buffer it writes so
// that a write past the end shows.
Restored inverse(Bytes column, std::int32_t origin) {
  constexpr std::size_t kGuards = 64;
  constexpr std::uint8_t kByteGuard = 0xA5;
  constexpr std::uint32_t kWordGuard = 0xA5C3E1F0U;
  const std::size_t n = column.size();
  column.resize(n + kGuards, kByteGuard);
  // Links and scratch start filled with the guard word, so only writes inside the first n or
  // inverseScratchWords(n) words are allowed.
  std::vector<std::uint32_t> links(n + kGuards, kWordGuard);
  std::vector<std::uint32_t> scratch(inverseScratchWords(static_cast<std::int32_t>(n)) + kGuards,
                                     kWordGuard);
  inverseTransform(column.data(), links.data(), scratch.data(), static_cast<std::int32_t>(n), origin);
  auto intact = [](const auto& buffer, std::size_t from, auto guard) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                       [guard](auto x) { return x == guard; });
  };
  Restored r;
  r.guardsIntact = intact(column, n, kByteGuard) && intact(links, n, kWordGuard) &&
                   intact(scratch, scratch.size() - kGuards, kWordGuard);
  column.resize(n);
  r.block = std::move(column);
  return r;
}

// Where two equally long blocks first differ, or -1.
std::int64_t firstDifference(const Bytes& a, const Bytes& b) {
  // -2 tells a length mismatch apart from -1 for equal blocks.
  if (a.size() != b.size()) return -2;
  auto at = std::mismatch(a.begin(), a.end(), b.begin());
  return at.first == a.end() ? -1 : at.first - a.begin();
}

struct Transformed {
  Bytes column;
  std::int32_t origin = 0;
};

// The last column and origin row of a block, through the compressor's sort.
Transformed transform(const Bytes& block) {
  SortStorage storage;
  Transformed t;
  t.origin = doReversibleTransformation(block, storage);
  t.column.resize(block.size());
  for (std::size_t row = 0; row < block.size(); ++row) {
    const std::int32_t start = storage.index()[row];
    // The last column holds the byte before each sorted rotation's start, wrapping to the block's
    // last byte for start 0.
    t.column[row] = block[start == 0 ? block.size() - 1 : static_cast<std::size_t>(start - 1)];
  }
  return t;
}

// Blocks that do not repeat: structured data followed by random bytes.
Bytes sampleBlock(std::size_t n) {
  // Built once and shared by every size; sizes of up to 900000 bytes are cut from it.
  static const Bytes source = [] {
    Bytes s = readVector("mixed-300k.bin");
    const Bytes random = readVector("block-full.bin");
    s.insert(s.end(), random.begin(), random.end());
    return s;
  }();
  return Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes randomColumn(std::size_t n, std::uint32_t alphabet, std::uint32_t& seed) {
  Bytes column(n);
  for (auto& b : column) {
    // Linear congruential step; the seed carries over between columns, and the byte is restricted
    // to the alphabet.
    seed = seed * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>((seed >> 16) % alphabet);
  }
  return column;
}

struct InverseCase {
  std::string what;
  Bytes column;
  std::int32_t origin = 0;
  std::optional<Bytes> block;  // the block itself, when the column is sound
};

// Columns of real blocks of sizes around the walk's chain length (256 rows),
// its chunk (1024 bytes) and its lanes times the chain length (6144); the
// same with the origin moved, and with one byte of the column damaged.
void addRealBlocks(std::vector<InverseCase>& cases) {
  for (std::size_t n : {1U, 2U, 3U, 255U, 256U, 257U, 1023U, 1024U, 1025U, 2048U, 6143U, 6144U,
                        6145U, 65536U, 300001U, 900000U}) {
    const Bytes block = sampleBlock(n);
    Transformed t = transform(block);
    const std::string size = std::to_string(n);
    cases.push_back({"block of " + size, t.column, t.origin, block});
    const auto moved = static_cast<std::int32_t>((static_cast<std::size_t>(t.origin) + n / 2 + 1) % n);
    cases.push_back({"block of " + size + ", origin moved", t.column, moved, {}});
    // Damaged after the first two cases were pushed, so they keep the intact column.
    t.column[n / 3] ^= 0x5A;
    cases.push_back({"block of " + size + ", one byte damaged", t.column, t.origin, {}});
  }
}

// Arbitrary columns give link tables of many cycles, as damaged streams do.
void addArbitraryColumns(std::vector<InverseCase>& cases) {
  std::uint32_t seed = 1;
  for (std::size_t n : {2U, 257U, 1025U, 65536U, 70001U, 300000U, 900000U}) {
    for (std::uint32_t alphabet : {2U, 7U, 256U}) {
      Bytes column = randomColumn(n, alphabet, seed);
      // Taken from the seed as it stands after the column was drawn.
      const auto origin = static_cast<std::int32_t>(seed % n);
      cases.push_back({"arbitrary " + std::to_string(n) + "/" + std::to_string(alphabet), column,
                       origin, {}});
    }
  }
  // One byte throughout: every row is a cycle of its own.
  for (std::size_t n : {1000U, 900000U}) {
    cases.push_back({"one byte " + std::to_string(n), Bytes(n, 'q'),
                     static_cast<std::int32_t>(n / 3), Bytes(n, 'q')});
  }
}

// Blocks that repeat a pattern m times: the origin's cycle is m times shorter
// than the block. Last column of u^m: each byte of u's column repeated m
// times; rotation 0 of u^m stands in the rows of rotation 0 of u, times m.
void addPeriodicBlocks(std::vector<InverseCase>& cases) {
  const Bytes pattern = bytesOf("setup*archive");
  const Transformed t = transform(pattern);
  // The pattern is 13 bytes, so 69230 copies make 899990 bytes, just under 900000.
  for (std::size_t m : {2U, 79U, 6000U, 69230U}) {
    Bytes column;
    for (std::uint8_t c : t.column) column.insert(column.end(), m, c);
    Bytes block;
    for (std::size_t i = 0; i < m; ++i) block.insert(block.end(), pattern.begin(), pattern.end());
    for (std::size_t k : {std::size_t{0}, m / 2, m - 1}) {
      // Any of the m rows standing for rotation 0 of the pattern is a rotation of the whole block
      // by a multiple of 13 bytes, so each must restore the same block.
      cases.push_back({"pattern times " + std::to_string(m) + ", origin +" + std::to_string(k),
                       column, static_cast<std::int32_t>(static_cast<std::size_t>(t.origin) * m + k),
                       block});
    }
  }
}

TEST(BlockSortInverse, MatchesTheSingleWalkOnEveryColumn) {
  std::vector<InverseCase> cases;
  addRealBlocks(cases);
  addArbitraryColumns(cases);
  addPeriodicBlocks(cases);
  for (const InverseCase& c : cases) {
    const Restored r = inverse(c.column, c.origin);
    EXPECT_TRUE(r.guardsIntact) << c.what;
    // The reference walk is the expectation for every column, damaged or not; the true block is
    // checked only where it is known.
    EXPECT_EQ(firstDifference(r.block, plainInverse(c.column, c.origin)), -1) << c.what;
    if (c.block) {
      EXPECT_EQ(firstDifference(r.block, *c.block), -1) << c.what;
    }
  }
}

}  // namespace
