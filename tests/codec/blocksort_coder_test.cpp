// The shared layer: bit stream, models, arithmetic coder and symbol coding.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/codec/blocksort_support.h"
#include "tests/codec/failing_source.h"

namespace {

using bstest::Bytes;
using namespace blocksort;

Bytes writeBits(const std::vector<unsigned>& bits) {
  Bytes out;
  TVectorSink sink(out);
  BitWriter writer(sink);
  for (unsigned bit : bits) writer.putBit(bit);
  writer.close();
  return out;
}

// Each bit goes through a BitWriter into a vector sink, and close flushes the partly filled last
// byte with zero bits. So 1,0,1 becomes 1010 0000, which is 0xA0, and nine bits spill into a
// second byte whose low seven bits are zero.
TEST(BlockSortBitStream, WritesMostSignificantFirstAndPadsWithZeros) {
  EXPECT_EQ(writeBits({1, 0, 1}), Bytes({0xA0}));
  EXPECT_EQ(writeBits({1, 1, 1, 1, 0, 0, 0, 1}), Bytes({0xF1}));
  EXPECT_EQ(writeBits({1, 1, 1, 1, 0, 0, 0, 1, 1}), Bytes({0xF1, 0x80}));
}

// Reading one byte past the end is allowed and yields 0xFF, setting reachedEnd but not failed.
// Only a second read past the end sets failed, and that read still yields ones.
TEST(BlockSortBitStream, ReaderDeliversPaddingOnceThenFails) {
  const Bytes data{0xA5};
  TMemorySource source(data.data(), data.size());
  BitReader reader(source);
  EXPECT_EQ(reader.getBits8(), 0xA5U);
  EXPECT_FALSE(reader.reachedEnd());
  EXPECT_EQ(reader.getBits8(), 0xFFU);
  EXPECT_TRUE(reader.reachedEnd());
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.getBits8(), 0xFFU) << "bits after the failure are ones";
  EXPECT_TRUE(reader.failed());
}

// A writer may be closed only once; a second close on the same writer must end in the codec fault
// checked here.
TEST(BlockSortBitStream, ClosingTwiceIsFatal) {
  EXPECT_CODEC_FAULT(
      {
        Bytes out;
        TVectorSink sink(out);
        BitWriter writer(sink);
        writer.close();
        writer.close();
      },
      "bsClose");
}

// Each block checks one path by which an error reaches the caller: a failed sink marks the writer,
// a failed write or a bad read makes the compressor return its fault text, and a clean run returns
// nullptr.
TEST(BlockSortBitStream, FailedWritesAndReadErrorsReachTheCaller) {
  {
    FailingSink sink;
    BitWriter writer(sink);
    writer.putBits8(0x52);
    writer.close();
    EXPECT_TRUE(writer.failed());
  }
  {
    FailingSink sink;
    TMemorySource empty(nullptr, 0);
    // Even empty input makes the compressor write output (the reference stream for empty data in
    // the decode tests has 13 bytes), so the failing sink yields EOF!.
    EXPECT_STREQ(blockSortCompress(empty, sink, noProgress), "EOF!");
    EXPECT_FALSE(sink.failed()) << "the destination's state is cleared";
  }
  {
    FailingSink sink;
    Bytes big(3000000);  // several blocks that do not pack away
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    TMemorySource source(big.data(), big.size());
    EXPECT_STREQ(blockSortCompress(source, sink, noProgress), "EOF!");
    EXPECT_LT(source.position(), big.size()) << "packing stops at the block the write failed in";
  }
  {
    Bytes out;
    TVectorSink sink(out);
    FailingDeviceSource source(5000);
    EXPECT_STREQ(blockSortCompress(source, sink, noProgress), "streamBad!");
  }
  {
    Bytes out;
    TVectorSink sink(out);
    const Bytes data(5000, 'x');
    TMemorySource source(data.data(), data.size());
    EXPECT_EQ(blockSortCompress(source, sink, noProgress), nullptr);
  }
}

// The totals show the starting frequencies. Eleven symbols totalling 132 start at 12 each, and 256
// symbols totalling 256 start at 1 each. Adapting the bogus model leaves its total as it was.
TEST(BlockSortModels, ResetGivesEqualFrequencies) {
  Model basis;
  resetModel(basis, "basis", 11, 12, 1000);
  EXPECT_EQ(basis.total, 132U);
  EXPECT_EQ(basis.frequency(11), 12U);
  Model bogus;
  resetModel(bogus, "bogus", 256, 0, 256);
  EXPECT_EQ(bogus.total, 256U);
  EXPECT_EQ(bogus.frequency(1), 1U);
  adaptModel(bogus, 7);
  EXPECT_EQ(bogus.total, 256U) << "the bogus model never changes";
}

// Each use of symbol 1 adds 12, so 72 uses take the total from 132 to 996, still within 1000. The
// 73rd makes 1008, and every frequency is halved rounding up: symbol 1 becomes (888 + 1) >> 1 =
// 444, the others 6, giving a total of 504.
TEST(BlockSortModels, HalvingRoundsUpWhenTheTotalPassesTheLimit) {
  Model basis;
  resetModel(basis, "basis", 11, 12, 1000);
  for (int use = 0; use < 72; ++use) adaptModel(basis, 1);
  EXPECT_EQ(basis.total, 996U);
  adaptModel(basis, 1);  // 1008 > 1000
  EXPECT_EQ(basis.frequency(1), (12U + 73U * 12U + 1U) >> 1);
  EXPECT_EQ(basis.frequency(2), 6U);
  EXPECT_EQ(basis.total, basis.frequency(1) + 10U * 6U);
}

