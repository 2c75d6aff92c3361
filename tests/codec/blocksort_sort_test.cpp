// Sorting rotations: the graded sort defines the order (origin rows of
// periodic blocks included); the fast paths must reproduce it exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/blocksort_block.h"
#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using bstest::bytesOf;
using namespace blocksort;

std::vector<std::int32_t> rows(const std::int32_t* index, std::size_t n) {
  return std::vector<std::int32_t>(index, index + n);
}

std::vector<std::int32_t> gradedRows(const Bytes& block) {
  SortStorage storage;
  gradedSort(block, storage);
  return rows(storage.index(), block.size());
}

void loadBlock(const Bytes& block, SortStorage& storage) {
  storage.load(block);
  storage.reserveIndex();
}

// Plain order of distinct rotations: compare the doubled block.
std::vector<std::int32_t> plainRows(const Bytes& block) {
  const std::size_t n = block.size();
  Bytes doubled = block;
  doubled.insert(doubled.end(), block.begin(), block.end());
  std::vector<std::int32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(doubled.begin() + a, doubled.begin() + a + n,
                                        doubled.begin() + b, doubled.begin() + b + n);
  });
  return order;
}

Bytes repeatPattern(const Bytes& pattern, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
}

Bytes randomBytes(std::size_t n, int alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>('a' + random() % alphabet);
  return out;
}

Bytes wordsText(std::size_t n, std::uint32_t seed) {
  static const char* kWords[] = {"the ", "block ", "sort ", "of ", "rotations ", "and ",
                                 "a ", "stream\n", "setup ", "archive "};
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = kWords[random() % 10];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
  }
  out.resize(n);
  return out;
}

struct Shape {
  std::string name;
  Bytes block;
  bool periodic;
};

std::vector<Shape> shapes() {
  std::vector<Shape> s;
  for (std::size_t n : {1U, 2U, 3U, 17U, 1023U, 1024U, 1025U, 1100U, 4099U}) {
    s.push_back({"random4-" + std::to_string(n), randomBytes(n, 4, static_cast<std::uint32_t>(n)), false});
  }
  s.push_back({"random2-3000", randomBytes(3000, 2, 7), false});
  s.push_back({"random256-20000", randomBytes(20000, 200, 8), false});
  s.push_back({"text-30000", wordsText(30000, 9), false});
  s.push_back({"text-1025", wordsText(1025, 10), false});
  Bytes run(5000, 'a');
  run[4321] = 'b';
  s.push_back({"one-odd-byte", run, false});
  Bytes nearly = repeatPattern(bytesOf("abcab"), 1200);
  nearly[5999] = 'z';
  s.push_back({"nearly-periodic", nearly, false});
  // Two-byte bucket [b, a] of about 42,000 rotations is sorted directly:
  // larger than the radix sort's cache, so it is split in place first.
  std::mt19937 skew(13);
  Bytes skewed(200000);
  for (auto& b : skewed) b = skew() % 10 < 7 ? 'a' : 'b';
  s.push_back({"skewed-200000", skewed, false});
  // Three copies that differ in one byte each: groups of three agree for
  // thousands of bytes, so runs nest level under level.
  Bytes copies = repeatPattern(randomBytes(2000, 4, 14), 3);
  copies[2500] = 'z';
  copies[4700] = 'z';
  s.push_back({"three-near-copies", copies, false});
  s.push_back({"same-byte-1024", Bytes(1024, 'q'), true});
  s.push_back({"same-byte-3000", Bytes(3000, 'q'), true});
  s.push_back({"period-2-2048", repeatPattern(bytesOf("ab"), 1024), true});
  s.push_back({"period-3-2100", repeatPattern(bytesOf("abc"), 700), true});
  s.push_back({"period-16-2048", repeatPattern(bytesOf("0123456789abcdef"), 128), true});
  s.push_back({"period-17-1037", repeatPattern(bytesOf("aaaabaaaabaaaabac"), 61), true});
  s.push_back({"period-7-10500", repeatPattern(bytesOf("aaaa\x03xy"), 1500), true});
  s.push_back({"period-1000-x3", repeatPattern(wordsText(1000, 11), 3), true});
  s.push_back({"period-340-small", repeatPattern(randomBytes(34, 3, 12), 10), true});
  s.push_back({"star-terminated", repeatPattern(bytesOf("ab*"), 2001), true});
  return s;
}

TEST(BlockSortSort, GradedSortMatchesThePlainOrderOfDistinctRotations) {
  for (const Shape& shape : shapes()) {
    if (shape.periodic) continue;
    EXPECT_EQ(gradedRows(shape.block), plainRows(shape.block)) << shape.name;
  }
}

TEST(BlockSortSort, FastSortGivesTheGradedOrderOnEveryShape) {
  for (const Shape& shape : shapes()) {
    SortStorage storage;
    loadBlock(shape.block, storage);
    EXPECT_EQ(repeatsShorterPattern(storage), shape.periodic) << shape.name;
    sortRotations(storage);
    EXPECT_EQ(rows(storage.index(), shape.block.size()), gradedRows(shape.block)) << shape.name;
  }
}

