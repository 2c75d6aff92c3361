/*
 * Quarter-turn rotation: RotationIndex reduces an angle to 0..3, which picks an (s, c) pair from
 * kTurns for RotatePoint; RotatePoints and RotateRect apply it to each point.
 */
#include "ui/rotation.h"

#include <algorithm>
#include <array>

namespace orvel::ui {

namespace {

struct Turn {
  int s;
  int c;
};
constexpr std::array<Turn, 4> kTurns{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};

}  // namespace

int RotationIndex(int angleDegrees) {
  int index = angleDegrees / 90 % 4;
  return index < 0 ? index + 4 : index;
}

Point RotatePoint(Point p, int index) {
  const Turn& t = kTurns[static_cast<std::size_t>(index)];
  return {p.x * t.c + p.y * t.s, p.y * t.c - p.x * t.s};
}

void RotatePoints(std::span<Point> points, int index) {
  for (Point& p : points) p = RotatePoint(p, index);
}

Rect RotateRect(const Rect& r, int index) {
  Point a = RotatePoint(r.TopLeft(), index);
  Point b = RotatePoint({r.right, r.bottom}, index);
  // Min and max re-sort the turned corners, because a turn can swap which corner is top-left:
  // index 1 on (0,0,4,2) gives (-2,0,0,4).
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace orvel::ui
