// Whole streams against a plain pipeline that uses only the defining sort:
// the compressor's faster sorts must not change a single byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/blocksort_block.h"
#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using namespace blocksort;

// The compressor's steps, one block at a time, with gradedSort.
Bytes referenceCompress(const Bytes& input) {
  Bytes out;
  TVectorSink sink(out);
  BitWriter writer(sink);
  for (unsigned byte : {0x52U, 0x65U, 0x73U, 0x4AU}) writer.putBits8(byte);
  SymbolEncoder encoder(writer);
  TMemorySource source(input.data(), input.size());
  PairReader pairs(source);
  GrowingArray<std::uint8_t> block("compressOutOfMemory");
  bool last = false;
  while (!last) {
    std::int32_t length = 0;
    last = getRLEpair(pairs, block, length, noProgress);
    std::span<std::uint8_t> content(block.data(), static_cast<std::size_t>(length));
    spotBlock(content, SpotMode::compress);
    SortStorage storage;
    gradedSort(content, storage);
    std::int32_t origin = 0;
    while (storage.index()[origin] != 0) ++origin;
    sendBlock(encoder, storage, origin, last);
  }
  encoder.finish();
  writer.close();
  return out;
}

Bytes textLike(std::size_t n, std::uint32_t seed) {
  static const char* kWords[] = {"install ", "the ", "product ", "folder ", "archive\n",
                                 "entry ", "of ", "a ", "setup ", "language "};
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = kWords[random() % 10];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    if (random() % 50 == 0) out.insert(out.end(), 3 + random() % 300, ' ');  // runs
  }
  out.resize(n);
  return out;
}

// The run-length pre-pass of one block, byte by byte: runs of up to 255
// become up to four copies, and a length byte after four.
Bytes plainPrePass(const Bytes& input) {
  Bytes block;
  for (std::size_t i = 0; i < input.size();) {
    std::size_t run = 1;
    while (run < 255 && i + run < input.size() && input[i + run] == input[i]) ++run;
    block.insert(block.end(), std::min<std::size_t>(run, 4), input[i]);
    if (run >= 4) block.push_back(static_cast<std::uint8_t>(run - 4));
    i += run;
  }
  block.push_back(kTerminator);
  return block;
}

TEST(BlockSortReference, PrePassEqualsAPlainRunLengthPass) {
  // Runs of every length from 1 to 600 meet the reader's chunk ends at many
  // offsets, and long runs end at every place of an eight-byte step.
  Bytes input;
  for (std::size_t length = 1; length <= 600; ++length) {
    input.insert(input.end(), length, static_cast<std::uint8_t>(length % 3));
    input.push_back(0xFF);
  }
  std::mt19937 random(5);
  for (int k = 0; k < 20000; ++k) input.push_back(static_cast<std::uint8_t>(random() % 2));
  ASSERT_LT(input.size(), static_cast<std::size_t>(kBlockFill) / 2);
  TMemorySource source(input.data(), input.size());
  PairReader pairs(source);
  GrowingArray<std::uint8_t> block("compressOutOfMemory");
  std::int32_t length = 0;
  ASSERT_TRUE(getRLEpair(pairs, block, length, noProgress));
  EXPECT_TRUE(Bytes(block.data(), block.data() + length) == plainPrePass(input));
}

TEST(BlockSortReference, StreamsEqualThoseOfTheDefiningSort) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  inputs.push_back({"text around the bucket limit", textLike(1025, 1)});
  inputs.push_back({"text 40k", textLike(40000, 2)});
  Bytes random(30000);
  std::mt19937 generator(3);
  for (auto& b : random) b = static_cast<std::uint8_t>(generator());
  inputs.push_back({"random 30k", random});
  Bytes periodic;
  for (int i = 0; i < 2000; ++i) periodic.insert(periodic.end(), {'a', 'b', '*'});
  periodic.resize(periodic.size() - 1);  // the terminator completes the period
  inputs.push_back({"periodic last block", periodic});
  Bytes sparse(20000, 0);
  for (std::size_t i = 0; i < sparse.size(); i += 997) sparse[i] = static_cast<std::uint8_t>(i);
  inputs.push_back({"sparse", sparse});
  inputs.push_back({"two blocks", textLike(950000, 4)});
  for (const auto& [name, input] : inputs) {
    EXPECT_TRUE(bstest::compress(input) == referenceCompress(input)) << name;
  }
}

}  // namespace
