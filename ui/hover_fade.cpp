/*
 * Runs the hover and fade state machine. A mouse move makes the button hot and starts the hover
 * timer, plus the fade timer when fading. Each fade tick moves the level one step toward 0 or
 * kFadeLevels. A hover tick outside the client area, or a move outside while hot, runs Leave.
 */
#include "ui/hover_fade.h"

namespace orvel::ui {

HoverActions HoverFade::OnMouseMove(bool inside, bool leftButtonDown, bool enabled,
                                    bool hasOwner) {
  HoverActions a;
  // A press that began while not hot, or a disabled button, changes nothing.
  if ((leftButtonDown && !m_bHot) || !enabled) return a;
  if (!m_bHot) {
    if (!hasOwner) return a;
    m_bHot = true;
    a.startHoverTimer = true;
    if (fade_) {
      m_nFadeStep = +1;
      m_nFadeTimer = kFadeTimer;
      a.startFadeTimer = true;
    } else {
      a.repaint = true;
    }
  } else if (!inside) {
    a = Leave();
  }
  return a;
}

HoverActions HoverFade::Leave() {
  HoverActions a;
  m_bHot = false;
  if (fade_) {
    // A latched button keeps its step, so the face does not fade back toward level 0.
    if (!m_bLatched) m_nFadeStep = -1;
    m_nFadeTimer = kFadeTimer;
    a.startFadeTimer = true;
  } else {
    a.repaint = true;
  }
  return a;
}

HoverActions HoverFade::OnFadeTick() {
  HoverActions a;
  if (m_nFadeStep == 0) {
    // With no step left, the timer only stops, and nothing is repainted.
    m_nFadeTimer = -1;
    a.killFadeTimer = true;
    return a;
  }
  m_nFadeLevel += m_nFadeStep;
  // For example, level 5 with step +1 reaches 6, is set back to 5 and stops the timer; the repaint
  // still happens.
  if (m_nFadeLevel < 0 || m_nFadeLevel > kFadeLevels) {
    m_nFadeLevel = m_nFadeLevel < 0 ? 0 : kFadeLevels;
    m_nFadeStep = 0;
    m_nFadeTimer = -1;
    a.killFadeTimer = true;
  }
  a.repaint = true;
  return a;
}

HoverActions HoverFade::OnHoverTick(bool inside) {
  if (inside) return {};
  HoverActions a = Leave();
  a.killHoverTimer = true;
  return a;
}

HoverActions HoverFade::OnHotLost() {
  if (!m_bHot) return {};
  m_bHot = false;
  HoverActions a;
  a.repaint = true;
  return a;
}

}  // namespace orvel::ui
