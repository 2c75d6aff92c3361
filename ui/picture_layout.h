// Where the logo view draws its picture and how many palette entries the
// picture asks for on a palette display.
#pragma once

#include "ui/geometry.h"

namespace orvel::ui {

// Stretched over (l, t, r, b), or at its own size centred in it (halves
// truncate toward zero); the result is x, y, width, height as a rectangle.
Rect PictureDestination(const Rect& area, Size picture, bool naturalSize);

// The colours a palette for the picture needs: the colours used, or 2 to
// the power of the bits per pixel when that is 0 (depths above 24 count as
// 24: either way far more than a palette of the picture's own can hold).
long PaletteColourCount(int bitsPerPixel, unsigned long coloursUsed);

// Up to this many colours get a palette built from the picture's own
// colour table; more get the halftone palette.
inline constexpr long kMaxOwnPaletteColours = 256;

}  // namespace orvel::ui
