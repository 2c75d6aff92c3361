// An opaque window handle shared by the platform interfaces.
#pragma once

#include <cstdint>

namespace orvel::platform {

// A window or control as the backend knows it (the real backend stores the
// system's handle in it). kNone stands for "no window".
enum class WindowHandle : std::uintptr_t { kNone = 0 };

}  // namespace orvel::platform
