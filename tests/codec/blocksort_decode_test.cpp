// The decoder on damaged and hostile input: bounded output and the faults it
// reports through its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using bstest::bytesOf;
using bstest::compress;
using bstest::CraftedBlock;
using bstest::craftStream;
using bstest::decode;
using bstest::readVector;

// Compression must reproduce each stream byte for byte, so any change to the models or the coder
// shows here before decoding is even tried. A capacity of 100 leaves room for every input.
TEST(BlockSortDecode, ReferenceExamplesDecode) {
  struct Case {
    Bytes stream;
    Bytes data;
  };
  const std::vector<Case> cases{
      {{0x52, 0x65, 0x73, 0x4A, 0x7F, 0xFF, 0xFF, 0xFF, 0xD5, 0x6C, 0x95, 0xBA, 0x00}, {}},
      {{0x52, 0x65, 0x73, 0x4A, 0x7F, 0xFF, 0xFF, 0xFF, 0x63, 0x90, 0xEA, 0xFF, 0x0B, 0x20, 0x77,
        0x00},
       bytesOf("abc")},
      {{0x52, 0x65, 0x73, 0x4A, 0x7F, 0xFF, 0xFF, 0xFD, 0x63, 0x29, 0xD3, 0x57, 0x92, 0xC4, 0xEA,
        0x00},
       Bytes(10, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compress(c.data), c.stream);
    bstest::Decoded d = decode(c.stream, 100);
    EXPECT_TRUE(d.result.ok());
    EXPECT_EQ(d.bytes, c.data);
  }
}

// For each capacity below the data size, the decoder stops exactly at the capacity, flags overflow
// and leaves a correct prefix. Capacity equal to the size succeeds.
TEST(BlockSortDecode, OutputIsBoundedByTheCapacity) {
  const Bytes data = readVector("text-64k.bin");
  const Bytes stream = readVector("text-64k.bs");
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, data.size() - 1}) {
    bstest::Decoded d = decode(stream, capacity);
    EXPECT_TRUE(d.result.overflow) << capacity;
    EXPECT_EQ(d.result.written, capacity);
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), data.begin()));
  }
  bstest::Decoded exact = decode(stream, data.size());
  EXPECT_TRUE(exact.result.ok());
  EXPECT_EQ(exact.bytes, data);

  // A null buffer with zero capacity still counts as overflow, since the stream holds data, and
  // writes nothing.
  TMemorySource source(stream.data(), stream.size());
  DecodeResult none = blockSortUncompress(source, nullptr, 0, noProgress);
  EXPECT_TRUE(none.overflow);
  EXPECT_EQ(none.written, 0U);
}

// Only the four header bytes change. ResA and ResK lie on either side of ResB to ResJ, which the
// next test accepts, and BZ00 and BZ0: border BZ01 to BZ09. The 0xEE fill shows that a rejected
// header writes nothing.
TEST(BlockSortDecode, ForeignHeadersDecodeNothing) {
  for (const char* header : {"ResA", "ResK", "Resj", "BZh9", "BZ00", "BZ0:", "XXXX"}) {
    Bytes stream = readVector("abc.bs");
    std::copy(header, header + 4, stream.begin());
    Bytes buffer(16, 0xEE);
    TMemorySource source(stream.data(), stream.size());
    DecodeResult result = blockSortUncompress(source, buffer.data(), buffer.size(), noProgress);
    EXPECT_TRUE(result.truncated) << header;
    EXPECT_STREQ(result.what(), "Not a block-sorting stream") << header;
    EXPECT_EQ(result.written, 0U);
    EXPECT_EQ(buffer, Bytes(16, 0xEE)) << "destination untouched";
    // The rejection leaves the source without an error state, so the caller can go on using it.
    EXPECT_FALSE(source.failed()) << "error state cleared";
  }
}

TEST(BlockSortDecode, BothHeaderFormsAndAllFactorsAreAccepted) {
  const Bytes data = readVector("text-64k.bin");
  for (const char* header : {"ResB", "ResE", "ResJ", "BZ01", "BZ09"}) {
    Bytes stream = readVector("text-64k.bs");
    std::copy(header, header + 4, stream.begin());
    bstest::Decoded d = decode(stream, data.size());
    EXPECT_TRUE(d.result.ok()) << header;
    EXPECT_EQ(d.bytes, data) << header;
  }
}

