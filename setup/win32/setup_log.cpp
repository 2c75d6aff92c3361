#include "setup/win32/setup_log.h"

#include <windows.h>

namespace orvel::setup {
namespace {

// ANSI to UTF-8 by way of UTF-16, the only route the system offers.
std::string ToUtf8(const std::string& ansi) {
  if (ansi.empty()) return ansi;
  const int n = static_cast<int>(ansi.size());
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, wide.data(), n);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

SetupLog::SetupLog(const std::string& path) : path_(path) { Open(); }

SetupLog::~SetupLog() {
  if (file_) CloseHandle(file_);
}

void SetupLog::Open() {
  if (path_.empty()) return;
  HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  file_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void SetupLog::Write(const std::string& ansiText) {
  if (!file_) return;
  std::string text = ToUtf8(ansiText);
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, 1, '\r');
  DWORD written = 0;
  WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void SetupLog::Replace(const std::string& ansiText) {
  if (!file_) return;
  CloseHandle(file_);
  Open();
  Write(ansiText);
}

}  // namespace orvel::setup
