// CButtonST: the owner-drawn push button of the setup's dialogs.
//
// Attached to an existing button control (SubclassDlgItem or Attach), it
// forces the owner-draw style on it and paints everything itself: a face
// filled with a vertical gradient inside up to three bevel rings (see
// ui/button_face.h), the caption, an optional icon and an optional
// drop-down arrow. It follows the pointer with a polling timer (10, every
// 40 ms) and fades between its normal and hot looks with a second timer
// (666, every 30 ms). With the theme setting on and a themed application,
// the face comes from the visual theme instead.
//
// The parent must reflect its WM_DRAWITEM to the button (OCM_DRAWITEM, or
// SubclassedWindow::ReflectDrawItem): the owner-draw request goes to the
// parent, the painting is the button's.
//
// Class-wide settings (the s_ members) apply to every button; s_bUseTheme
// and s_bDrawFocusDefault are copied when a button is constructed, so set
// them before any button exists.
#pragma once

#include <windows.h>

#include "ui/button_face.h"
#include "ui/hover_fade.h"
#include "ui/win32/subclassed_window.h"

namespace orvel::ui {

// A colour setting that is not set: the colour is derived.
inline constexpr long kDeriveColour = -1;
// The owner-draw button style (its value in the low byte of the style).
inline constexpr unsigned kOwnerDrawStyle = 11;

class CButtonST : public SubclassedWindow {
 public:
  static inline bool s_bUseTheme = true;
  static inline long s_clrBackNormalDefault = kDeriveColour;
  static inline long s_clrBackHotDefault = kDeriveColour;
  static inline int s_nFaceStyle = kDefaultFaceStyle;
  static inline bool s_bFade = true;
  static inline RingTable s_aRingTable = kDefaultRingTable;
  static inline bool s_bDrawFocusDefault = false;

  CButtonST();
  ~CButtonST() override;

  // ---- What a dialog may tell a button (none of it is needed for the
  // setup's buttons, which keep every default) ----
  // Icons shown while hot or pressed and otherwise; the button owns them
  // (one handle may serve both). normal may be null: hot serves both.
  void SetIcons(HICON hot, HICON normal);
  // 0: icon left of the caption, 1: above it.
  void SetIconLayout(int layout) { m_nIconLayout = layout; }
  // A menu resource of the program, with its default command (0 = none).
  void SetMenuResource(UINT resourceId, UINT defaultCommand);
  // A popup menu to drop down (the caller keeps it), or null for none.
  void SetMenuObject(HMENU menu) { m_pMenuObject = menu; }
  void SetArrowInCorner(bool inCorner) { m_bArrowInCorner = inCorner; }
  // The command picked in the last drop-down menu (0 = none), or the
  // default command after a click beside the arrow.
  UINT MenuCommand() const { return m_nMenuCommand; }
  void SetTextFont(HFONT font) { m_pTextFont = font; }
  void SetShowCaption(bool show) { m_bShowCaption = show; }
  // Backgrounds and caption colours (0x00BBGGRR) of the normal and hot looks.
  void SetColours(COLORREF backNormal, COLORREF textNormal, COLORREF backHot, COLORREF textHot);
  void SetDrawFocus(bool draw) { m_bDrawFocus = draw; }
  void SetUseTheme(bool use) { m_bUseTheme = use; }
  // Shown pressed while not pressed and the reverse.
  void SetLatched(bool latched);
  // Also sends the click command when the button goes down.
  void SetCommandOnPress(bool onPress) { m_bCommandOnPress = onPress; }
  // A cursor shown over the button; the button owns it.
  void SetHotCursor(HCURSOR cursor);

  // ---- State, for the dialog and for tests ----
  bool IsHot() const { return m_hover.Hot(); }
  int FadeLevel() const { return m_hover.FadeLevel(); }
  bool FadeTimerRunning() const { return m_hover.FadeTimerRunning(); }
  COLORREF BackNormal() const { return m_clrBackNormal; }
  COLORREF BackHot() const { return m_clrBackHot; }

  // The owner-draw callback: paints the button into the request's context.
  void PaintButton(const DRAWITEMSTRUCT& request);

 protected:
  void OnAttached() override { PrepareControl(); }
  // Derives the colours and forces the owner-draw style on the control.
  virtual void PrepareControl();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool DrawItem(const DRAWITEMSTRUCT& request) override {
    PaintButton(request);
    return true;
  }

 private:
  void SetDerivedColours();
  bool HasMenu() const { return m_pMenuObject != nullptr || m_nMenuResource != 0; }
  void Apply(const HoverActions& actions);
  void PostCommand();
  bool PointerInside();
  void OnLeftButtonUp(POINT point);
  UINT TrackMenuObject(HMENU menu, HWND owner);
  UINT TrackMenuResource(UINT resourceId);
  bool DrawThemedFace(HDC dc, const RECT& item, bool pressed, bool disabled, bool isDefault);
  void DrawCaption(HDC dc, RECT caption, bool pressed, bool disabled, COLORREF base);
  void DrawArrow(HDC dc, const RECT& a, COLORREF colour);
  void DrawMenuArrow(HDC dc, const RECT& item, bool disabled, COLORREF base);
  void DrawButtonIcon(HDC dc, bool hasText, const RECT& item, RECT& caption, bool pressed,
                      bool disabled);

  HICON m_hIconHot = nullptr;
  HICON m_hIconNormal = nullptr;
  HFONT m_pTextFont = nullptr;
  bool m_bUseTheme;
  UINT m_nMenuDefault = 0;
  UINT m_nMenuCommand = 0;
  UINT m_nMenuResource = 0;
  HMENU m_pMenuObject = nullptr;
  bool m_bArrowInCorner = false;
  int m_nIconLayout = 0;
  bool m_bShowCaption = true;
  bool m_bDrawFocus;
  bool m_bCommandOnPress = false;
  HCURSOR m_hHotCursor = nullptr;
  BYTE m_cyIcon = 0;
  BYTE m_cxIcon = 0;
  COLORREF m_clrBackNormal = 0;
  COLORREF m_clrTextNormal = 0;
  COLORREF m_clrBackHot = 0;
  COLORREF m_clrTextHot = 0;
  // m_bHot, m_bLatched, m_nFadeLevel, m_nFadeStep and m_nFadeTimer.
  HoverFade m_hover;
};

}  // namespace orvel::ui
