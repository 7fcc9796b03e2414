#pragma once
// The three records all of band design shares: an analog prototype section, a digital
// biquad and the state-variable form the engines run.

namespace orvane {

// H(s) = (n0 + n1·s + n2·s²) / (d0 + d1·s + d2·s²), s = j·f/f0. d2 = 0 marks a first-order
// section (then n2 = 0 too).
struct AnalogSection {
  double n0 = 1.0;
  double n1 = 0.0;
  double n2 = 0.0;
  double d0 = 1.0;
  double d1 = 0.0;
  double d2 = 0.0;
};

// H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²); first-order when b2 = a2 = 0.
struct Biquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Trapezoidal state-variable section: H = m0 + (m2 + j·m1·W) / (1 − W² + j·k·W) with
// W = tan(π·f/fs)/g.
struct SvfCoefficients {
  double g = 1.0;
  double k = 2.0;
  double m0 = 1.0;
  double m1 = 0.0;
  double m2 = 0.0;
};

}  // namespace orvane
