/*
 * Rounds a host's pixel size down to whole points, clamps it there and converts it back to pixels.
 */
#include "plugin/EditorSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane {

namespace {
double usableScale(double scale) { return std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }

int fitOne(int pixels, double scale, int minimum, int maximum) {
  const double s = usableScale(scale);
  // The clamp acts in points, so the pixel limits grow with the scale: at 1.5, 1000 pixels give
  // 667 points, raised to a minimum of 800 and returned as 1200.
  const int64_t n = std::clamp<int64_t>(fitPoints(pixels, s), minimum, maximum);
  return static_cast<int>(std::trunc(static_cast<double>(n) * s));
}
}  // namespace

int fitPoints(int pixels, double scale) {
  const double s = usableScale(scale);
  // In 64 bits: pixels + 1 overflows for the largest host rectangles.
  int64_t n = static_cast<int64_t>(std::ceil((static_cast<double>(pixels) + 1.0) / s));
  while (n > 0 && static_cast<double>(pixels) < std::trunc(static_cast<double>(n) * s)) --n;
  return n > 0 ? static_cast<int>(std::min<int64_t>(n, INT32_MAX)) : 0;
}

void fitHostSize(int& width, int& height, double scale) {
  width = fitOne(width, scale, kMinEditorWidth, kMaxEditorSize);
  height = fitOne(height, scale, kMinEditorHeight, kMaxEditorSize);
}

}  // namespace orvane
