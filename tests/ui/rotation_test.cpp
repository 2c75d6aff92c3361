// Quarter-turn rotations: the index of an angle, points and rectangles.
#include "ui/rotation.h"

#include <gtest/gtest.h>

#include <array>

namespace orvel::ui {
namespace {

// The cases show the angle reduced to quarter turns modulo 4, with negative angles wrapping (-90
// gives 3, -450 gives 3) and non-multiples of 90 cut toward zero first (179 gives 1, -89 gives 0).
TEST(RotationIndex, NormalisesAnyAngle) {
  const std::pair<int, int> cases[] = {{0, 0},    {90, 1},   {180, 2},  {270, 3}, {360, 0},
                                       {450, 1},  {-90, 3},  {-180, 2}, {-270, 1}, {-450, 3},
                                       {89, 0},   {-89, 0},  {179, 1},  {-360, 0}, {720, 0}};
  for (auto [angle, index] : cases) EXPECT_EQ(RotationIndex(angle), index) << angle;
}

TEST(RotatePoint, QuarterTurns) {
  const Point p{3, 5};
  EXPECT_EQ(RotatePoint(p, 0), p);
  // One quarter turn maps (x, y) to (-y, x): (3, 5) becomes (-5, 3), and each further turn repeats
  // this.
  EXPECT_EQ(RotatePoint(p, 1), (Point{-5, 3}));
  EXPECT_EQ(RotatePoint(p, 2), (Point{-3, -5}));
  EXPECT_EQ(RotatePoint(p, 3), (Point{5, -3}));
  // Turning by i and then by 4 - i gives the point back.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(RotatePoint(RotatePoint(p, i), 4 - i), p) << i;
  std::array<Point, 2> points{{{1, 0}, {1, 1}}};
  // RotatePoints turns each element in place by the same index: (1, 1) becomes (-1, 1).
  RotatePoints(points, 1);
  EXPECT_EQ(points[0], (Point{0, 1}));
  EXPECT_EQ(points[1], (Point{-1, 1}));
}

TEST(RotateRect, WorkedExamplesAndRoundTrip) {
  const Rect r{0, 0, 10, 20};
  EXPECT_EQ(RotateRect(r, 0), r);
  // The corners (0, 0) and (10, 20) turn to (0, 0) and (-20, 10); the result is reordered so left
  // <= right and top <= bottom.
  EXPECT_EQ(RotateRect(r, 1), (Rect{-20, 0, 0, 10}));
  EXPECT_EQ(RotateRect(r, 2), (Rect{-10, -20, 0, 0}));
  EXPECT_EQ(RotateRect(r, 3), (Rect{0, -10, 20, 0}));
  const Rect q{5, 7, 30, 11};
  for (int i = 0; i < 4; ++i) {
    Rect t = RotateRect(q, i);
    EXPECT_EQ(t.Width() * t.Height(), q.Width() * q.Height()) << i;
    // The modulo keeps the inverse index within 0..3 when i is 0.
    EXPECT_EQ(RotateRect(t, (4 - i) % 4), q) << i;
  }
}

}  // namespace
}  // namespace orvel::ui
