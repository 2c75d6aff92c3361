// Colours, points, sizes and rectangles of the widgets' drawing code.
//
// The drawing arithmetic works on these plain types so that it runs the same
// against the system's device contexts and against the in-memory canvas of
// the tests. A rectangle is half-open like the system's: it covers the
// pixels left <= x < right, top <= y < bottom.
#pragma once

#include <cstdint>

namespace orvel::ui {

// 0x00BBGGRR: red in the low byte.
using Colour = std::uint32_t;

constexpr Colour Rgb(int red, int green, int blue) {
  return static_cast<Colour>(red & 0xFF) | static_cast<Colour>(green & 0xFF) << 8 |
         static_cast<Colour>(blue & 0xFF) << 16;
}
constexpr int Red(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int Green(Colour c) { return static_cast<int>(c >> 8 & 0xFF); }
constexpr int Blue(Colour c) { return static_cast<int>(c >> 16 & 0xFF); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(Point p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  // Grows every side by d (shrinks for negative d).
  constexpr Rect Inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
  constexpr Rect Offset(int dx, int dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  constexpr Point TopLeft() const { return {left, top}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The overlap of two rectangles; an empty result is all zeros, as the
// system's IntersectRect gives it.
constexpr Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return r.IsEmpty() ? Rect{} : r;
}

}  // namespace orvel::ui
