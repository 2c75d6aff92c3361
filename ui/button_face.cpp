/*
 * Paints the button face. DrawFace first fills an inner rectangle, sized by FaceFillRect from the
 * rings the state's row has, with a solid colour or one of eight gradients. It then draws up to
 * three nested one-pixel rings coloured by RingOffsets. ChooseFace turns the pressed, hot and fade
 * inputs into a state, weight and base colour.
 */
#include "ui/button_face.h"

#include "ui/colour.h"

namespace orvel::ui {

namespace {

enum class Layout { kThreeBands, kTwoBands };

// top, middle and bottom are AdjustColor offsets; divisor sets the band height as height /
// divisor; layout picks three bands or two.
struct Gradient {
  int top;     // offsets from the base colour
  int middle;
  int bottom;
  int divisor;
  Layout layout;
};

// Styles 1..8.
constexpr std::array<Gradient, 8> kGradients{{
    {24, 0, -16, 8, Layout::kThreeBands},
    {-16, 0, 32, 4, Layout::kThreeBands},
    {32, 0, 32, 6, Layout::kThreeBands},
    {-16, 0, -24, 6, Layout::kThreeBands},
    {16, 0, -8, 2, Layout::kThreeBands},
    {-8, 0, 16, 2, Layout::kThreeBands},
    {0, -24, 24, 6, Layout::kTwoBands},
    {24, -24, 24, 10, Layout::kTwoBands},
}};

constexpr int kLastFaceStyle = 11;

void FillRow(Surface& surface, const Rect& f, int y, Colour colour) {
  surface.FillSolidRect({f.left, y, f.right, y + 1}, colour);
}

// Rows first .. first+count-1 blend from `from` (first row) toward `to`.
void FillBlend(Surface& surface, const Rect& f, int first, int count, Colour from, Colour to) {
  for (int j = 0; j < count; ++j) {
    // The weight falls from 1 at the first row toward 1/count and never reaches 0; count 4 gives
    // 1, 0.75, 0.5, 0.25.
    FillRow(surface, f, first + j, BlendColor(from, to, 1 - static_cast<double>(j) / count));
  }
}

void FillGradient(Surface& surface, const Rect& f, Colour base, const Gradient& g) {
  Colour top = AdjustColor(base, g.top);
  Colour middle = AdjustColor(base, g.middle);
  Colour bottom = AdjustColor(base, g.bottom);
  int h = f.Height();
  // Height 24 with divisor 6 gives 4-row bands: with three bands, that is 4 blended rows, 16
  // middle rows and 4 blended rows. When divisor exceeds the height, b is 0: three bands leave
  // only the middle colour, and two bands blend over every row.
  int b = h / g.divisor;
  FillBlend(surface, f, f.top, b, top, middle);
  if (g.layout == Layout::kThreeBands) {
    for (int y = f.top + b; y <= f.bottom - b - 1; ++y) FillRow(surface, f, y, middle);
    FillBlend(surface, f, f.bottom - b, b, middle, bottom);
  } else {
    FillBlend(surface, f, f.top + b, h - b, middle, bottom);
  }
}

}  // namespace

Rect FaceFillRect(const Rect& r, const RingRow& row) {
  Rect f = r.Inflated(-3);
  // Rings are checked from the inside out (offsets 4, 2, 0) until a present one is found.
  // kSetupRingTable row 0 has inner offset 0, so it grows by one, then stops at the middle ring's
  // 48.
  for (int ring = 2; ring >= 0 && row[static_cast<std::size_t>(ring) * 2] == 0; --ring) {
    f = f.Inflated(1);
  }
  return f;
}

void FillFace(Surface& surface, const Rect& f, Colour base, int faceStyle) {
  if (faceStyle < 0 || faceStyle > kLastFaceStyle) return;
  // Styles 9 to 11 fall through to the solid fill.
  if (faceStyle >= 1 && faceStyle <= static_cast<int>(kGradients.size())) {
    FillGradient(surface, f, base, kGradients[static_cast<std::size_t>(faceStyle) - 1]);
  } else {
    surface.FillSolidRect(f, base);
  }
}

RingRow RingOffsets(const RingTable& table, int state, double weight) {
  RingRow row = table[static_cast<std::size_t>(state)];
  if (state == kStateHot) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // With weight 0.5, a normal -32 and hot 48 give 8; a result of -0.6 would truncate to 0.
      row[i] = static_cast<int>((1 - weight) * table[kStateNormal][i] + weight * table[kStateHot][i]);
    }
  }
  return row;
}

void DrawFace(Surface& surface, const Rect& r, Colour base, int state, double weight,
              int faceStyle, const RingTable& table) {
  // Ring presence comes from the state's own row, not the blended one, so blending never adds or
  // removes a ring.
  const RingRow& own = table[static_cast<std::size_t>(state)];
  FillFace(surface, FaceFillRect(r, own), base, faceStyle);
  RingRow offsets = RingOffsets(table, state, weight);
  Rect ring = r;
  for (std::size_t i = 0; i < 3; ++i) {
    if (own[2 * i] != 0 && own[2 * i] != kNoRing) {
      surface.Draw3dRect(ring, AdjustColor(base, offsets[2 * i]),
                         AdjustColor(base, offsets[2 * i + 1]));
    }
    // The rectangle shrinks even when a ring is skipped, so each ring keeps its own pixel depth.
    ring = ring.Inflated(-1);
  }
}

FaceChoice ChooseFace(bool pressed, bool hot, int fadeLevel, bool fade, Colour normal,
                      Colour hotColour) {
  FaceChoice choice;
  if (fade) {
    choice.base = FadeColor(normal, hotColour, fadeLevel);
  } else {
    choice.base = hot || pressed ? hotColour : normal;
  }
  if (pressed) {
    choice.state = kStatePressed;
  } else if (hot) {
    choice.state = kStateHot;
    // Pressed takes precedence over hot and keeps weight 0; for hot, fade level 3 gives weight
    // 0.6.
    choice.weight = fadeLevel * 0.2;
  }
  return choice;
}

}  // namespace orvel::ui
