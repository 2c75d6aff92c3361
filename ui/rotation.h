// Quarter-turn rotations of points and rectangles, for drawing text into a
// target turned by a multiple of 90 degrees.
#pragma once

#include <span>

#include "ui/geometry.h"

namespace orvel::ui {

// The quarter-turn index 0..3 of an angle in degrees: (angle / 90) mod 4
// with truncating division, plus 4 when negative (-90 gives 3, 450 gives 1).
int RotationIndex(int angleDegrees);

// (x, y) turned by index i with the pairs (s, c) = (0, 1), (-1, 0), (0, -1),
// (1, 0): (x * c + y * s, y * c - x * s). Index 1 maps (x, y) to (-y, x).
// REQUIRES: 0 <= index <= 3.
Point RotatePoint(Point p, int index);
void RotatePoints(std::span<Point> points, int index);

// The rectangle spanned by the turned corners (left, top) and (right, bottom).
Rect RotateRect(const Rect& r, int index);

}  // namespace orvel::ui
