// Decoding on two threads gives what decoding on one gives: the bytes, the
// result with its fault, and the order of progress calls and writes, all on
// the caller's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/blocksort.h"
#include "codec/threads.h"
#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using bstest::readVector;

// Three blocks (the runs shrink in the pre-pass): text-like bytes with runs
// and a stretch of random bytes, so the blocks differ in how long each stage
// takes.
const Bytes& threeBlockInput() {
  static const Bytes input = [] {
    static const char* kWords[] = {"setup ", "archive ", "entry ", "folder\n", "the ", "of "};
    std::mt19937 random(41);
    Bytes out;
    while (out.size() < 2900000) {
      if (random() % 400 == 0) {
        out.insert(out.end(), 5 + random() % 300, static_cast<std::uint8_t>(random()));
      } else if (out.size() > 1200000 && out.size() < 1500000) {
        out.push_back(static_cast<std::uint8_t>(random()));
      } else {
        const std::string w = kWords[random() % 6];
        out.insert(out.end(), w.begin(), w.end());
      }
    }
    return out;
  }();
  return input;
}

const Bytes& threeBlockStream() {
  static const Bytes stream = bstest::compress(threeBlockInput());
  return stream;
}

// What a decode did, in order: progress calls and writes to the sink, and
// whether every one came from the thread that called the decoder.
struct Trace {
  std::vector<std::string> events;
  std::thread::id caller;
  bool offThread = false;
  void note(std::string event) {
    if (std::this_thread::get_id() != caller) offThread = true;
    events.push_back(std::move(event));
  }
};
Trace* trace = nullptr;

void traceProgress() { trace->note("progress"); }

class TracingSink final : public TByteSink {
 public:
  void write(const std::uint8_t* buffer, std::size_t count) override {
    bytes.insert(bytes.end(), buffer, buffer + count);
    trace->note("write " + std::to_string(count));
  }
  bool failed() const override { return false; }
  void clear() override {}
  Bytes bytes;
};

struct Outcome {
  Bytes bytes;
  std::size_t written = 0;
  bool overflow = false;
  bool truncated = false;
  std::string fault;
  Trace trace;
};

// Runs one decode with the trace on; `run` returns the result and leaves
// the decoded bytes in the outcome.
template <class Run>
Outcome traced(Run run) {
  Outcome o;
  o.trace.caller = std::this_thread::get_id();
  trace = &o.trace;
  const DecodeResult r = run(o.bytes);
  trace = nullptr;
  o.written = r.written;
  o.overflow = r.overflow;
  o.truncated = r.truncated;
  o.fault = r.fault == nullptr ? "" : r.fault;
  return o;
}

Outcome intoBuffer(const Bytes& stream, std::size_t capacity, DecodeThreads threads) {
  return traced([&](Bytes& bytes) {
    Bytes buffer(capacity);
    TMemorySource source(stream.data(), stream.size());
    const DecodeResult r =
        blockSortUncompress(source, buffer.data(), buffer.size(), traceProgress, threads);
    bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.written));
    return r;
  });
}

Outcome intoSink(const Bytes& stream, DecodeThreads threads) {
  return traced([&](Bytes& bytes) {
    TracingSink sink;
    TMemorySource source(stream.data(), stream.size());
    const DecodeResult r = blockSortUncompressTo(source, sink, traceProgress, threads);
    bytes = sink.bytes;
    return r;
  });
}

void expectSame(const Outcome& one, const Outcome& two, const std::string& what) {
  EXPECT_TRUE(one.bytes == two.bytes) << what;
  EXPECT_EQ(one.written, two.written) << what;
  EXPECT_EQ(one.overflow, two.overflow) << what;
  EXPECT_EQ(one.truncated, two.truncated) << what;
  EXPECT_EQ(one.fault, two.fault) << what;
  EXPECT_EQ(one.trace.events, two.trace.events) << what;
  EXPECT_FALSE(two.trace.offThread) << what;
}

