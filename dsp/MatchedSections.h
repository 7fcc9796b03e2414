#pragma once
// Matched digital sections: poles by the matched mapping z = exp(p·T), numerator fitted so
// that the digital squared magnitude meets the analog one exactly at the band frequency and
// as closely as possible (smallest largest relative error) up to 20 kHz. Also the two small
// solvers the matched bell and the third-order fit share. Pure, allocation-free.

#include "dsp/Sections.h"

namespace orvane {

// Squared magnitude of a digital polynomial on the unit circle as a function of
// s = sin²(ω/2): dc·(1 − s) + nyquist·s + 4·cross·s·(1 − s).
struct Spectrum {
  double dc = 0.0;
  double nyquist = 0.0;
  double cross = 0.0;

  double at(double s) const { return dc * (1.0 - s) + nyquist * s + 4.0 * cross * s * (1.0 - s); }
  // The smallest value over 0 ≤ s ≤ 1.
  double lowest() const;
};

// A linear fitting problem in (nyquist, cross): row i's residual is
// nyquistCoef[i]·nyquist + crossCoef[i]·cross − target[i].
struct FitPoints {
  static constexpr int kCapacity = 26;
  double nyquistCoef[kCapacity] = {};
  double crossCoef[kCapacity] = {};
  double target[kCapacity] = {};
  double dc = 0.0;
  int count = 0;
};

Biquad matchedSection(const AnalogSection& section, double f0, double fs);

// The a minimising max over i < n of |xs[i] + a·ys[i]|, searched from `start`.
double minimaxLine(const double* xs, const double* ys, int n, double start);

// {base.dc, nyquist, cross} fitted to the rows by iteratively reweighted least squares; only
// the first n rows are reweighted. Without rows both free values are NaN.
Spectrum freeFit(const Spectrum& base, const FitPoints& points, int n);

// Coefficients c0, c1, c2 of a polynomial whose power form is `form`.
void factorSpectrum(const Spectrum& form, double& c0, double& c1, double& c2);

// Matched poles of a second-order analog section with natural frequency `w` (rad/sample,
// limited to π by the caller) and damping ratio `zeta`.
void matchedPoles(double w, double zeta, double& a1, double& a2);

// Squared magnitude of 1 + a1·z⁻¹ + a2·z⁻² at s.
inline double denominatorPower(double a1, double a2, double s) {
  const double p = 1.0 + a1 + a2;
  const double m = 1.0 - a1 + a2;
  return p * p * (1.0 - s) + m * m * s - 16.0 * a2 * s * (1.0 - s);
}

}  // namespace orvane
