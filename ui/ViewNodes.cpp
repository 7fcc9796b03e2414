/*
 * Places a band's node on the graph: frequency goes through an adjustable warp of the logarithmic
 * axis, gain through the current dB range.
 */
#include "ui/ViewNodes.h"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

double warpedPosition(double freq, double w) {
  constexpr double kLn2000 = 7.600902459542082;
  constexpr double T = 0.9466556622366402;  // where 20 kHz sits
  // 0 at 15 Hz and 1 at 30 kHz.
  const double t = std::log(freq / 15.0) / kLn2000;
  const double u = (0.265 * w + 2.355) * w;
  // Near zero warp the formulas below would divide zero by zero; their limit is the plain
  // logarithmic position.
  if (std::fabs(u) < 1e-9) return t;
  // Both branches give T at t = T, so the curve has no jump there.
  if (t <= T) return T * std::expm1(u * t / T) / std::expm1(u);
  const double A = u / -std::expm1(-u);
  const double B = (t - T) / (1.0 - T);
  return (1.0 - T) * A * B / ((A - 1.0) * B + 1.0) + T;
}

NodePoint ViewNodes::nodeCentre(int band) const {
  if (band < 0 || band >= kBandCount) return {};
  const Rect& area = layout.graph;
  const BandParams& b = model.snapshot.bands[size_t(band)];
  const bool gainType = b.type == BandType::Bell || b.type == BandType::LowShelf ||
                        b.type == BandType::HighShelf || b.type == BandType::Tilt;
  const double g = gainType ? b.gain : 0.0;
  const double range = view.dbRange.load();
  const float x = area.x + float(warpedPosition(b.freq, view.warp.load())) * area.w;
  // Zero gain sits at mid-height; 6 dB in a range of 12 lies at 0.275 of the height from the top.
  const float y = area.y + float(0.5 - 0.45 * g / range) * area.h;
  return {std::clamp(x, area.x + 8.f, area.x + area.w - 8.f),
          std::clamp(y, area.y + 8.f, area.y + area.h - 8.f)};
}

}  // namespace orvane::ui
