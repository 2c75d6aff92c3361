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
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "runtime/lean_runtime.h"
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
// threads layer with them; the logic lives in runtime/lean_runtime.cpp.

extern "C" int __cxa_guard_acquire(long long* guard) {
  return orvel::runtime::AcquireStaticGuard(guard);
}
extern "C" void __cxa_guard_release(long long* guard) { orvel::runtime::ReleaseStaticGuard(guard); }
extern "C" void __cxa_guard_abort(long long* guard) { orvel::runtime::AbortStaticGuard(guard); }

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
extern "C" int __mingw_vsnprintf(char* buffer, std::size_t size, const char* format,
                                 va_list arguments) {
  static constexpr orvel::runtime::SystemFormatting kSystem{msvcrtVsnprintf, msvcrtVscprintf};
  return orvel::runtime::FormatBounded(kSystem, buffer, size, format, arguments);
}
