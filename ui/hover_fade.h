// The owner-drawn button's hover and fade machine.
//
// The pointer is watched with a polling timer (the system tells a window
// when the pointer moves over it, not when it leaves), and the face fades
// between its normal look (level 0) and its hot look (level 5) one level per
// tick of a second timer. This class holds the machine's state and tells the
// window what to do with its timers and whether to repaint; it has no
// system calls of its own.
#pragma once

namespace orvel::ui {

inline constexpr int kHoverTimer = 10;
inline constexpr int kHoverTimerPeriodMs = 40;
inline constexpr int kFadeTimer = 666;
inline constexpr int kFadeTimerPeriodMs = 30;
inline constexpr int kFadeLevels = 5;  // the hot look's level

// What the window has to do after an event, in this order: kill timers,
// start timers, repaint.
struct HoverActions {
  bool startHoverTimer = false;
  bool killHoverTimer = false;
  bool startFadeTimer = false;
  bool killFadeTimer = false;
  bool repaint = false;
  friend bool operator==(const HoverActions&, const HoverActions&) = default;
};

class HoverFade {
 public:
  explicit HoverFade(bool fade) : fade_(fade) {}

  // A mouse move over the window (or, with capture, anywhere): inside tells
  // whether the point lies in the client rectangle.
  HoverActions OnMouseMove(bool inside, bool leftButtonDown, bool enabled, bool hasOwner);
  // A tick of the fade timer.
  HoverActions OnFadeTick();
  // A tick of the hover timer; inside: the pointer is over the client area.
  HoverActions OnHoverTick(bool inside);
  // Focus lost, or the drop-down menu shown: the pointer no longer counts
  // as over the button; the fade level stays.
  HoverActions OnHotLost();

  bool Hot() const { return m_bHot; }
  int FadeLevel() const { return m_nFadeLevel; }
  int FadeStep() const { return m_nFadeStep; }
  bool FadeTimerRunning() const { return m_nFadeTimer != -1; }
  bool Latched() const { return m_bLatched; }
  void SetLatched(bool latched) { m_bLatched = latched; }
  // Whether levels are used at all (without, hover switches the look at once).
  bool Fades() const { return fade_; }

 private:
  HoverActions Leave();

  bool fade_;
  bool m_bHot = false;
  bool m_bLatched = false;
  int m_nFadeLevel = 0;
  int m_nFadeStep = 0;
  int m_nFadeTimer = -1;
};

}  // namespace orvel::ui
