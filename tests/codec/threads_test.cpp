// The codec's threads on this platform (the standard library's natively,
// the system's own in the Windows builds, run under Wine): a started body
// runs and is joined, a start that cannot be had leaves the body unrun, and
// the monitor hands values over between two threads without losing a
// wake-up.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "codec/threads.h"

namespace {

TEST(CodecThreads, StartRunsTheBodyAndJoinWaitsForIt) {
  int ran = 0;
  auto body = [&ran] { ran = 42; };
  codecthread::Thread thread;
  ASSERT_TRUE(thread.start(body));
  EXPECT_FALSE(thread.start(body)) << "one thread at a time";
  thread.join();
  EXPECT_EQ(ran, 42);
  thread.join();  // a second join has nothing to wait for
  ran = 0;
  ASSERT_TRUE(thread.start(body)) << "joined, it starts again";
  thread.join();
  EXPECT_EQ(ran, 42);

  codecthread::Thread neverStarted;
  neverStarted.join();
}

TEST(CodecThreads, StartsThatFailLeaveTheBodyUnrun) {
  int runs = 0;
  auto body = [&runs] { ++runs; };
  codecthread::Thread::failNextStarts(2);
  codecthread::Thread first;
  codecthread::Thread second;
  codecthread::Thread third;
  EXPECT_FALSE(first.start(body));
  EXPECT_FALSE(second.start(body));
  EXPECT_TRUE(third.start(body));
  first.join();
  second.join();
  third.join();
  EXPECT_EQ(runs, 1);
}

// One slot between a producer and a consumer: every hand-over waits for the
// other side, so a lost wake-up hangs the test and a missing lock loses or
// repeats values.
TEST(CodecThreads, TheMonitorHandsEveryValueOverInOrder) {
  constexpr int kValues = 20000;
  codecthread::Monitor monitor;
  bool full = false;
  int slot = 0;
  std::vector<int> received;
  auto consume = [&] {
    for (int k = 0; k < kValues; ++k) {
      {
        codecthread::Monitor::Hold hold(monitor);
        hold.waitUntil([&] { return full; });
        received.push_back(slot);
        full = false;
      }
      monitor.wakeAll();
    }
  };
  codecthread::Thread consumer;
  ASSERT_TRUE(consumer.start(consume));
  for (int k = 0; k < kValues; ++k) {
    {
      codecthread::Monitor::Hold hold(monitor);
      hold.waitUntil([&] { return !full; });
      slot = k;
      full = true;
    }
    monitor.wakeAll();
  }
  consumer.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kValues));
  for (int k = 0; k < kValues; ++k) ASSERT_EQ(received[static_cast<std::size_t>(k)], k);
}

}  // namespace