TEST(BlockSortSort, EachFastPathAloneGivesTheGradedOrder) {
  for (const Shape& shape : shapes()) {
    if (shape.periodic || shape.block.size() <= 1024) continue;
    const std::vector<std::int32_t> expected = gradedRows(shape.block);
    SortStorage storage;
    loadBlock(shape.block, storage);
    ASSERT_TRUE(multikeySort(storage, ~0ULL));
    EXPECT_EQ(rows(storage.index(), shape.block.size()), expected) << "radix " << shape.name;
    // The radix sort leaves ranks in the key words; induced sorting starts
    // afresh.
    inducedSort(storage);
    EXPECT_EQ(rows(storage.index(), shape.block.size()), expected) << "induced " << shape.name;
  }
  const Bytes text = wordsText(20000, 3);
  SortStorage storage;
  loadBlock(text, storage);
  EXPECT_FALSE(multikeySort(storage, 10)) << "a small limit gives up";
}

TEST(BlockSortSort, InducedSortGivesThePlainOrderOfDistinctRotations) {
  // Small alphabets and near repeats give long LMS substrings, equal names
  // and several levels of recursion; the smallest rotation may start
  // anywhere, the first or last byte included.
  std::mt19937 random(31);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 2 + random() % (round < 200 ? 60 : 3000);
    Bytes block = randomBytes(n, 1 + static_cast<int>(random() % 3), random());
    if (round % 3 == 0) {
      const Bytes pattern = randomBytes(1 + random() % 9, 2, random());
      block = repeatPattern(pattern, n / pattern.size() + 1);
      block.resize(n);
      block[random() % n] = 'z';
    }
    SortStorage storage;
    loadBlock(block, storage);
    if (repeatsShorterPattern(storage)) continue;  // equal rotations: not this sort's job
    inducedSort(storage);
    ASSERT_EQ(rows(storage.index(), n), plainRows(block)) << "round " << round;
  }
}

TEST(BlockSortSort, EqualRotationsKeepTheGradedOrderForTheOriginRow) {
  // The origin row of a periodic block depends on how equal rotations are
  // ordered (the reference streams periodic-2020 and periodic-runs pin it).
  const Bytes periodic = repeatPattern(bytesOf("ab*"), 700);
  SortStorage storage;
  const std::int32_t origin = doReversibleTransformation(periodic, storage);
  const std::vector<std::int32_t> graded = gradedRows(periodic);
  EXPECT_EQ(graded[static_cast<std::size_t>(origin)], 0);
  // Rows of equal rotations are not in position order: the buckets were
  // filled from the highest position down and the quicksort reorders them.
  EXPECT_NE(graded, plainRows(periodic));
}

// Whether some divisor p < n of the length is a period: the definition,
// tried divisor by divisor.
bool plainRepeatsShorterPattern(const Bytes& block) {
  const std::size_t n = block.size();
  for (std::size_t p = 1; p < n; ++p) {
    if (n % p != 0) continue;
    bool same = true;
    for (std::size_t i = p; i < n && same; ++i) same = block[i] == block[i - p];
    if (same) return true;
  }
  return false;
}

TEST(BlockSortSort, RepeatsShorterPatternOnlyForWholeRepeats) {
  // Repeat counts with one, two and three prime factors, lengths that are
  // prime or prime powers, and copies spoilt at the first, middle or last
  // byte.
  struct Case {
    Bytes pattern;
    std::size_t times;
    std::ptrdiff_t spoil;  // index of a changed byte, or -1
  };
  const Bytes a = bytesOf("a");
  const Bytes ab = bytesOf("ab");
  const Bytes odd = randomBytes(7, 3, 21);
  const Bytes longer = randomBytes(257, 4, 22);
  const std::vector<Case> cases{
      {a, 1, -1},      {a, 2, -1},       {a, 1031, -1},     {a, 1031, 1030},  {ab, 512, -1},
      {ab, 512, 0},    {ab, 729, 700},   {odd, 2, -1},      {odd, 6, -1},     {odd, 30, 105},
      {odd, 49, -1},   {odd, 49, 0},     {longer, 4, -1},   {longer, 9, -1},  {longer, 9, 1156},
      {longer, 1, -1}, {longer, 12, 3083}, {randomBytes(1031, 2, 23), 1, -1},
  };
  for (const Case& c : cases) {
    Bytes block = repeatPattern(c.pattern, c.times);
    if (c.spoil >= 0) block[static_cast<std::size_t>(c.spoil)] ^= 0x40;
    SortStorage storage;
    storage.load(block);
    EXPECT_EQ(repeatsShorterPattern(storage), plainRepeatsShorterPattern(block))
        << c.pattern.size() << " bytes x " << c.times << ", spoilt at " << c.spoil;
  }
  // Not whole repeats: a period that does not divide the length.
  Bytes cut = repeatPattern(bytesOf("abc"), 700);
  cut.pop_back();
  SortStorage storage;
  storage.load(cut);
  EXPECT_FALSE(repeatsShorterPattern(storage));
}

