// Colour arithmetic of the owner-drawn widgets.
#pragma once

#include "ui/geometry.h"

namespace orvel::ui {

// Adds a signed offset to red, green and blue, each clamped to 0..255.
Colour AdjustColor(Colour colour, int offset);

// Per channel (1 - x) * b + x * a, truncated toward zero; x = 1 gives a.
Colour BlendColor(Colour a, Colour b, double x);

// The fade between a button's normal and hot backgrounds at level 0..5
// (0: normal, 5: hot), per channel (hot * level + normal * (5 - level)) / 5.
Colour FadeColor(Colour normal, Colour hot, int level);

// The per-channel mean (a + b) / 2, truncated.
Colour MeanColor(Colour a, Colour b);

}  // namespace orvel::ui
