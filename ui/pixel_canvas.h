// A portable in-memory canvas: a grid of colours that the shared drawing
// code paints like a device context, for tests and comparisons.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/surface.h"

namespace orvel::ui {

class PixelCanvas final : public Surface {
 public:
  // A width x height canvas filled with one colour.
  PixelCanvas(int width, int height, Colour fill = 0);

  void FillSolidRect(const Rect& r, Colour colour) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // REQUIRES: 0 <= x < Width(), 0 <= y < Height().
  Colour At(int x, int y) const { return pixels_[Index(x, y)]; }
  void Set(int x, int y, Colour colour) { pixels_[Index(x, y)] = colour; }

  // The colours of one row, left to right.
  std::vector<Colour> Row(int y) const;
  // "x,y: have 0xBBGGRR, want 0xBBGGRR" for the first pixel that differs
  // from the other canvas (or for a size mismatch); empty when equal.
  std::string FirstDifference(const PixelCanvas& other) const;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

}  // namespace orvel::ui