// The faults the stream format names reach the caller with their texts;
// none ends the process.
TEST(BlockSortDecode, DamagedStreamsReturnTheirFault) {
  // The 'B' header allows only smaller blocks, and the expected fault shows this stream's block
  // exceeds that limit. The decoder must report an overrun rather than write past its block.
  Bytes overrun = readVector("block-full.bs");
  overrun[3] = 'B';  // blocks of at most 100,000 bytes
  Bytes cut = readVector("text-64k.bs");
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t capacity;
    const char* fault;
    bool truncated;
  };
  // In the crafted streams here, each final block ends in '*'. The last case's block does not, and
  // the decoder reports Unblock error without calling the stream truncated.
  const std::vector<Case> cases{
      {"block longer than the header allows", overrun, 1000000,
       "Block overrun during decompression", false},
      {"cut in half", cut, 70000, "Compressed stream EOF", true},
      {"empty", Bytes{}, 10, "Compressed stream EOF", true},
      {"header only", bytesOf("ResJ"), 10, "Compressed stream EOF", true},
      {"last block without terminator", craftStream({{bytesOf("abc"), true, {}}}), 100,
       "Unblock error", false},
  };
  for (const Case& c : cases) {
    bstest::Decoded d = decode(c.stream, c.capacity);
    EXPECT_FALSE(d.result.ok()) << c.what;
    EXPECT_STREQ(d.result.what(), c.fault) << c.what;
    EXPECT_EQ(d.result.truncated, c.truncated) << c.what;
    // Even when it fails, the decoder never writes more than the capacity.
    EXPECT_LE(d.result.written, c.capacity) << c.what;
  }
}

// Every prefix of a stream, and the stream with any one byte flipped,
// decodes to a result (good or a fault) without ending the process.
TEST(BlockSortDecode, EveryPrefixAndFlippedByteGivesAResult) {
  const Bytes data = readVector("abc.bin");
  const Bytes stream = readVector("abc.bs");
  for (std::size_t n = 0; n + 1 < stream.size(); ++n) {
    bstest::Decoded d = decode(Bytes(stream.begin(), stream.begin() + static_cast<long>(n)), 100);
    EXPECT_FALSE(d.result.ok()) << n;
    EXPECT_NE(d.result.what(), nullptr) << n;
  }
  const Bytes text = readVector("text-64k.bs");
  // Starting at byte 4 leaves the header intact, so each flip reaches block decoding rather than
  // being rejected as foreign. Stepping by 97 spreads the flips through the stream, and ok must
  // hold exactly when no fault text is given.
  for (std::size_t at = 4; at < text.size(); at += 97) {
    Bytes flipped = text;
    flipped[at] ^= 0x5A;
    bstest::Decoded d = decode(flipped, 70000);
    EXPECT_EQ(d.result.ok(), d.result.what() == nullptr) << at;
  }
  EXPECT_TRUE(decode(stream, 100).result.ok());
  EXPECT_EQ(decode(stream, 100).bytes, data);
}

TEST(BlockSortDecode, AStreamShortOfItsLastByteIsTruncated) {
  // The decoder's look-ahead reaches into the final bits: a stream missing its
  // zero-padded last byte still decodes, with 0xFF standing in for it.
  Bytes stream = readVector("abc.bs");
  stream.pop_back();
  bstest::Decoded d = decode(stream, 100);
  // Losing the byte counts as truncation, but the output fits within 100 bytes, so overflow stays
  // clear.
  EXPECT_TRUE(d.result.truncated);
  EXPECT_FALSE(d.result.overflow);
}

