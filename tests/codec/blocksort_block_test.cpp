// Block contents: the run-length pre-pass, the perturbation and the
// expansion of restored blocks.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "codec/blocksort_block.h"
#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using bstest::bytesOf;
using namespace blocksort;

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
  EXPECT_TRUE(changedPositions(8001).empty()) << "highest index 8000";
  EXPECT_EQ(changedPositions(8002), std::vector<std::size_t>{8000});
  EXPECT_EQ(changedPositions(15984), std::vector<std::size_t>{8000})
      << "the highest index itself stays";
}

TEST(BlockSortSpotBlock, DecompressingUndoesCompressingModulo256) {
  Bytes block(900000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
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
  static int calls;
  calls = 0;
  TMemorySource source(input.data(), input.size());
  PairReader pairs(source);
  std::vector<FillResult> blocks;
  GrowingArray<std::uint8_t> block("compressOutOfMemory");
  bool ended = false;
  while (!ended) {
    std::int32_t length = 0;
    ended = getRLEpair(pairs, block, length, [] { ++calls; });
    EXPECT_LE(block.size(), static_cast<std::size_t>(kBlockCapacity));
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
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  return out;
}

TEST(BlockSortPrePass, BlocksCloseAfterAWholePairAtTheFillMark) {
  std::vector<FillResult> exact = fillBlocks(noRuns(kBlockFill));
  ASSERT_EQ(exact.size(), 2U);
  EXPECT_EQ(exact[0].block.size(), static_cast<std::size_t>(kBlockFill));
  EXPECT_FALSE(exact[0].ended);
  EXPECT_EQ(exact[1].block, Bytes{0x2A}) << "the end is noticed in a block of its own";

  Bytes input = noRuns(kBlockFill - 1);
  input.insert(input.end(), 10, 0xFE);
  std::vector<FillResult> split = fillBlocks(input);
  ASSERT_EQ(split.size(), 2U);
  EXPECT_EQ(split[0].block.size(), static_cast<std::size_t>(kBlockFill + 4));
  EXPECT_EQ(split[1].block, Bytes{0x2A});
}

TEST(BlockSortPrePass, ProgressForTheFirstPairAndEvery32769th) {
  int calls = 0;
  fillBlocks(noRuns(32768), &calls);  // 32,769 pairs with the end
  EXPECT_EQ(calls, 1);
  fillBlocks(noRuns(32769), &calls);
  EXPECT_EQ(calls, 2);
  fillBlocks(noRuns(kBlockFill), &calls);  // 28 calls in the full block, 1 for the last
  EXPECT_EQ(calls, (kBlockFill + 32768) / 32769 + 1);
}

class CollectTarget final : public ExpandTarget {
 public:
  explicit CollectTarget(std::size_t capacity) : buffer_(capacity) {}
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
  const Bytes block{'a', 'b', 'b', 'b', 'b', 200, 'c', '*'};
  for (std::size_t capacity : {0U, 1U, 5U, 205U}) {
    CollectTarget target(capacity);
    EXPECT_EQ(expandBlock(block, true, target), ExpandStatus::full);
    EXPECT_EQ(target.bytes().size(), capacity);
  }
  CollectTarget exact(206);
  EXPECT_EQ(expandBlock(block, true, exact), ExpandStatus::ok);
}

}  // namespace

namespace {

// The plain inverse: one walk from the origin row.
Bytes plainInverse(const Bytes& column, std::int32_t origin) {
  const auto n = static_cast<std::int32_t>(column.size());
  std::array<std::uint32_t, 256> next{};
  for (std::uint8_t c : column) ++next[c];
  std::uint32_t sum = 0;
  for (std::uint32_t& c : next) sum += std::exchange(c, sum);
  std::vector<std::uint32_t> lf(column.size());
  for (std::int32_t i = 0; i < n; ++i) lf[static_cast<std::size_t>(i)] = next[column[static_cast<std::size_t>(i)]]++;
  Bytes out(column.size());
  std::uint32_t at = static_cast<std::uint32_t>(origin);
  for (std::int32_t a = n - 1; a >= 0; --a) {
    out[static_cast<std::size_t>(a)] = column[at];
    at = lf[at];
  }
  return out;
}

Bytes inverse(Bytes column, std::int32_t origin) {
  std::vector<std::uint32_t> links(column.size());
  inverseTransform(column.data(), links.data(), static_cast<std::int32_t>(column.size()), origin);
  return column;
}

TEST(BlockSortInverse, MatchesTheSingleWalkOnAnyColumn) {
  // Arbitrary columns give link tables of several cycles, as damaged streams
  // do; the result must still be the single walk's, within the block.
  std::uint32_t seed = 1;
  for (std::size_t n : {65536U, 70001U, 300000U}) {
    for (int alphabet : {2, 7, 256}) {
      Bytes column(n);
      for (auto& b : column) {
        seed = seed * 1103515245U + 12345U;
        b = static_cast<std::uint8_t>((seed >> 16) % static_cast<std::uint32_t>(alphabet));
      }
      const auto origin = static_cast<std::int32_t>(seed % n);
      EXPECT_TRUE(inverse(column, origin) == plainInverse(column, origin)) << n << "/" << alphabet;
    }
  }
}

TEST(BlockSortInverse, RestoresLargeBlocksThatRepeatAPattern) {
  // Last column of u^m: each byte of u's column repeated m times; rotation 0
  // of u^m stands in the rows of rotation 0 of u, times m.
  const Bytes pattern = bytesOf("setup*archive");
  const std::size_t m = 6000;
  SortStorage storage;
  const std::int32_t rowOfZero = doReversibleTransformation(pattern, storage);
  Bytes column;
  for (std::size_t row = 0; row < pattern.size(); ++row) {
    const std::int32_t start = storage.index()[row];
    const std::uint8_t before = pattern[start == 0 ? pattern.size() - 1 : static_cast<std::size_t>(start - 1)];
    column.insert(column.end(), m, before);
  }
  Bytes expected;
  for (std::size_t i = 0; i < m; ++i) expected.insert(expected.end(), pattern.begin(), pattern.end());
  for (std::size_t k : {std::size_t{0}, m / 2, m - 1}) {
    EXPECT_TRUE(inverse(column, static_cast<std::int32_t>(rowOfZero * m + k)) == expected) << k;
  }
}

}  // namespace
