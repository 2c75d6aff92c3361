// The logo view, the bevel line and the rotated surface on the real system:
// a logo decoded by the system's picture loader and stretched into its
// frame, "Image load error" for bytes that are no picture, the etched line's
// rows and its caption patch for each alignment, and quarter turns that land
// where the rotation arithmetic says.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ui/bevel_line.h"
#include "ui/colour.h"
#include "ui/rotation.h"
#include "ui/win32/bitmap_view.h"
#include "ui/win32/gdi_surface.h"
#include "ui/win32/rot90_dc.h"
#include "ui/win32/rot_bevel_line.h"
#include "win32_fixture.h"

namespace orvel::ui {
namespace {

using testing::Bitmap32;
using testing::TestParent;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255), kMarker = RGB(255, 0, 255);

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8 & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 2 x 2 24-bit BMP file: red, green on the top row; blue, white below.
std::vector<std::uint8_t> TwoByTwoBmp() {
  std::vector<std::uint8_t> b;
  const unsigned rowBytes = 8, size = 14 + 40 + 2 * rowBytes;
  b.push_back('B');
  b.push_back('M');
  Put32(b, size);
  Put32(b, 0);
  Put32(b, 14 + 40);
  Put32(b, 40);
  Put32(b, 2);
  Put32(b, 2);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Bottom row first, blue-green-red per pixel, rows padded to 4 bytes.
  const COLORREF rows[2][2] = {{kBlue, kWhite}, {kRed, kGreen}};
  for (const auto& row : rows) {
    for (COLORREF c : row) {
      b.push_back(GetBValue(c));
      b.push_back(GetGValue(c));
      b.push_back(GetRValue(c));
    }
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// A logo view that counts its load errors instead of showing a message box.
class CountingView : public CBitmapView {
 public:
  int errors = 0;

 protected:
  void ReportLoadError() override { ++errors; }
};

class LogoTest : public ::testing::Test {
 protected:
  LogoTest() {
    control = parent.AddControl("STATIC", "", SS_LEFT, 1018, 139, 245);
    EXPECT_TRUE(view.SubclassDlgItem(1018, parent.window()));
    view.SetBackground(kMarker);
  }
  // The view painted through WM_PRINTCLIENT, as the paint handler would.
  std::unique_ptr<Bitmap32> Painted() {
    auto target = std::make_unique<Bitmap32>(139, 245, RGB(1, 2, 3));
    SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target->dc()), PRF_CLIENT);
    return target;
  }
  TestParent parent;
  HWND control;
  CountingView view;
};

// A 2 x 2 logo in a control of 139 x 245 pixels: each quarter of the frame
// shows one of its pixels; the aspect ratio is not kept.
TEST_F(LogoTest, LogoIsStretchedOverTheWholeFrame) {
  auto bmp = TwoByTwoBmp();
  ASSERT_TRUE(view.LoadFromMemory(bmp.data(), bmp.size()));
  EXPECT_EQ(view.errors, 0);
  EXPECT_EQ(view.PictureSize().cx, 2);
  EXPECT_EQ(view.PictureSize().cy, 2);
  auto shot = Painted();
  EXPECT_EQ(shot->At(0, 0), kRed);
  EXPECT_EQ(shot->At(30, 60), kRed);
  EXPECT_EQ(shot->At(110, 60), kGreen);
  EXPECT_EQ(shot->At(30, 200), kBlue);
  EXPECT_EQ(shot->At(110, 200), kWhite);
  EXPECT_EQ(shot->At(138, 244), kWhite);
  EXPECT_EQ(shot->Count({0, 0, 139, 245}, kMarker), 0);  // no background shows
}

TEST_F(LogoTest, NaturalSizeIsCentredOnTheBackground) {
  auto bmp = TwoByTwoBmp();
  ASSERT_TRUE(view.LoadFromMemory(bmp.data(), bmp.size()));
  view.SetNaturalSize(true);
  auto shot = Painted();
  // x = (139 - 2) / 2 = 68, y = (245 - 2) / 2 = 121.
  EXPECT_EQ(shot->At(68, 121), kRed);
  EXPECT_EQ(shot->At(69, 121), kGreen);
  EXPECT_EQ(shot->At(68, 122), kBlue);
  EXPECT_EQ(shot->At(69, 122), kWhite);
  EXPECT_EQ(shot->Count({0, 0, 139, 245}, kMarker), 139 * 245 - 4);
}

TEST_F(LogoTest, BytesThatAreNoPictureReportOnceEachAndLeaveTheViewEmpty) {
  std::vector<std::uint8_t> noise(200);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  auto bmp = TwoByTwoBmp();
  auto truncated = std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 20);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {{"zero bytes", {}}, {"noise", noise}, {"truncated bitmap", truncated}};
  int expected = 0;
  for (const Case& c : cases) {
    // A good logo first: a failed load must also drop it.
    ASSERT_TRUE(view.LoadFromMemory(bmp.data(), bmp.size()));
    EXPECT_FALSE(view.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_EQ(view.errors, ++expected) << c.name;
    EXPECT_FALSE(view.HasPicture()) << c.name;
    auto shot = Painted();
    EXPECT_EQ(shot->Count({0, 0, 139, 245}, kMarker), 139 * 245) << c.name;
  }
}

class BevelTest : public ::testing::Test {
 protected:
  // A bevel line control of the given size, style and text, painted.
  std::unique_ptr<Bitmap32> Paint(int width, int height, DWORD style, const char* text) {
    HWND control = parent.AddControl("STATIC", text, style, 1009, width, height);
    cdxCRotBevelLine line;
    EXPECT_TRUE(line.Attach(control));
    auto target = std::make_unique<Bitmap32>(width, height, kMarker);
    SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target->dc()), PRF_CLIENT);
    line.Detach();
    DestroyWindow(control);
    return target;
  }
  // The padded caption's measured width in the control's font.
  static int CaptionWidth(const std::string& text) {
    Bitmap32 scratch(1, 1, 0);
    SelectObject(scratch.dc(), GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, 0, 10};
    DrawTextA(scratch.dc(), text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP);
    return r.right - r.left;
  }

  TestParent parent;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dark = MeanColor(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNSHADOW));
};

