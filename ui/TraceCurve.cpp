#include "ui/TraceCurve.h"

#include <algorithm>
#include <limits>

#include "framework/graphics/IGraphics.h"

namespace orvane::ui {

namespace {
constexpr float kTolerance = 0.05f;
}

void traceCurve(float x0, const float* v, int n, const PointFunc& moveTo, const PointFunc& lineTo) {
  if (n <= 0) return;
  moveTo(x0, v[0]);
  if (n == 1) return;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  int anchor = 0;
  float c = v[0];
  float lo = -kInf, hi = kInf;
  for (int i = 1; i < n; ++i) {
    float d = float(i - anchor);
    const float s = (v[i] - c) / d;
    if ((s < lo || s > hi) && i - 1 > anchor) {
      lineTo(x0 + float(i - 1), v[i - 1]);
      anchor = i - 1;
      c = v[i - 1];
      d = 1.0f;
      lo = -kInf;
      hi = kInf;
    }
    hi = std::min(hi, (v[i] + kTolerance - c) / d);
    lo = std::max(lo, (v[i] - kTolerance - c) / d);
  }
  lineTo(x0 + float(n - 1), v[n - 1]);
}

void tracePath(iplug::igraphics::IGraphics& g, float x0, const float* values, int count) {
  traceCurve(
      x0, values, count, [&g](float x, float y) { g.PathMoveTo(x, y); },
      [&g](float x, float y) { g.PathLineTo(x, y); });
}

}  // namespace orvane::ui
