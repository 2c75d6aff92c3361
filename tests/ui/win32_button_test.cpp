// The owner-drawn button and its drawing surfaces on the real system: faces
// painted through GDI are compared pixel by pixel with the same faces on the
// in-memory canvas; the caption's place, the hover and fade timers driven by
// messages, clicks and the command-on-press option, the off-screen surface,
// and the theme library's fallbacks.
#include "ui/win32/button_st.h"

#include <gtest/gtest.h>

#include "ui/button_layout.h"
#include "ui/colour.h"
#include "ui/win32/gdi_surface.h"
#include "ui/win32/offscreen_dc.h"
#include "ui/win32/theme_library.h"
#include "win32_fixture.h"

namespace orvel::ui {
namespace {

using testing::Bitmap32;
using testing::PumpMessages;
using testing::TestParent;

constexpr int kId = 1001;
constexpr int kWidth = 89;
constexpr int kHeight = 20;

// The setup program's class-wide settings, as its start-up makes them.
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() {
    CButtonST::s_bUseTheme = false;
    CButtonST::s_nFaceStyle = kSetupFaceStyle;
    CButtonST::s_aRingTable = kSetupRingTable;
  }
  ~ButtonTest() override {
    CButtonST::s_bUseTheme = true;
    CButtonST::s_nFaceStyle = kDefaultFaceStyle;
    CButtonST::s_aRingTable = kDefaultRingTable;
  }

  // A button control attached to `button`.
  HWND Make(CButtonST& button, const char* text, DWORD style = BS_PUSHBUTTON) {
    HWND window = parent.AddControl("BUTTON", text, style, kId, kWidth, kHeight);
    EXPECT_TRUE(button.SubclassDlgItem(kId, parent.window()));
    return window;
  }

  static DRAWITEMSTRUCT Request(HWND window, HDC dc, UINT state) {
    DRAWITEMSTRUCT r{};
    r.CtlType = ODT_BUTTON;
    r.CtlID = kId;
    r.itemAction = ODA_DRAWENTIRE;
    r.itemState = state;
    r.hwndItem = window;
    r.hDC = dc;
    r.rcItem = {0, 0, kWidth, kHeight};
    return r;
  }

  // The face alone as the canvas model draws it.
  static PixelCanvas ModelFace(const CButtonST& b, bool pressed) {
    PixelCanvas model(kWidth, kHeight);
    FaceChoice f = ChooseFace(pressed, b.IsHot(), b.FadeLevel(), CButtonST::s_bFade,
                              b.BackNormal(), b.BackHot());
    DrawFace(model, {0, 0, kWidth, kHeight}, f.base, f.state, f.weight, CButtonST::s_nFaceStyle,
             CButtonST::s_aRingTable);
    return model;
  }

  TestParent parent;
};

TEST_F(ButtonTest, AttachingForcesOwnerDrawAndDerivesColours) {
  CButtonST button;
  HWND window = Make(button, "Install", BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & 0x0F, static_cast<LONG>(kOwnerDrawStyle));
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(button.BackNormal(), AdjustColor(face, 5));
  EXPECT_EQ(button.BackHot(), AdjustColor(face, 25));
  EXPECT_EQ(SubclassedWindow::FromHandle(window), &button);
  CButtonST second;
  EXPECT_FALSE(second.Attach(window));  // one widget per control
}

TEST_F(ButtonTest, FacesThroughGdiMatchTheCanvasModel) {
  for (int style = 0; style <= 8; ++style) {
    CButtonST::s_nFaceStyle = style;
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED)}) {
      CButtonST button;
      HWND window = Make(button, "");
      button.SetShowCaption(false);
      Bitmap32 target(kWidth, kHeight, RGB(1, 2, 3));
      button.PaintButton(Request(window, target.dc(), state));
      EXPECT_EQ(target.ToCanvas().FirstDifference(ModelFace(button, state != 0)), "")
          << "style " << style << " state " << state;
      DestroyWindow(window);
    }
  }
}

