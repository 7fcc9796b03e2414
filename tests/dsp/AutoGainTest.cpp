// The auto-gain level: its values for typical settings, its limits, its cache and that it
// stays finite whatever the bands hold.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "dsp/AutoGain.h"
#include "TestSupport.h"

namespace orvane {
namespace {

using Bands = std::array<BandParams, kBandCount>;

using test::band;

double levelOf(const Bands& bands, double fs = 48000.0) {
  AutoGain g;
  return g.db(bands, fs);
}

TEST(AutoGain, NoActiveBandAndFlatBandsGiveZero) {
  Bands bands;
  EXPECT_EQ(levelOf(bands), 0.0);
  bands[3] = band(BandType::Bell, 1000.0, 12.0);
  bands[3].active = false;  // an inactive band's settings do not count
  EXPECT_EQ(levelOf(bands), 0.0);
  for (int b = 0; b < kBandCount; ++b)
    bands[b] = band(BandType::Bell, 30.0 * (b + 1) * (b + 1), 0.0, 0.3 + b);
  EXPECT_NEAR(levelOf(bands), 0.0, 1e-9);
}

TEST(AutoGain, BoostsGiveNegativeAndCutsPositiveLevels) {
  struct Case {
    BandParams b;
    double low, high;  // expected range of the level
  };
  const Case cases[] = {
      // A bell covers only part of the range, so it is compensated by less than its gain.
      {band(BandType::Bell, 1000.0, 6.0), -6.0, -0.1},
      {band(BandType::Bell, 1000.0, -6.0), 0.1, 6.0},
      {band(BandType::LowCut, 10000.0, 0.0), 3.0, 30.0},
      {band(BandType::HighShelf, 1000.0, 12.0, 0.7, 24), -12.0, -6.0},
      {band(BandType::LowShelf, 1000.0, 12.0, 0.7, 24), -12.0, -1.0},
      {band(BandType::Tilt, 1000.0, 12.0), -12.0, 0.0},
  };
  for (const Case& k : cases) {
    Bands bands;
    bands[5] = k.b;
    const double level = levelOf(bands);
    EXPECT_GT(level, k.low) << k.b.type << " " << k.b.gain;
    EXPECT_LT(level, k.high) << k.b.type << " " << k.b.gain;
  }
}

TEST(AutoGain, IsLimitedToThirtyDb) {
  Bands cut, boost;
  for (int b = 0; b < kBandCount; ++b) {
    cut[b] = band(BandType::HighCut, 20.0, 0.0, 1.0, 96);
    boost[b] = band(BandType::LowShelf, 20000.0, 30.0, 0.7, 24);
  }
  EXPECT_EQ(levelOf(cut), 30.0);
  EXPECT_EQ(levelOf(boost), -30.0);
}

// A mean power below 10^−3 reaches the limit; just above it, the level stays below.
TEST(AutoGain, MeanPowerBelowOneThousandthGivesTheLimit) {
  Bands bands;
  bands[0] = band(BandType::HighCut, 15.0, 0.0, 1.0, 96);
  EXPECT_EQ(levelOf(bands), 30.0);
  bands[0] = band(BandType::HighCut, 20.0, 0.0, 1.0, 96);
  EXPECT_LT(levelOf(bands), 30.0);
  EXPECT_GT(levelOf(bands), 20.0);
}

TEST(AutoGain, GainScaleFieldIsNotRead) {
  Bands bands;
  bands[2] = band(BandType::Bell, 500.0, 9.0, 2.0);
  const double level = levelOf(bands);
  bands[2].gainScale = 0.25;
  EXPECT_EQ(levelOf(bands), level);
}

// Whatever the sequence of edits, the cached instance answers what a fresh one answers.
TEST(AutoGain, CachedLevelMatchesAFreshComputationAfterEveryEdit) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, kBandCount - 1), what(0, 8), type(0, 7), slope(0, 8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double rates[] = {44100.0, 48000.0, 96000.0, 32000.0};
  Bands bands;
  AutoGain cached;
  double fs = 48000.0;
  for (int step = 0; step < 300; ++step) {
    BandParams& b = bands[pick(rng)];
    switch (what(rng)) {
      case 0:
        b.active = !b.active;
        break;
      case 1:
        b.type = type(rng);
        break;
      case 2:
        b.freq = 20.0 * std::pow(1000.0, unit(rng));
        break;
      case 3:
        b.gain = -30.0 + 60.0 * unit(rng);
        break;
      case 4:
        b.q = 0.1 * std::pow(400.0, unit(rng));
        break;
      case 5:
        b.slope = kSlopesDbPerOct[slope(rng)];
        break;
      case 6:
        b.placement = Placement::Side;
        b.dynamics = !b.dynamics;
        break;  // not part of it
      case 7:
        fs = rates[step % 4];
        break;
      default:
        break;  // an unchanged call
    }
    ASSERT_EQ(cached.db(bands, fs), levelOf(bands, fs)) << "step " << step;
  }
}

TEST(AutoGain, SampleRateChangeRecomputesTheBands) {
  Bands bands;
  bands[0] = band(BandType::LowCut, 10000.0, 0.0, 1.0, 48);
  AutoGain g;
  const double at48 = g.db(bands, 48000.0);
  const double at32 = g.db(bands, 32000.0);
  EXPECT_NE(at48, at32);
  EXPECT_EQ(at32, levelOf(bands, 32000.0));
  EXPECT_EQ(g.db(bands, 48000.0), at48);
}

// Absurd band settings, including responses that overflow next to responses of zero, still
// give a finite level within the limits; a NaN must never reach the output gain.
TEST(AutoGain, LevelStaysFiniteForAnyBands) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double gains[] = {1e4, -1e4, 1e300, -1e300, inf, -inf, nan, 600.0, -600.0};
  for (double g1 : gains)
    for (double g2 : gains) {
      Bands bands;
      bands[0] = band(BandType::Bell, 1000.0, g1, 0.5);
      bands[1] = band(BandType::LowShelf, 300.0, g2, 0.7, 24);
      bands[2] = band(BandType::Notch, 20.0, 0.0, 0.1);
      bands[3] = band(BandType::HighCut, 20.0, 0.0, 1.0, 96);
      bands[4] = band(BandType::Tilt, 5000.0, g1);
      const double level = levelOf(bands);
      EXPECT_TRUE(std::isfinite(level)) << g1 << " " << g2;
      EXPECT_GE(level, -30.0);
      EXPECT_LE(level, 30.0);
    }
  Bands bands;
  bands[0] = band(BandType::Bell, nan, 6.0, nan);
  EXPECT_TRUE(std::isfinite(levelOf(bands)));
}

}  // namespace
}  // namespace orvane
