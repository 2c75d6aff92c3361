// The owner-drawn button's face on the in-memory canvas: the gradient rows of
// every face style, the fill rectangle for absent rings, the rings of each
// state with the default and the setup program's tables, the hot state's
// ring blend over the fade levels, and the face a paint chooses.
#include "ui/button_face.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/colour.h"
#include "ui/pixel_canvas.h"

namespace orvel::ui {
namespace {

constexpr Colour kBackground = Rgb(1, 2, 3);
constexpr Colour Grey(int v) { return Rgb(v, v, v); }

// The colours of column x from row `from` to row `to` (exclusive), as grey
// levels; a pixel that is not grey shows as -1.
std::vector<int> Column(const PixelCanvas& c, int x, int from, int to) {
  std::vector<int> levels;
  for (int y = from; y < to; ++y) {
    Colour p = c.At(x, y);
    levels.push_back(Red(p) == Green(p) && Green(p) == Blue(p) ? Red(p) : -1);
  }
  return levels;
}

std::vector<int> Repeat(int value, int count) { return std::vector<int>(count, value); }
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A 20 x 20 button in the normal state with the setup program's rings
// (outer and middle drawn, no inner ring): F is (2, 2, 18, 18), 16 rows.
TEST(DrawFace, GradientRowsOfEveryFaceStyle) {
  struct Case {
    int style;
    std::vector<int> rows;  // grey levels of F's 16 rows on base grey 100
  };
  // (Style 8 is the worked example below; with 16 rows its blend would hit
  // exact integers through non-binary fractions, which x87 and SSE may
  // truncate differently.)
  const Case cases[] = {
      {0, Repeat(100, 16)},
      {1, Join({{124, 112}, Repeat(100, 12), {100, 92}})},
      {2, Join({{84, 88, 92, 96}, Repeat(100, 8), {100, 108, 116, 124}})},
      {3, Join({{132, 116}, Repeat(100, 12), {100, 116}})},
      {4, Join({{84, 92}, Repeat(100, 12), {100, 88}})},
      {5, {116, 114, 112, 110, 108, 106, 104, 102, 100, 99, 98, 97, 96, 95, 94, 93}},
      {6, {92, 93, 94, 95, 96, 97, 98, 99, 100, 102, 104, 106, 108, 110, 112, 114}},
      {7, {100, 88, 76, 79, 82, 86, 89, 93, 96, 100, 103, 106, 110, 113, 117, 120}},
      {9, Repeat(100, 16)},  // no gradient of its own: solid
      {11, Repeat(100, 16)},
  };
  for (const Case& c : cases) {
    PixelCanvas canvas(20, 20, kBackground);
    DrawFace(canvas, {0, 0, 20, 20}, Grey(100), kStateNormal, 0, c.style, kSetupRingTable);
    EXPECT_EQ(Column(canvas, 9, 2, 18), c.rows) << "style " << c.style;
    // Every row is one colour across F's width.
    for (int y = 2; y < 18; ++y) {
      EXPECT_EQ(canvas.At(2, y), canvas.At(17, y)) << "style " << c.style << " row " << y;
    }
  }
}

TEST(DrawFace, StylesOutOfRangeFillNothing) {
  for (int style : {-1, 12, 100}) {
    PixelCanvas canvas(20, 20, kBackground);
    DrawFace(canvas, {0, 0, 20, 20}, Grey(100), kStateNormal, 0, style, kSetupRingTable);
    EXPECT_EQ(canvas.At(9, 9), kBackground) << style;
    EXPECT_EQ(canvas.At(0, 0), Grey(52)) << style;  // the rings are still drawn
  }
}

// Style 8, a button 20 pixels high with every ring present: F is 14 rows,
// b = 1: one row of base + 24, then 13 rows from base - 24 toward base + 24.
TEST(DrawFace, WorkedExampleStyleEightWithAllRings) {
  PixelCanvas canvas(40, 20, kBackground);
  DrawFace(canvas, {0, 0, 40, 20}, Grey(100), kStateNormal, 0, 8, kDefaultRingTable);
  EXPECT_EQ(Column(canvas, 20, 3, 17),
            (std::vector<int>{124, 76, 79, 83, 87, 90, 94, 98, 101, 105, 109, 112, 116, 120}));
  // The rings of the default normal row: outer -64/48, middle 96/-192, inner -32/-32.
  EXPECT_EQ(Column(canvas, 20, 0, 3), (std::vector<int>{36, 196, 68}));
  EXPECT_EQ(Column(canvas, 20, 17, 20), (std::vector<int>{68, 0, 148}));
}

TEST(FaceFillRect, GrowsForAbsentRingsFromTheInsideOut) {
  const Rect r{0, 0, 30, 20};
  struct Case {
    RingRow row;
    Rect expected;
  };
  const Case cases[] = {
      {{-64, 48, 96, -192, 48, -64}, {3, 3, 27, 17}},     // all rings
      {{-48, 32, 48, -64, 0, 0}, {2, 2, 28, 18}},         // no inner ring
      {{-64, 48, 0, 0, 0, 0}, {1, 1, 29, 19}},            // only the outer ring
      {{0, 0, 0, 0, 0, 0}, {0, 0, 30, 20}},               // no ring at all
      {{0, 0, 96, -192, 0, 0}, {2, 2, 28, 18}},           // outer absent, middle present
      {{-64, 48, 96, -192, kNoRing, 0}, {3, 3, 27, 17}},  // 666 is not drawn but keeps its place
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaceFillRect(r, c.row), c.expected) << c.row[0] << "," << c.row[2] << "," << c.row[4];
  }
}

// The rings of the setup program's table in each state, on a 20 x 20 button
// of base grey 100 with a solid fill, column 9 from the top and row 9 from
// the left (the frames' colours).
TEST(DrawFace, RingsOfEachStateWithTheSetupTable) {
  struct Case {
    int state;
    std::vector<int> top;   // rows 0..3 of column 9
    std::vector<int> left;  // columns 0..3 of row 9
    std::vector<int> bottom;  // rows 16..19 of column 9
  };
  const Case cases[] = {
      // outer -48/32, middle 48/-64, no inner: F covers the inner ring's place.
      {kStateNormal, {52, 148, 100, 100}, {52, 148, 100, 100}, {100, 100, 36, 132}},
      // the hot row at weight 0 has row 0's offsets, but its inner ring is drawn.
      {kStateHot, {52, 148, 100, 100}, {52, 148, 100, 100}, {100, 100, 36, 132}},
      // outer -64/48, middle -128/-128, no inner.
      {kStatePressed, {36, 0, 100, 100}, {36, 0, 100, 100}, {100, 100, 0, 148}},
  };
  for (const Case& c : cases) {
    PixelCanvas canvas(20, 20, kBackground);
    DrawFace(canvas, {0, 0, 20, 20}, Grey(100), c.state, 0, 0, kSetupRingTable);
    EXPECT_EQ(Column(canvas, 9, 0, 4), c.top) << "state " << c.state;
    std::vector<int> left;
    for (int x = 0; x < 4; ++x) left.push_back(Red(canvas.At(x, 9)));
    EXPECT_EQ(left, c.left) << "state " << c.state;
    EXPECT_EQ(Column(canvas, 9, 16, 20), c.bottom) << "state " << c.state;
  }
}

TEST(DrawFace, FrameCornersTakeTheBottomRightColour) {
  PixelCanvas canvas(10, 8, kBackground);
  DrawFace(canvas, {0, 0, 10, 8}, Grey(100), kStateNormal, 0, 0, kSetupRingTable);
  EXPECT_EQ(canvas.At(0, 0), Grey(52));
  EXPECT_EQ(canvas.At(8, 0), Grey(52));
  EXPECT_EQ(canvas.At(9, 0), Grey(132));  // top-right
  EXPECT_EQ(canvas.At(0, 7), Grey(132));  // bottom-left
  EXPECT_EQ(canvas.At(0, 6), Grey(52));
  EXPECT_EQ(canvas.At(1, 1), Grey(148));  // the middle ring
  EXPECT_EQ(canvas.At(8, 1), Grey(36));
}

TEST(RingOffsets, HotRingsMoveFromRowZeroTowardRowOneWithTheFade) {
  const RingRow expected[] = {
      {-48, 32, 48, -64, 0, 0},        {-51, 35, 57, -89, 9, -12},
      {-54, 38, 67, -115, 19, -25},    {-57, 41, 76, -140, 28, -38},
      {-60, 44, 86, -166, 38, -51},    {-64, 48, 96, -192, 48, -64},
  };
  for (int level = 0; level <= 5; ++level) {
    EXPECT_EQ(RingOffsets(kSetupRingTable, kStateHot, level * 0.2), expected[level]) << level;
  }
  // Other states take their own row whatever the weight.
  EXPECT_EQ(RingOffsets(kSetupRingTable, kStatePressed, 0.6), kSetupRingTable[kStatePressed]);
  EXPECT_EQ(RingOffsets(kSetupRingTable, kStateNormal, 0.6), kSetupRingTable[kStateNormal]);
}

TEST(DrawFace, HotStateAtLevelThreeUsesTheBlendedRings) {
  PixelCanvas canvas(20, 20, kBackground);
  DrawFace(canvas, {0, 0, 20, 20}, Grey(100), kStateHot, 3 * 0.2, 0, kSetupRingTable);
  // outer -57/41, middle 76/-140 (clamped to 0), inner 28/-38; F = R shrunk by 3.
  EXPECT_EQ(Column(canvas, 9, 0, 4), (std::vector<int>{43, 176, 128, 100}));
  EXPECT_EQ(Column(canvas, 9, 16, 20), (std::vector<int>{100, 62, 0, 141}));
}

TEST(ChooseFace, StateWeightAndBaseFromPressHoverAndFade) {
  const Colour normal = Grey(200);
  const Colour hot = Grey(250);
  struct Case {
    bool pressed, hot, fade;
    int level;
    int state;
    double weight;
    Colour base;
  };
  const Case cases[] = {
      {false, false, true, 0, kStateNormal, 0, normal},
      {false, true, true, 2, kStateHot, 0.4, Grey(220)},
      {false, false, true, 3, kStateNormal, 0, Grey(230)},  // fading out: normal rings
      {true, true, true, 5, kStatePressed, 0, hot},
      {true, false, true, 0, kStatePressed, 0, normal},
      {false, true, false, 0, kStateHot, 0, hot},  // without fade the colour switches at once
      {true, false, false, 0, kStatePressed, 0, hot},
      {false, false, false, 0, kStateNormal, 0, normal},
  };
  for (const Case& c : cases) {
    FaceChoice f = ChooseFace(c.pressed, c.hot, c.level, c.fade, normal, hot);
    EXPECT_EQ(f.state, c.state);
    EXPECT_DOUBLE_EQ(f.weight, c.weight);
    EXPECT_EQ(f.base, c.base);
  }
}

}  // namespace
}  // namespace orvel::ui