TEST(BlockSortDecode, DamageTheDecoderCanSeeIsReportedAsTruncated) {
  struct Case {
    const char* what;
    std::vector<CraftedBlock> blocks;
    Bytes kept;
  };
  // An origin of 4 is one past the last row of the four-byte block "abc*", and 0x7FFFFFF0 lies far
  // past it. kept holds what was written before the damage was seen, such as the whole earlier
  // block "xyzzzz".
  const std::vector<Case> cases{
      {"origin past the block", {{bytesOf("abc*"), true, 4}}, {}},
      {"origin far past the block", {{bytesOf("abc*"), true, 0x7FFFFFF0}}, {}},
      {"header value 0", {{bytesOf("abc*"), false, -1}}, {}},
      {"four without length", {{bytesOf("xyzzzz"), false, {}}, {bytesOf("*"), true, {}}},
       bytesOf("xyzzzz")},
      {"four without length, last", {{bytesOf("zzzz*"), true, {}}}, bytesOf("zzzz")},
  };
  for (const Case& c : cases) {
    bstest::Decoded d = decode(craftStream(c.blocks), 1000);
    EXPECT_TRUE(d.result.truncated) << c.what;
    EXPECT_STREQ(d.result.what(), "Damaged block") << c.what;
    EXPECT_EQ(d.bytes, c.kept) << c.what;
  }
}

TEST(BlockSortDecode, EmptyBlocksAndRunsAcrossBlocksDecode) {
  // Four equal bytes are followed by a count of further copies. This block gives 4 + 3 = 7 'a's,
  // the next 4 + 0 = 4, and the empty first block none, so the output is 11 bytes.
  const Bytes stream = craftStream({{{}, false, {}},
                                    {{'a', 'a', 'a', 'a', 3}, false, {}},
                                    {{'a', 'a', 'a', 'a', 0, '*'}, true, {}}});
  bstest::Decoded d = decode(stream, 100);
  EXPECT_TRUE(d.result.ok());
  EXPECT_EQ(d.bytes, Bytes(11, 'a'));
}

// Contents with no two equal bytes in a row, which the expansion leaves as
// they are.
Bytes withoutRuns(std::size_t n, std::uint32_t seed) {
  // This is a linear congruential sequence. A byte equal to the one before has its low bit
  // flipped, so no two neighbours match; a first byte of 0 becomes 1.
  Bytes out(n);
  std::uint8_t previous = 0;
  for (auto& b : out) {
    seed = seed * 1103515245U + 12345U;
    b = static_cast<std::uint8_t>(seed >> 16);
    if (b == previous) b ^= 1;
    previous = b;
  }
  return out;
}

// A block that the transform sees as a pattern repeated: the restored bytes
// carry the perturbation's inverse, so that the perturbed block the
// compressor sorts is exactly periodic. (Sorting such a block takes the slow
// defining order, so it stays well below a full block.)
Bytes periodicAfterPerturbation() {
  const Bytes pattern = bytesOf("orvel:123");
  Bytes block;
  while (block.size() < 36000) block.insert(block.end(), pattern.begin(), pattern.end());
  blocksort::spotBlock(block, blocksort::SpotMode::decompress);
  return block;
}

TEST(BlockSortDecode, BlocksOfChangingSizeAndShapeDecode) {
  const Bytes a = withoutRuns(100, 1);
  const Bytes b = withoutRuns(70000, 2);
  const Bytes c = withoutRuns(900000, 3);
  const Bytes d = withoutRuns(3000, 4);
  const Bytes periodic = periodicAfterPerturbation();
  struct Case {
    const char* what;
    std::vector<CraftedBlock> blocks;
    Bytes data;
  };
  const std::vector<Case> cases{
      {"growing and shrinking blocks",
       {{a, false, {}}, {b, false, {}}, {c, false, {}}, {d, false, {}}, {bytesOf("*"), true, {}}},
       [&] {
         Bytes all = a;
         for (const Bytes* part : {&b, &c, &d}) all.insert(all.end(), part->begin(), part->end());
         return all;
       }()},
      {"a block that repeats a pattern", {{periodic, false, {}}, {bytesOf("*"), true, {}}},
       periodic},
      // Rotation 0 of "cab" stands in row 2; row 0 holds the rotation "abc".
      {"an origin on another row", {{bytesOf("cab"), false, 0}, {bytesOf("*"), true, {}}},
       bytesOf("abc")},
  };
  for (const Case& k : cases) {
    // One byte of spare capacity means a decoder that wrote extra bytes would fail the comparison
    // instead of being stopped by overflow.
    bstest::Decoded decoded = decode(craftStream(k.blocks), k.data.size() + 1);
    EXPECT_TRUE(decoded.result.ok()) << k.what;
    EXPECT_TRUE(decoded.bytes == k.data) << k.what;
  }
}

