/*
 * Checks the designs that designBand returns for a set of band parameters and a sample rate, and
 * the conversion of a biquad to state-variable form. A design carries its analog prototype in
 * sections and its digital stages in biquads and svf, with count saying how many slots are in use.
 * The tests read those fields directly or compare digitalResponse and analogResponse at chosen
 * frequencies. Exact comparisons stand where a result must be free of rounding, tolerances where
 * two formulas meet.
 */
#include "dsp/BandDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/MatchedBell.h"
#include "dsp/MatchedSections.h"
#include "TestSupport.h"
#include "dsp/Pi.h"

namespace orvane {
namespace {

using test::band;

std::complex<double> biquadAt(const Biquad& b, double f, double fs) {
  // z1 is one sample of delay at frequency f, e^(-j2πf/fs). The denominator below starts with 1.0,
  // so the coefficients must already be divided by a0.
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
  return (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
}

TEST(BandDesign, DefaultsArePassThrough) {
  const BandDesign d;
  EXPECT_EQ(d.f0, 1000.0);
  EXPECT_EQ(d.count, 0);
  // The loop covers the slots beyond count as well, so an unused slot is a pass-through and never
  // holds leftover values.
  for (int i = 0; i < kMaxSections; ++i) {
    EXPECT_EQ(d.sections[i].n0, 1.0);
    EXPECT_EQ(d.sections[i].d0, 1.0);
    EXPECT_EQ(d.svf[i].g, 1.0);
    EXPECT_EQ(d.svf[i].k, 2.0);
    EXPECT_EQ(d.svf[i].m0, 1.0);
    EXPECT_EQ(d.biquads[i].b0, 1.0);
  }
  for (double f : {0.0, 20.0, 1000.0, 23999.0}) {
    EXPECT_EQ(digitalResponse(d, f, 48000.0), std::complex<double>(1.0));
    EXPECT_EQ(analogResponse(d, f), std::complex<double>(1.0));
  }
}

TEST(ToSvf, PassThroughAndNeutralStage) {
  const SvfCoefficients p = toSvf(Biquad{});
  EXPECT_EQ(p.g, 1.0);
  EXPECT_EQ(p.k, 2.0);
  EXPECT_EQ(p.m0, 1.0);
  EXPECT_EQ(p.m1, 0.0);
  EXPECT_EQ(p.m2, 0.0);
  // With m1 and m2 at zero the filter's states add nothing to the output, whatever g and k are, so
  // those two are not checked here.
  const SvfCoefficients n = toSvf(kNeutralFirstOrder);
  EXPECT_EQ(n.m0, 1.0);
  EXPECT_EQ(n.m1, 0.0);
  EXPECT_EQ(n.m2, 0.0);
}

TEST(ToSvf, HasExactlyTheBiquadsResponse) {
  // The cases mix complex pole pairs, first-order sections (b2 = a2 = 0), a double zero at half
  // the rate (0.01, 0.02, 0.01) and an all-pass with its pole at z = -0.999, very close to the
  // unit circle.
  const Biquad cases[] = {{0.9, -1.7, 0.82, -1.8, 0.85},
                          {0.5, 0.5, 0.0, -0.2, 0.0},
                          {1.2, -0.3, 0.1, 0.45, 0.0},
                          {0.01, 0.02, 0.01, -1.9, 0.91},
                          {0.999, 1.0, 0.0, 0.999, 0.0}};
  for (const Biquad& b : cases) {
    BandDesign d;
    d.count = 1;
    // biquads[0] keeps its pass-through default, so the response measured below comes from the
    // state-variable stage alone.
    d.svf[0] = toSvf(b);
    for (double f : {10.0, 700.0, 5000.0, 15000.0, 23000.0}) {
      const std::complex<double> want = biquadAt(b, f, 48000.0);
      EXPECT_NEAR(std::abs(digitalResponse(d, f, 48000.0) - want), 0.0,
                  1e-10 * (1 + std::abs(want)));
    }
  }
}

TEST(DesignBand, SectionCountsPerTypeAndSlope) {
  struct Case {
    int type, slope, count;
  };
  // A cut of order n = slope / 6 takes n / 2 sections, rounded up, plus one all-pass: 30 dB/oct is
  // order 5, so 3 + 1 = 4, and 96 dB/oct gives 8 + 1 = 9. A shelf stops at 24 dB/oct, so 96 counts
  // the same 3 as 24.
  const Case cases[] = {
      {BandType::Bell, 12, 2},      {BandType::LowShelf, 6, 1},   {BandType::LowShelf, 12, 2},
      {BandType::HighShelf, 18, 2}, {BandType::HighShelf, 24, 3}, {BandType::LowShelf, 96, 3},
      {BandType::Tilt, 6, 1},       {BandType::Tilt, 12, 2},      {BandType::LowCut, 6, 2},
      {BandType::LowCut, 18, 3},    {BandType::HighCut, 48, 5},   {BandType::HighCut, 96, 9},
      {BandType::LowCut, 30, 4},    {BandType::Notch, 12, 1},     {BandType::BandPass, 12, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(designBand(band(c.type, 2000, 6, 1, c.slope), 48000).count, c.count)
        << c.type << " " << c.slope;
}

TEST(DesignBand, CutPrototypes) {
  const BandDesign lc6 = designBand(band(BandType::LowCut, 100, 0, 1, 6), 48000);
  const AnalogSection& s = lc6.sections[0];
  EXPECT_EQ(s.n0, 0.0);
  EXPECT_EQ(s.n1, 1.0);
  EXPECT_EQ(s.d0, 1.0);
  EXPECT_EQ(s.d1, 1.0);
  EXPECT_EQ(s.d2, 0.0);
  // Order 3 is (s² + s + 1)(s + 1): the second-order section comes first and the first-order one,
  // with d2 = 0, last.
  const BandDesign hc18 = designBand(band(BandType::HighCut, 5000, 0, 1, 18), 48000);
  EXPECT_DOUBLE_EQ(hc18.sections[0].d1, 1.0);
  EXPECT_EQ(hc18.sections[0].d2, 1.0);
  EXPECT_EQ(hc18.sections[1].d2, 0.0);
  EXPECT_EQ(hc18.sections[1].d1, 1.0);
}

TEST(DesignBand, GainZeroIsExactlyOne) {
  for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
    for (int slope : {6, 12, 18, 24})
      for (double f0 : {30.0, 5000.0, 21000.0, 30000.0}) {
        // A Q of 3 and a slope are set on purpose at 0 dB: neither may leave a trace, not even in
        // the last bit, also for a band above half the rate.
        const BandDesign d = designBand(band(type, f0, 0.0, 3.0, slope), 44100);
        for (double f : {0.0, 20.0, 1000.0, f0, 20000.0, 22049.0})
          EXPECT_EQ(digitalResponse(d, f, 44100), std::complex<double>(1.0)) << type << " " << f0;
      }
}

TEST(DesignBand, FrequencyIsUsedUnchanged) {
  // The loop relies on the type constants being consecutive integers from Bell to Tilt. 30000 Hz
  // lies above half of 44100 Hz and must still come back in f0 unclamped.
  for (int type = BandType::Bell; type <= BandType::Tilt; ++type)
    EXPECT_EQ(designBand(band(type, 30000, 6), 44100).f0, 30000.0);
}

TEST(DesignBand, NotchAndBandPassCarryTheMatchedSectionInStateVariableForm) {
  for (int type : {BandType::Notch, BandType::BandPass}) {
    const BandDesign d = designBand(band(type, 3000, 0, 2.0), 48000);
    EXPECT_EQ(d.count, 1);
    test::expectSame(d.biquads[0], Biquad{});
    // The expected values are worked out again from the design's own prototype through the same
    // two functions, which is why exact equality can be asked for.
    const SvfCoefficients want = toSvf(matchedSection(d.sections[0], 3000, 48000));
    EXPECT_EQ(d.svf[0].g, want.g);
    EXPECT_EQ(d.svf[0].k, want.k);
    EXPECT_EQ(d.svf[0].m0, want.m0);
    EXPECT_EQ(d.svf[0].m1, want.m1);
    EXPECT_EQ(d.svf[0].m2, want.m2);
  }
  const BandDesign bp = designBand(band(BandType::BandPass, 3000, 0, 2.0), 48000);
  EXPECT_NEAR(std::abs(analogResponse(bp, 3000)), 1.0, 1e-15);
}

TEST(DesignBand, CutsEndInTheirAllPass) {
  // A first-order all-pass (c + z1) / (1 + c·z1) delays DC by (1 - c) / (1 + c) samples, so this
  // c, about 0.998, stands for 0.001 samples. A Low Cut has this fixed value at any slope and
  // frequency, while a High Cut's varies.
  const double c = (1.0 - 0.001) / (1.0 + 0.001);
  for (int slope : kSlopesDbPerOct)
    for (double f0 : {20.0, 2000.0, 30000.0}) {
      const BandDesign lc = designBand(band(BandType::LowCut, f0, 0, 1, slope), 96000);
      test::expectSame(lc.biquads[lc.count - 1], Biquad{c, 1.0, 0.0, c, 0.0});
      const BandDesign hc = designBand(band(BandType::HighCut, f0, 0, 1, slope), 96000);
      const Biquad& ap = hc.biquads[hc.count - 1];
      EXPECT_EQ(ap.b1, 1.0);
      EXPECT_EQ(ap.a1, ap.b0);
      EXPECT_LE(ap.b0, c);  // delay u = (1 − c)/(1 + c) never below 0.001 samples
      // The pole sits at -b0, so this bound and the one above keep it inside the unit circle.
      EXPECT_GT(ap.b0, -1.0);
    }
}

// Without the all-pass a matched High Cut is faster at DC than its prototype; with it the
// group delay at DC is the analog one.
TEST(DesignBand, HighCutGroupDelayAtDcFollowsThePrototype) {
  const double fs = 48000;
  for (int slope : {12, 24, 48, 96})
    for (double f0 : {200.0, 2000.0}) {
      const BandDesign d = designBand(band(BandType::HighCut, f0, 0, 1, slope), fs);
      // Close to DC the phase is proportional to frequency, so -phase / (2π·df) at 0.01 Hz gives
      // the group delay in seconds, with a phase far too small to wrap.
      const double df = 0.01;
      const double digital = -std::arg(digitalResponse(d, df, fs)) / (2 * kPi * df);
      const double analog = -std::arg(analogResponse(d, df)) / (2 * kPi * df);
      EXPECT_NEAR(digital, analog, 1e-3 * analog) << slope << " " << f0;
    }
}

TEST(DesignBand, BellAtOrAboveHalfTheRateUsesTheMatchedBell) {
  // 22050 Hz is exactly half the rate, so the boundary itself belongs to the matched bell. The
  // count stays 2, with the second stage neutral.
  for (double f0 : {22050.0, 25000.0, 30000.0}) {
    const BandDesign d = designBand(band(BandType::Bell, f0, 9, 2), 44100);
    ASSERT_EQ(d.count, 2);
    test::expectSame(d.biquads[0], matchedBell(f0, 9, 2, 44100));
    test::expectSame(d.biquads[1], kNeutralFirstOrder);
  }
}

TEST(DesignBand, AnalogBellAtItsFrequencyHasItsGain) {
  for (double g : {-120.0, -12.0, 3.0, 30.0})
    EXPECT_NEAR(std::abs(analogResponse(designBand(band(BandType::Bell, 700, g, 0.3), 48000), 700)),
                std::pow(10.0, g / 20), 1e-12 * std::pow(10.0, g / 20));
}

// A cut and the boost of the same size cancel: every fitted and matched stage of a cut is
// designed as the inverse of the boost.
TEST(DesignBand, BoostAndCutAreInverses) {
  for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
    for (int slope : {6, 12, 18, 24})
      for (double fs : {44100.0, 96000.0})
        for (double f0 : {100.0, 8000.0, 20500.0}) {
          const BandDesign up = designBand(band(type, f0, 10, 1.3, slope), fs);
          const BandDesign down = designBand(band(type, f0, -10, 1.3, slope), fs);
          double worst = 0;
          for (int i = 0; i <= 60; ++i) {
            // 61 points spaced evenly in log frequency run from 20 Hz to 0.4999 of the rate, which
            // is about 22046 Hz at 44.1 kHz.
            const double f = 20 * std::pow(0.4999 * fs / 20, i / 60.0);
            worst = std::max(
                worst,
                std::abs(std::abs(digitalResponse(up, f, fs) * digitalResponse(down, f, fs)) - 1));
          }
          // The matched first-order stage (odd orders) is not designed through an inverse; its
          // cut misses the boost's inverse by under 0.01 dB (measured 0.0075 dB at 44.1 kHz).
          const bool firstOrderStage = type != BandType::Bell && (slope == 6 || slope == 18);
          // A deviation of 1e-3 is about 0.0087 dB, just above the measured miss.
          EXPECT_LT(worst, firstOrderStage ? 1e-3 : 1e-9)
              << type << " " << slope << " " << fs << " " << f0;
        }
}

}  // namespace
}  // namespace orvane
