#include "dsp/MatchedSections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dsp/BandPrototypes.h"
#include "TestSupport.h"
#include "dsp/Pi.h"

namespace orvane {
namespace {

using test::biquadPower;

AnalogSection swapped(const AnalogSection& s) { return {s.d0, s.d1, s.d2, s.n0, s.n1, s.n2}; }

// The sections that reach the matched design's exact-match paths (first-order with and
// without DC gain, the double zero at DC, the general numerator fit).
struct MatchCase {
  const char* name;
  AnalogSection section;
};

const MatchCase kMatchCases[] = {
    {"first-order high cut", {1, 0, 0, 1, 1, 0}},
    {"first-order low cut", {0, 1, 0, 1, 1, 0}},
    {"first-order high shelf +9", {1, 1.679, 0, 1, 1 / 1.679, 0}},
    {"first-order low shelf -9", {1 / 1.679, 1, 0, 1.679, 1, 0}},
    {"second-order low cut", {0, 0, 1, 1, 1.414, 1}},
    {"second-order high cut", {1, 0, 0, 1, 0.765, 1}},
    {"band pass Q 2", {0, 0.5, 0, 1, 0.5, 1}},
    {"high shelf cut section", {1, 0.8, 0.5, 1, 1.6, 2.0}},
    {"low shelf boost section", {2.0, 1.6, 1, 0.5, 0.8, 1}},
};

// Digital squared magnitude equals the analog one at wc = min(w0, 0.9π), also for bands above
// 0.9 of half the sample rate and beyond half the sample rate.
TEST(MatchedSection, MatchesTheAnalogPowerExactlyAtTheMatchFrequency) {
  for (const MatchCase& c : kMatchCases)
    for (double fs : {22050.0, 44100.0, 96000.0, 384000.0})
      for (double f0 : {40.0, 1000.0, 9000.0, 0.46 * fs, 0.7 * fs}) {
        const Biquad b = matchedSection(c.section, f0, fs);
        const double w0 = 2 * kPi * f0 / fs;
        const double wc = std::min(w0, 0.9 * kPi);
        const double analog = power(c.section, wc / w0);
        // Rounding only: at ω ≈ 1e-3 the power forms work with s ≈ 1e-7.
        EXPECT_NEAR(biquadPower(b, wc) / analog, 1.0, 1e-8)
            << c.name << " fs " << fs << " f0 " << f0;
      }
}

TEST(MatchedSection, FirstOrderSectionsStayFirstOrder) {
  for (double fs : {44100.0, 192000.0})
    for (double f0 : {20.0, 3000.0, 30000.0}) {
      const Biquad lowCut = matchedSection({0, 1, 0, 1, 1, 0}, f0, fs);
      EXPECT_EQ(lowCut.b2, 0.0);
      EXPECT_EQ(lowCut.a2, 0.0);
      EXPECT_EQ(lowCut.b1, -lowCut.b0);  // a zero at DC
      const Biquad shelf = matchedSection({1, 2, 0, 1, 0.5, 0}, f0, fs);
      EXPECT_EQ(shelf.b2, 0.0);
      EXPECT_EQ(shelf.a2, 0.0);
      EXPECT_LT(std::abs(shelf.a1), 1.0);
      EXPECT_NEAR(biquadPower(shelf, 0.0), 1.0, 1e-12);  // the prototype's DC gain
    }
}

// A section whose zeros lie below its poles is designed through its inverse; a Bell section
// (zeros and poles at the same frequency) is not.
TEST(MatchedSection, ZerosBelowPolesAreDesignedThroughTheInverse) {
  const AnalogSection boost{1, 1.2, 2.0, 1, 0.6, 0.5};  // a boosting high-shelf section
  for (double fs : {44100.0, 96000.0})
    for (double f0 : {200.0, 12000.0}) {
      const Biquad direct = matchedSection(swapped(boost), f0, fs);
      test::expectSame(matchedSection(boost, f0, fs), test::inverse(direct));
    }
  // Inverting a Bell section would also give a valid design; it must keep its own poles.
  const AnalogSection bell{1, 2.0, 1, 1, 0.5, 1};
  const Biquad b = matchedSection(bell, 1000.0, 48000.0);
  double a1, a2;
  matchedPoles(2 * kPi * 1000.0 / 48000.0, 0.25, a1, a2);
  EXPECT_EQ(b.a1, a1);
  EXPECT_EQ(b.a2, a2);
}

struct NotchCase {
  double f0, q, fs;
};

TEST(MatchedSection, NotchZerosLieOnTheUnitCircleAtTheNotch) {
  const NotchCase cases[] = {{50, 0.5, 44100},   {1000, 4, 44100},    {10000, 1, 44100},
                             {19000, 10, 44100}, {16000, 0.1, 48000}, {30000, 2, 96000},
                             {100, 40, 384000},  {15, 0.025, 22050}};
  for (const NotchCase& c : cases) {
    const Biquad b = matchedSection({1, 0, 1, 1, 1 / c.q, 1}, c.f0, c.fs);
    ASSERT_TRUE(test::finite(b));
    EXPECT_TRUE(test::stable(b)) << c.f0 << " " << c.q;
    EXPECT_EQ(b.b2, b.b0) << c.f0;  // |zero| = 1
    EXPECT_NEAR(-b.b1 / (2 * b.b0), std::cos(2 * kPi * c.f0 / c.fs), 1e-12) << c.f0;
    EXPECT_NEAR(biquadPower(b, 0.0), 1.0, 1e-9) << c.f0;
    EXPECT_LT(biquadPower(b, 2 * kPi * c.f0 / c.fs), 1e-15) << c.f0;  // below −150 dB
  }
}

TEST(MatchedSection, NotchAboveHalfTheRateHasRealZeros) {
  for (double f0 : {26000.0, 30000.0}) {
    const Biquad b = matchedSection({1, 0, 1, 1, 1, 1}, f0, 44100.0);
    ASSERT_TRUE(test::finite(b));
    // Real zeros (here a double zero: the minimum-phase factor of the reciprocal pair).
    EXPECT_GE(b.b1 * b.b1, 4 * b.b0 * b.b2 * (1 - 1e-9));
    EXPECT_GT(biquadPower(b, kPi), 1e-6);
  }
}

// At exactly half the sample rate the fit's floor is 0/0: the design must stay finite, with
// its double zero at z = −1.
TEST(MatchedSection, NotchAtExactlyHalfTheRateIsFinite) {
  for (double fs : {44100.0, 48000.0, 96000.0})
    for (double q : {0.1, 1.0, 10.0}) {
      const Biquad b = matchedSection({1, 0, 1, 1, 1 / q, 1}, fs / 2, fs);
      ASSERT_TRUE(test::finite(b)) << fs << " " << q;
      EXPECT_TRUE(test::stable(b));
      EXPECT_NEAR(b.b1 / b.b0, 2.0, 1e-12);
      EXPECT_NEAR(b.b2 / b.b0, 1.0, 1e-12);
    }
}

TEST(MatchedSection, VeryLowNotchKeepsTheMatchedPoles) {
  const double fs = 384000.0, f0 = 15.0, q = 3.0;  // w0 ≈ 0.00025 rad/sample
  const Biquad b = matchedSection({1, 0, 1, 1, 1 / q, 1}, f0, fs);
  double a1, a2;
  matchedPoles(2 * kPi * f0 / fs, 1 / (2 * q), a1, a2);
  EXPECT_EQ(b.a1, a1);
  EXPECT_EQ(b.a2, a2);
}

double maxAbs(const double* xs, const double* ys, int n, double a) {
  double e = 0;
  for (int i = 0; i < n; ++i) e = std::max(e, std::abs(xs[i] + a * ys[i]));
  return e;
}

TEST(MinimaxLine, FindsTheMinimaxOfSmallProblems) {
  const double xs1[] = {-1, -3}, ys1[] = {1, 1};  // |a − 1|, |a − 3|: a = 2
  EXPECT_NEAR(minimaxLine(xs1, ys1, 2, 0.0), 2.0, 1e-9);
  EXPECT_NEAR(minimaxLine(xs1, ys1, 2, 1e6), 2.0, 1e-6);
  const double xs2[] = {0, -4}, ys2[] = {1, 2};  // |a|, |2a − 4|: a = 4/3
  EXPECT_NEAR(minimaxLine(xs2, ys2, 2, -50.0), 4.0 / 3.0, 1e-9);
}

TEST(MinimaxLine, AgreesWithADenseSearchOnRandomProblems) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    double xs[20], ys[20];
    const int n = 2 + trial % 18;
    for (int i = 0; i < n; ++i) xs[i] = u(rng), ys[i] = u(rng);
    const double a = minimaxLine(xs, ys, n, u(rng) * 10);
    // E is convex: a golden-section search gives the reference minimum.
    double lo = -1e4, hi = 1e4;
    for (int it = 0; it < 200; ++it) {
      const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
      if (maxAbs(xs, ys, n, m1) < maxAbs(xs, ys, n, m2))
        hi = m2;
      else
        lo = m1;
    }
    EXPECT_LE(maxAbs(xs, ys, n, a), maxAbs(xs, ys, n, 0.5 * (lo + hi)) + 1e-9) << trial;
  }
}