TEST_F(ButtonTest, HotFadeLevelsThroughMessagesMatchTheModel) {
  CButtonST button;
  HWND window = Make(button, "");
  button.SetShowCaption(false);
  SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(button.IsHot());
  EXPECT_TRUE(button.FadeTimerRunning());
  for (int tick = 1; tick <= 6; ++tick) {
    SendMessageA(window, WM_TIMER, kFadeTimer, 0);
    EXPECT_EQ(button.FadeLevel(), tick < 5 ? tick : 5);
    Bitmap32 target(kWidth, kHeight, RGB(1, 2, 3));
    button.PaintButton(Request(window, target.dc(), 0));
    EXPECT_EQ(target.ToCanvas().FirstDifference(ModelFace(button, false)), "") << tick;
  }
  EXPECT_FALSE(button.FadeTimerRunning());
  // A move outside with capture: the button leaves its hot state and fades back.
  SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(-5, 5));
  EXPECT_FALSE(button.IsHot());
  SendMessageA(window, WM_TIMER, kFadeTimer, 0);
  EXPECT_EQ(button.FadeLevel(), 4);
  // Focus lost keeps the level.
  SendMessageA(window, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(button.FadeLevel(), 4);
}

// With the theme setting on, a themed application gets the theme's face;
// without a theme, or with the setting off (as the setup program has it),
// the own face is drawn.
TEST_F(ButtonTest, ThemeSettingChoosesBetweenThemeAndOwnFace) {
  CButtonST::s_bUseTheme = true;
  for (bool useTheme : {true, false}) {
    CButtonST button;
    HWND window = Make(button, "");
    button.SetShowCaption(false);
    button.SetUseTheme(useTheme);
    HTHEME theme = ThemeLibrary().OpenThemeData(window, L"BUTTON");
    bool themed = useTheme && ThemeLibrary().IsAppThemed() && theme != nullptr;
    if (theme) ThemeLibrary().CloseThemeData(theme);
    Bitmap32 target(kWidth, kHeight, RGB(1, 2, 3));
    button.PaintButton(Request(window, target.dc(), 0));
    std::string difference = target.ToCanvas().FirstDifference(ModelFace(button, false));
    if (themed) {
      EXPECT_NE(difference, "") << "the theme's face should differ from the own face";
    } else {
      EXPECT_EQ(difference, "") << "useTheme " << useTheme;
    }
    DestroyWindow(window);
  }
}

// The pixels where the caption differs from the bare face must lie inside
// the rectangle PlaceCaption gives for the measured text.
TEST_F(ButtonTest, CaptionLiesWhereItIsPlaced) {
  struct Case {
    DWORD style;
    UINT state;
    bool disabled;
  };
  const Case cases[] = {{BS_PUSHBUTTON, 0, false},
                        {BS_PUSHBUTTON, ODS_SELECTED, false},
                        {BS_PUSHBUTTON | BS_LEFT, 0, false},
                        {BS_PUSHBUTTON, ODS_DISABLED, true}};
  for (const Case& c : cases) {
    CButtonST button;
    HWND window = Make(button, "Install", c.style);
    Bitmap32 target(kWidth, kHeight, RGB(1, 2, 3));
    button.PaintButton(Request(window, target.dc(), c.state));

    HGDIOBJ old = SelectObject(target.dc(), GetStockObject(DEFAULT_GUI_FONT));
    RECT measured{0, 0, kWidth, kHeight};
    DrawTextA(target.dc(), "Install", -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(target.dc(), old);
    Size text{static_cast<int>(measured.right), static_cast<int>(measured.bottom)};
    bool pressed = (c.state & ODS_SELECTED) != 0;
    Point at = PlaceCaption({0, 0, kWidth, kHeight}, text, (c.style & BS_LEFT) != 0, pressed);
    // Disabled captions have a second copy one pixel up and left.
    Rect box{at.x - (c.disabled ? 1 : 0), at.y - (c.disabled ? 1 : 0), at.x + text.cx,
             at.y + text.cy};

    PixelCanvas face = ModelFace(button, pressed);
    PixelCanvas drawn = target.ToCanvas();
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (drawn.At(x, y) == face.At(x, y)) continue;
        (box.Contains({x, y}) ? inside : outside)++;
      }
    }
    EXPECT_GT(inside, 0) << "style " << c.style << " state " << c.state;
    EXPECT_EQ(outside, 0) << "style " << c.style << " state " << c.state;
    if (c.disabled) {
      COLORREF base = button.BackNormal();
      RECT all{0, 0, kWidth, kHeight};
      EXPECT_GT(target.Count(all, AdjustColor(base, 48)), 0);
      EXPECT_GT(target.Count(all, AdjustColor(base, -80)), 0);
    }
    DestroyWindow(window);
  }
}