TEST(BlockSortSort, OriginRowsOfSmallBlocks) {
  struct Case {
    Bytes block;
    std::int32_t origin;
  };
  const std::vector<Case> cases{
      {bytesOf("abc*"), 1},
      {{'a', 'a', 'a', 'a', 6, '*'}, 5},
      {{'*'}, 0},
  };
  for (const Case& c : cases) {
    SortStorage storage;
    EXPECT_EQ(doReversibleTransformation(c.block, storage), c.origin);
  }
}

// Periodic blocks: the order of equal rotations is derived, not compared,
// so it is checked against the graded sort on patterns of every length
// class (within a key word, within one 16-byte step, longer; lengths of
// each residue mod 4, which decides which classes a comparison can reach),
// alphabets from one letter up, and repeat counts from 2 up.
TEST(BlockSortSort, PeriodicBlocksGetTheGradedOrderOfEqualRotations) {
  std::mt19937 random(77);
  for (std::size_t period : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U, 9U, 12U, 15U, 16U, 17U, 20U, 31U, 32U,
                             33U, 64U, 100U, 257U, 500U, 1030U}) {
    for (int alphabet : {1, 2, 3, 26}) {
      for (int variant = 0; variant < 3; ++variant) {
        Bytes pattern = randomBytes(period, alphabet, random());
        if (variant == 1 && period > 2) pattern[random() % period] = 'z';
        // Enough copies to pass the 1024 bytes of the Shell-sort path, kept
        // small where the graded sort compares whole rotations.
        const std::size_t least = 1025 / period + 1;
        std::size_t times = least + random() % (variant == 2 ? 40 : 4);
        times = std::max<std::size_t>(2, std::min(times, 8000 / period));
        const Bytes block = repeatPattern(pattern, times);
        SortStorage storage;
        loadBlock(block, storage);
        ASSERT_LE(shortestPeriod(storage), static_cast<std::int32_t>(period));
        sortRotations(storage);
        ASSERT_EQ(rows(storage.index(), block.size()), gradedRows(block))
            << "period " << period << " alphabet " << alphabet << " variant " << variant;
      }
    }
  }
}

TEST(BlockSortSort, PeriodicBlockWithAnUnnumberedBucket) {
  // 198 of the 200 classes start with "aa": that bucket holds 65,736 rows,
  // too many to be numbered, so comparisons in other buckets read through
  // its words, and the first bucket sorted ("ab") has only tied classes.
  Bytes pattern(200, 'a');
  pattern.back() = 'b';
  const Bytes block = repeatPattern(pattern, 332);
  SortStorage storage;
  loadBlock(block, storage);
  EXPECT_EQ(shortestPeriod(storage), 200);
  sortRotations(storage);
  EXPECT_EQ(rows(storage.index(), block.size()), gradedRows(block));
}

TEST(BlockSortSort, ShortestPeriodOfRepeatedPatterns) {
  struct Case {
    Bytes pattern;
    std::size_t times;
    std::int32_t shortest;
  };
  const std::vector<Case> cases{
      {bytesOf("a"), 12, 1},           {bytesOf("ab"), 6, 2},        {bytesOf("abab"), 3, 2},
      {bytesOf("abcabd"), 4, 6},       {bytesOf("aab"), 8, 3},       {randomBytes(49, 3, 5), 1, 49},
      {bytesOf("abcabcabc"), 4, 3},    {bytesOf("aaaaab"), 10, 6},
  };
  for (const Case& c : cases) {
    SortStorage storage;
    storage.load(repeatPattern(c.pattern, c.times));
    EXPECT_EQ(shortestPeriod(storage), c.shortest) << c.pattern.size() << " x " << c.times;
  }
}

TEST(BlockSortSort, GeneratedBlocksAgreeWithTheGradedSort) {
  std::mt19937 random(2024);
  for (int round = 0; round < 40; ++round) {
    const std::size_t n = 1000 + random() % 3000;
    Bytes block;
    switch (round % 4) {
      case 0:
        block = randomBytes(n, 1 + static_cast<int>(random() % 6), random());
        break;
      case 1:
        block = wordsText(n, random());
        break;
      case 2: {
        Bytes pattern = randomBytes(1 + random() % 12, 2, random());
        block = repeatPattern(pattern, n / pattern.size() + 1);
        break;
      }
      default: {
        Bytes pattern = randomBytes(1 + random() % 40, 3, random());
        block = repeatPattern(pattern, n / pattern.size() + 1);
        block.resize(n);
        block[random() % n] ^= 1;
        break;
      }
    }
    SortStorage storage;
    loadBlock(block, storage);
    sortRotations(storage);
    ASSERT_EQ(rows(storage.index(), block.size()), gradedRows(block)) << "round " << round;
  }
}

}  // namespace
