#pragma once
// Small evaluators shared by the band-design tests.

#include <cmath>

#include "dsp/Sections.h"
#include "plugin/Params.h"

namespace orvane::test {

// An active band of the given type; the other fields keep their defaults.
inline BandParams band(int type, double freq, double gain, double q = 1.0, int slope = 12) {
  BandParams b;
  b.active = true;
  b.type = type;
  b.freq = freq;
  b.gain = gain;
  b.q = q;
  b.slope = slope;
  return b;
}

// |H|² of a biquad at ω (rad/sample), straight from its coefficients.
inline double biquadPower(const Biquad& b, double w) {
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
  const double nr = b.b0 + b.b1 * c1 + b.b2 * c2, ni = -(b.b1 * s1 + b.b2 * s2);
  const double dr = 1.0 + b.a1 * c1 + b.a2 * c2, di = -(b.a1 * s1 + b.a2 * s2);
  return (nr * nr + ni * ni) / (dr * dr + di * di);
}

// Both poles strictly inside the unit circle (the stability triangle).
inline bool stable(const Biquad& b) {
  return std::abs(b.a2) < 1.0 && std::abs(b.a1) < 1.0 + b.a2;
}

inline bool finite(const Biquad& b) {
  return std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2) &&
         std::isfinite(b.a1) && std::isfinite(b.a2);
}

inline Biquad inverse(const Biquad& b) {
  return {1.0 / b.b0, b.a1 / b.b0, b.a2 / b.b0, b.b1 / b.b0, b.b2 / b.b0};
}

inline void expectSame(const Biquad& a, const Biquad& b) {
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
}

}  // namespace orvane::test
