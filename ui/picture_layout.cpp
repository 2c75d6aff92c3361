/*
 * Pure arithmetic for the logo view: the picture's destination rectangle and the palette size its
 * colour depth asks for.
 */
#include "ui/picture_layout.h"

namespace orvel::ui {

namespace {
// Deeper pictures need no exact count: anything above 256 means halftone.
constexpr int kDepthCap = 24;
}  // namespace

Rect PictureDestination(const Rect& area, Size picture, bool naturalSize) {
  if (!naturalSize) return area;
  // Area (0,0,100,50) with a 40x20 picture gives x = 30 and y = 15, so the result is
  // (30,15,70,35).
  int x = area.left + (area.right - picture.cx - area.left) / 2;
  int y = area.top + (area.bottom - picture.cy - area.top) / 2;
  return {x, y, x + picture.cx, y + picture.cy};
}

long PaletteColourCount(int bitsPerPixel, unsigned long coloursUsed) {
  if (coloursUsed != 0) return static_cast<long>(coloursUsed);
  if (bitsPerPixel < 0) return 0;
  return 1L << (bitsPerPixel < kDepthCap ? bitsPerPixel : kDepthCap);
}

}  // namespace orvel::ui