TEST(MinimaxLine, DegenerateInputsReturnTheStart) {
  const double xs[] = {1, -2, 3}, zeros[] = {0, 0, 0};
  EXPECT_EQ(minimaxLine(xs, zeros, 3, 0.25), 0.25);
  EXPECT_EQ(minimaxLine(xs, xs, 0, -3.0), -3.0);
  // The largest residual cannot be moved by a (its ys is 0): the start is already optimal.
  const double xs2[] = {5, 1, -1}, ys2[] = {0, 1, 2};
  EXPECT_EQ(minimaxLine(xs2, ys2, 3, 0.5), 0.5);
}

TEST(Spectrum, Lowest) {
  EXPECT_EQ((Spectrum{1, 1, 0}.lowest()), 1.0);
  EXPECT_EQ((Spectrum{1, 1, -1}.lowest()), 0.0);
  EXPECT_EQ((Spectrum{2, 0.5, 3}.lowest()), 0.5);
  // A convex form with its vertex inside (0, 1): compare with a dense scan.
  const Spectrum s{1.0, 2.0, -0.6};
  double low = 1e9;
  for (int i = 0; i <= 100000; ++i) low = std::min(low, s.at(i / 100000.0));
  EXPECT_NEAR(s.lowest(), low, 1e-9);
}

