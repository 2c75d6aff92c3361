/*
 * Implements the test canvas as a row-major vector of colours, width_ entries per row.
 * FillSolidRect clips before writing, so any rectangle is accepted, while Row and At index the
 * vector directly.
 */
#include "ui/pixel_canvas.h"

#include <cstdio>

namespace orvel::ui {

// Negative sizes become 0, so the vector's size is never computed from a negative product.
PixelCanvas::PixelCanvas(int width, int height, Colour fill)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

void PixelCanvas::FillSolidRect(const Rect& r, Colour colour) {
  // Clipping to the canvas bounds keeps every Index used by the loops inside pixels_.
  Rect c = Intersect(r, {0, 0, width_, height_});
  for (int y = c.top; y < c.bottom; ++y) {
    for (int x = c.left; x < c.right; ++x) pixels_[Index(x, y)] = colour;
  }
}

std::vector<Colour> PixelCanvas::Row(int y) const {
  auto first = pixels_.begin() + static_cast<std::ptrdiff_t>(Index(0, y));
  return {first, first + width_};
}

std::string PixelCanvas::FirstDifference(const PixelCanvas& other) const {
  char text[96];
  // Sizes are compared first, so the pixel loop never reads the other canvas outside its grid.
  if (width_ != other.width_ || height_ != other.height_) {
    std::snprintf(text, sizeof text, "size %dx%d, want %dx%d", width_, height_, other.width_,
                  other.height_);
    return text;
  }
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (At(x, y) != other.At(x, y)) {
        std::snprintf(text, sizeof text, "%d,%d: have 0x%06X, want 0x%06X", x, y,
                      static_cast<unsigned>(At(x, y)), static_cast<unsigned>(other.At(x, y)));
        return text;
      }
    }
  }
  return {};
}

}  // namespace orvel::ui
