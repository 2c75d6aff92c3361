// The logic of the C and C++ run-time functions that setup.exe supplies in
// place of the toolchain's own (setup/win32/lean_runtime.cpp): the guards of
// function-local statics and C99 bounded formatting. The toolchain's versions
// bring tens of KB of threads layers and formatting code into a program whose
// every copy carries a product's payload; these keep the contracts the
// compiler's code and the program's callers rely on.
//
// Written without the Windows interfaces so that native tests call the same
// code as setup.exe does.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace orvel::runtime {

// ---- Guards of function-local statics (the C++ ABI's __cxa_guard_*) ----
// A guard is the 64-bit word the compiler places beside each function-local
// static. Its first byte is non-zero once the static is initialised; the
// compiler's code reads that byte itself and calls AcquireStaticGuard only
// while it is zero.
//
// AcquireStaticGuard: 0 when the static is initialised (perhaps by another
// thread, which this call waited for); 1 when the caller must initialise it
// and then call ReleaseStaticGuard (done) or AbortStaticGuard (its
// initialiser failed; another caller may try again). Statics other than this
// one stay free meanwhile: an initialiser may wait for a thread that
// initialises another static. An initialiser that reaches its own static
// again ends the program.
int AcquireStaticGuard(long long* guard);
void ReleaseStaticGuard(long long* guard);
void AbortStaticGuard(long long* guard);

// ---- Bounded formatting (C99 vsnprintf) ----
// The system C library's formatting as it behaves on Windows (msvcrt):
// `write` puts at most `size` characters, a terminator only when there is
// room, and returns -1 when the text was cut; `count` returns the length the
// text would have, or -1 for a format it rejects.
struct SystemFormatting {
  int (*write)(char* buffer, std::size_t size, const char* format, va_list arguments);
  int (*count)(const char* format, va_list arguments);
};

// C99 vsnprintf over the system's formatting: writes at most size - 1
// characters and a terminator (nothing at all when size is 0, so buffer may
// then be null) and returns the length the whole text has, which callers
// compare with size to see a cut and use to size a second attempt; negative
// for a format the system rejects.
int FormatBounded(const SystemFormatting& system, char* buffer, std::size_t size,
                  const char* format, va_list arguments);

}  // namespace orvel::runtime
