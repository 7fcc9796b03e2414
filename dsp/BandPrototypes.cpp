/*
 * Turns a band's type, slope, Q and gain into s-domain sections on a frequency axis where the band
 * sits at 1, and separately builds the state-variable filter that isolates the band's region.
 * Section gains multiply, so shelves of higher order split their gain evenly over the order.
 * Nothing is kept between calls.
 */
#include "dsp/BandPrototypes.h"

#include <algorithm>
#include <cmath>

#include "dsp/Pi.h"

namespace orvane {

namespace {

constexpr double kSqrt2 = 1.41421356237309504880;

// Butterworth damping of pair k (counted from 1) of an order-N prototype.
double butterworthDamping(int k, int order) {
  return 2.0 * std::sin((2 * k - 1) * kPi / (2.0 * order));
}

// The order-N shelf reaches a plateau of e^(2N) = 10^(gainDb/20): e^4 from each pair, e^2 from the
// odd first-order section. Order 3 writes one pair, then one first-order section.
int shelfSections(bool high, int order, double q, double gainDb, AnalogSection* out) {
  const double e = std::pow(10.0, gainDb / (40.0 * order));
  int n = 0;
  for (int k = 1; k <= order / 2; ++k) {
    // Q shapes only the first pair; 1/√2 gives the Butterworth value there as well.
    const double c =
        k == 1 ? butterworthDamping(1, order) / (q * kSqrt2) : butterworthDamping(k, order);
    out[n++] = high ? AnalogSection{1.0, e * c, e * e, 1.0, c / e, 1.0 / (e * e)}
                    : AnalogSection{e * e, e * c, 1.0, 1.0 / (e * e), c / e, 1.0};
  }
  if (order % 2 == 1)
    out[n++] = high ? AnalogSection{1.0, e, 0.0, 1.0, 1.0 / e, 0.0}
                    : AnalogSection{e, 1.0, 0.0, 1.0 / e, 1.0, 0.0};
  return n;
}

}  // namespace

// Cuts round down to a multiple of 6, so 20 gives 18; shelves keep 20, which gainSections' integer
// division turns into order 3.
int designSlope(const BandParams& band) {
  const int s = band.slope;
  switch (band.type) {
    case BandType::LowShelf:
    case BandType::HighShelf:
      return s < 7 ? 6 : std::min(s, 24);
    case BandType::LowCut:
    case BandType::HighCut:
      return s < 7 ? 6 : std::min(s, 96) / 6 * 6;
    case BandType::Tilt:
      return s < 7 ? 6 : 12;
    default:
      return 0;
  }
}

int gainSections(const BandParams& band, double gainDb, AnalogSection* out) {
  switch (band.type) {
    case BandType::Bell:
      out[0] = bellPrototype(std::pow(10.0, gainDb / 40.0), band.q);
      return 1;
    case BandType::LowShelf:
    case BandType::HighShelf:
      return shelfSections(band.type == BandType::HighShelf, designSlope(band) / 6, band.q, gainDb,
                           out);
    case BandType::Tilt: {
      const int n = shelfSections(true, designSlope(band) / 6, band.q, gainDb, out);
      // Lowering the whole high shelf by half its gain centres the tilt on 0 dB at f0.
      const double down = std::pow(10.0, -gainDb / 40.0);
      // Scaling one section's numerator shifts the whole cascade: at 6 dB the ends settle at -3
      // and +3 dB.
      out[0].n0 *= down;
      out[0].n1 *= down;
      out[0].n2 *= down;
      return n;
    }
    default:
      return 0;
  }
}

// At x = 1 only the middle terms remain, giving a peak of a² = 10^(gainDb/20).
AnalogSection bellPrototype(double a, double q) {
  return {1.0, a / q, 1.0, 1.0, 1.0 / (a * q), 1.0};
}

double power(const AnalogSection& s, double x) {
  const double nr = s.n0 - s.n2 * x * x;
  const double ni = s.n1 * x;
  const double dr = s.d0 - s.d2 * x * x;
  const double di = s.d1 * x;
  return (nr * nr + ni * ni) / (dr * dr + di * di);
}

SvfCoefficients regionFilter(int type, double f, double q, double fs) {
  SvfCoefficients c;
  if (type == BandType::Tilt) return c;
  // The cap keeps the tangent's argument below π/2, where it would blow up and then turn negative.
  c.g = std::tan(kPi * std::min(f, 0.49 * fs) / fs);
  switch (type) {
    case BandType::LowShelf:
    case BandType::LowCut:
      c.k = kSqrt2;
      c.m0 = 0.0;
      c.m1 = 0.0;
      c.m2 = 1.0;
      break;
    case BandType::HighShelf:
    case BandType::HighCut:
      // Input minus k times band minus low leaves the high-pass; q is ignored here.
      c.k = kSqrt2;
      c.m0 = 1.0;
      c.m1 = -kSqrt2;
      c.m2 = -1.0;
      break;
    default:
      c.k = 1.0 / q;
      c.m0 = 0.0;
      // Weighting the band output by k gives unity gain at f for any q.
      c.m1 = 1.0 / q;
      c.m2 = 0.0;
      break;
  }
  return c;
}

}  // namespace orvane
