// Conversions between the program's byte strings and the system's wide
// (UTF-16) strings. Texts are in the ANSI code page; file names that must
// survive any folder the program runs from are UTF-8, which the wide entry
// points take whole where the ANSI ones would turn letters outside the code
// page into "?".
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace orvel::win32 {

// Writes text (bytes in codePage: CP_ACP or CP_UTF8) as UTF-16 to out, which
// has room for text.size() units (never fewer than it needs); returns the
// units written.
int WidenTo(wchar_t* out, const std::string& text, UINT codePage);

// The same in a zero-terminated buffer of its own.
std::unique_ptr<wchar_t[]> Widen(const std::string& text, UINT codePage);

// A zero-terminated UTF-16 string as UTF-8.
std::string Utf8(const wchar_t* wide);

// ANSI text as UTF-8, by way of UTF-16 (the only route the system offers).
std::string Utf8FromAnsi(const std::string& ansi);

}  // namespace orvel::win32
