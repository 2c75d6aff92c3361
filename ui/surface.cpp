/*
 * Draw3dRect builds the frame from four one-pixel FillSolidRect strips, so each Surface only needs
 * to fill rectangles.
 */
#include "ui/surface.h"

namespace orvel::ui {

void Surface::Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight) {
  FillSolidRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  FillSolidRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

}  // namespace orvel::ui
