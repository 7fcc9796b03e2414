/*
 * Converts between frequencies and x pixels, and between levels and y pixels. A frequency becomes
 * a logarithmic position t, then a warped position p, then a pixel; the way back undoes these
 * steps in reverse. A change to one direction needs the matching change in the other.
 */
#include "ui/GraphView.h"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace {

constexpr double kLn2000 = 7.600902459542082;
// The t of 20 kHz, and the part of the axis above it.
constexpr double kT = 0.9466556622366402;
constexpr double kAbove = 0.053344337763359784;

double warpShape(double warp) { return (0.265 * warp + 2.355) * warp; }

}  // namespace

double axisPosition(double hz) { return std::log(hz / kAxisLowHz) / kLn2000; }

double axisFrequency(double t) { return kAxisLowHz * std::exp(t * kLn2000); }

// Two curves meet at kT: an exponential below, and above it a fraction that starts with the
// exponential's slope a, so the axis has no kink. With warp 1, u is 2.62 and t = kT / 2 lands at
// about 0.20 instead of 0.47.
double warped(double t, double warp) {
  const double u = warpShape(warp);
  // At u = 0 the formulas below would divide 0 by 0; their limit is the unwarped axis.
  if (std::fabs(u) < 1e-9) return t;
  if (t <= kT) return kT * std::expm1(u * t / kT) / std::expm1(u);
  const double a = u / -std::expm1(-u);
  const double b = (t - kT) / kAbove;
  return kAbove * a * b / ((a - 1.0) * b + 1.0) + kT;
}

double unwarped(double p, double warp) {
  p = std::clamp(p, 0.0, 1.0);
  const double u = warpShape(warp);
  if (std::fabs(u) < 1e-9) return p;
  if (p <= kT) return std::log1p(std::expm1(u) * p / kT) * kT / u;
  const double a = u / -std::expm1(-u);
  const double b = (p - kT) / kAbove;
  return kAbove * b / (a - (a - 1.0) * b) + kT;
}

double xOfFrequency(const GraphView& view, double hz) {
  return view.area.x + warped(axisPosition(hz), view.warp) * view.area.w;
}

double frequencyAtX(const GraphView& view, double x) {
  return axisFrequency(unwarped((x - view.area.x) / view.area.w, view.warp));
}

double yOfLevel(const GraphView& view, double db) {
  return view.area.y + (0.5 - 0.45 * db / view.dbRange) * view.area.h;
}

double levelAtY(const GraphView& view, double y) {
  return (0.5 - (y - view.area.y) / view.area.h) / 0.45 * view.dbRange;
}

// Pixels grow downwards, hence the minus: with a 12 dB range and a height of 400, dy = -15 gives
// +1 dB.
double levelChangeOf(const GraphView& view, double dy) {
  return -view.dbRange * dy / (0.45 * view.area.h);
}

double noteSnapped(double hz) {
  // 1000 Hz lies 14.2 semitones above 440, rounds to 14 and gives about 987.8 Hz. The limits,
  // about 15.4 and 29834 Hz, keep the result on the axis.
  const double n = std::clamp(std::round(12.0 * std::log2(hz / 440.0)), -58.0, 73.0);
  return 440.0 * std::exp2(n / 12.0);
}

}  // namespace orvane::ui
