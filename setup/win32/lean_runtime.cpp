// The C++ run-time's failure paths, made small for the setup program.
//
// The standard library reports impossible requests (a container beyond its
// maximum size, a bad function call) by throwing exceptions whose messages
// drag in its string-formatting and exception-text machinery, and its default
// terminate handler demangles type names: together about 100 KB of a stub
// whose budget is 128 KB. Nothing in the setup catches these exceptions, so
// each would end the program anyway; here they end it at once, with the
// abnormal-termination status. The guards of function-local statics below
// replace the library's for the same reason.
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "runtime/msvcrt.h"

namespace std {

[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_bad_function_call() { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
[[noreturn]] void __throw_invalid_argument(const char*) { std::abort(); }
[[noreturn]] void __throw_system_error(int) { std::abort(); }
// The rest of the same family, so that the library's own version of the
// family is never linked in.
[[noreturn]] void __throw_bad_cast() { std::abort(); }
[[noreturn]] void __throw_bad_typeid() { std::abort(); }
[[noreturn]] void __throw_bad_exception() { std::abort(); }
[[noreturn]] void __throw_domain_error(const char*) { std::abort(); }
[[noreturn]] void __throw_range_error(const char*) { std::abort(); }
[[noreturn]] void __throw_runtime_error(const char*) { std::abort(); }
[[noreturn]] void __throw_overflow_error(const char*) { std::abort(); }
[[noreturn]] void __throw_underflow_error(const char*) { std::abort(); }

}  // namespace std

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

// Guards of function-local statics. The library's own take a whole POSIX
// threads layer with them; here one process-wide lock, re-entrant because an
// initialiser may reach another static, serialises first initialisations.
// A guard's first byte is non-zero once its static is initialised.

namespace {

volatile LONG g_guardOwner = 0;  // the thread holding the lock, 0 when free
int g_guardDepth = 0;            // how often the owner holds it

void LockGuards() {
  const auto self = static_cast<LONG>(GetCurrentThreadId());
  if (g_guardOwner == self) {
    ++g_guardDepth;
    return;
  }
  while (InterlockedCompareExchange(&g_guardOwner, self, 0) != 0) Sleep(0);
  g_guardDepth = 1;
}

void UnlockGuards() {
  if (--g_guardDepth == 0) InterlockedExchange(&g_guardOwner, 0);
}

bool Initialised(const long long* guard) {
  return *reinterpret_cast<const volatile char*>(guard) != 0;
}

}  // namespace

extern "C" int __cxa_guard_acquire(long long* guard) {
  if (Initialised(guard)) return 0;
  LockGuards();
  if (!Initialised(guard)) return 1;  // the caller initialises, then releases
  UnlockGuards();
  return 0;
}

extern "C" void __cxa_guard_release(long long* guard) {
  *reinterpret_cast<volatile char*>(guard) = 1;
  UnlockGuards();
}

extern "C" void __cxa_guard_abort(long long*) { UnlockGuards(); }

// Allocation: a failed allocation ends the program (nothing here could go on
// without the memory), so operator new needs no exception machinery.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  std::abort();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Formatting through the system's C library (msvcrt) instead of MinGW's own
// implementation, which is about 20 KB of the program. The setup formats
// integers and strings only.

// C99 snprintf: always terminated; the needed length is not known here, so a
// cut text reports the buffer's size.
extern "C" int __mingw_vsnprintf(char* buffer, std::size_t size, const char* format,
                                 va_list arguments) {
  const int written = msvcrtVsnprintf(buffer, size, format, arguments);
  if (size > 0) buffer[size - 1] = '\0';
  return written < 0 ? static_cast<int>(size) : written;
}
