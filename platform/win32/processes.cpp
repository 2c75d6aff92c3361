// Starting programs.
#include <windows.h>

#include <string>

#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"

namespace orvel::win32 {
namespace {

// How often a started program is tested for its end.
constexpr DWORD kWaitStepMs = 90;

// Starts program with commandLine (an empty program lets the system take it
// from the command line), then waits for its end when asked.
bool Start(const std::string& program, const std::string& commandLine, STARTUPINFOA& startup,
           bool wait) {
  // CreateProcessA may write into the command line, so it gets its own copy.
  std::string command = commandLine;
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!Succeeded(CreateProcessA(program.empty() ? nullptr : program.c_str(), command.data(),
                                nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &process)))
    return false;
  // No window messages are handled while waiting; a failed wait ends it too.
  while (wait && WaitForSingleObject(process.hProcess, kWaitStepMs) == WAIT_TIMEOUT) {
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

}  // namespace

bool Win32Platform::RunAndWait(const std::string& program, const std::string& commandLine) {
  STARTUPINFOA startup{};
  return Start(program, commandLine, startup, true);
}

bool Win32Platform::StartProgram(const std::string& program, const std::string& commandLine,
                                 platform::ShowState show) {
  STARTUPINFOA startup{};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  return Start(program, commandLine, startup, false);
}

}  // namespace orvel::win32