// The worked example: 100 x 12, sunken, left-aligned, disabled, "abc".
TEST_F(BevelTest, DisabledLeftAlignedCaptionIsEmbossedOnAPatch) {
  auto shot = Paint(100, 12, SS_LEFT | WS_DISABLED, "abc");
  int w = CaptionWidth("abc  ");
  EXPECT_EQ(shot->Count({0, 0, 100, 12}, kMarker), 0);
  for (int x : {2, 5, 12 + w, 97}) {
    EXPECT_EQ(shot->At(x, 6), shadow) << x;
    EXPECT_EQ(shot->At(x, 7), light) << x;
  }
  // The pad at the caption's end: the line is erased there.
  EXPECT_EQ(shot->At(10 + w - 2, 6), face);
  EXPECT_EQ(shot->At(10 + w - 2, 7), face);
  RECT caption{10, 0, 10 + w, 12};
  EXPECT_GT(shot->Count(caption, light), 0);
  EXPECT_GT(shot->Count(caption, dark), 0);
  // Nothing of the caption lies outside its patch.
  RECT after{10 + w, 0, 100, 12};
  EXPECT_EQ(shot->Count(after, dark), 0);
}

TEST_F(BevelTest, RightAndCentreAlignmentPlaceThePatch) {
  int w = CaptionWidth("  abc");
  auto right = Paint(100, 12, SS_RIGHT, "abc");
  // The patch reaches one pixel further left than the text: x = 90 - w - 1.
  EXPECT_EQ(right->At(90 - w - 2, 6), shadow);
  EXPECT_EQ(right->At(90 - w - 1, 6), face);
  EXPECT_EQ(right->At(90, 6), shadow);
  EXPECT_EQ(right->At(89, 7), face);
  RECT text{90 - w, 0, 90, 12};
  EXPECT_GT(right->Count(text, GetSysColor(COLOR_BTNTEXT)), 0);  // enabled: plain text

  int wc = CaptionWidth("  abc  ");
  auto centre = Paint(100, 12, SS_CENTER, "abc");
  int left = (100 - wc) / 2;
  EXPECT_EQ(centre->At(left - 1, 6), shadow);
  EXPECT_EQ(centre->At(left, 6), face);
  EXPECT_EQ(centre->At(left + wc - 1, 6), face);
  EXPECT_EQ(centre->At(left + wc, 6), shadow);
}

TEST_F(BevelTest, EmptyTextDrawsOnlyTheLine) {
  auto shot = Paint(100, 12, SS_LEFT, "");
  for (int x = 0; x < 99; ++x) ASSERT_EQ(shot->At(x, 6), shadow) << x;
  EXPECT_EQ(shot->Count({0, 0, 100, 6}, face), 600);
}

