// The run-time functions setup.exe supplies in place of the toolchain's,
// called as their callers call them: guards as the compiler's code around a
// function-local static, formatting as snprintf's callers use it.
#include "runtime/lean_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "runtime/msvcrt.h"
#endif

namespace {

using orvel::runtime::AbortStaticGuard;
using orvel::runtime::AcquireStaticGuard;
using orvel::runtime::ReleaseStaticGuard;

// What the compiler emits around a function-local static: the guard's first
// byte read with acquire order, then the run-time's guard functions.
template <typename Initialiser>
void InitialiseOnce(long long& guard, Initialiser initialise) {
  if (__atomic_load_n(reinterpret_cast<char*>(&guard), __ATOMIC_ACQUIRE) != 0) return;
  if (AcquireStaticGuard(&guard) != 0) {
    initialise();
    ReleaseStaticGuard(&guard);
  }
}

TEST(StaticGuardTest, FirstCallerInitialisesAndLaterOnesSeeItDone) {
  long long guard = 0;
  ASSERT_EQ(AcquireStaticGuard(&guard), 1);
  ReleaseStaticGuard(&guard);
  EXPECT_NE(*reinterpret_cast<char*>(&guard), 0) << "the compiler's own check reads this byte";
  EXPECT_EQ(AcquireStaticGuard(&guard), 0);
}

TEST(StaticGuardTest, AFailedInitialisationLeavesTheStaticToTheNextCaller) {
  long long guard = 0;
  ASSERT_EQ(AcquireStaticGuard(&guard), 1);
  AbortStaticGuard(&guard);
  EXPECT_EQ(*reinterpret_cast<char*>(&guard), 0);
  // Another thread takes it up.
  int result = -1;
  std::thread other([&] {
    result = AcquireStaticGuard(&guard);
    if (result == 1) ReleaseStaticGuard(&guard);
  });
  other.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(AcquireStaticGuard(&guard), 0);
}

TEST(StaticGuardTest, RacingThreadsInitialiseOnceAndAllSeeTheValue) {
  long long guard = 0;
  std::atomic<int> initialisations{0};
  int value = 0;
  std::vector<int> seen(8, -1);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      InitialiseOnce(guard, [&] {
        ++initialisations;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = 42;
      });
      seen[i] = value;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(initialisations.load(), 1);
  for (int v : seen) EXPECT_EQ(v, 42);
}

TEST(StaticGuardTest, NestedStaticsOnOneThreadInitialiseInTurn) {
  long long outer = 0, inner = 0;
  std::vector<std::string> order;
  InitialiseOnce(outer, [&] {
    order.push_back("outer begins");
    InitialiseOnce(inner, [&] { order.push_back("inner"); });
    order.push_back("outer ends");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

// An initialiser may wait for a thread that initialises an unrelated static:
// the guards must not turn that into a deadlock of their own.
TEST(StaticGuardTest, AnInitialiserMayWaitForAnotherThreadsStatic) {
  long long first = 0, second = 0;
  bool otherFinished = false;
  std::thread other;
  InitialiseOnce(first, [&] {
    std::promise<void> done;
    auto finished = done.get_future();
    other = std::thread([&second, done = std::move(done)]() mutable {
      InitialiseOnce(second, [] {});
      done.set_value();
    });
    otherFinished = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  other.join();  // a failed wait still lets the other thread end: first is released now
  EXPECT_TRUE(otherFinished) << "initialising one static blocked another thread's";
}

TEST(StaticGuardDeathTest, AnInitialiserThatReachesItsOwnStaticEndsTheProgram) {
  EXPECT_DEATH(
      {
        long long guard = 0;
        int runs = 0;
        std::function<void()> initialise = [&] {
          if (++runs < 3) InitialiseOnce(guard, initialise);
        };
        InitialiseOnce(guard, initialise);
        std::fprintf(stderr, "initialiser ran %d times\n", runs);
        std::exit(0);
      },
      "");
}

// ---- Formatting ----

#ifdef _WIN32
// The system C library itself, as setup.exe calls it.
const orvel::runtime::SystemFormatting kSystem{msvcrtVsnprintf, msvcrtVscprintf};
#else
// The Windows C library's documented behaviour, on this system's formatting:
// no terminator when the text exactly fills the buffer, -1 when it is cut.
int WindowsStyleWrite(char* buffer, std::size_t size, const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  std::memcpy(buffer, text.data(), std::min(size, text.size()));
  return static_cast<std::size_t>(length) > size ? -1 : length;
}
int WindowsStyleCount(const char* format, va_list arguments) {
  return std::vsnprintf(nullptr, 0, format, arguments);
}
const orvel::runtime::SystemFormatting kSystem{WindowsStyleWrite, WindowsStyleCount};
#endif

// snprintf as setup.exe's callers reach it.
int Format(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = orvel::runtime::FormatBounded(kSystem, buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

TEST(BoundedFormatTest, ReturnsTheWholeLengthAndKeepsTheBufferTerminated) {
  const struct {
    std::size_t size;
    int result;
    const char* text;  // what the buffer holds afterwards
  } cases[] = {
      {32, 21, "File codec, line 4096"},  // room to spare
      {22, 21, "File codec, line 4096"},  // exactly with its terminator
      {21, 21, "File codec, line 409"},   // the text fills the buffer: cut by one
      {8, 21, "File co"},                 // cut
      {1, 21, ""},                        // only the terminator fits
  };
  for (const auto& c : cases) {
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Format(buffer, c.size, "File %s, line %d", "codec", 4096), c.result) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "written beyond " << c.size;
  }
}

TEST(BoundedFormatTest, SizeZeroWritesNothingAndMeasures) {
  char untouched = '#';
  EXPECT_EQ(Format(&untouched, 0, "%x", 0x419u), 3);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(Format(nullptr, 0, "%d", -2147483647 - 1), 11);
}

// The common caller: measure, then format into a buffer of that size.
TEST(BoundedFormatTest, MeasuringFirstGivesABufferThatHoldsTheText) {
  const std::string name(300, 'n');
  const int length = Format(nullptr, 0, "%s.file %d", name.c_str(), 12);
  ASSERT_EQ(length, 308);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  EXPECT_EQ(Format(text.data(), text.size(), "%s.file %d", name.c_str(), 12), length);
  EXPECT_EQ(text.c_str(), name + ".file 12");
}

}  // namespace