TEST_F(ButtonTest, ClickPostsOnlyTheOrdinaryCommandUnlessCommandOnPress) {
  {
    CButtonST button;
    HWND window = Make(button, "Exit");
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpMessages();
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{kId, BN_CLICKED}}));
    DestroyWindow(window);
  }
  parent.commands.clear();
  {
    CButtonST button;
    HWND window = Make(button, "Exit");
    button.SetCommandOnPress(true);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PumpMessages();
    EXPECT_EQ(parent.commands.size(), 1u);  // on press
    // Released outside: no click of the control's own, but the press option posts one.
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(-20, 5));
    PumpMessages();
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{kId, 0}, {kId, 0}}));
    DestroyWindow(window);
  }
}

TEST_F(ButtonTest, MenuArrowIsDrawnInItsStrip) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "seven");
  CButtonST button;
  HWND window = Make(button, "");
  button.SetShowCaption(false);
  button.SetMenuObject(menu);
  Bitmap32 target(kWidth, kHeight, RGB(1, 2, 3));
  button.PaintButton(Request(window, target.dc(), 0));
  Rect a = ArrowRect({0, 0, kWidth, kHeight});
  RECT strip = ToRECT(a);
  EXPECT_GT(target.Count(strip, RGB(0, 0, 0)), 3);  // the black triangle
  RECT rest{0, 0, a.left - 1, kHeight};
  EXPECT_EQ(target.Count(rest, RGB(0, 0, 0)), 0);
  DestroyWindow(window);
  DestroyMenu(menu);
}

// Picks the first item of the drop-down menu once its loop runs: the menu
// loop handles the keys of its thread whatever window they are posted to.
void CALLBACK PickFirstMenuItem(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND menu = FindWindowA("#32768", nullptr);
  PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
}

// Closes a menu that is still open, so a lost key cannot hang the test.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  EndMenu();
}

TEST_F(ButtonTest, ReleaseOnTheArrowDropsTheMenuDownAndSendsThePick) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "seven");
  AppendMenuA(menu, MF_STRING, 8, "eight");
  CButtonST button;
  HWND window = Make(button, "Options");
  ShowWindow(parent.window(), SW_SHOWNOACTIVATE);
  ShowWindow(window, SW_SHOW);
  button.SetMenuObject(menu);
  SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(kWidth - 5, 10));
  ASSERT_TRUE(button.IsHot());
  SetTimer(nullptr, 0, 100, &PickFirstMenuItem);
  UINT_PTR guard = SetTimer(nullptr, 0, 5000, &CloseMenu);
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(kWidth - 5, 10));  // in the arrow zone
  PumpMessages();
  KillTimer(nullptr, guard);
  EXPECT_EQ(button.MenuCommand(), 7u);
  EXPECT_FALSE(button.IsHot());
  EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{kId, 0}}));
  // A release beside the arrow opens nothing and keeps the default command.
  parent.commands.clear();
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 10));
  PumpMessages();
  EXPECT_EQ(button.MenuCommand(), 0u);
  EXPECT_TRUE(parent.commands.empty());
  DestroyWindow(window);
  DestroyMenu(menu);
}

// A 16 x 16 icon of one opaque colour; the button takes ownership.
HICON SolidIcon(COLORREF colour) {
  Bitmap32 image(16, 16, colour);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // all opaque
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO info{TRUE, 0, 0, mask, static_cast<HBITMAP>(GetCurrentObject(image.dc(), OBJ_BITMAP))};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  return icon;
}

