#include "platform/win32/system_libraries.h"

#include <commctrl.h>

#include <cstring>

namespace orvel::win32 {
namespace {

// Present from Windows 8, and on Vista and 7 with their update; the
// LOAD_LIBRARY_SEARCH_* flags are refused where it is missing.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

template <typename To>
To Cast(FARPROC f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

void RestrictDllSearchToSystemFolder() {
  const auto restrict = Cast<SetDefaultDllDirectoriesFn>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
  if (restrict != nullptr && restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const char* name) {
  // The system folder's path is plain ASCII on every installation.
  char path[MAX_PATH];
  const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
  const std::size_t length = std::strlen(name);
  if (folder == 0 || folder + 1 + length >= MAX_PATH) return nullptr;
  path[folder] = '\\';
  std::memcpy(path + folder + 1, name, length + 1);
  return LoadLibraryA(path);
}

bool InitCommonControlClasses(DWORD classes) {
  // Loaded once and kept for the process: the controls' window procedures
  // live in it.
  static const HMODULE library = [] {
    LoadSystemLibrary("UxTheme.dll");  // the dependency, from the system folder
    HMODULE controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without the search flags (an old system without the update) a bare
    // name is still redirected to the manifest's version.
    if (controls == nullptr) controls = LoadLibraryA("comctl32.dll");
    return controls;
  }();
  if (library == nullptr) return false;
  const auto init = Cast<InitCommonControlsExFn>(GetProcAddress(library, "InitCommonControlsEx"));
  if (init == nullptr) return false;
  INITCOMMONCONTROLSEX request{};
  request.dwSize = sizeof request;
  request.dwICC = classes;
  return init(&request) != FALSE;
}

}  // namespace orvel::win32
