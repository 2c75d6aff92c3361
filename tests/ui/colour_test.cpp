// Colour arithmetic: clamping per channel, blends truncated toward zero, the
// fade between normal and hot, the mean of two colours.
#include "ui/colour.h"

#include <gtest/gtest.h>

namespace orvel::ui {
namespace {

// Each test runs inputs through one colour helper and compares whole colours. AdjustColor adds one
// offset to all three channels. BlendColor weights a by x and b by 1 - x. FadeColor weights hot by
// level fifths against normal. MeanColor halves each channel sum. Wherever a fraction arises it is
// dropped, not rounded.
TEST(AdjustColor, AddsTheOffsetToEachChannelAndClamps) {
  struct Case {
    Colour colour;
    int offset;
    Colour expected;
  };
  // Clamping is per channel: 100, 150, 200 plus 60 gives 160 and 210, but 260 stops at 255; minus
  // 192 leaves only 200 - 192 = 8 above zero.
  const Case cases[] = {
      {Rgb(255, 255, 255), 24, Rgb(255, 255, 255)},  // white + 24 stays white
      {Rgb(10, 20, 30), -16, Rgb(0, 4, 14)},
      {Rgb(100, 150, 200), 0, Rgb(100, 150, 200)},
      {Rgb(100, 150, 200), 60, Rgb(160, 210, 255)},
      {Rgb(100, 150, 200), -192, Rgb(0, 0, 8)},
      {Rgb(0, 0, 0), 666, Rgb(255, 255, 255)},
      {Rgb(1, 2, 3) | 0xFF000000u, 1, Rgb(2, 3, 4)},  // the unused high byte is dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdjustColor(c.colour, c.offset), c.expected)
        << std::hex << c.colour << " " << std::dec << c.offset;
  }
}

TEST(BlendColor, MixesPerChannelAndTruncates) {
  struct Case {
    Colour a, b;
    double x;
    Colour expected;
  };
  const Case cases[] = {
      {Rgb(200, 100, 0), Rgb(0, 50, 255), 1.0, Rgb(200, 100, 0)},  // x = 1 gives a
      {Rgb(200, 100, 0), Rgb(0, 50, 255), 0.0, Rgb(0, 50, 255)},
      {Rgb(200, 100, 0), Rgb(0, 50, 255), 0.5, Rgb(100, 75, 127)},  // 127.5 -> 127
      {Rgb(76, 76, 76), Rgb(124, 124, 124), 1 - 1.0 / 13, Rgb(79, 79, 79)},  // 79.69
      {Rgb(10, 10, 10), Rgb(11, 11, 11), 0.75, Rgb(10, 10, 10)},            // 10.25
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendColor(c.a, c.b, c.x), c.expected) << c.x;
  }
}

TEST(FadeColor, MovesFromNormalToHotInFiveLevels) {
  const Colour normal = Rgb(0, 100, 255);
  const Colour hot = Rgb(255, 200, 0);
  // Each level moves a fifth of the way: red is 255 * level / 5, so 0, 51, 102, 153, 204, 255;
  // green is 100 + 20 * level; blue is 255 - 51 * level.
  const Colour expected[] = {Rgb(0, 100, 255), Rgb(51, 120, 204), Rgb(102, 140, 153),
                             Rgb(153, 160, 102), Rgb(204, 180, 51), Rgb(255, 200, 0)};
  for (int level = 0; level <= 5; ++level) {
    EXPECT_EQ(FadeColor(normal, hot, level), expected[level]) << level;
  }
  // Integer division truncates: (7 * 1 + 0 * 4) / 5 = 1.
  EXPECT_EQ(FadeColor(Rgb(0, 0, 0), Rgb(7, 7, 7), 1), Rgb(1, 1, 1));
}

TEST(MeanColor, IsThePerChannelMeanTruncated) {
  EXPECT_EQ(MeanColor(Rgb(64, 64, 64), Rgb(128, 128, 128)), Rgb(96, 96, 96));
  // Halves are dropped: (1 + 0) / 2 = 0, (0 + 3) / 2 = 1, (255 + 254) / 2 = 254.
  EXPECT_EQ(MeanColor(Rgb(1, 0, 255), Rgb(0, 3, 254)), Rgb(0, 1, 254));
}

}  // namespace
}  // namespace orvel::ui
