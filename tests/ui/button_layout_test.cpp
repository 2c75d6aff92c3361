// Where the button puts its caption, arrow, focus rectangle and icon, and
// which pixels of a release open the drop-down menu.
#include "ui/button_layout.h"

#include <gtest/gtest.h>

namespace orvel::ui {
namespace {

TEST(PlaceCaption, CentredLeftAlignedAndPressed) {
  struct Case {
    Rect caption;
    Size text;
    bool left, pressed;
    Point expected;
  };
  const Case cases[] = {
      {{0, 0, 100, 20}, {40, 13}, false, false, {30, 3}},
      {{0, 0, 100, 20}, {40, 13}, false, true, {31, 4}},   // moves one pixel right and down
      {{0, 0, 100, 20}, {40, 13}, true, false, {3, 3}},    // 3 pixels from the left edge
      {{0, 0, 100, 20}, {40, 13}, true, true, {4, 4}},
      {{10, 5, 61, 26}, {40, 14}, false, false, {15, 8}},  // (51 - 40) / 2 = 5, (21 - 14) / 2 = 3
      {{0, 0, 30, 10}, {41, 13}, false, false, {-5, -1}},  // wider and higher than the button
      {{0, 0, 87, 20}, {40, 13}, false, false, {23, 3}},   // narrowed by the arrow strip
  };
  for (const Case& c : cases) {
    Point p = PlaceCaption(c.caption, c.text, c.left, c.pressed);
    EXPECT_EQ(p, c.expected) << c.caption.right << " " << c.left << c.pressed;
  }
}

TEST(CaptionRect, NarrowedOnlyForAMenuArrowBesideTheFace) {
  const Rect item{0, 0, 100, 20};
  EXPECT_EQ(CaptionRect(item, false, false), item);
  EXPECT_EQ(CaptionRect(item, true, false), (Rect{0, 0, 87, 20}));
  EXPECT_EQ(CaptionRect(item, true, true), item);
}

TEST(Arrow, RectanglePointsAndZone) {
  const Rect item{0, 0, 100, 24};
  Rect a = ArrowRect(item);
  EXPECT_EQ(a, (Rect{85, 2, 98, 22}));
  // Side form: centre (91, 12), a triangle pointing down.
  auto side = ArrowPoints(a, false);
  EXPECT_EQ(side[0], (Point{88, 10}));
  EXPECT_EQ(side[1], (Point{91, 13}));
  EXPECT_EQ(side[2], (Point{94, 10}));
  auto corner = ArrowPoints(a, true);
  EXPECT_EQ(corner[0], (Point{97, 16}));
  EXPECT_EQ(corner[1], (Point{97, 21}));
  EXPECT_EQ(corner[2], (Point{92, 21}));

  EXPECT_EQ(ArrowZone(item, false), (Rect{85, 0, 100, 24}));
  EXPECT_EQ(ArrowZone(item, true), (Rect{89, 13, 100, 24}));
  EXPECT_TRUE(ArrowZone(item, false).Contains({99, 0}));
  EXPECT_FALSE(ArrowZone(item, false).Contains({84, 12}));
  EXPECT_FALSE(ArrowZone(item, true).Contains({95, 12}));
}

TEST(Arrow, DisabledEmbossPasses) {
  const Rect a{85, 2, 98, 22};
  auto side = DisabledArrowPasses(a, false);
  EXPECT_EQ(side[0].rect, a.Offset(-1, -1));
  EXPECT_EQ(side[0].offset, -64);
  EXPECT_EQ(side[1].rect, a.Offset(1, 1));
  EXPECT_EQ(side[1].offset, 32);
  EXPECT_EQ(side[2].rect, a);
  EXPECT_EQ(side[2].offset, -32);
  auto corner = DisabledArrowPasses(a, true);
  EXPECT_EQ(corner[0].rect, a.Offset(-2, -2));
  EXPECT_EQ(corner[1].rect, a);
  EXPECT_EQ(corner[2].rect, a.Offset(-1, -1));
}

TEST(FocusRect, ShrunkByTwoAndShortOfTheArrowStrip) {
  const Rect item{0, 0, 100, 20};
  EXPECT_EQ(FocusRect(item, false, false), (Rect{2, 2, 98, 18}));
  EXPECT_EQ(FocusRect(item, true, false), (Rect{2, 2, 83, 18}));
  EXPECT_EQ(FocusRect(item, true, true), (Rect{2, 2, 98, 18}));
}

TEST(PlaceIcon, BothLayoutsWithAndWithoutText) {
  const Rect r{0, 0, 100, 40};
  const Size icon{16, 16};
  struct Case {
    int layout;
    bool text, pressed;
    Point icon;
    Rect caption;
  };
  const Case cases[] = {
      {0, true, false, {4, 12}, {20, 0, 100, 40}},   // left of the caption, which moves right
      {0, false, false, {42, 12}, r},                // alone: centred
      {0, true, true, {5, 13}, {20, 0, 100, 40}},    // pressed: the icon moves, not the caption
      {1, true, false, {42, 0}, {0, 16, 100, 40}},   // above the caption, which moves down
      {1, false, false, {42, 12}, r},
  };
  for (const Case& c : cases) {
    IconPlacement p = PlaceIcon(r, icon, c.layout, c.text, c.pressed, r);
    EXPECT_EQ(p.icon, c.icon) << c.layout << c.text << c.pressed;
    EXPECT_EQ(p.caption, c.caption) << c.layout << c.text << c.pressed;
  }
}

}  // namespace
}  // namespace orvel::ui
