/*
 * Turns a band number into a colour by stepping the hue.
 */
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

IColor bandColour(int band, int alpha) {
  // Band 4 wraps round: 217 + 188 = 405 becomes hue 45.
  const double h = std::fmod(217.0 + 47.0 * band, 360.0);
  // HSL to RGB with saturation 0.75 and lightness 0.62: 0.285 = 0.75 * min(0.62, 0.38).
  const auto channel = [h](int n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double t = std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    return static_cast<int>(std::lround(255.0 * (0.62 - 0.285 * t)));
  };
  // The arguments 0, 8 and 4 select red, green and blue.
  return IColor(alpha, channel(0), channel(8), channel(4));
}

}  // namespace orvane::ui
