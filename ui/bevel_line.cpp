/*
 * Computes the etched separator's geometry. BevelLineRect places the line from the control's
 * shape, MakeBevelCaption sets the reading angle and padding, and PlaceText puts the measured
 * caption on the line. CaptionPatch and KeepPatchInside give the face-coloured patch behind the
 * text, moved back into the control when it spills over. DrawBevelLine paints only the face and
 * the framed line.
 */
#include "ui/bevel_line.h"

namespace orvel::ui {

int BevelAlignment(unsigned long style) {
  // Only the low five bits count: 0x21 gives 1 (centre), and values 3 to 31 fall back to left.
  int a = static_cast<int>(style & 0x1F);
  return a == kAlignCentre || a == kAlignRight ? a : kAlignLeft;
}

// A square control counts as vertical.
bool IsHorizontal(const Rect& k) { return k.Width() > k.Height(); }

Rect BevelLineRect(const Rect& k) {
  if (IsHorizontal(k)) {
    int h = k.Height();
    // For k = (0, 0, 100, 20), the line covers rows 10 and 11.
    return {k.left, k.top + h / 2, k.right, k.top + h / 2 + 2};
  }
  int w = k.Width();
  return {k.left + w / 2, k.top, k.left + w / 2 + 2, k.bottom};
}

BevelCaption MakeBevelCaption(const std::string& windowText, bool horizontal, int alignment) {
  BevelCaption c{windowText, 0};
  if (!horizontal) {
    c.angle = 90;
    if (!c.text.empty() && c.text.front() == '~') {
      c.angle = 270;
      c.text.erase(0, 1);
    }
  }
  if (alignment == kAlignCentre || alignment == kAlignRight) c.text.insert(0, kCaptionPad);
  if (alignment == kAlignCentre || alignment == kAlignLeft) c.text.append(kCaptionPad);
  return c;
}

Rect PlaceText(const Rect& line, int width, int height, int alignment, int angle) {
  Rect r;
  if (angle == 90 || angle == 270) {
    // Rotated text keeps its measured width along the line and its height across it; at 90 it sits
    // one pixel left of centre, at 270 one pixel right.
    r.left = line.left - height / 2 + (angle == 90 ? -1 : 1);
    r.right = r.left + height;
    int centred = line.top + (line.bottom - line.top - width) / 2;
    if (angle == 90) {
      // Text at 90 starts at the bottom, so left alignment puts it against the line's bottom end;
      // text at 270 starts at the top.
      r.top = alignment == 0 ? line.bottom - width : alignment == 1 ? centred : line.top;
    } else {
      r.top = alignment == 1 ? centred : alignment == 2 ? line.bottom - width : line.top;
    }
    r.bottom = r.top + width;
    return r;
  }
  r.top = line.top - height / 2;
  r.bottom = r.top + height;
  if (alignment == 1) {
    // A line from 0 to 200 with width 60 gives left 70.
    r.left = line.left + (line.right - width - line.left) / 2;
  } else if (alignment == 2) {
    r.left = line.right - width - kCaptionInset;
  } else {
    r.left = line.left + kCaptionInset;
  }
  r.right = r.left + width;
  return r;
}

Rect CaptionPatch(const Rect& text, int alignment) {
  Rect r = text;
  r.bottom += 1;
  if (alignment == kAlignRight) r.left -= 1;
  return r;
}

namespace {

// The shift that brings [low, high) within [first, last); when the span is
// longer than the room, the end that keepHigh names stays inside.
int ShiftInside(int low, int high, int first, int last, bool keepHigh) {
  // Patch 0..30 against room 5..25 is too long: keepHigh shifts it by -5 to -5..25, otherwise by
  // +5 to 5..35.
  if (high - low > last - first) return keepHigh ? last - high : first - low;
  if (high > last) return last - high;
  if (low < first) return first - low;
  return 0;
}

}  // namespace

// A glyph's descenders point down on a level caption, right on one read
// bottom to top (90) and left on one read top to bottom (270).
Rect KeepPatchInside(const Rect& patch, const Rect& k, int angle) {
  if (angle == 90 || angle == 270)
    return patch.Offset(ShiftInside(patch.left, patch.right, k.left, k.right, angle == 90), 0);
  // A level caption keeps its bottom, the descender side, inside.
  return patch.Offset(0, ShiftInside(patch.top, patch.bottom, k.top, k.bottom, true));
}

void DrawBevelLine(Surface& surface, const Rect& k, Colour face, Colour first, Colour second) {
  surface.FillSolidRect(k, face);
  surface.Draw3dRect(BevelLineRect(k), first, second);
}

}  // namespace orvel::ui
