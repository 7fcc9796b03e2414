#include "dsp/EconomicalDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "dsp/BandPrototypes.h"
#include "dsp/MatchedBell.h"
#include "dsp/MatchedSections.h"
#include "dsp/Pi.h"
#include "TestSupport.h"

namespace orvane {
namespace {

using test::band;

bool sameDesign(const BandDesign& a, const BandDesign& b) {
  if (a.count != b.count || a.f0 != b.f0) return false;
  for (int i = 0; i < a.count; ++i) {
    const Biquad &x = a.biquads[i], &y = b.biquads[i];
    const SvfCoefficients &p = a.svf[i], &q = b.svf[i];
    if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2) return false;
    if (p.g != q.g || p.k != q.k || p.m0 != q.m0 || p.m1 != q.m1 || p.m2 != q.m2) return false;
  }
  return true;
}

TEST(EconomicalDesign, ToleranceConstants) {
  EXPECT_DOUBLE_EQ(kPlainTolerance, std::pow(10.0, 0.007));
  EXPECT_DOUBLE_EQ(kPlainTopTolerance, std::pow(10.0, 0.08));
  EXPECT_DOUBLE_EQ(kPlainMatchTolerance, std::pow(10.0, 0.0008));
  EXPECT_DOUBLE_EQ(kBlendTolerance, std::pow(10.0, 0.002));
}

TEST(EconomicalDesign, ZeroGainIsPlainAndExactlyOne) {
  const BandDesign bell = designBandEco(band(BandType::Bell, 1000, 0.0), 48000, nullptr, true);
  EXPECT_EQ(bell.count, 1);
  const BandDesign shelf =
      designBandEco(band(BandType::LowShelf, 1000, 0.0, 1, 24), 48000, nullptr, true);
  EXPECT_EQ(shelf.count, 2);
  for (const BandDesign* d : {&bell, &shelf})
    for (int i = 0; i < d->count; ++i) test::expectSame(d->biquads[i], Biquad{});
  for (double f : {20.0, 1000.0, 23000.0}) {
    EXPECT_EQ(digitalResponse(bell, f, 48000), std::complex<double>(1.0));
    EXPECT_EQ(digitalResponse(shelf, f, 48000), std::complex<double>(1.0));
  }
}

TEST(EconomicalDesign, OtherTypesAndSteepShelvesGetTheFullDesign) {
  const BandParams cases[] = {
      band(BandType::LowShelf, 2000, 3.0, 1, 12), band(BandType::HighShelf, 9000, -6.0, 2, 24),
      band(BandType::Tilt, 500, 4.0, 1, 12),      band(BandType::LowCut, 80, 0.0, 1, 48),
      band(BandType::Notch, 3000, 0.0, 5),        band(BandType::BandPass, 700, 0.0, 0.5),
  };
  for (const BandParams& b : cases)
    for (bool strict : {false, true})
      EXPECT_TRUE(sameDesign(designBandEco(b, 48000, nullptr, strict), designBand(b, 48000)))
          << b.type;
}

TEST(EconomicalDesign, PlainBellWhereTheMatchedBellIsCloseEnough) {
  // At 1 kHz the matched bell follows the prototype within 0.07 dB and the full design
  // within 0.008 dB: one section instead of two.
  const BandParams b = band(BandType::Bell, 1000, 6.0, 1.0);
  const BandDesign d = designBandEco(b, 48000, nullptr, true);
  ASSERT_EQ(d.count, 1);
  test::expectSame(d.biquads[0], matchedBell(1000, 6.0, 1.0, 48000));
  EXPECT_TRUE(plainHolds(b, d, 48000));
  EXPECT_TRUE(plainMatches(d, designBand(b, 48000), 48000));
  // At 16 kHz and 44.1 kHz it is not: the full design.
  const BandParams high = band(BandType::Bell, 16000, 12.0, 1.0);
  EXPECT_TRUE(sameDesign(designBandEco(high, 44100, nullptr, false), designBand(high, 44100)));
}

TEST(EconomicalDesign, BellAboveHalfTheRateSkipsThePrototypeCheck) {
  const BandParams b = band(BandType::Bell, 26000, 12.0, 1.0);
  const BandDesign d = designBandEco(b, 44100, nullptr, false);
  ASSERT_EQ(d.count, 1);
  test::expectSame(d.biquads[0], matchedBell(26000, 12.0, 1.0, 44100));
}

// Whatever it returns is either the full design or a plain design that passed its checks.
TEST(EconomicalDesign, PlainResultsAlwaysPassTheirChecks) {
  int plain = 0, full = 0;
  for (double fs : {44100.0, 96000.0})
    for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
      for (double f : {40.0, 400.0, 4000.0, 12000.0, 19000.0})
        for (double q : {0.3, 1.0, 6.0})
          for (double g : {-18.0, -1.0, 2.5, 15.0})
            for (bool strict : {false, true}) {
              const BandParams b = band(type, f, g, q, 6);
              const BandDesign d = designBandEco(b, fs, nullptr, strict);
              const BandDesign f2 = designBand(b, fs);
              if (sameDesign(d, f2)) {
                ++full;
                continue;
              }
              ++plain;
              EXPECT_TRUE(plainHolds(b, d, fs)) << type << " " << f << " " << q << " " << g;
              if (strict) {
                EXPECT_TRUE(plainMatches(d, f2, fs)) << type << " " << f << " " << q << " " << g;
              }
            }
  // Both outcomes occur over this grid.
  EXPECT_GT(plain, 0);
  EXPECT_GT(full, 0);
}

// What a check says when every one of its points is looked at: 1 within, 0 outside, -1 when
// a point lies too close to its tolerance for this evaluation to tell.
int everyPoint(int points, double from, double fs, double (*tolerance)(double),
               double (*left)(double), double (*right)(double)) {
  const double r = std::pow(std::min(0.4999 * fs, 20000.0) / from, 1.0 / (points - 1));
  int verdict = 1;
  for (int k = 0; k < points; ++k) {
    const double f = from * std::pow(r, k);
    const double distance = std::abs(std::log(left(f) / right(f))) - std::log(tolerance(f));
    if (std::abs(distance) < 1e-9) return -1;
    if (distance > 0.0) verdict = 0;
  }
  return verdict;
}

// The plain design of a Bell or 6 dB/oct shelf, as the economical design makes it.
BandDesign plainOf(const BandParams& b, double fs) {
  BandDesign d;
  d.f0 = b.freq;
  d.count = gainSections(b, b.gain, d.sections);
  for (int i = 0; i < d.count; ++i)
    d.biquads[i] = b.type == BandType::Bell ? matchedBell(b.freq, b.gain, b.q, fs)
                                            : matchedSection(d.sections[i], b.freq, fs);
  return d;
}

// The checks stop at the first stretch of points with one outside its tolerance; over a sweep
// of plain designs, passing and failing, they say what looking at every point says. Each check
// also sees a neighbour that differs only around the band, wherever it lies: the prototype
// 0.1 dB up, and a plain design 0.02 dB up to match against.
TEST(EconomicalDesign, ChecksSayWhatEveryPointSays) {
  static BandDesign plain, full;
  static double rate;
  struct Power {
    static double of(const BandDesign& d, double f) {
      double p = 1.0;
      for (int i = 0; i < d.count; ++i) p *= test::biquadPower(d.biquads[i], 2.0 * kPi * f / rate);
      return p;
    }
  };
  int verdicts[2][2] = {};
  for (double fs : {44100.0, 48000.0, 96000.0})
    for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf})
      for (double f : {30.0, 300.0, 2000.0, 6000.0, 11000.0, 15000.0, 19000.0})
        for (double q : {0.4, 1.0, 4.0})
          for (double g : {-15.0, -3.0, 1.0, 8.0}) {
            const BandParams b = band(type, f, g, q, 6);
            rate = fs;
            for (bool neighbour : {false, true}) {
              plain = plainOf(b, fs);
              if (neighbour) gainSections(b, g + 0.1, plain.sections);
              const int holds = everyPoint(
                  24, 1000.0, fs,
                  [](double x) { return x <= 16000.0 ? kPlainTolerance : kPlainTopTolerance; },
                  [](double x) { return std::norm(analogResponse(plain, x)); },
                  [](double x) { return Power::of(plain, x); });
              if (holds >= 0) {
                EXPECT_EQ(plainHolds(b, plain, fs), holds == 1)
                    << type << " " << f << " " << q << " " << g << " " << neighbour;
                ++verdicts[0][holds];
              }
            }
            plain = plainOf(b, fs);
            for (bool neighbour : {false, true}) {
              full = neighbour ? plainOf(band(type, f, g + 0.02, q, 6), fs) : designBand(b, fs);
              const int matches = everyPoint(
                  48, 20.0, fs, [](double) { return kPlainMatchTolerance; },
                  [](double x) { return Power::of(plain, x); },
                  [](double x) { return Power::of(full, x); });
              if (matches >= 0) {
                EXPECT_EQ(plainMatches(plain, full, fs), matches == 1)
                    << type << " " << f << " " << q << " " << g << " " << neighbour;
                EXPECT_EQ(plainMatches(full, plain, fs), matches == 1)
                    << type << " " << f << " " << q << " " << g << " " << neighbour;
                ++verdicts[1][matches];
              }
            }
          }
  // Both verdicts of both checks occur over this sweep.
  for (const auto& check : verdicts) {
    EXPECT_GT(check[0], 0);
    EXPECT_GT(check[1], 0);
  }
}

