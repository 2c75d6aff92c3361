/*
 * Converts byte strings to UTF-16 with MultiByteToWideChar and UTF-16 to UTF-8 with
 * WideCharToMultiByte; Utf8FromAnsi chains the two.
 */
#include "platform/win32/wide_text.h"

namespace orvel::win32 {

int WidenTo(wchar_t* out, const std::string& text, UINT codePage) {
  const int n = static_cast<int>(text.size());
  // Empty text writes nothing and skips the system call, which rejects a zero length.
  return n == 0 ? 0 : MultiByteToWideChar(codePage, 0, text.data(), n, out, n);
}

std::unique_ptr<wchar_t[]> Widen(const std::string& text, UINT codePage) {
  auto wide = std::make_unique<wchar_t[]>(text.size() + 1);  // zero-filled: terminated
  WidenTo(wide.get(), text, codePage);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  // Counts the terminating zero, which the string then drops.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // A length of 0 means failure and 1 an empty string; both give an empty result.
  if (length <= 1) return "";
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

std::string Utf8FromAnsi(const std::string& ansi) { return Utf8(Widen(ansi, CP_ACP).get()); }

}  // namespace orvel::win32