TEST_F(ButtonTest, IconIsCentredWithoutCaptionAndEmbossedWhenDisabled) {
  CButtonST button;
  HWND window = Make(button, "");
  button.SetIcons(SolidIcon(RGB(0, 0, 255)), SolidIcon(RGB(255, 0, 0)));
  // No caption: centred, (89 - 16) / 2 = 36 across and (20 - 16) / 2 = 2 down.
  Bitmap32 normal(kWidth, kHeight, RGB(1, 2, 3));
  button.PaintButton(Request(window, normal.dc(), 0));
  EXPECT_EQ(normal.Count({36, 2, 52, 18}, RGB(255, 0, 0)), 256);
  EXPECT_EQ(normal.Count({0, 0, kWidth, kHeight}, RGB(255, 0, 0)), 256);
  // Pressed: the hot icon, one pixel right and down.
  Bitmap32 pressed(kWidth, kHeight, RGB(1, 2, 3));
  button.PaintButton(Request(window, pressed.dc(), ODS_SELECTED));
  EXPECT_EQ(pressed.Count({37, 3, 53, 19}, RGB(0, 0, 255)), 256);
  // Disabled: silhouettes of the normal icon; the last one covers the icon's place.
  Bitmap32 disabled(kWidth, kHeight, RGB(1, 2, 3));
  button.PaintButton(Request(window, disabled.dc(), ODS_DISABLED));
  COLORREF silhouette = AdjustColor(button.BackNormal(), -32);
  EXPECT_EQ(disabled.Count({36, 2, 52, 18}, silhouette), 256);
  EXPECT_EQ(disabled.Count({0, 0, kWidth, kHeight}, RGB(255, 0, 0)), 0);
  DestroyWindow(window);
}

TEST(COffscreenDC, CopiesItsAreaBackOnceAtTheEnd) {
  Bitmap32 target(40, 40, RGB(255, 255, 255));
  target.Fill({12, 12, 14, 14}, RGB(0, 0, 255));
  {
    RECT area{10, 10, 30, 30};
    COffscreenDC surface(target.dc(), &area, true);
    EXPECT_TRUE(surface.IsOffscreen());
    GdiSurface(surface.Handle()).FillSolidRect({20, 20, 35, 35}, RGB(255, 0, 0));
    EXPECT_EQ(target.At(25, 25), RGB(255, 255, 255));  // nothing shows before the end
  }
  EXPECT_EQ(target.At(25, 25), RGB(255, 0, 0));
  EXPECT_EQ(target.At(29, 29), RGB(255, 0, 0));
  EXPECT_EQ(target.At(31, 31), RGB(255, 255, 255));  // outside the area
  EXPECT_EQ(target.At(12, 12), RGB(0, 0, 255));      // the copied background
  EXPECT_EQ(target.At(15, 15), RGB(255, 255, 255));
}

TEST(CThemeLibrary, FallbacksWithoutTheLibraryOrItsFunctions) {
  for (const char* name : {"orvel-no-such-library.dll", "kernel32.dll"}) {
    CThemeLibrary themes(name);
    EXPECT_EQ(themes.IsLoaded(), std::string(name) == "kernel32.dll");
    EXPECT_FALSE(themes.IsAppThemed()) << name;
    EXPECT_EQ(themes.OpenThemeData(nullptr, L"BUTTON"), nullptr) << name;
    EXPECT_EQ(themes.CloseThemeData(nullptr), kThemeFailure) << name;
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(themes.DrawThemeParentBackground(nullptr, nullptr, &r), kThemeFailure) << name;
    EXPECT_EQ(themes.DrawThemeBackground(nullptr, nullptr, 1, 1, &r, nullptr), kThemeFailure)
        << name;
    FARPROC marker = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount");
    EXPECT_EQ(themes.GetThemeProc("IsAppThemed", marker), marker) << name;
  }
}

TEST(CThemeLibrary, TheSystemLibraryIsFoundWithItsFunctions) {
  CThemeLibrary themes;
  ASSERT_TRUE(themes.IsLoaded());
  FARPROC marker = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount");
  for (const char* name : {"IsAppThemed", "OpenThemeData", "CloseThemeData",
                           "DrawThemeParentBackground", "DrawThemeBackground"}) {
    EXPECT_NE(themes.GetThemeProc(name, marker), marker) << name;
  }
  EXPECT_EQ(themes.GetThemeProc("NoSuchThemeFunction", marker), marker);
  EXPECT_TRUE(ThemeLibrary().IsLoaded());  // the process-wide instance
}

}  // namespace
}  // namespace orvel::ui
