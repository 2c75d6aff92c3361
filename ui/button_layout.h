// Where the owner-drawn button puts its caption, icon, drop-down arrow and
// focus rectangle, and which pixels answer a click on the arrow. Plain
// geometry, shared by the button and its tests.
#pragma once

#include <array>

#include "ui/geometry.h"

namespace orvel::ui {

// The drop-down arrow's strip at the right of a button with a menu.
inline constexpr int kArrowStripWidth = 13;
// The left-aligned button style bit of the window style.
inline constexpr unsigned kButtonStyleLeft = 0x100;

// The caption rectangle: the item rectangle, its right edge moved left by the
// arrow strip when a menu is shown beside (not in the corner of) the face.
Rect CaptionRect(const Rect& item, bool hasMenu, bool arrowInCorner);

// The caption's top-left corner in the caption rectangle for the measured
// single-line extent: vertically centred; horizontally 3 pixels in with the
// left-aligned style, else centred (halves truncate toward zero); one pixel
// right and down when pressed.
Point PlaceCaption(const Rect& caption, Size text, bool leftAligned, bool pressed);

// The rectangle the arrow is drawn in.
Rect ArrowRect(const Rect& item);
// The triangle of DrawArrow: small in the bottom-right corner, or a
// downward triangle centred in the rectangle.
std::array<Point, 3> ArrowPoints(const Rect& a, bool inCorner);
// The client pixels where a release opens the menu: the bottom-right
// 11 x 11 in the corner form, else the rightmost 15 pixels.
Rect ArrowZone(const Rect& client, bool inCorner);

// One pass of the disabled arrow's emboss: where and with which colour
// offset from the base.
struct ArrowPass {
  Rect rect;
  int offset;
};
std::array<ArrowPass, 3> DisabledArrowPasses(const Rect& arrow, bool inCorner);

// The dotted focus rectangle: the item shrunk by 2, and short of the arrow
// strip when a menu is shown beside the face.
Rect FocusRect(const Rect& item, bool hasMenu, bool arrowInCorner);

// DrawButtonIcon's placement of an icon of size icon in rectangle r.
// layout 0: icon left of the caption, 1: above it. caption is moved to
// make room when there is a caption text.
struct IconPlacement {
  Point icon;
  Rect caption;
};
IconPlacement PlaceIcon(const Rect& r, Size icon, int layout, bool hasText, bool pressed,
                        const Rect& caption);

}  // namespace orvel::ui
