/*
 * Keeps the unattended setup's log behind one Win32 handle: Open creates or empties the file,
 * Write appends UTF-8 with CR LF line ends, and Replace reopens the file so the final report
 * supplants the change lines.
 */
#include "setup/win32/setup_log.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace orvel::setup {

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
  std::string text = win32::Utf8FromAnsi(ansiText);
  // Each CR goes in front of its LF, which then sits one place further on, so at += 2 resumes just
  // past it: "a\nb\n" becomes "a\r\nb\r\n".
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
