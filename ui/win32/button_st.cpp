/*
 * Owner-draws a push button with a themed or computed face, an optional icon, a caption and a
 * drop-down menu arrow, and turns mouse, timer and focus messages into hover-state changes. The
 * hover logic lives in m_hover, whose handlers return HoverActions that Apply carries out as timer
 * starts, timer stops and repaints. PaintButton reads m_hover's Hot, Latched and FadeLevel state
 * and composes everything in an offscreen context: the face first, then the icon, caption, arrow
 * and focus rectangle. The button owns its icons and hot cursor, destroying them when replaced and
 * in the destructor.
 */
#include "ui/win32/button_st.h"

#include <windowsx.h>

#include <string>

#include "ui/button_layout.h"
#include "ui/colour.h"
#include "ui/win32/gdi_surface.h"
#include "ui/win32/offscreen_dc.h"
#include "ui/win32/theme_library.h"

namespace orvel::ui {

namespace {

// The push-button part of the theme and its states.
constexpr int kThemePushButton = 1;
constexpr int kThemeNormal = 1;
constexpr int kThemeHot = 2;
constexpr int kThemePressed = 3;
constexpr int kThemeDisabled = 4;
constexpr int kThemeDefault = 5;

// A pen and a brush of one colour, selected for the object's lifetime.
class SolidPenAndBrush {
 public:
  // The previous pen and brush are kept so the destructor can restore them before deleting the new
  // ones, because GDI objects must not be deleted while they are still selected.
  SolidPenAndBrush(HDC dc, COLORREF colour)
      : dc_(dc), pen_(CreatePen(PS_SOLID, 1, colour)), brush_(CreateSolidBrush(colour)) {
    oldPen_ = SelectObject(dc_, pen_);
    oldBrush_ = SelectObject(dc_, brush_);
  }
  ~SolidPenAndBrush() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
  }
  SolidPenAndBrush(const SolidPenAndBrush&) = delete;
  SolidPenAndBrush& operator=(const SolidPenAndBrush&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_;
  HGDIOBJ oldBrush_;
};

// LineTo leaves out its end point, so the line covers top through bottom - 1.
void VerticalLine(HDC dc, int x, int top, int bottom, COLORREF colour) {
  SolidPenAndBrush pen(dc, colour);
  MoveToEx(dc, x, top, nullptr);
  LineTo(dc, x, bottom);
}

}  // namespace

CButtonST::CButtonST()
    : m_bUseTheme(s_bUseTheme), m_bDrawFocus(s_bDrawFocusDefault), m_hover(s_bFade) {
  SetDerivedColours();
}

CButtonST::~CButtonST() {
  Detach();
  // m_hIconNormal can be the same handle as m_hIconHot, because SetIcons falls back to hot, so it
  // is destroyed only when distinct, avoiding a double DestroyIcon.
  if (m_hIconNormal != nullptr && m_hIconNormal != m_hIconHot) DestroyIcon(m_hIconNormal);
  if (m_hIconHot != nullptr) DestroyIcon(m_hIconHot);
  if (m_hHotCursor != nullptr) DestroyCursor(m_hHotCursor);
}

void CButtonST::SetDerivedColours() {
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // kDeriveColour marks an unset default; the colour is then derived from the button face, with an
  // offset of 25 for hot and 5 for normal.
  m_clrBackHot = s_clrBackHotDefault != kDeriveColour ? static_cast<COLORREF>(s_clrBackHotDefault)
                                                      : AdjustColor(face, 25);
  m_clrBackNormal = s_clrBackNormalDefault != kDeriveColour
                        ? static_cast<COLORREF>(s_clrBackNormalDefault)
                        : AdjustColor(face, 5);
  m_clrTextNormal = m_clrTextHot = GetSysColor(COLOR_BTNTEXT);
}

void CButtonST::PrepareControl() {
  SetDerivedColours();
  LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  // Only the low byte of the current style is kept and combined with kOwnerDrawStyle, so the
  // system asks the button to draw itself; TRUE repaints it.
  SendMessageA(Handle(), BM_SETSTYLE, (static_cast<unsigned>(style) & 0xFF) | kOwnerDrawStyle,
               TRUE);
}

void CButtonST::SetIcons(HICON hot, HICON normal) {
  if (m_hIconNormal != nullptr && m_hIconNormal != m_hIconHot) DestroyIcon(m_hIconNormal);
  // The old hot icon survives when it is passed in again, so calling SetIcons with the same handle
  // keeps that handle valid.
  if (m_hIconHot != nullptr && m_hIconHot != hot && m_hIconHot != normal) DestroyIcon(m_hIconHot);
  m_hIconHot = hot;
  m_hIconNormal = normal != nullptr ? normal : hot;
  m_cxIcon = m_cyIcon = 0;
  ICONINFO info;
  if (hot != nullptr && GetIconInfo(hot, &info)) {
    BITMAP bm;
    HBITMAP shape = info.hbmColor ? info.hbmColor : info.hbmMask;
    if (GetObjectA(shape, sizeof bm, &bm)) {
      m_cxIcon = static_cast<BYTE>(bm.bmWidth);
      // A mask without colour bitmap holds the AND and XOR masks one above the other.
      m_cyIcon = static_cast<BYTE>(info.hbmColor ? bm.bmHeight : bm.bmHeight / 2);
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void CButtonST::SetMenuResource(UINT resourceId, UINT defaultCommand) {
  m_nMenuResource = resourceId;
  m_nMenuDefault = defaultCommand;
}

void CButtonST::SetColours(COLORREF backNormal, COLORREF textNormal, COLORREF backHot,
                           COLORREF textHot) {
  m_clrBackNormal = backNormal;
  m_clrTextNormal = textNormal;
  m_clrBackHot = backHot;
  m_clrTextHot = textHot;
  if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void CButtonST::SetLatched(bool latched) {
  m_hover.SetLatched(latched);
  if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void CButtonST::SetHotCursor(HCURSOR cursor) {
  if (m_hHotCursor != nullptr && m_hHotCursor != cursor) DestroyCursor(m_hHotCursor);
  m_hHotCursor = cursor;
}

// ---- Painting ----

void CButtonST::PaintButton(const DRAWITEMSTRUCT& request) {
  COffscreenDC surface(request.hDC, nullptr, true);
  HDC dc = surface.Handle();
  const RECT& item = request.rcItem;
  bool selected = (request.itemState & ODS_SELECTED) != 0;
  // When latched, the pressed look inverts the selection: latched and not held draws pressed, and
  // latched and held draws released.
  bool pressed = m_hover.Latched() ? !selected : selected;
  bool focused = (request.itemState & ODS_FOCUS) != 0;
  bool disabled = (request.itemState & ODS_DISABLED) != 0;
  bool isDefault = (request.itemState & ODS_DEFAULT) != 0;
  bool hot = m_hover.Hot();

  COLORREF base;
  // ownFace is true when theming is off, unavailable or cannot be opened; only then does the
  // button draw its own face and, further down, its focus rectangle.
  bool ownFace = !DrawThemedFace(dc, item, pressed, disabled, isDefault);
  if (ownFace) {
    FaceChoice face = ChooseFace(pressed, hot, m_hover.FadeLevel(), s_bFade, m_clrBackNormal,
                                 m_clrBackHot);
    base = face.base;
    GdiSurface gdi(dc);
    DrawFace(gdi, FromRECT(item), base, face.state, face.weight, s_nFaceStyle, s_aRingTable);
  } else {
    base = GetSysColor(COLOR_BTNFACE);
  }

  std::string text = m_bShowCaption ? Text() : std::string();
  RECT caption = ToRECT(CaptionRect(FromRECT(item), HasMenu(), m_bArrowInCorner));
  // caption is passed both as the area and as the output, so the icon is placed first and the
  // caption is reduced to whatever PlaceIcon leaves.
  if (m_hIconHot != nullptr) DrawButtonIcon(dc, !text.empty(), caption, caption, pressed, disabled);
  if (!text.empty()) {
    // A font set on the button takes priority, then the control's WM_GETFONT font; with neither,
    // the DC's current font stays selected.
    HFONT font = m_pTextFont ? m_pTextFont
                             : reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, hot || pressed ? m_clrTextHot : m_clrTextNormal);
    SetBkMode(dc, TRANSPARENT);
    RECT measured = caption;
    // DT_CALCRECT only measures, setting measured to the text's extent, and PlaceCaption positions
    // the text from that size.
    DrawTextA(dc, text.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    bool left = (static_cast<unsigned>(GetWindowLongA(Handle(), GWL_STYLE)) & kButtonStyleLeft) != 0;
    Point at = PlaceCaption(FromRECT(caption),
                            {static_cast<int>(measured.right - measured.left),
                             static_cast<int>(measured.bottom - measured.top)},
                            left, pressed);
    int length = static_cast<int>(text.size());
    if (!disabled) {
      TextOutA(dc, at.x, at.y, text.c_str(), length);
    } else {
      // Disabled text is drawn twice: a copy shaded by +48, then a copy shaded by -80 one pixel up
      // and to the left, which covers most of the first.
      SetTextColor(dc, AdjustColor(base, 48));
      TextOutA(dc, at.x, at.y, text.c_str(), length);
      SetTextColor(dc, AdjustColor(base, -80));
      TextOutA(dc, at.x - 1, at.y - 1, text.c_str(), length);
    }
    if (oldFont) SelectObject(dc, oldFont);
  }
  if (HasMenu()) DrawMenuArrow(dc, item, disabled, base);
  if (ownFace && m_bDrawFocus && focused) {
    RECT focus = ToRECT(FocusRect(FromRECT(item), HasMenu(), m_bArrowInCorner));
    DrawFocusRect(dc, &focus);
  }
}

bool CButtonST::DrawThemedFace(HDC dc, const RECT& item, bool pressed, bool disabled,
                               bool isDefault) {
  if (!m_bUseTheme) return false;
  CThemeLibrary& themes = ThemeLibrary();
  if (!themes.IsAppThemed()) return false;
  HTHEME theme = themes.OpenThemeData(Handle(), L"BUTTON");
  if (theme == nullptr) return false;
  // Later checks override earlier ones, so the priority is disabled, pressed, hot, default,
  // normal: a disabled default button under the pointer is drawn disabled.
  int state = kThemeNormal;
  if (isDefault) state = kThemeDefault;
  if (m_hover.Hot()) state = kThemeHot;
  if (pressed) state = kThemePressed;
  if (disabled) state = kThemeDisabled;
  RECT r = item;
  // The parent's background is painted first so that transparent parts of the themed face show the
  // parent instead of stale offscreen pixels.
  themes.DrawThemeParentBackground(Handle(), dc, &r);
  themes.DrawThemeBackground(theme, dc, kThemePushButton, state, &item, nullptr);
  themes.CloseThemeData(theme);
  return true;
}

void CButtonST::DrawArrow(HDC dc, const RECT& a, COLORREF colour) {
  auto corners = ArrowPoints(FromRECT(a), m_bArrowInCorner);
  POINT points[3];
  for (int i = 0; i < 3; ++i) points[i] = {corners[static_cast<std::size_t>(i)].x, corners[static_cast<std::size_t>(i)].y};
  SolidPenAndBrush paint(dc, colour);
  Polygon(dc, points, 3);
}

void CButtonST::DrawMenuArrow(HDC dc, const RECT& item, bool disabled, COLORREF base) {
  Rect arrow = ArrowRect(FromRECT(item));
  if (!disabled) {
    DrawArrow(dc, ToRECT(arrow), RGB(0, 0, 0));
  } else {
    for (const ArrowPass& pass : DisabledArrowPasses(arrow, m_bArrowInCorner)) {
      DrawArrow(dc, ToRECT(pass.rect), AdjustColor(base, pass.offset));
    }
  }
  if (!m_bArrowInCorner) {
    // Unless the arrow sits in the corner, two one-pixel columns shaded -64 and +32 just left of
    // the arrow separate it from the caption, inset 2 pixels at the top and 3 at the bottom.
    VerticalLine(dc, arrow.left - 1, arrow.top + 2, arrow.bottom - 3, AdjustColor(base, -64));
    VerticalLine(dc, arrow.left, arrow.top + 2, arrow.bottom - 3, AdjustColor(base, 32));
  }
}

void CButtonST::DrawButtonIcon(HDC dc, bool hasText, const RECT& item, RECT& caption,
                               bool pressed, bool disabled) {
  IconPlacement p = PlaceIcon(FromRECT(item), {m_cxIcon, m_cyIcon}, m_nIconLayout, hasText,
                              pressed, FromRECT(caption));
  caption = ToRECT(p.caption);
  if (!disabled) {
    // Hot or pressed shows the hot icon; otherwise the normal icon, which is the hot one when no
    // separate icon was given.
    HICON icon = m_hover.Hot() || pressed ? m_hIconHot : m_hIconNormal;
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, p.icon.x, p.icon.y,
               m_cxIcon, m_cyIcon, DST_ICON | DSS_NORMAL);
    return;
  }
  const struct {
    int dx, offset;
  } passes[] = {{-1, -64}, {1, 32}, {0, -32}};
  // Three monochrome stamps of the normal icon, offset (-1,-1), (1,1) and (0,0), each filled with
  // m_clrBackNormal shaded by the pass offset; the last one lands on top.
  for (const auto& pass : passes) {
    HBRUSH brush = CreateSolidBrush(AdjustColor(m_clrBackNormal, pass.offset));
    DrawStateA(dc, brush, nullptr, reinterpret_cast<LPARAM>(m_hIconNormal), 0, p.icon.x + pass.dx,
               p.icon.y + pass.dx, m_cxIcon, m_cyIcon, DST_ICON | DSS_MONO);
    DeleteObject(brush);
  }
}

// ---- Mouse, timers, focus ----

void CButtonST::Apply(const HoverActions& actions) {
  // Kills come before starts, so an action set that both kills and starts a timer leaves it
  // running.
  if (actions.killHoverTimer) KillTimer(Handle(), kHoverTimer);
  if (actions.killFadeTimer) KillTimer(Handle(), kFadeTimer);
  if (actions.startHoverTimer) SetTimer(Handle(), kHoverTimer, kHoverTimerPeriodMs, nullptr);
  if (actions.startFadeTimer) SetTimer(Handle(), kFadeTimer, kFadeTimerPeriodMs, nullptr);
  if (actions.repaint) InvalidateRect(Handle(), nullptr, FALSE);
}

void CButtonST::PostCommand() {
  HWND parent = GetParent(Handle());
  int id = GetDlgCtrlID(Handle());
  // The command is posted rather than sent, so the parent handles it after the current mouse
  // message; notification code 0 is BN_CLICKED.
  PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(Handle()));
}

bool CButtonST::PointerInside() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(Handle(), &p);
  RECT client;
  GetClientRect(Handle(), &client);
  return PtInRect(&client, p) != FALSE;
}

UINT CButtonST::TrackMenuObject(HMENU menu, HWND owner) {
  RECT r;
  GetWindowRect(Handle(), &r);
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when dismissed, instead of
  // posting it; the menu opens at the button's bottom-left corner in screen coordinates.
  return static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                          r.left, r.bottom, 0,
                                          owner ? owner : GetParent(Handle()), nullptr));
}

UINT CButtonST::TrackMenuResource(UINT resourceId) {
  HMENU loaded = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId));
  if (loaded == nullptr) return 0;
  UINT command = 0;
  if (HMENU popup = GetSubMenu(loaded, 0)) {
    if (m_nMenuDefault != 0) SetMenuDefaultItem(popup, m_nMenuDefault, FALSE);
    command = TrackMenuObject(popup, GetParent(Handle()));
  }
  DestroyMenu(loaded);
  return command;
}

