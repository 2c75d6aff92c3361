// The geometry of the etched separator line with its caption set into the
// line: where the line runs, which way the caption reads, how it is padded
// and where it sits. The drawing itself (text through the system) is the
// window class's; the solid parts go through DrawBevelLine on a Surface.
#pragma once

#include <string>

#include "ui/geometry.h"
#include "ui/surface.h"

namespace orvel::ui {

// Caption alignment from the low five bits of the window style.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCentre = 1;
inline constexpr int kAlignRight = 2;
// The caption's distance from the line's end for left and right alignment.
inline constexpr int kCaptionInset = 10;
// Spaces that keep the line from touching the caption.
inline constexpr const char* kCaptionPad = "  ";

// 0, 1 or 2 from the style's low five bits; any other value counts as left.
int BevelAlignment(unsigned long style);

// The two-pixel line across the middle of the client rectangle k:
// horizontal when k is wider than high, else vertical.
bool IsHorizontal(const Rect& k);
Rect BevelLineRect(const Rect& k);

// The caption as drawn and the angle it reads at: 0 on a horizontal line;
// on a vertical one 90 (bottom to top), or 270 (top to bottom) when the text
// begins with "~", which is then dropped. The pad is appended (left), put
// on both sides (centre) or put before (right).
struct BevelCaption {
  std::string text;
  int angle = 0;
};
BevelCaption MakeBevelCaption(const std::string& windowText, bool horizontal, int alignment);

// The caption's rectangle on the line for its measured width and height.
Rect PlaceText(const Rect& line, int width, int height, int alignment, int angle);

// The patch of button face under the caption: the text rectangle one pixel
// deeper and, right-aligned, one pixel further left.
Rect CaptionPatch(const Rect& text, int alignment);

// The caption's patch moved across the line, as little as it takes, to lie
// within the control k: the control's height (its width, for a vertical
// line) is set in dialog units, the font's in points, and on a scaled screen
// the text may come out taller than the control. Centred on the line it
// would then lose the descenders of "p" and "g" at the control's edge. A
// patch taller than the control keeps its descender side inside and loses
// its other edge, where a font keeps its internal leading. A patch that
// fits is not moved. angle is the caption's (0, 90 or 270).
Rect KeepPatchInside(const Rect& patch, const Rect& k, int angle);

// The solid parts of a bevel line: the face over k, the line framed in
// first (top, left) and second (bottom, right). Sunken lines have first =
// shadow, second = highlight; raised ones the reverse.
void DrawBevelLine(Surface& surface, const Rect& k, Colour face, Colour first, Colour second);

}  // namespace orvel::ui
