// The shared drawing code's Surface over a device context.
#pragma once

#include <windows.h>

#include "ui/surface.h"

namespace orvel::ui {

inline RECT ToRECT(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
inline Rect FromRECT(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom)};
}

class GdiSurface final : public Surface {
 public:
  explicit GdiSurface(HDC dc) : dc_(dc) {}
  // An opaque text-out of nothing: the fastest solid fill a device context
  // has, and it needs no brush. The background colour is restored.
  void FillSolidRect(const Rect& r, Colour colour) override;

 private:
  HDC dc_;
};

}  // namespace orvel::ui
