// The logo's destination rectangle and the size of its palette.
#include "ui/picture_layout.h"

#include <gtest/gtest.h>

namespace orvel::ui {
namespace {

TEST(PictureDestination, StretchedOrCentredAtItsOwnSize) {
  const Rect area{0, 0, 139, 245};
  // A 100 x 300 logo fills the 139 x 245 control; the aspect ratio is not kept.
  EXPECT_EQ(PictureDestination(area, {100, 300}, false), area);
  // At its own size: (139 - 100) / 2 = 19, (245 - 300) / 2 = -27 (toward zero).
  EXPECT_EQ(PictureDestination(area, {100, 300}, true), (Rect{19, -27, 119, 273}));
  EXPECT_EQ(PictureDestination({10, 20, 50, 60}, {10, 10}, true), (Rect{25, 35, 35, 45}));
}

TEST(PaletteColourCount, ColoursUsedOrTwoToTheDepth) {
  struct Case {
    int bits;
    unsigned long used;
    long expected;
  };
  const Case cases[] = {{8, 0, 256}, {8, 16, 16}, {4, 0, 16}, {1, 0, 2},
                        {24, 0, 1L << 24}, {24, 300, 300}, {32, 0, 1L << 24}};
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteColourCount(c.bits, c.used), c.expected) << c.bits << " " << c.used;
  }
  EXPECT_LE(PaletteColourCount(8, 0), kMaxOwnPaletteColours);
  EXPECT_GT(PaletteColourCount(24, 0), kMaxOwnPaletteColours);
}

}  // namespace
}  // namespace orvel::ui