// A flat one-section design offset by a constant gain sits exactly at a known distance from
// its flat prototype and from the unshifted design.
BandDesign flatDesign(double offsetDb) {
  BandDesign d;
  d.count = 1;
  d.biquads[0].b0 = std::pow(10.0, offsetDb / 20);
  return d;
}

TEST(EconomicalDesign, AcceptanceTolerancesAtTheirEdges) {
  const BandParams b = band(BandType::Bell, 1000, 0.0);
  EXPECT_TRUE(plainHolds(b, flatDesign(0.069), 48000));
  EXPECT_FALSE(plainHolds(b, flatDesign(0.071), 48000));
  EXPECT_TRUE(plainHolds(b, flatDesign(-0.069), 48000));
  EXPECT_FALSE(plainHolds(b, flatDesign(-0.071), 48000));
  EXPECT_TRUE(plainHolds(b, BandDesign{}, 48000));  // no sections
  EXPECT_TRUE(plainMatches(flatDesign(0.0079), flatDesign(0.0), 48000));
  EXPECT_FALSE(plainMatches(flatDesign(0.0081), flatDesign(0.0), 48000));
  EXPECT_FALSE(plainMatches(flatDesign(0.0), flatDesign(0.0081), 48000));
}

TEST(BlendStages, MixesCoefficientsAndKeepsTheFirstCounts) {
  GainStages a, b;
  a.biquadCount = 1;
  a.firstCount = 1;
  a.biquads[0] = {1, 2, 3, 4, 5};
  a.firsts[0] = {1, 1, 0, 1, 0};
  b.biquadCount = 2;
  b.firstCount = 2;
  b.biquads[0] = {3, 2, 1, 0, -1};
  b.firsts[0] = {3, -1, 0, 0, 0};
  const GainStages m = blendStages(a, b, 0.25);
  EXPECT_EQ(m.biquadCount, 1);
  EXPECT_EQ(m.firstCount, 1);
  test::expectSame(m.biquads[0], Biquad{1.5, 2, 2.5, 3, 3.5});
  test::expectSame(m.firsts[0], Biquad{1.5, 0.5, 0, 0.75, 0});
  EXPECT_EQ(stagesPower(GainStages{}, 0.3), 1.0);
}

}  // namespace
}  // namespace orvane
