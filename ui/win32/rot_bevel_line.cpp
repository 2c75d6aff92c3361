#include "ui/win32/rot_bevel_line.h"

#include "ui/bevel_line.h"
#include "ui/colour.h"
#include "ui/win32/gdi_surface.h"
#include "ui/win32/rot90_dc.h"

namespace orvel::ui {

namespace {

// MeasureText: the caption's extent as one line.
Size MeasureText(HDC dc, const std::string& text) {
  RECT r{0, 0, 0, 10};
  int height = DrawTextA(dc, text.c_str(), -1, &r,
                         DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP);
  return {static_cast<int>(r.right - r.left), height};
}

}  // namespace

void cdxCRotBevelLine::DrawEmbossedText(HDC dc, const std::string& text, const Rect& rect,
                                        Point offset, bool disabled) {
  COLORREF oldColour = GetTextColor(dc);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // The text starts at the rectangle's top: the rectangle is the text's own
  // height and one row for the emboss, so centring it would move it down by
  // that row's half, which some systems round up, and the emboss of the
  // lowest row would fall outside the control.
  const UINT format = DT_SINGLELINE | DT_END_ELLIPSIS;
  if (!disabled) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT moved = ToRECT(rect.Offset(offset.x, offset.y));
    DrawTextA(dc, text.c_str(), -1, &moved, format);
    SetTextColor(dc, MeanColor(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNSHADOW)));
  }
  RECT r = ToRECT(rect);
  DrawTextA(dc, text.c_str(), -1, &r, format);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

void cdxCRotBevelLine::Paint(HDC dc) {
  int saved = SaveDC(dc);  // the clipping below must not outlive this paint
  RECT client;
  GetClientRect(Handle(), &client);
  Rect k = FromRECT(client);
  COLORREF oldBack = GetBkColor(dc);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;

  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  GdiSurface surface(dc);
  DrawBevelLine(surface, k, face, m_bSunken ? shadow : light, m_bSunken ? light : shadow);

  std::string text = Text();
  if (!text.empty()) {
    LONG style = GetWindowLongA(Handle(), GWL_STYLE);
    int alignment = BevelAlignment(static_cast<unsigned long>(style));
    bool disabled = (style & WS_DISABLED) != 0;
    Rect line = BevelLineRect(k);
    BevelCaption caption = MakeBevelCaption(text, IsHorizontal(k), alignment);
    Size extent = MeasureText(dc, caption.text);
    Rect patch = KeepPatchInside(
        CaptionPatch(PlaceText(line, extent.cx, extent.cy, alignment, caption.angle), alignment), k,
        caption.angle);
    IntersectClipRect(dc, patch.left, patch.top, patch.right, patch.bottom);
    surface.FillSolidRect(patch, face);
    if (caption.angle == 0) {
      DrawEmbossedText(dc, caption.text, patch, {1, 1}, disabled);
    } else {
      cdxCRot90DC rotated(dc, patch, caption.angle, true);
      if (rotated.IsUsable()) {
        DrawEmbossedText(rotated.Handle(), caption.text, rotated.GetRotatedRect(),
                         rotated.RotatePoint({1, 1}), disabled);
      }
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
  SetBkColor(dc, oldBack);
  RestoreDC(dc, saved);
}

LRESULT cdxCRotBevelLine::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_ENABLE) return SelfPaintedWindow::WindowProc(message, wParam, lParam);
  // Repaint once in the new look, without the control's own painting
  // showing in between.
  SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
  LRESULT result = DefaultProc(message, wParam, lParam);
  SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Handle(), nullptr, TRUE);
  return result;
}

}  // namespace orvel::ui
