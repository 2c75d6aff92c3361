/*
 * Computes the button's rectangles and points from its item or client rectangle, without drawing.
 * With a menu, the arrow sits either in the corner or in a strip at the right, and CaptionRect,
 * FocusRect and ArrowZone each follow that choice. PlaceIcon also returns the caption rectangle
 * moved beside or below the icon.
 */
#include "ui/button_layout.h"

namespace orvel::ui {

Rect CaptionRect(const Rect& item, bool hasMenu, bool arrowInCorner) {
  Rect r = item;
  if (hasMenu && !arrowInCorner) r.right -= kArrowStripWidth;
  return r;
}

Point PlaceCaption(const Rect& caption, Size text, bool leftAligned, bool pressed) {
  int shift = pressed ? 1 : 0;
  // A caption 20 high with text 14 high starts 3 down; pressed adds one more.
  Point p{caption.left + shift, caption.top + shift + (caption.Height() - text.cy) / 2};
  p.x += leftAligned ? 3 : (caption.Width() - text.cx) / 2;
  return p;
}

Rect ArrowRect(const Rect& item) {
  // 13 pixels wide, inset 2 from the top, bottom and right.
  return {item.right - 15, item.top + 2, item.right - 2, item.bottom - 2};
}

std::array<Point, 3> ArrowPoints(const Rect& a, bool inCorner) {
  if (inCorner) {
    // A right-angled triangle with 5-pixel legs, tucked into the bottom-right corner.
    return {{{a.right - 1, a.bottom - 6}, {a.right - 1, a.bottom - 1}, {a.right - 6, a.bottom - 1}}};
  }
  int cx = a.left + a.Width() / 2;
  int cy = a.top + a.Height() / 2;
  // The two top points are 6 apart, and the apex is 3 below them.
  return {{{cx - 3, cy - 2}, {cx, cy + 1}, {cx + 3, cy - 2}}};
}

Rect ArrowZone(const Rect& client, bool inCorner) {
  if (inCorner) return {client.right - 11, client.bottom - 11, client.right, client.bottom};
  return {client.right - 15, client.top, client.right, client.bottom};
}

std::array<ArrowPass, 3> DisabledArrowPasses(const Rect& arrow, bool inCorner) {
  int c = inCorner ? 1 : 0;
  // The passes sit at (-1,-1), (+1,+1) and (0,0) from the arrow, or one pixel further up and left
  // in the corner form.
  Rect first = arrow.Offset(-1 - c, -1 - c);
  Rect second = first.Offset(2, 2);
  Rect third = second.Offset(-1, -1);
  return {{{first, -64}, {second, 32}, {third, -32}}};
}

Rect FocusRect(const Rect& item, bool hasMenu, bool arrowInCorner) {
  Rect r = item.Inflated(-2);
  // Trimmed 15 pixels off the right, on top of the 2-pixel inset.
  if (hasMenu && !arrowInCorner) r.right -= 15;
  return r;
}

IconPlacement PlaceIcon(const Rect& r, Size icon, int layout, bool hasText, bool pressed,
                        const Rect& caption) {
  Rect i = r;
  Rect text = caption;
  if (layout == 0) {
    if (hasText) {
      i.left += 4;
      // The caption starts past the icon's width plus the same 4-pixel gap.
      text.left += icon.cx + 4;
    } else {
      i.left += (i.right - icon.cx - i.left) / 2;
    }
    i.top += (i.bottom - icon.cy - i.top) / 2;
  } else {
    i.left += (i.right - icon.cx - i.left) / 2;
    if (hasText) {
      // With the icon above, the caption moves down by the icon's height.
      text.top += icon.cy;
    } else {
      i.top += (i.bottom - icon.cy - i.top) / 2;
    }
  }
  // Pressing offsets only the icon; the returned caption is unshifted.
  if (pressed) i = i.Offset(1, 1);
  return {i.TopLeft(), text};
}

}  // namespace orvel::ui
