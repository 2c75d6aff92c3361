// cdxCRotBevelLine: a static text control drawn as an etched separator line
// with its caption set into the line (ui/bevel_line.h has the geometry).
//
// Attached to a static control: the low five bits of its style choose the
// caption's place (0 start, 1 middle, 2 end), the disabled style embosses
// the caption, and a control higher than wide gets a vertical line whose
// caption reads upward, or downward when the text begins with "~".
#pragma once

#include <windows.h>

#include <string>

#include "ui/geometry.h"
#include "ui/win32/subclassed_window.h"

namespace orvel::ui {

class cdxCRotBevelLine : public SelfPaintedWindow {
 public:
  cdxCRotBevelLine() = default;
  ~cdxCRotBevelLine() override { Detach(); }

  // true: etched in (shadow on top and left); false: raised.
  void SetSunken(bool sunken) { m_bSunken = sunken; }
  bool IsSunken() const { return m_bSunken; }

  // Paints the control into a context.
  void Paint(HDC dc) override;

  // Draws text with single-line, vertical-centring and end-ellipsis options;
  // disabled: a highlight copy moved by offset, then the text in the mean of
  // the dark shadow and shadow colours.
  static void DrawEmbossedText(HDC dc, const std::string& text, const Rect& rect, Point offset,
                               bool disabled);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool m_bSunken = true;
};

}  // namespace orvel::ui
