// Starting programs.
#include <windows.h>

#include <vector>

#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"

namespace orvel::win32 {
namespace {

// How often a started program is tested for its end.
constexpr DWORD kWaitStepMs = 90;

}  // namespace

bool Win32Platform::RunAndWait(const std::string& commandLine) {
  // CreateProcessA may write into the command line, so it gets its own copy.
  std::vector<char> command(commandLine.begin(), commandLine.end());
  command.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!Succeeded(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process)))
    return false;
  // No window messages are handled while waiting; a failed wait ends it too.
  while (WaitForSingleObject(process.hProcess, kWaitStepMs) == WAIT_TIMEOUT) {
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

bool Win32Platform::StartProgram(const std::string& commandLine, platform::ShowState show) {
  return SucceededWinExec(WinExec(commandLine.c_str(), static_cast<UINT>(show)));
}

}  // namespace orvel::win32
