// The etched line's geometry: where the line runs, the caption's padding,
// angle and alignment, PlaceText for every angle and alignment, the patch
// under the caption, and the solid parts on the canvas.
#include "ui/bevel_line.h"

#include <gtest/gtest.h>

#include "ui/pixel_canvas.h"

namespace orvel::ui {
namespace {

TEST(BevelAlignment, LowFiveBitsWithOtherValuesAsLeft) {
  const std::pair<unsigned long, int> cases[] = {
      {0x0, kAlignLeft},   {0x1, kAlignCentre}, {0x2, kAlignRight}, {0x3, kAlignLeft},
      {0x1F, kAlignLeft},  {0x21, kAlignCentre}, {0x08000002, kAlignRight}, {0x0000000B, kAlignLeft}};
  for (auto [style, alignment] : cases) EXPECT_EQ(BevelAlignment(style), alignment) << style;
}

TEST(BevelLineRect, HorizontalWhenWiderElseVertical) {
  EXPECT_EQ(BevelLineRect({0, 0, 100, 12}), (Rect{0, 6, 100, 8}));
  EXPECT_EQ(BevelLineRect({4, 3, 104, 16}), (Rect{4, 9, 104, 11}));  // 13 high: 6 down
  EXPECT_EQ(BevelLineRect({0, 0, 12, 100}), (Rect{6, 0, 8, 100}));
  EXPECT_EQ(BevelLineRect({0, 0, 10, 10}), (Rect{5, 0, 7, 10}));    // square: vertical
  EXPECT_TRUE(IsHorizontal({0, 0, 11, 10}));
  EXPECT_FALSE(IsHorizontal({0, 0, 10, 10}));
}

TEST(MakeBevelCaption, PaddingAndReadingDirection) {
  struct Case {
    std::string text;
    bool horizontal;
    int alignment;
    std::string expected;
    int angle;
  };
  const Case cases[] = {
      {"abc", true, kAlignLeft, "abc  ", 0},
      {"abc", true, kAlignCentre, "  abc  ", 0},
      {"abc", true, kAlignRight, "  abc", 0},
      {"abc", false, kAlignLeft, "abc  ", 90},       // bottom to top
      {"~abc", false, kAlignLeft, "abc  ", 270},     // top to bottom, the "~" dropped
      {"~abc", true, kAlignLeft, "~abc  ", 0},       // only vertical lines read the "~"
      {"a~bc", false, kAlignRight, "  a~bc", 90},
  };
  for (const Case& c : cases) {
    BevelCaption caption = MakeBevelCaption(c.text, c.horizontal, c.alignment);
    EXPECT_EQ(caption.text, c.expected) << c.text;
    EXPECT_EQ(caption.angle, c.angle) << c.text;
  }
}

TEST(PlaceText, EveryAngleAndAlignment) {
  const Rect horizontal{0, 6, 100, 8};
  const Rect vertical{6, 0, 8, 100};
  struct Case {
    Rect line;
    int alignment, angle;
    Rect expected;  // for a caption 30 wide and 13 high
  };
  const Case cases[] = {
      {horizontal, 0, 0, {10, 0, 40, 13}},      // 10 from the start, centred on y = 6
      {horizontal, 1, 0, {35, 0, 65, 13}},
      {horizontal, 2, 0, {60, 0, 90, 13}},      // right edge 10 before the end
      {horizontal, 7, 0, {10, 0, 40, 13}},      // other values act as left
      {vertical, 0, 90, {-1, 70, 12, 100}},     // reads upward from the bottom
      {vertical, 1, 90, {-1, 35, 12, 65}},
      {vertical, 2, 90, {-1, 0, 12, 30}},
      {vertical, 5, 90, {-1, 0, 12, 30}},       // at 90 other values act as right
      {vertical, 0, 270, {1, 0, 14, 30}},       // reads downward from the top
      {vertical, 1, 270, {1, 35, 14, 65}},
      {vertical, 2, 270, {1, 70, 14, 100}},
      {vertical, 5, 270, {1, 0, 14, 30}},
      {horizontal, 1, 45, {35, 0, 65, 13}},     // other angles are placed as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceText(c.line, 30, 13, c.alignment, c.angle), c.expected)
        << "alignment " << c.alignment << " angle " << c.angle;
  }
}

TEST(CaptionPatch, OnePixelDeeperAndForRightAlignmentOneFurtherLeft) {
  const Rect text{60, 0, 90, 13};
  EXPECT_EQ(CaptionPatch(text, kAlignLeft), (Rect{60, 0, 90, 14}));
  EXPECT_EQ(CaptionPatch(text, kAlignCentre), (Rect{60, 0, 90, 14}));
  EXPECT_EQ(CaptionPatch(text, kAlignRight), (Rect{59, 0, 90, 14}));
}

// A caption taller than its control (a scaled screen) or hanging over an edge
// comes back inside; the descender side (down; right at 90, left at 270)
// stays inside when it cannot fit whole.
TEST(KeepPatchInside, MovesAcrossTheLineAsLittleAsItTakes) {
  const Rect k{0, 0, 100, 20};
  const Rect tall{0, 0, 30, 100};
  struct Case {
    Rect patch;
    Rect control;
    int angle;
    Rect expected;
  } cases[] = {
      {{10, 3, 40, 17}, k, 0, {10, 3, 40, 17}},      // fits: unchanged
      {{10, 4, 40, 23}, k, 0, {10, 1, 40, 20}},      // over the bottom: up
      {{10, -2, 40, 12}, k, 0, {10, 0, 40, 14}},     // over the top: down
      {{10, -2, 40, 24}, k, 0, {10, -6, 40, 20}},    // taller: bottom inside
      {{4, 10, 34, 40}, tall, 90, {0, 10, 30, 40}},  // over the right edge: left
      {{-3, 10, 33, 40}, tall, 90, {-6, 10, 30, 40}},  // wider, read upwards: right inside
      {{-3, 10, 33, 40}, tall, 270, {0, 10, 36, 40}},  // wider, read downwards: left inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepPatchInside(c.patch, c.control, c.angle), c.expected)
        << c.patch.left << "," << c.patch.top << " angle " << c.angle;
  }
}

// The worked example: a sunken control of 100 x 12 pixels; the line is
// (0, 6, 100, 8) with shadow above and highlight below.
TEST(DrawBevelLine, SunkenHorizontalLineRows) {
  const Colour face = Rgb(212, 208, 200), shadow = Rgb(128, 128, 128), light = Rgb(255, 255, 255);
  PixelCanvas canvas(100, 12, Rgb(1, 2, 3));
  DrawBevelLine(canvas, {0, 0, 100, 12}, face, shadow, light);
  for (int x = 0; x < 99; ++x) EXPECT_EQ(canvas.At(x, 6), shadow) << x;
  EXPECT_EQ(canvas.At(99, 6), light);  // the frame's top-right corner pixel
  for (int x = 0; x < 100; ++x) EXPECT_EQ(canvas.At(x, 7), light) << x;
  for (int y : {0, 5, 8, 11}) EXPECT_EQ(canvas.At(50, y), face) << y;
  // Vertical: shadow on the left column, highlight on the right.
  PixelCanvas tall(12, 100, Rgb(1, 2, 3));
  DrawBevelLine(tall, {0, 0, 12, 100}, face, shadow, light);
  EXPECT_EQ(tall.At(6, 50), shadow);
  EXPECT_EQ(tall.At(7, 50), light);
  EXPECT_EQ(tall.At(5, 50), face);
  EXPECT_EQ(tall.At(8, 50), face);
}

}  // namespace
}  // namespace orvel::ui