TEST(Spectrum, FactoringReproducesThePowerForm) {
  const Biquad b{0.7, -0.3, 0.2, 0.0, 0.0};
  const double p = b.b0 + b.b1 + b.b2, m = b.b0 - b.b1 + b.b2;
  double c0, c1, c2;
  factorSpectrum({p * p, m * m, -4 * b.b0 * b.b2}, c0, c1, c2);
  EXPECT_NEAR(c0, b.b0, 1e-14);
  EXPECT_NEAR(c1, b.b1, 1e-14);
  EXPECT_NEAR(c2, b.b2, 1e-14);
}

TEST(FreeFit, SolvesConsistentRowsExactlyAndHasNoAnswerWithoutRows) {
  FitPoints rows;
  const double nyq = 0.3, cross = -0.05;
  for (int i = 0; i < 10; ++i) {
    rows.nyquistCoef[i] = 1.0 + i;
    rows.crossCoef[i] = 0.5 * i * i - 2.0;
    rows.target[i] = rows.nyquistCoef[i] * nyq + rows.crossCoef[i] * cross;
  }
  rows.count = 10;
  const Spectrum fit = freeFit({2.0, 0, 0}, rows, 10);
  EXPECT_EQ(fit.dc, 2.0);
  EXPECT_NEAR(fit.nyquist, nyq, 1e-9);
  EXPECT_NEAR(fit.cross, cross, 1e-9);

  const Spectrum none = freeFit({1.0, 0, 0}, FitPoints{}, 0);
  EXPECT_TRUE(std::isnan(none.nyquist));
  EXPECT_TRUE(std::isnan(none.cross));
  EXPECT_FALSE(none.lowest() > 0.0);
}

TEST(FreeFit, ReweightingApproachesTheMinimax) {
  // One free value in effect (cross rows 0): plain least squares would give the mean 1.5 of
  // {0, 0, 0, 6}; the reweighted fit moves towards the minimax 3.
  FitPoints rows;
  const double targets[] = {0, 0, 0, 6};
  for (int i = 0; i < 4; ++i) {
    rows.nyquistCoef[i] = 1.0;
    rows.crossCoef[i] = i == 3 ? 1.0 : 0.0;
    rows.target[i] = targets[i];
  }
  rows.count = 4;
  rows.crossCoef[3] = 0.0;
  rows.crossCoef[0] = 1e-3;  // keep the 2×2 system regular
  const Spectrum fit = freeFit({1.0, 0, 0}, rows, 4);
  EXPECT_GT(fit.nyquist, 1.5);
  EXPECT_LT(fit.nyquist, 3.0 + 1e-9);
}

}  // namespace
}  // namespace orvane