TEST(BlockSortThreads, WholeStreamsDecodeAlikeOnOneAndTwoThreads) {
  const Bytes& input = threeBlockInput();
  const Bytes& stream = threeBlockStream();
  const Outcome one = intoBuffer(stream, input.size() + 1, DecodeThreads::one);
  const Outcome two = intoBuffer(stream, input.size() + 1, DecodeThreads::two);
  EXPECT_TRUE(two.bytes == input);
  EXPECT_EQ(two.fault, "");
  EXPECT_EQ(two.trace.events, std::vector<std::string>(3, "progress"));
  expectSame(one, two, "buffer");
  const Outcome sunkOne = intoSink(stream, DecodeThreads::one);
  const Outcome sunkTwo = intoSink(stream, DecodeThreads::two);
  EXPECT_TRUE(sunkTwo.bytes == input);
  expectSame(sunkOne, sunkTwo, "sink");
  // The reference streams of one and two blocks, too.
  for (const char* name : {"abc", "two-blocks", "one-value-1m"}) {
    const Bytes data = readVector(std::string(name) + ".bin");
    const Bytes s = readVector(std::string(name) + ".bs");
    const Outcome a = intoSink(s, DecodeThreads::one);
    const Outcome b = intoSink(s, DecodeThreads::two);
    EXPECT_TRUE(b.bytes == data) << name;
    expectSame(a, b, name);
  }
}

TEST(BlockSortThreads, WithoutASecondThreadTheCallerDecodesAlone) {
  const Bytes& input = threeBlockInput();
  const Bytes& stream = threeBlockStream();
  const Outcome one = intoBuffer(stream, input.size() + 1, DecodeThreads::one);
  codecthread::Thread::failNextStarts(1);
  const Outcome fallback = intoBuffer(stream, input.size() + 1, DecodeThreads::two);
  // The decode asked for a thread and took the failing start.
  codecthread::Thread probe;
  auto nothing = [] {};
  EXPECT_TRUE(probe.start(nothing));
  probe.join();
  EXPECT_TRUE(fallback.bytes == input);
  expectSame(one, fallback, "fallback");
}

TEST(BlockSortThreads, DamageAndShortBuffersStopBothAlike) {
  // Bytes changed in each block, the stream cut inside the third block, and
  // buffers that end inside the first, second and last block: the second
  // thread may be ahead of the failing block or behind it.
  const Bytes& input = threeBlockInput();
  const Bytes& stream = threeBlockStream();
  const std::size_t size = stream.size();
  for (std::size_t at : {size / 10, size / 3, size / 2, size * 3 / 4, size - 20}) {
    for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes damaged = stream;
      damaged[at] ^= flip;
      const std::string what = "byte " + std::to_string(at) + " ^ " + std::to_string(flip);
      expectSame(intoBuffer(damaged, input.size() + 1, DecodeThreads::one),
                 intoBuffer(damaged, input.size() + 1, DecodeThreads::two), what);
      expectSame(intoSink(damaged, DecodeThreads::one), intoSink(damaged, DecodeThreads::two), what);
    }
  }
  const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size * 2 / 3));
  const Outcome cutTwo = intoSink(cut, DecodeThreads::two);
  EXPECT_TRUE(cutTwo.truncated);
  expectSame(intoSink(cut, DecodeThreads::one), cutTwo, "cut");
  for (std::size_t capacity : {std::size_t{1000}, std::size_t{1500000}, input.size() - 1}) {
    const Outcome two = intoBuffer(stream, capacity, DecodeThreads::two);
    EXPECT_TRUE(two.overflow) << capacity;
    EXPECT_EQ(two.written, capacity) << capacity;
    expectSame(intoBuffer(stream, capacity, DecodeThreads::one), two, std::to_string(capacity));
  }
}

// Decodes started on several threads at once, each among the first uses of
// the coder in its process (ctest runs every test in a process of its own):
// all give the stored bytes, and under ThreadSanitizer the coder's shared
// set-up shows no race.
TEST(BlockSortThreads, DecodesStartedAtOnceAgree) {
  const Bytes data = readVector("two-blocks.bin");
  const Bytes stream = readVector("two-blocks.bs");
  std::vector<Bytes> buffers(4, Bytes(data.size() + 1));
  std::vector<DecodeResult> results(buffers.size());
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    threads.emplace_back([&, k] {
      TMemorySource source(stream.data(), stream.size());
      results[k] = blockSortUncompress(source, buffers[k].data(), buffers[k].size(), noProgress,
                                       DecodeThreads::two);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    EXPECT_TRUE(results[k].ok()) << k;
    ASSERT_EQ(results[k].written, data.size()) << k;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffers[k].begin())) << k;
  }
}

}  // namespace
