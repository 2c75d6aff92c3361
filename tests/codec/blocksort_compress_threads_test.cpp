// Compressing on two threads gives the stream of one thread, byte for byte,
// with the same progress calls and the same faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/blocksort.h"
#include "codec/threads.h"
#include "tests/codec/blocksort_support.h"
#include "tests/codec/failing_source.h"

namespace {

using bstest::Bytes;

int progressCalls = 0;
void countProgress() { ++progressCalls; }

struct Packed {
  Bytes stream;
  std::string fault;
  int progress = 0;
  std::size_t consumed = 0;  // how far the compressor read the source
};

Packed pack(TByteSource& source, TByteSink& sink, Bytes& stream, CompressThreads threads) {
  progressCalls = 0;
  const char* fault = blockSortCompress(source, sink, countProgress, threads);
  return {stream, fault == nullptr ? "" : fault, progressCalls, 0};
}

Packed pack(const Bytes& input, CompressThreads threads) {
  Bytes stream;
  TMemorySource source(input.data(), input.size());
  TVectorSink sink(stream);
  Packed p = pack(source, sink, stream, threads);
  p.consumed = source.position();
  return p;
}

// Bytes that the run-length pre-pass leaves as they are, so `blocks` blocks
// of 900,000 bytes and `extra` bytes more make exactly that many blocks.
Bytes noRuns(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<std::uint8_t>(random() % 200);
    if (i > 0 && out[i] == out[i - 1]) out[i] = static_cast<std::uint8_t>(out[i] + 1);
  }
  return out;
}

// Text with runs and a random stretch: blocks that take different times to
// sort, so the threads meet in different orders.
Bytes mixed(std::size_t size) {
  static const char* kWords[] = {"setup ", "archive ", "entry ", "folder\n", "the ", "of "};
  std::mt19937 random(7);
  Bytes out;
  while (out.size() < size) {
    if (random() % 300 == 0) {
      out.insert(out.end(), 5 + random() % 400, static_cast<std::uint8_t>(random()));
    } else if (out.size() > size / 3 && out.size() < size / 2) {
      out.push_back(static_cast<std::uint8_t>(random()));
    } else {
      const std::string w = kWords[random() % 6];
      out.insert(out.end(), w.begin(), w.end());
    }
  }
  return out;
}

TEST(BlockSortCompressThreads, TwoThreadsGiveTheStreamOfOne) {
  constexpr std::size_t kBlock = 900000;
  const struct {
    const char* what;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one small block", Bytes(5000, 'x')},
      {"exactly one block", noRuns(kBlock, 1)},
      {"one block and one byte", noRuns(kBlock + 1, 2)},
      {"two full blocks", noRuns(2 * kBlock, 3)},
      {"three blocks and a short last", noRuns(2 * kBlock + 4321, 4)},
      {"runs, text and random bytes", mixed(3300000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Packed one = pack(c.input, CompressThreads::one);
    const Packed two = pack(c.input, CompressThreads::two);
    EXPECT_EQ(one.fault, "");
    EXPECT_EQ(two.fault, "");
    EXPECT_TRUE(one.stream == two.stream) << "sizes " << one.stream.size() << " and " << two.stream.size();
    EXPECT_EQ(one.progress, two.progress);
    EXPECT_EQ(two.consumed, c.input.size());
    const bstest::Decoded back = bstest::decode(two.stream, c.input.size() + 1);
    EXPECT_TRUE(back.result.ok());
    EXPECT_TRUE(back.bytes == c.input);
  }
}

TEST(BlockSortCompressThreads, WithoutASecondThreadTheCallerSortsAlone) {
  const Bytes input = mixed(2000000);
  const Packed one = pack(input, CompressThreads::one);
  codecthread::Thread::failNextStarts(1);
  const Packed fallback = pack(input, CompressThreads::two);
  // The compression asked for a thread and took the failing start.
  codecthread::Thread probe;
  auto nothing = [] {};
  EXPECT_TRUE(probe.start(nothing));
  probe.join();
  EXPECT_EQ(fallback.fault, "");
  EXPECT_TRUE(one.stream == fallback.stream);
  EXPECT_EQ(one.progress, fallback.progress);
  EXPECT_EQ(fallback.consumed, input.size());
}

TEST(BlockSortCompressThreads, FaultsReachTheCallerFromEitherThread) {
  // A write that fails in the first block: the sorting thread stops after
  // the block it is on, so most of the source stays unread.
  const Bytes big = noRuns(4 * 900000, 5);
  for (CompressThreads threads : {CompressThreads::one, CompressThreads::two}) {
    SCOPED_TRACE(threads == CompressThreads::one ? "one thread" : "two threads");
    {
      Bytes unused;
      FailingSink sink;
      TMemorySource source(big.data(), big.size());
      const Packed p = pack(source, sink, unused, threads);
      EXPECT_EQ(p.fault, "EOF!");
      EXPECT_LT(source.position(), 3 * 900000U);
      EXPECT_FALSE(sink.failed()) << "the destination's state is cleared";
    }
    // A read error in the first block and one in the third, which the
    // second thread meets.
    for (std::size_t good : {std::size_t{5000}, std::size_t{2500000}}) {
      Bytes stream;
      TVectorSink sink(stream);
      FailingDeviceSource source(good);
      const Packed p = pack(source, sink, stream, threads);
      EXPECT_EQ(p.fault, "streamBad!") << good;
      EXPECT_FALSE(source.bad()) << "the source's state is cleared";
    }
  }
}

}  // namespace