void CButtonST::OnLeftButtonUp(POINT point) {
  RECT client;
  GetClientRect(Handle(), &client);
  // The default command is the result unless a menu is shown, in which case the menu's choice
  // replaces it, including 0 when the menu is dismissed.
  m_nMenuCommand = m_nMenuDefault;
  Rect zone = ArrowZone(FromRECT(client), m_bArrowInCorner);
  if (HasMenu() && zone.Contains({point.x, point.y})) {
    m_nMenuCommand = m_pMenuObject ? TrackMenuObject(m_pMenuObject, nullptr)
                                   : TrackMenuResource(m_nMenuResource);
    Apply(m_hover.OnHotLost());
    InvalidateRect(Handle(), nullptr, FALSE);
    if (m_nMenuCommand != 0) PostCommand();
  } else if (m_bCommandOnPress && !PtInRect(&client, point)) {
    PostCommand();
  }
}

LRESULT CButtonST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CAPTURECHANGED:
      if (m_hover.Hot()) {
        ReleaseCapture();
        InvalidateRect(Handle(), nullptr, FALSE);
      }
      break;
    case WM_SETCURSOR:
      if (m_hHotCursor != nullptr) {
        SetCursor(m_hHotCursor);
        return TRUE;
      }
      break;
    case WM_KILLFOCUS: {
      LRESULT result = DefaultProc(message, wParam, lParam);
      Apply(m_hover.OnHotLost());
      return result;
    }
    case WM_MOUSEMOVE: {
      LRESULT result = DefaultProc(message, wParam, lParam);
      RECT client;
      GetClientRect(Handle(), &client);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // m_hover is told whether the pointer is inside, whether the left button is down, whether
      // the window is enabled and whether it has a parent, and it returns the timers and repaint
      // to apply.
      Apply(m_hover.OnMouseMove(PtInRect(&client, p) != FALSE, (wParam & MK_LBUTTON) != 0,
                                IsWindowEnabled(Handle()) != FALSE,
                                GetParent(Handle()) != nullptr));
      return result;
    }
    case WM_LBUTTONUP: {
      // OnLeftButtonUp runs before the default handling; the hover timer is then started, so
      // PointerInside is polled again after a menu or click.
      OnLeftButtonUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      LRESULT result = DefaultProc(message, wParam, lParam);
      SetTimer(Handle(), kHoverTimer, kHoverTimerPeriodMs, nullptr);
      return result;
    }
    case WM_LBUTTONDOWN:
      if (m_bCommandOnPress) PostCommand();
      break;
    case WM_TIMER:
      if (wParam == kFadeTimer) {
        Apply(m_hover.OnFadeTick());
      } else if (wParam == kHoverTimer) {
        Apply(m_hover.OnHoverTick(PointerInside()));
      }
      break;
    case WM_ERASEBKGND:
      return TRUE;  // the face covers the whole control
    default:
      break;
  }
  return DefaultProc(message, wParam, lParam);
}

}  // namespace orvel::ui