// Codes symbols through the real encoder and reads them back.
struct SymbolRoundTrip {
  Bytes stream;
  template <class Send>
  explicit SymbolRoundTrip(Send send) {
    TVectorSink sink(stream);
    BitWriter writer(sink);
    SymbolEncoder encoder(writer);
    // The encoder's last bits go out through the writer, so the encoder is finished before the
    // writer is closed and padded.
    send(encoder);
    encoder.finish();
    writer.close();
  }
};

// Runs are decoded most significant digit first, with count = 2 * count + digit. For example, 5 is
// digit 2 (count 2), then digit 1 (2 * 2 + 1 = 5).
TEST(BlockSortSymbols, ZeroRunsAreBijectiveBaseTwoMostSignificantFirst) {
  const std::vector<std::pair<std::uint32_t, std::vector<int>>> cases{
      {1, {kRunDigit1}},
      {2, {kRunDigit2}},
      {3, {kRunDigit1, kRunDigit1}},
      {4, {kRunDigit1, kRunDigit2}},
      {5, {kRunDigit2, kRunDigit1}},
      {6, {kRunDigit2, kRunDigit2}},
      {7, {kRunDigit1, kRunDigit1, kRunDigit1}},
  };
  for (const auto& [run, digits] : cases) {
    SymbolRoundTrip trip([&](SymbolEncoder& e) {
      e.sendZeroRun(run);
      e.sendMTFVal(kEndOfBlock);
    });
    TMemorySource source(trip.stream.data(), trip.stream.size());
    BitReader reader(source);
    SymbolDecoder decoder(reader);
    std::vector<int> got;
    // The sender puts kEndOfBlock right after the run, so got collects only that run's digits.
    for (int v = decoder.receiveMTFVal(); v != kEndOfBlock; v = decoder.receiveMTFVal()) {
      got.push_back(v);
    }
    EXPECT_EQ(got, digits) << "run of " << run;
  }
}

TEST(BlockSortSymbols, EveryValueAndRunSurvivesTheCoder) {
  std::vector<std::uint32_t> runs;
  for (std::uint32_t n = 0; n < 600; ++n) runs.push_back(n);
  runs.push_back(899985);
  // Each run, including length 0, is followed by the value 1 so the reader can tell where its
  // digits end. The two block headers, -1 and 899984, must come back unchanged.
  SymbolRoundTrip trip([&](SymbolEncoder& e) {
    e.sendBlockHeader(-1);
    for (int v = 1; v <= 255; ++v) e.sendMTFVal(v);
    for (std::uint32_t n : runs) {
      e.sendZeroRun(n);
      e.sendMTFVal(1);
    }
    e.sendMTFVal(kEndOfBlock);
    e.sendBlockHeader(899984);
    e.sendMTFVal(255);
    e.sendMTFVal(kEndOfBlock);
  });
  TMemorySource source(trip.stream.data(), trip.stream.size());
  BitReader reader(source);
  SymbolDecoder decoder(reader);
  EXPECT_EQ(decoder.receiveBlockHeader(), -1);
  for (int v = 1; v <= 255; ++v) ASSERT_EQ(decoder.receiveMTFVal(), v);
  for (std::uint32_t n : runs) {
    std::uint32_t count = 0;
    int v = decoder.receiveMTFVal();
    for (; v == kRunDigit1 || v == kRunDigit2; v = decoder.receiveMTFVal()) {
      // This line rebuilds the run length from its digits: doubling then adding 1 for kRunDigit1
      // or 2 for kRunDigit2.
      count = 2 * count + (v == kRunDigit1 ? 1 : 2);
    }
    EXPECT_EQ(count, n);
    ASSERT_EQ(v, 1);
  }
  EXPECT_EQ(decoder.receiveMTFVal(), kEndOfBlock);
  EXPECT_EQ(decoder.receiveBlockHeader(), 899984);
  EXPECT_EQ(decoder.receiveMTFVal(), 255);
  EXPECT_EQ(decoder.receiveMTFVal(), kEndOfBlock);
  // The decoder consumed exactly the stream's bytes, and its look-ahead never ran past the end.
  EXPECT_FALSE(reader.reachedEnd());
  EXPECT_EQ(source.position(), trip.stream.size());
}

TEST(BlockSortSymbols, ValuesOutsideTheCodedSetAreFatal) {
  // 0 and 256 border the range 1 to 255, and 260 lies just past 257 to 259, the values the carry
  // test also draws. Each value must raise the same fault.
  for (int bad : {0, 256, 260, -1}) {
    EXPECT_CODEC_FAULT(
        {
          Bytes out;
          TVectorSink sink(out);
          BitWriter writer(sink);
          SymbolEncoder encoder(writer);
          encoder.sendMTFVal(bad);
        },
        "sendMTFVal: bad value!");
  }
}

}  // namespace
