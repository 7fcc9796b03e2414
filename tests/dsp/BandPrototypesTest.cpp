/*
 * Checks the analog prototypes behind the bands, the slope a type really uses, and the filter that
 * picks out a band's region. Prototypes are judged by their power at x, the frequency relative to
 * the band's, so x = 1 is the band frequency and decibels are 10·log10. gainSections fills a
 * caller's array and returns how many sections it used, and the helper below multiplies their
 * powers. The region filter is digital and is evaluated by a separate formula for the
 * state-variable form.
 */
#include "dsp/BandPrototypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/Pi.h"

namespace orvane {
namespace {

BandParams band(int type, int slope = 12, double q = 1.0) {
  BandParams b;
  b.type = type;
  b.slope = slope;
  b.q = q;
  b.freq = 1000.0;
  return b;
}

// An empty cascade gives 1, and a product of powers corresponds to a sum in decibels.
double cascadePower(const AnalogSection* s, int n, double x) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= power(s[i], x);
  return p;
}

TEST(DesignSlope, FollowsTheTypeRules) {
  struct Case {
    int type, slope, expected;
  };
  // Cuts are held to 6 to 96 dB/oct and a value between the steps moves to one of them, as 40 does
  // to 36. Shelves stop at 24 and a Tilt at 12; the types without a slope give 0.
  const Case cases[] = {
      {BandType::LowShelf, 48, 24},  {BandType::HighShelf, 6, 6}, {BandType::LowShelf, 18, 18},
      {BandType::HighShelf, 96, 24}, {BandType::LowCut, 72, 72},  {BandType::HighCut, 6, 6},
      {BandType::HighCut, 96, 96},   {BandType::LowCut, 30, 30},  {BandType::LowCut, 1, 6},
      {BandType::HighCut, 100, 96},  {BandType::LowCut, 40, 36},  {BandType::Tilt, 18, 12},
      {BandType::Tilt, 6, 6},        {BandType::Tilt, 96, 12},    {BandType::Bell, 24, 0},
      {BandType::Notch, 24, 0},      {BandType::BandPass, 24, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(designSlope(band(c.type, c.slope)), c.expected) << c.type << " " << c.slope;
}

TEST(GainSections, CountsPerTypeAndSlope) {
  struct Case {
    int type, slope, sections, secondOrder;
  };
  const Case cases[] = {
      {BandType::Bell, 12, 1, 1},      {BandType::LowShelf, 6, 1, 0},
      {BandType::LowShelf, 12, 1, 1},  {BandType::HighShelf, 18, 2, 1},
      {BandType::HighShelf, 24, 2, 2}, {BandType::LowShelf, 96, 2, 2},
      {BandType::Tilt, 6, 1, 0},       {BandType::Tilt, 12, 1, 1},
      {BandType::Tilt, 48, 1, 1},
  };
  for (const Case& c : cases) {
    AnalogSection s[kMaxSections];
    const int n = gainSections(band(c.type, c.slope), 6.0, s);
    EXPECT_EQ(n, c.sections) << c.type << " " << c.slope;
    int second = 0;
    // The comparison adds 1 for a section with an s² term. An 18 dB/oct shelf is order 3: one such
    // section and a first-order one.
    for (int i = 0; i < n; ++i) second += s[i].d2 != 0.0;
    EXPECT_EQ(second, c.secondOrder) << c.type << " " << c.slope;
    // Second-order sections come first, a first-order one (n2 = 0 too) last.
    for (int i = 0; i < n; ++i)
      if (s[i].d2 == 0.0) {
        EXPECT_EQ(i, n - 1);
        EXPECT_EQ(s[i].n2, 0.0);
      }
  }
}

// At f0 a shelf has half its gain, a Tilt 0 dB and a Bell its whole gain, for every order,
// Q and sign; far from f0 each reaches its asymptotes.
TEST(GainSections, ValuesAtTheBandFrequencyAndFarFromIt) {
  const int types[] = {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt};
  for (int type : types)
    for (int slope : {6, 12, 18, 24})
      for (double q : {0.025, 0.3, 0.7071, 1.0, 4.0, 40.0})
        for (double g : {-30.0, -6.0, 0.5, 12.0, 120.0}) {
          AnalogSection s[kMaxSections];
          const int n = gainSections(band(type, slope, q), g, s);
          const double atF0 = 10.0 * std::log10(cascadePower(s, n, 1.0));
          // What a case does not set stays at 0 dB, such as both far ends of a Bell or the low end
          // of a High Shelf. For 12 dB a High Shelf expects 0, 6 and 12 from low to high, a Tilt
          // -6, 0 and 6.
          double atF0Expected = 0.0, low = 0.0, high = 0.0;
          switch (type) {
            case BandType::Bell:
              atF0Expected = g;
              break;
            case BandType::LowShelf:
              atF0Expected = g / 2, low = g;
              break;
            case BandType::HighShelf:
              atF0Expected = g / 2, high = g;
              break;
            case BandType::Tilt:
              low = -g / 2, high = g / 2;
              break;
          }
          // The tolerance grows with the gain, since 120 dB leaves a larger rounding error than
          // 0.5 dB.
          EXPECT_NEAR(atF0, atF0Expected, 1e-9 * (1.0 + std::abs(g)))
              << type << " " << slope << " " << q << " " << g;
          EXPECT_NEAR(10.0 * std::log10(cascadePower(s, n, 1e-9)), low, 1e-3)
              << type << " " << slope << " " << q << " " << g;
          EXPECT_NEAR(10.0 * std::log10(cascadePower(s, n, 1e9)), high, 1e-3)
              << type << " " << slope << " " << q << " " << g;
        }
}

TEST(GainSections, ZeroGainGivesIdenticalNumeratorAndDenominator) {
  for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
    for (int slope : {6, 12, 18, 24}) {
      AnalogSection s[kMaxSections];
      const int n = gainSections(band(type, slope, 2.5), 0.0, s);
      for (int i = 0; i < n; ++i) {
        // Equality to the bit is needed, not closeness: it is what lets numerator and denominator
        // cancel to exactly one.
        EXPECT_EQ(s[i].n0, s[i].d0);
        EXPECT_EQ(s[i].n1, s[i].d1);
        EXPECT_EQ(s[i].n2, s[i].d2);
      }
    }
}

TEST(GainSections, ButterworthPairsBeyondTheFirst) {
  // A 24 dB/oct shelf: Q shapes the first pair only; the second keeps 2·sin(3π/8).
  AnalogSection s[kMaxSections];
  gainSections(band(BandType::HighShelf, 24, 3.0), 0.0, s);
  // The first pair's damping is its Butterworth value divided by Q·√2. For Q = 3 that is 0.765 /
  // 4.243, about 0.180, while the second pair stays at about 1.848.
  EXPECT_DOUBLE_EQ(s[0].d1, 2.0 * std::sin(kPi / 8.0) / (3.0 * std::sqrt(2.0)));
  EXPECT_DOUBLE_EQ(s[1].d1, 2.0 * std::sin(3.0 * kPi / 8.0));
  // Q 1/√2 gives the Butterworth damping on the first pair as well.
  gainSections(band(BandType::LowShelf, 12, 1.0 / std::sqrt(2.0)), 0.0, s);
  // Order 2 has the damping 2·sin(π/4) = √2, and Q·√2 is 1 here, so the division changes nothing.
  EXPECT_NEAR(s[0].d1, std::sqrt(2.0), 1e-15);
}

TEST(Power, UnitySectionIsOneEverywhere) {
  const AnalogSection unity;
  for (double x : {0.0, 1e-6, 0.5, 1.0, 3.0, 1e6}) EXPECT_EQ(power(unity, x), 1.0);
  // And it is |H(jx)|² of the section.
  const AnalogSection s{0.3, 0.7, 1.1, 0.9, 0.4, 2.0};
  for (double x : {0.1, 0.8, 1.7}) {
    const std::complex<double> jx(0.0, x);
    const std::complex<double> h =
        (s.n0 + s.n1 * jx + s.n2 * jx * jx) / (s.d0 + s.d1 * jx + s.d2 * jx * jx);
    // The complex response is worked out at s = jx and squared in magnitude, so it checks power
    // through a different path.
    EXPECT_NEAR(power(s, x), std::norm(h), 1e-14);
  }
}

std::complex<double> svfAt(const SvfCoefficients& c, double f, double fs) {
  // The tangent is the bilinear transform's frequency warping. Dividing by g makes w = 1 at the
  // frequency the filter was designed for.
  const double w = std::tan(kPi * f / fs) / c.g;
  return c.m0 + std::complex<double>(c.m2, c.m1 * w) / std::complex<double>(1.0 - w * w, c.k * w);
}

TEST(RegionFilter, ShapesPerType) {
  const double fs = 48000.0, f = 2000.0;
  struct Case {
    int type;
    double dc, atF, nyquist;  // magnitudes
  };
  const double half = 1.0 / std::sqrt(2.0);
  // The shelves and cuts pass the side of the spectrum they act on, so a High Cut's region is a
  // high-pass. They give 1/√2 at f although Q is 2, so Q does not shape them; a Bell peaks at 1.
  const Case cases[] = {
      {BandType::LowShelf, 1.0, half, 0.0},  {BandType::LowCut, 1.0, half, 0.0},
      {BandType::HighShelf, 0.0, half, 1.0}, {BandType::HighCut, 0.0, half, 1.0},
      {BandType::Bell, 0.0, 1.0, 0.0},       {BandType::Notch, 0.0, 1.0, 0.0},
      {BandType::BandPass, 0.0, 1.0, 0.0},   {BandType::Tilt, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    const SvfCoefficients r = regionFilter(c.type, f, 2.0, fs);
    EXPECT_NEAR(std::abs(svfAt(r, 0.0, fs)), c.dc, 1e-12) << c.type;
    EXPECT_NEAR(std::abs(svfAt(r, f, fs)), c.atF, 1e-12) << c.type;
    // The point lies a hair below half the rate, where the tangent has its pole, hence the wider
    // tolerance.
    EXPECT_NEAR(std::abs(svfAt(r, 0.5 * fs - 1e-9, fs)), c.nyquist, 1e-6) << c.type;
  }
  const SvfCoefficients tilt = regionFilter(BandType::Tilt, f, 2.0, fs);
  EXPECT_EQ(tilt.g, 1.0);
  EXPECT_EQ(tilt.k, 2.0);
  EXPECT_EQ(tilt.m0, 1.0);
  EXPECT_EQ(tilt.m1, 0.0);
  EXPECT_EQ(tilt.m2, 0.0);
  const SvfCoefficients bell = regionFilter(BandType::Bell, f, 4.0, fs);
  // k is 1/Q, and m1 equal to k brings the peak to exactly 1 at any Q.
  EXPECT_EQ(bell.k, 0.25);
  EXPECT_EQ(bell.m1, 0.25);
}

TEST(RegionFilter, FrequencyAboveTheLimitUses049TimesTheRate) {
  const double fs = 44100.0;
  for (int type : {BandType::Bell, BandType::LowCut, BandType::HighShelf}) {
    // At 44.1 kHz the limit is 21609 Hz. Without it, 30000 Hz would push the tangent's argument
    // past π/2 and make g negative.
    const SvfCoefficients a = regionFilter(type, 30000.0, 1.0, fs);
    const SvfCoefficients b = regionFilter(type, 0.49 * fs, 1.0, fs);
    EXPECT_DOUBLE_EQ(a.g, b.g);
  }
}

}  // namespace
}  // namespace orvane
