// How each family of system calls reports success, in one place.
//
// The Windows interfaces the backend uses have four different conventions for
// "it worked"; the backend's operations only report true or false, so every
// result is turned into a bool here and nowhere else.
#pragma once

#include <windows.h>

namespace orvel::win32 {

// Kernel and user calls: a non-zero BOOL.
inline bool Succeeded(BOOL result) { return result != FALSE; }

// Component-model calls: a non-negative HRESULT (S_FALSE counts as success).
inline bool SucceededHr(HRESULT result) { return SUCCEEDED(result); }

// Registry calls: the status code itself, ERROR_SUCCESS on success.
inline bool SucceededReg(LONG status) { return status == ERROR_SUCCESS; }

// ShellExecuteA: an instance value above 32; 32 and below are error codes.
inline bool SucceededShellExecute(HINSTANCE result) {
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace orvel::win32
