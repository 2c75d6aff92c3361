// The hover and fade machine: entering, fading in over six ticks, leaving
// by a move or by the polling timer, fading out, focus loss, latching, and
// the machine without fading.
#include "ui/hover_fade.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel::ui {
namespace {

HoverActions Actions(bool startHover, bool killHover, bool startFade, bool killFade,
                     bool repaint) {
  return {startHover, killHover, startFade, killFade, repaint};
}

// Moves the pointer over an enabled button with an owner.
HoverActions Enter(HoverFade& m) { return m.OnMouseMove(true, false, true, true); }

std::vector<int> TickLevels(HoverFade& m, int ticks) {
  std::vector<int> levels;
  for (int i = 0; i < ticks; ++i) {
    m.OnFadeTick();
    levels.push_back(m.FadeLevel());
  }
  return levels;
}

TEST(HoverFade, FadeInTakesSixTicksAndStopsItsTimer) {
  HoverFade m(true);
  EXPECT_EQ(Enter(m), Actions(true, false, true, false, false));
  EXPECT_TRUE(m.Hot());
  EXPECT_EQ(m.FadeStep(), 1);
  EXPECT_TRUE(m.FadeTimerRunning());
  EXPECT_EQ(TickLevels(m, 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(m.FadeTimerRunning());
  // The sixth tick clamps the level and stops the timer, with a repaint.
  EXPECT_EQ(m.OnFadeTick(), Actions(false, false, false, true, true));
  EXPECT_EQ(m.FadeLevel(), 5);
  EXPECT_EQ(m.FadeStep(), 0);
  EXPECT_FALSE(m.FadeTimerRunning());
  // A further tick of a timer already asked to stop only kills it.
  EXPECT_EQ(m.OnFadeTick(), Actions(false, false, false, true, false));
}

TEST(HoverFade, LeavingByTheHoverTimerFadesOut) {
  HoverFade m(true);
  Enter(m);
  TickLevels(m, 6);
  EXPECT_EQ(m.OnHoverTick(true), HoverActions{});  // still inside: nothing
  EXPECT_EQ(m.OnHoverTick(false), Actions(false, true, true, false, false));
  EXPECT_FALSE(m.Hot());
  EXPECT_EQ(m.FadeStep(), -1);
  EXPECT_EQ(TickLevels(m, 6), (std::vector<int>{4, 3, 2, 1, 0, 0}));
  EXPECT_FALSE(m.FadeTimerRunning());
}

TEST(HoverFade, LeavingByAMoveOutsideHalfwayFadesBackFromThere) {
  HoverFade m(true);
  Enter(m);
  TickLevels(m, 2);
  EXPECT_EQ(m.OnMouseMove(true, false, true, true), HoverActions{});  // inside, hot: nothing
  EXPECT_EQ(m.OnMouseMove(false, false, true, true), Actions(false, false, true, false, false));
  EXPECT_EQ(TickLevels(m, 3), (std::vector<int>{1, 0, 0}));
  EXPECT_FALSE(m.FadeTimerRunning());
}

TEST(HoverFade, IgnoredMoves) {
  struct Case {
    bool leftButtonDown, enabled, hasOwner;
  };
  for (Case c : {Case{true, true, true}, Case{false, false, true}, Case{false, true, false}}) {
    HoverFade m(true);
    EXPECT_EQ(m.OnMouseMove(true, c.leftButtonDown, c.enabled, c.hasOwner), HoverActions{});
    EXPECT_FALSE(m.Hot());
  }
  // With the button held down a hot button still notices the pointer leave.
  HoverFade m(true);
  Enter(m);
  EXPECT_FALSE(m.OnMouseMove(false, true, true, true) == HoverActions{});
  EXPECT_FALSE(m.Hot());
}

TEST(HoverFade, FocusLossClearsHotAndKeepsTheLevel) {
  HoverFade m(true);
  Enter(m);
  TickLevels(m, 3);
  EXPECT_EQ(m.OnHotLost(), Actions(false, false, false, false, true));
  EXPECT_FALSE(m.Hot());
  EXPECT_EQ(m.FadeLevel(), 3);
  EXPECT_EQ(m.OnHotLost(), HoverActions{});  // not hot: nothing
}

TEST(HoverFade, LatchedButtonDoesNotFadeBackwards) {
  HoverFade m(true);
  m.SetLatched(true);
  Enter(m);
  TickLevels(m, 6);
  m.OnHoverTick(false);
  EXPECT_EQ(m.FadeStep(), 0);
  EXPECT_EQ(TickLevels(m, 1), (std::vector<int>{5}));
  EXPECT_FALSE(m.FadeTimerRunning());
}

TEST(HoverFade, WithoutFadingTheLookSwitchesAtOnce) {
  HoverFade m(false);
  EXPECT_EQ(Enter(m), Actions(true, false, false, false, true));
  EXPECT_TRUE(m.Hot());
  EXPECT_EQ(m.OnHoverTick(false), Actions(false, true, false, false, true));
  EXPECT_FALSE(m.Hot());
  EXPECT_EQ(m.FadeLevel(), 0);
  EXPECT_FALSE(m.FadeTimerRunning());
}

}  // namespace
}  // namespace orvel::ui
