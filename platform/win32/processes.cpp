// Starting programs.
#include <windows.h>

#include <string>

#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"

namespace orvel::win32 {
namespace {

// Paint messages handed out per wake-up at most.
constexpr int kPaintsPerRound = 64;

// Keys and clicks given while this thread's windows took none. Left queued
// they would reach whatever window is in front once the wait is over, such
// as the completion message, which an Escape pressed during the install run
// would close before it was seen.
void DropQueuedInput() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
  }
}

// Waits for process's end while serving this thread's windows. Messages sent
// to them are answered (a program that broadcasts to every top-level window
// waits until each has answered, and would otherwise wait for us while we
// wait for it) and they are painted; timer ticks and posted messages stay
// queued, so no tick reaches the caller before the wait is over, and the
// input given meanwhile is dropped.
void WaitServingWindows(HANDLE process) {
  for (;;) {
    const DWORD woken =
        MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE | QS_PAINT);
    if (woken != WAIT_OBJECT_0 + 1) return DropQueuedInput();  // ended, or the wait failed
    // Looking at the queue answers the pending sent messages; painting is
    // taken out and handed to its window. The count bounds the round should
    // a window leave its area unpainted (then asked again next round).
    MSG message;
    for (int i = 0; i < kPaintsPerRound &&
                    PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
         ++i)
      DispatchMessageA(&message);
  }
}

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
  if (wait) WaitServingWindows(process.hProcess);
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
