// The system C library's own functions (msvcrt.dll), under names of their own.
//
// MinGW's headers send the standard names (snprintf, strtod, ...) to MinGW's
// static implementations, which a program then carries in its image: tens of
// KB of formatting and conversion code. setup.exe, which every product ships,
// calls the DLL's instead wherever they give the same results.
#pragma once

#ifdef _WIN32

#include <cstdarg>
#include <cstddef>

#define ORVEL_MSVCRT_TEXT(x) #x
#define ORVEL_MSVCRT_SYMBOL(prefix, name) ORVEL_MSVCRT_TEXT(prefix) name
// The DLL's export by its C name (i686 puts an underscore before C names).
#define ORVEL_MSVCRT(name) __asm__(ORVEL_MSVCRT_SYMBOL(__USER_LABEL_PREFIX__, name))

extern "C" {
int __cdecl msvcrtVsnprintf(char*, std::size_t, const char*, va_list) ORVEL_MSVCRT("_vsnprintf");
int __cdecl msvcrtVscprintf(const char*, va_list) ORVEL_MSVCRT("_vscprintf");
double __cdecl msvcrtStrtod(const char*, char**) ORVEL_MSVCRT("strtod");

// What setup.exe's own process entry needs: the C arguments, split as the
// C library splits them (wide, so that names outside the ANSI code page stay
// whole), and the exit list that exit() runs.
int __cdecl msvcrtGetWideMainArgs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                  int expandWildcards, int* startupInfo) ORVEL_MSVCRT("__wgetmainargs");
using MsvcrtExitFunction = int(__cdecl*)();
MsvcrtExitFunction __cdecl msvcrtOnexit(MsvcrtExitFunction) ORVEL_MSVCRT("_onexit");
}

#endif
