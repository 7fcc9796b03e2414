#include "dsp/BandDynamics.h"

#include <cmath>

namespace orvane {
namespace {

inline double follow(double v, double& peak, int& hold, int holdLength, double decay) {
  if (v >= peak) {
    peak = v;
    hold = holdLength;
  } else if (hold > 0) {
    --hold;
  } else {
    const double fallen = peak * decay;
    peak = fallen > v ? fallen : v;
  }
  return peak;
}

// The detector's form and channels are fixed per call, so they are template flags rather
// than branches in the sample loop.
template <int Convert, bool MidSide, bool A, bool B>
void detectWith(BandDynamics& d, const double* a, const double* b, const double* scLeft,
                const double* scRight, int n) {
  const SvfCoefficients& det = d.detector;
  const double c1 = 1.0 / (1.0 + det.g * (det.g + det.k));
  const double c2 = det.g * c1;
  const double c3 = det.g * c2;
  const double m0 = det.m0, m1 = det.m1, m2 = det.m2;
  auto filter = [&](double x, double* st) {
    const double v = x - st[1];
    const double t1 = c1 * st[0] + c2 * v;
    const double t2 = st[1] + c2 * st[0] + c3 * v;
    st[0] = 2.0 * t1 - st[0];
    st[1] = 2.0 * t2 - st[1];
    return m0 * x + m1 * t1 + m2 * t2;
  };
  for (int i = 0; i < n; ++i) {
    double x = a[i], y = b[i];
    if (Convert == 1) {  // to mid/side
      const double m = (x + y) * 0.5, s = (x - y) * 0.5;
      x = m;
      y = s;
    } else if (Convert == 2) {  // to left/right
      const double l = x + y, r = x - y;
      x = l;
      y = r;
    }
    if (d.extMix != d.extTarget) {
      if (d.extMix < d.extTarget)
        d.extMix = d.extMix + d.extStep >= d.extTarget ? d.extTarget : d.extMix + d.extStep;
      else
        d.extMix = d.extMix - d.extStep <= d.extTarget ? d.extTarget : d.extMix - d.extStep;
    }
    if (d.extMix > 0.0) {
      double sa = scLeft[i], sb = scRight[i];
      if (MidSide) {
        const double m = (sa + sb) * 0.5, s = (sa - sb) * 0.5;
        sa = m;
        sb = s;
      }
      x += d.extMix * (sa - x);
      y += d.extMix * (sb - y);
    }
    double level = 0.0;
    if (A) {
      const double p = follow(std::abs(filter(x, d.stateA)), d.peakA, d.holdA, d.holdLength,
                              d.peakDecay);
      if (p > level) level = p;
    }
    if (B) {
      const double p = follow(std::abs(filter(y, d.stateB)), d.peakB, d.holdB, d.holdLength,
                              d.peakDecay);
      if (p > level) level = p;
    }
    if (level < d.gate && d.gainDb == 0.0) continue;
    if (level != d.lastLevel) {
      d.lastLevel = level;
      d.lastLevelDb = level > 0.0 ? 20.0 * std::log10(level) : -200.0;
    }
    const double db = level < d.gate ? -200.0 : d.lastLevelDb;
    const double o = db - d.threshold;
    double amount = 0.0;
    if (o >= 3.0)
      amount = o * d.slope;
    else if (o > -3.0)
      amount = (o + 3.0) * (o + 3.0) / 12.0 * d.slope;
    const double limit = std::abs(d.range);
    const double size = amount < limit ? amount : limit;
    const double target = d.range < 0.0 ? -size : size;
    const double c = std::abs(target) > std::abs(d.gainDb) ? d.attackCoef : d.releaseCoef;
    d.gainDb = target + (d.gainDb - target) * c;
    if (std::abs(d.gainDb - target) < 1e-6) d.gainDb = target;
  }
}

template <int Convert, bool MidSide>
void detectForm(BandDynamics& d, const double* a, const double* b, const double* scLeft,
                const double* scRight, int n) {
  if (d.runA && d.runB)
    detectWith<Convert, MidSide, true, true>(d, a, b, scLeft, scRight, n);
  else if (d.runA)
    detectWith<Convert, MidSide, true, false>(d, a, b, scLeft, scRight, n);
  else if (d.runB)
    detectWith<Convert, MidSide, false, true>(d, a, b, scLeft, scRight, n);
  else
    detectWith<Convert, MidSide, false, false>(d, a, b, scLeft, scRight, n);
}

}  // namespace

void BandDynamics::detect(const double* a, const double* b, const double* scLeft,
                          const double* scRight, int n, bool presentIsMidSide) {
  if (midSide == presentIsMidSide) {
    if (midSide)
      detectForm<0, true>(*this, a, b, scLeft, scRight, n);
    else
      detectForm<0, false>(*this, a, b, scLeft, scRight, n);
  } else if (midSide) {
    detectForm<1, true>(*this, a, b, scLeft, scRight, n);
  } else {
    detectForm<2, false>(*this, a, b, scLeft, scRight, n);
  }
}

}  // namespace orvane