// A vertical line: the caption goes through the rotated surface.
TEST_F(BevelTest, VerticalCaptionIsDrawnOnItsPatch) {
  int w = CaptionWidth("abc  ");
  for (const char* text : {"abc", "~abc"}) {
    auto shot = Paint(14, 100, SS_LEFT, text);
    // Line at x = 7, 8. Reading upward the caption sits at the bottom end,
    // reading downward at the top.
    bool down = text[0] == '~';
    int freeY = down ? 95 : 4;
    EXPECT_EQ(shot->At(7, freeY), shadow) << text;
    EXPECT_EQ(shot->At(8, freeY), light) << text;
    RECT patch = down ? RECT{0, 0, 14, w} : RECT{0, 100 - w, 14, 100};
    EXPECT_GT(shot->Count(patch, GetSysColor(COLOR_BTNTEXT)), 0) << text;
  }
}

// The target as letters (R red, B blue, G green, . white, ? other), for
// failure messages.
std::string Picture(const Bitmap32& b, int width, int height) {
  std::string text = "\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      COLORREF c = b.At(x, y);
      text += c == kRed ? 'R' : c == kBlue ? 'B' : c == kGreen ? 'G' : c == kWhite ? '.' : '?';
    }
    text += '\n';
  }
  return text;
}

// Whether this system's parallelogram transfer turns an image exactly: a
// 2 x 1 image (red, blue) turned a quarter must read upward, blue above red. Wine's does not turn at all (it stretches the image into
// the bounding box) and shifts half turns by a pixel.
bool PlgBltTurnsExactly() {
  Bitmap32 source(2, 1, kRed);
  source.Fill({1, 0, 2, 1}, kBlue);
  Bitmap32 target(4, 4, kWhite);
  // Source x runs up the target from (1, 3) to (1, 1); source y runs right.
  POINT corners[3] = {{1, 3}, {1, 1}, {2, 3}};
  PlgBlt(target.dc(), corners, source.dc(), 0, 0, 2, 1, nullptr, 0, 0);
  return target.At(1, 2) == kRed && target.At(1, 1) == kBlue &&
         target.Count({0, 0, 4, 4}, kWhite) == 14;
}

TEST(Rot90DC, QuarterTurnsLandWhereTheArithmeticSays) {
  const Rect request{10, 5, 20, 35};
  const Rect mark{10, 5, 20, 10};  // the request's top end
  std::vector<int> angles{0};
  if (PlgBltTurnsExactly()) {
    angles.insert(angles.end(), {90, 180, 270, -90});
  } else {
    std::cout << "[ NOTE     ] this system's PlgBlt does not turn images exactly: "
                 "only the unturned surface is checked\n";
  }
  for (int angle : angles) {
    Bitmap32 target(40, 40, kWhite);
    {
      cdxCRot90DC surface(target.dc(), request, angle, false);
      ASSERT_TRUE(surface.IsUsable()) << angle;
      int index = RotationIndex(angle);
      EXPECT_EQ(surface.GetRotatedRect(), RotateRect(request, index)) << angle;
      GdiSurface drawn(surface.Handle());
      drawn.FillSolidRect(surface.GetRotatedRect(), kRed);
      drawn.FillSolidRect(RotateRect(mark, index), kBlue);
    }
    EXPECT_EQ(target.Count({10, 5, 20, 10}, kBlue), 50) << angle << Picture(target, 40, 40);
    EXPECT_EQ(target.Count({10, 10, 20, 35}, kRed), 250) << angle;
    EXPECT_EQ(target.Count({0, 0, 40, 40}, kWhite), 1600 - 300) << angle;
  }
}

TEST(Rot90DC, CopiedTargetComesBackUnchangedAndRefusalsDoNothing) {
  Bitmap32 target(40, 40, kWhite);
  target.Fill({12, 8, 14, 30}, kGreen);
  cdxCRot90DC outside(target.dc(), {100, 100, 120, 120}, 90, true);
  EXPECT_FALSE(outside.IsUsable());
  EXPECT_TRUE(outside.GetRotatedRect().IsEmpty());
  EXPECT_FALSE(outside.FlushToTarget());
  if (!PlgBltTurnsExactly()) GTEST_SKIP() << "this system's PlgBlt does not turn images exactly";
  {
    cdxCRot90DC surface(target.dc(), {10, 5, 20, 35}, 90, true);
    ASSERT_TRUE(surface.IsUsable());
    EXPECT_EQ(surface.RotatePoint({1, 1}), (Point{-1, 1}));
  }
  EXPECT_EQ(target.Count({12, 8, 14, 30}, kGreen), 44);
  EXPECT_EQ(target.Count({0, 0, 40, 40}, kWhite), 1600 - 44);
}

}  // namespace
}  // namespace orvel::ui
