// setup.exe's process entry, in place of MinGW's start-up code.
//
// MinGW's start-up prepares everything a general C program might use:
// wildcard expansion of arguments, run-time relocation of data imported from
// DLLs, the C library's text modes and floating-point error reports, native
// thread-local storage, an unhandled-exception filter. This program uses none
// of them (the link refuses data imports that would need relocating, see
// CMakeLists.txt), and they were about 10 KB of every setup that orvel builds.
// What the program needs is done here: its arguments, its static
// constructors, and its exit status handed to the C library's exit, which
// runs the destructors registered on the way.
//
// The floating-point unit keeps the precision the system gives a new process
// (53-bit on x86, as on every other thread here) instead of the 64-bit
// extended precision MinGW's start-up sets.
#include <windows.h>

#include <cstdlib>

#include "platform/win32/system_libraries.h"
#include "runtime/msvcrt.h"
#include "setup/win32/startup.h"

extern "C" {

// Runs the static constructors once and registers their destructors with
// atexit (MinGW's run-time support, normally called from main's prologue).
void __main();

// The C library's own exit list, which its exit() runs: the same list MinGW's
// start-up hands atexit to in a program (a DLL would need a list of its own).
int atexit(void (*function)()) {
  return msvcrtOnexit(reinterpret_cast<MsvcrtExitFunction>(function)) ? 0 : -1;
}

#ifdef __i386__
// The system enters a process with the stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer))
#endif
[[noreturn]] void SetupProcessStart() {
  // Before any library is loaded on the program's behalf: a DLL planted
  // beside the setup (in a Downloads folder, say) must never be what loads.
  orvel::win32::RestrictDllSearchToSystemFolder();
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** environment = nullptr;
  int newMode = 0;
  // 0: arguments stay as typed, a '*' in a path is not expanded. Without
  // them (no memory for them) the program reads the payload behind its own
  // file, as when started with none; argv is then not read.
  if (msvcrtGetWideMainArgs(&argc, &argv, &environment, 0, &newMode) < 0 || !argv) argc = 0;
  __main();
  std::exit(orvel::setup::RunSetupProgram(argc, argv));
}

}  // extern "C"
