#include "dsp/MatchedBell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/BandPrototypes.h"
#include "dsp/MatchedSections.h"
#include "TestSupport.h"
#include "dsp/Pi.h"

namespace orvane {
namespace {

using test::biquadPower;

struct BellCase {
  double f0, gainDb, q, fs;
};

const BellCase kBells[] = {
    {1000, 12, 1, 44100},    {16000, 12, 1, 44100},   {16000, 6, 4, 44100},
    {20000, 18, 0.5, 44100}, {21000, 3, 10, 44100},   {24000, 12, 1, 44100},
    {30000, 30, 2, 44100},   {40, 120, 0.025, 48000}, {18000, 0.1, 40, 48000},
    {100000, 24, 1, 192000}, {15, 60, 8, 384000},
};

TEST(MatchedBell, CutIsTheExactInverseOfTheBoost) {
  for (const BellCase& c : kBells) {
    const Biquad boost = matchedBell(c.f0, c.gainDb, c.q, c.fs);
    test::expectSame(matchedBell(c.f0, -c.gainDb, c.q, c.fs), test::inverse(boost));
  }
}

TEST(MatchedBell, StableWithUnityDcAndExactGainAtTheBand) {
  for (const BellCase& c : kBells) {
    const Biquad b = matchedBell(c.f0, c.gainDb, c.q, c.fs);
    ASSERT_TRUE(test::finite(b));
    EXPECT_TRUE(test::stable(b)) << c.f0;
    EXPECT_NEAR(biquadPower(b, 0.0), 1.0, 1e-8) << c.f0;
    // Exactly matched at the band up to half the sample rate (above it the design leans
    // towards a free fit). The power forms lose digits as s = sin²(ω/2) falls: at 15 Hz and
    // 384 kHz (s ≈ 1.5e-8) a 60 dB bell meets its gain to 0.004 dB only.
    const double w0 = 2 * kPi * c.f0 / c.fs;
    const double s = std::pow(std::sin(w0 / 2), 2);
    if (c.f0 < c.fs / 2) {
      EXPECT_NEAR(10 * std::log10(biquadPower(b, w0)), c.gainDb, s > 1e-6 ? 1e-8 : 0.01) << c.f0;
    }
  }
}

// At extreme gain and Q far below the sample rate the fitted zeros of the boost can land on
// the unit circle, where they would be the cut's poles; the matched zeros serve then.
TEST(MatchedBell, ExtremeCutsKeepTheirPolesInside) {
  const BellCase cases[] = {{15, 120, 40, 384000}, {25.8, 120, 40, 352800}, {15, 120, 40, 192000}};
  for (const BellCase& c : cases) {
    const Biquad cut = matchedBell(c.f0, -c.gainDb, c.q, c.fs);
    ASSERT_TRUE(test::finite(cut));
    EXPECT_TRUE(test::stable(cut)) << c.f0 << " " << c.fs;
    EXPECT_NEAR(biquadPower(cut, 0.0), 1.0, 1e-6);
  }
}

AnalogSection bellSection(double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40.0);
  return {1, a / q, 1, 1, 1 / (a * q), 1};
}

AnalogSection swapped(const AnalogSection& s) { return {s.d0, s.d1, s.d2, s.n0, s.n1, s.n2}; }

void expectInverse(const ThirdOrderFit& fit, const ThirdOrderFit& of) {
  test::expectSame(fit.second, test::inverse(of.second));
  EXPECT_EQ(fit.first.b0, 1.0 / of.first.b0);
  EXPECT_EQ(fit.first.b1, of.first.a1 / of.first.b0);
  EXPECT_EQ(fit.first.a1, of.first.b1 / of.first.b0);
  EXPECT_EQ(fit.first.b2, 0.0);
  EXPECT_EQ(fit.first.a2, 0.0);
  EXPECT_EQ(fit.ok, of.ok);
}

// A cutting Bell and a boosting High Shelf section are fitted through their inverses.
// A kept grid gives exactly the bell of a fresh one, through gain moves and after the
// frequency, Q or rate change under it.
TEST(MatchedBell, AKeptGridGivesTheSameBell) {
  struct Step {
    double f0, gain, q, fs;
  };
  const Step steps[] = {{1000.0, 3.0, 1.0, 48000.0},  {1000.0, -7.25, 1.0, 48000.0},
                        {1000.0, 11.0, 1.0, 48000.0}, {1200.0, 11.0, 1.0, 48000.0},
                        {1200.0, 11.0, 4.0, 48000.0}, {1200.0, -2.0, 4.0, 96000.0},
                        {30000.0, 6.0, 0.5, 44100.0}, {30000.0, -6.0, 0.5, 44100.0}};
  BellGrid grid;
  for (const Step& s : steps) {
    const Biquad kept = matchedBell(s.f0, s.gain, s.q, s.fs, &grid);
    const Biquad fresh = matchedBell(s.f0, s.gain, s.q, s.fs);
    EXPECT_EQ(kept.b0, fresh.b0) << s.f0 << " " << s.gain;
    EXPECT_EQ(kept.b1, fresh.b1) << s.f0 << " " << s.gain;
    EXPECT_EQ(kept.b2, fresh.b2) << s.f0 << " " << s.gain;
    EXPECT_EQ(kept.a1, fresh.a1) << s.f0 << " " << s.gain;
    EXPECT_EQ(kept.a2, fresh.a2) << s.f0 << " " << s.gain;
  }
}

TEST(FitThird, CutsAreFittedThroughTheirInverses) {
  for (double fs : {44100.0, 96000.0}) {
    const AnalogSection boostBell = bellSection(9, 1.5);
    expectInverse(fitThird(swapped(boostBell), 5000, fs, nullptr, 0),
                  fitThird(boostBell, 5000, fs, nullptr, 0));
    AnalogSection shelf[kMaxSections];
    BandParams hs;
    hs.type = BandType::HighShelf;
    hs.slope = 12;
    hs.q = 0.8;
    gainSections(hs, 9, shelf);  // its zeros lie below its poles
    expectInverse(fitThird(shelf[0], 8000, fs, nullptr, 0),
                  fitThird(swapped(shelf[0]), 8000, fs, nullptr, 0));
  }
}

// A 0 dB section is fitted exactly, so the largest error before reweighting can be 0; the
// fit must still come out finite, and flat.
TEST(FitThird, FlatSectionFitsToOne) {
  for (double fs : {44100.0, 192000.0})
    for (double f0 : {100.0, 5000.0, 18000.0}) {
      const ThirdOrderFit fit = fitThird(bellSection(0, 1.5), f0, fs, nullptr, 0);
      ASSERT_TRUE(test::finite(fit.second) && test::finite(fit.first)) << f0;
      for (double f : {20.0, f0, 0.45 * fs}) {
        const double w = 2 * kPi * f / fs;
        EXPECT_NEAR(biquadPower(fit.second, w) * biquadPower(fit.first, w), 1.0, 1e-8)
            << f0 << " " << f;
      }
    }
}

TEST(FitThird, WeightZeroIgnoresTheReference) {
  const AnalogSection s = bellSection(12, 2);
  const Biquad ref = matchedBell(19000, 12, 2, 44100);
  const ThirdOrderFit a = fitThird(s, 19000, 44100, nullptr, 0);
  const ThirdOrderFit b = fitThird(s, 19000, 44100, &ref, 0);
  test::expectSame(a.second, b.second);
  test::expectSame(a.first, b.first);
}

// The fit follows the analog section closely where a matched biquad cannot: near half the
// sample rate.
TEST(FitThird, FollowsTheSectionBetterThanTheMatchedBiquad) {
  const double fs = 44100;
  for (double f0 : {8000.0, 12000.0, 16000.0}) {
    const AnalogSection s = bellSection(12, 1);
    const ThirdOrderFit fit = fitThird(s, f0, fs, nullptr, 0);
    ASSERT_TRUE(fit.ok);
    const Biquad matched = matchedBell(f0, 12, 1, fs);
    double fitErr = 0, matchedErr = 0;
    for (int i = 0; i <= 200; ++i) {
      const double f = 20 * std::pow(1000.0, i / 200.0);
      const double w = 2 * kPi * f / fs;
      const double analog = 10 * std::log10(power(s, f / f0));
      fitErr = std::max(
          fitErr, std::abs(10 * std::log10(biquadPower(fit.second, w) * biquadPower(fit.first, w)) -
                           analog));
      matchedErr =
          std::max(matchedErr, std::abs(10 * std::log10(biquadPower(matched, w)) - analog));
    }
    EXPECT_LT(fitErr, 0.05) << f0;
    EXPECT_LT(fitErr, matchedErr) << f0;
  }
}

}  // namespace
}  // namespace orvane
