// The owner-drawn button's face: a vertical colour gradient inside up to
// three one-pixel bevel rings whose colours are signed offsets from a base
// colour. Everything here is arithmetic over a Surface, so the face the
// button paints on screen and the face the tests compute are one code.
#pragma once

#include <array>

#include "ui/geometry.h"
#include "ui/surface.h"

namespace orvel::ui {

// Drawing states of a face: the rows of the ring table.
inline constexpr int kStateNormal = 0;
inline constexpr int kStateHot = 1;
inline constexpr int kStatePressed = 2;

// One row per state; each row holds the top-left and bottom-right offsets of
// the outer, the middle and the inner ring. A ring whose top-left offset is
// 0 or kNoRing is not drawn.
using RingRow = std::array<int, 6>;
using RingTable = std::array<RingRow, 3>;
inline constexpr int kNoRing = 666;

inline constexpr RingTable kDefaultRingTable{{
    {-64, 48, 96, -192, -32, -32},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
}};
// The table the setup program installs before its dialogs exist.
inline constexpr RingTable kSetupRingTable{{
    {-48, 32, 48, -64, 0, 0},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
}};

inline constexpr int kDefaultFaceStyle = 6;
inline constexpr int kSetupFaceStyle = 8;

// The rectangle the gradient fills: R shrunk by 3, grown back by one pixel
// for each absent ring counted from the inside out (only an offset of 0
// counts as absent here; a kNoRing ring keeps its pixels unfilled).
Rect FaceFillRect(const Rect& r, const RingRow& row);

// Fills F row by row according to the face style (0 solid, 1..8 gradients;
// 9..11 have no gradient of their own and are filled solid; other values
// fill nothing).
void FillFace(Surface& surface, const Rect& f, Colour base, int faceStyle);

// The six ring offsets used for a state: the state's row, except that the
// hot state blends row 0 toward row 1 by weight w (0..1), each value
// truncated toward zero.
RingRow RingOffsets(const RingTable& table, int state, double weight);

// Draws the whole face on R: the fill, then the rings from the outside in.
void DrawFace(Surface& surface, const Rect& r, Colour base, int state, double weight,
              int faceStyle, const RingTable& table);

// The look a button paints in: face state, blend weight and base colour.
struct FaceChoice {
  int state = kStateNormal;
  double weight = 0;
  Colour base = 0;
};

// PaintButton's choice for its own face. With fade the base mixes normal and
// hot by the fade level; without, hot or pressed take the hot colour.
FaceChoice ChooseFace(bool pressed, bool hot, int fadeLevel, bool fade, Colour normal,
                      Colour hotColour);

}  // namespace orvel::ui
