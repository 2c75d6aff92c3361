/*
 * Implements the shared drawing code's solid fill for a device context; an empty rectangle draws
 * nothing.
 */
#include "ui/win32/gdi_surface.h"

namespace orvel::ui {

void GdiSurface::FillSolidRect(const Rect& r, Colour colour) {
  if (r.IsEmpty()) return;
  RECT rc = ToRECT(r);
  COLORREF previous = SetBkColor(dc_, colour);
  ExtTextOutA(dc_, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  SetBkColor(dc_, previous);
}

}  // namespace orvel::ui
