#include "runtime/error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr std::size_t kReportSize = 1000;  // 999 characters and the zero
constexpr const char* kLogFile = "error.lst";
constexpr unsigned kBoxStyle = 0x12010;  // MB_OK | MB_ICONHAND | MB_SYSTEMMODAL | MB_SETFOREGROUND

void presentDefault(const char* caption, const char* text) {
#ifdef _WIN32
  MessageBeep(0);
  MessageBoxA(nullptr, text, caption, kBoxStyle);
#else
  presentRuntimeErrorOnStderr(caption, text);
#endif
}

std::atomic<RuntimeErrorPresenter> presenter{&presentDefault};

// Set by the first report and never cleared: that report ends the process, so
// anything reporting after it is nested, concurrent or part of the shutdown.
std::atomic<bool> reporting{false};

void appendToLog(const char* text) {
  std::time_t now = std::time(nullptr);
  const char* dateLine = std::ctime(&now);
  std::FILE* log = std::fopen(kLogFile, "a");
  if (log == nullptr) return;  // the report is shown regardless
  std::fputs(dateLine != nullptr ? dateLine : "\n", log);
  std::fputs(text, log);
  std::fputs("\n", log);
  std::fflush(log);
  std::fputs("\n", log);
  std::fflush(log);
  std::fclose(log);
}

// The box shows the text converted from the OEM to the ANSI code page, with
// the closing sentence appended; the log keeps the text as it came.
void show(const char* caption, const char* text, const char* closing) {
  char boxText[kReportSize + 64];
  std::snprintf(boxText, sizeof boxText, "%.999s", text);
#ifdef _WIN32
  OemToCharA(boxText, boxText);
#endif
  std::strncat(boxText, closing, sizeof boxText - std::strlen(boxText) - 1);
  presenter.load()(caption, boxText);
}

}  // namespace

void setRuntimeErrorPresenter(RuntimeErrorPresenter p) {
  presenter.store(p != nullptr ? p : &presentDefault);
}

// Plain writes, not fprintf: in a Windows program fprintf is MinGW's own
// formatting code (about 25 KB), which the mere reference brings into
// setup.exe, although the setup never calls this function.
void presentRuntimeErrorOnStderr(const char* caption, const char* text) {
  std::fputs(caption, stderr);
  std::fputs("\n", stderr);
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

void runtimeError(const char* unit, int line, const char* message) {
  char text[kReportSize];
  std::snprintf(text, sizeof text, "File %s, line %d:\n%s\nPlease report to %s",
                unit != nullptr ? unit : "", line, message != nullptr ? message : "",
                kReportContact);
  reportRuntimeError(text);
}

void reportRuntimeError(const char* text) {
  if (text == nullptr) text = "";
  appendToLog(text);
  if (reporting.exchange(true)) {
    show("Critical run-time error!", text, "\nApplication will be terminated.");
    std::abort();
  }
  show("Run-time error", text, "\nApplication will be closed.");
  std::exit(1);
}
