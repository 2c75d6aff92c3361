// Conversions between the platform's window handles and the system's.
#pragma once

#include <windows.h>

#include "platform/window_handle.h"

namespace orvel::win32 {

inline HWND ToHwnd(platform::WindowHandle window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

inline platform::WindowHandle FromHwnd(HWND window) {
  return static_cast<platform::WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace orvel::win32
