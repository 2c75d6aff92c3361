#include "runtime/lean_runtime.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace orvel::runtime {
namespace {

// Never 0 for a running thread.
std::uint32_t CurrentThread() {
#ifdef _WIN32
  return GetCurrentThreadId();
#else
  return static_cast<std::uint32_t>(gettid());
#endif
}

void LetOthersRun() {
#ifdef _WIN32
  Sleep(0);
#else
  sched_yield();
#endif
}

// A guard: byte 0 says "initialised"; the 32-bit word at offset 4 holds the
// thread that is initialising the static, 0 when none is. Each static has its
// own owner word, so no lock is held while an initialiser runs and one static
// never waits for another's.
bool Initialised(long long* guard) {
  return __atomic_load_n(reinterpret_cast<char*>(guard), __ATOMIC_ACQUIRE) != 0;
}

std::uint32_t* Owner(long long* guard) { return reinterpret_cast<std::uint32_t*>(guard) + 1; }

}  // namespace

int AcquireStaticGuard(long long* guard) {
  const std::uint32_t self = CurrentThread();
  for (;;) {
    if (Initialised(guard)) return 0;
    std::uint32_t owner = 0;
    if (__atomic_compare_exchange_n(Owner(guard), &owner, self, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED)) {
      // Another thread may have finished between the check and taking over.
      if (!Initialised(guard)) return 1;
      __atomic_store_n(Owner(guard), 0, __ATOMIC_RELEASE);
      return 0;
    }
    // Initialising a static from its own initialiser has no answer: the
    // toolchain's guards end the program there too.
    if (owner == self) std::abort();
    LetOthersRun();
  }
}

void ReleaseStaticGuard(long long* guard) {
  __atomic_store_n(reinterpret_cast<char*>(guard), 1, __ATOMIC_RELEASE);
  __atomic_store_n(Owner(guard), 0, __ATOMIC_RELEASE);
}

void AbortStaticGuard(long long* guard) { __atomic_store_n(Owner(guard), 0, __ATOMIC_RELEASE); }

// The system's bounded writer (msvcrt's _vsnprintf) neither terminates a text
// that fills the buffer nor tells a cut text's length: the length comes from
// the system's counting, the terminator from here.
int FormatBounded(const SystemFormatting& system, char* buffer, std::size_t size,
                  const char* format, va_list arguments) {
  va_list counted;
  va_copy(counted, arguments);
  const int length = system.count(format, counted);
  va_end(counted);
  if (size == 0) return length;
  if (length < 0) {
    buffer[0] = '\0';
    return length;
  }
  system.write(buffer, size, format, arguments);
  buffer[std::min(static_cast<std::size_t>(length), size - 1)] = '\0';
  return length;
}

}  // namespace orvel::runtime
