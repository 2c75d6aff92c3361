/*
 * Does per-channel arithmetic on 0x00BBGGRR colours. PerChannel splits both colours with Red,
 * Green and Blue, applies the mix to each pair and repacks the result with Rgb, which keeps only
 * the low byte of each channel.
 */
#include "ui/colour.h"

#include <algorithm>

namespace orvel::ui {

namespace {

// Keeps AdjustColor's sums inside a byte. For example, 250 + 10 gives 255; without the clamp,
// Rgb's mask would turn 260 into 4.
int Clamp(int channel) { return std::clamp(channel, 0, 255); }

template <typename Mix>
Colour PerChannel(Colour a, Colour b, Mix mix) {
  return Rgb(mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b)));
}

}  // namespace

Colour AdjustColor(Colour colour, int offset) {
  return Rgb(Clamp(Red(colour) + offset), Clamp(Green(colour) + offset),
             Clamp(Blue(colour) + offset));
}

Colour BlendColor(Colour a, Colour b, double x) {
  return PerChannel(a, b, [x](int ca, int cb) { return static_cast<int>((1 - x) * cb + x * ca); });
}

Colour FadeColor(Colour normal, Colour hot, int level) {
  // Hot goes first, so the lambda's h is the hot channel. For example, at level 2 with hot red 200
  // and normal red 100, the result is (400 + 300) / 5 = 140.
  return PerChannel(hot, normal,
                    [level](int h, int n) { return (h * level + n * (5 - level)) / 5; });
}

Colour MeanColor(Colour a, Colour b) {
  return PerChannel(a, b, [](int ca, int cb) { return (ca + cb) / 2; });
}

}  // namespace orvel::ui
