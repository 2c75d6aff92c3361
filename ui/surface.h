// What the widgets' shared drawing code draws on: solid rectangles only.
// The system's device contexts and the in-memory canvas of the tests both
// implement it, so the faces and frames drawn on screen are computed by the
// same code the tests check pixel by pixel.
#pragma once

#include "ui/geometry.h"

namespace orvel::ui {

class Surface {
 public:
  virtual ~Surface() = default;
  // Fills the rectangle (clipped to the surface) with one colour; an empty
  // rectangle fills nothing.
  virtual void FillSolidRect(const Rect& r, Colour colour) = 0;

  // A one-pixel frame on the rectangle's border: the top row (without its
  // last pixel) and the left column (without its last pixel) in topLeft,
  // the right column and the bottom row in bottomRight, so the top-right
  // and bottom-left corner pixels take bottomRight.
  void Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight);
};

}  // namespace orvel::ui