// This is a global so the progress lambda below can count without capturing anything.
int progressCalls = 0;

TEST(BlockSortDecode, ProgressOncePerBlock) {
  // The progress callback must be called once per block, whatever the block sizes; the
  // 1,100,000-byte buffer holds either stream's output.
  for (auto [name, blocks] : {std::pair{"abc.bs", 1}, std::pair{"two-blocks.bs", 2}}) {
    const Bytes stream = readVector(name);
    Bytes out(1100000);
    progressCalls = 0;
    TMemorySource source(stream.data(), stream.size());
    blockSortUncompress(source, out.data(), out.size(), [] { ++progressCalls; });
    EXPECT_EQ(progressCalls, blocks) << name;
  }
}

TEST(BlockSortDecode, StopsAtTheEndOfTheStream) {
  Bytes stream = readVector("ten-a.bs");
  const std::size_t size = stream.size();
  // Bytes after the end of the stream must be left unread. The decoder stops at the stream's own
  // end, having written the ten bytes.
  stream.insert(stream.end(), {0x12, 0x34, 0x56});
  TMemorySource source(stream.data(), stream.size());
  Bytes out(20);
  DecodeResult result = blockSortUncompress(source, out.data(), out.size(), noProgress);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.written, 10U);
  EXPECT_EQ(source.position(), size);
}

TEST(BlockSortDecode, SinkDecoderGivesTheSameBytes) {
  // Writing into a sink with no capacity limit must give the same bytes and count as decoding into
  // a buffer.
  for (const char* name : {"empty", "runs", "two-blocks", "one-value-1m"}) {
    const Bytes data = readVector(std::string(name) + ".bin");
    const Bytes stream = readVector(std::string(name) + ".bs");
    Bytes out;
    TVectorSink sink(out);
    TMemorySource source(stream.data(), stream.size());
    DecodeResult result = blockSortUncompressTo(source, sink, noProgress);
    EXPECT_TRUE(result.ok()) << name;
    EXPECT_EQ(result.written, data.size());
    EXPECT_TRUE(out == data) << name;
  }
}

TEST(BlockSortCodec, CallsOnSeveralThreadsDoNotShareState) {
  std::vector<Bytes> inputs{readVector("mixed-300k.bin"), readVector("structured-100k.bin"),
                            readVector("text-64k.bin"), readVector("runs.bin")};
  std::vector<Bytes> expected;
  // The expected streams are made on one thread first. Equal results from four threads working at
  // once show that the compressor and decoder keep no state that the calls share.
  for (const Bytes& input : inputs) expected.push_back(compress(input));
  std::vector<Bytes> streams(inputs.size());
  std::vector<Bytes> decoded(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    threads.emplace_back([&, i] {
      streams[i] = compress(inputs[i]);
      decoded[i] = decode(streams[i], inputs[i].size()).bytes;
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_TRUE(streams[i] == expected[i]) << i;
    EXPECT_TRUE(decoded[i] == inputs[i]) << i;
  }
}

TEST(BlockSortCodec, RoundTripsInputsOfManyShapes) {
  std::vector<Bytes> inputs;
  // Multiplying by 131, which is odd, visits all 256 byte values in each lap of 256. Adding i >> 8
  // shifts each lap by one, so i = 256 gives 1.
  inputs.push_back(Bytes(899981, 'x'));  // long runs fill blocks unevenly
  Bytes periodic;
  for (int i = 0; i < 3000; ++i) periodic.insert(periodic.end(), {'a', 'b', 'c', 'd'});
  inputs.push_back(periodic);
  Bytes all;
  for (int i = 0; i < 4096; ++i) all.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 8)));
  inputs.push_back(all);
  for (const Bytes& input : inputs) {
    const Bytes stream = compress(input);
    // Compressing the same input twice must give identical streams.
    EXPECT_EQ(stream, compress(input)) << "deterministic";
    bstest::Decoded d = decode(stream, input.size() + 1);
    EXPECT_TRUE(d.result.ok());
    EXPECT_TRUE(d.bytes == input);
  }
}

}  // namespace
