/*
 * Reduces one value per pixel column to a few line points and hands them to callbacks, a graphics
 * path or a baseline fill. One template does the reduction for the forward, backward and callback
 * forms, which differ only in how an index maps to a point and in what receives it. The fill first
 * tries each curve as a flat baseline, and builds a closed path, one curve forward and the other
 * back, when both tries fail.
 */
#include "ui/TraceCurve.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "framework/graphics/IGraphics.h"

namespace orvane::ui {

namespace {

constexpr float kTolerance = 0.05f;

// The simplifier over points (x(i), value(i)) for i = 0 to n - 1.
template <typename X, typename Value, typename Move, typename Line>
void simplify(int n, const X& xAt, const Value& v, const Move& moveTo, const Line& lineTo) {
  if (n <= 0) return;
  moveTo(xAt(0), v(0));
  if (n == 1) return;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  int anchor = 0;
  float c = v(0);
  // The slopes from the anchor that pass within the tolerance of every column since it; each new
  // column can only narrow them. For the values 0, 0, 1 the second leaves -0.05 to 0.05, the slope
  // of 0.5 to the third falls outside, and the second becomes a vertex.
  float lo = -kInf, hi = kInf;
  for (int i = 1; i < n; ++i) {
    float d = float(i - anchor);
    const float s = (v(i) - c) / d;
    if ((s < lo || s > hi) && i - 1 > anchor) {
      lineTo(xAt(i - 1), v(i - 1));
      anchor = i - 1;
      c = v(i - 1);
      // The new anchor is the column just before i.
      d = 1.0f;
      lo = -kInf;
      hi = kInf;
    }
    hi = std::min(hi, (v(i) + kTolerance - c) / d);
    lo = std::max(lo, (v(i) - kTolerance - c) / d);
  }
  lineTo(xAt(n - 1), v(n - 1));
}

}  // namespace

void traceCurve(float x0, const float* v, int n, const PointFunc& moveTo, const PointFunc& lineTo) {
  simplify(
      n, [x0](int i) { return x0 + float(i); }, [v](int i) { return v[i]; }, moveTo, lineTo);
}

void tracePath(iplug::igraphics::IGraphics& g, float x0, const float* values, int count) {
  simplify(
      count, [x0](int i) { return x0 + float(i); }, [values](int i) { return values[i]; },
      [&g](float x, float y) { g.PathMoveTo(x, y); },
      [&g](float x, float y) { g.PathLineTo(x, y); });
}

void tracePathBackward(iplug::igraphics::IGraphics& g, float x0, const float* values, int count) {
  const int last = count - 1;
  auto line = [&g](float x, float y) { g.PathLineTo(x, y); };
  simplify(
      count, [x0, last](int i) { return x0 + float(last - i); },
      [values, last](int i) { return values[last - i]; }, line, line);
}

namespace {

// A curve against a flat one that it never crosses: the area down to that baseline, drawn
// without the stencil passes a general path takes. False when the curves are not of that kind
// or the graphics cannot draw such an area.
bool fillToFlat(iplug::igraphics::IGraphics& g, float x0, const float* curve, const float* flat,
                int count, const iplug::igraphics::IPattern& pattern) {
  // Needs at least one column, which the caller's check of count gives.
  const float base = flat[0];
  bool above = false, below = false;
  for (int i = 0; i < count; ++i) {
    if (flat[i] != base) return false;
    above = above || curve[i] < base;
    below = below || curve[i] > base;
  }
  // A column that touches the baseline sets neither flag, so touching is allowed.
  if (above && below) return false;
  std::vector<float> xs, ys;
  auto point = [&](float x, float y) {
    xs.push_back(x);
    ys.push_back(y);
  };
  traceCurve(x0, curve, count, point, point);
  return g.FillToBaseline(pattern, xs.data(), ys.data(), int(xs.size()), base);
}

}  // namespace

void fillBetween(iplug::igraphics::IGraphics& g, float x0, const float* a, const float* b,
                 int count, const iplug::igraphics::IPattern& pattern) {
  if (count < 2) return;
  if (fillToFlat(g, x0, a, b, count, pattern) || fillToFlat(g, x0, b, a, count, pattern)) return;
  double below = 0.0;  // y grows downwards
  // The sum settles which curve is lower even when they cross: a at 10 and b at 4 over three
  // columns gives 18, so a is.
  for (int i = 0; i < count; ++i) below += double(a[i]) - double(b[i]);
  const float* lower = below >= 0.0 ? a : b;
  const float* upper = below >= 0.0 ? b : a;
  tracePath(g, x0, lower, count);
  tracePathBackward(g, x0, upper, count);
  g.PathClose();
  g.PathFill(pattern);
}

}  // namespace orvane::ui
