// The detector of a band's dynamics on its own: the gain computer's knee, range and
// direction, and the time constants.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/BandDynamics.h"

namespace orvane {
namespace {

constexpr double kFs = 48000.0;

// A detector that passes its input, so the level is the input's peak.
BandDynamics flatDetector(double threshold, double ratio, double range) {
  BandDynamics d;
  d.on = true;
  d.enable = 1.0;
  d.detector = {1.0, 2.0, 1.0, 0.0, 0.0};
  d.holdLength = 48;
  d.peakDecay = std::exp(-1000.0 / kFs);
  d.threshold = threshold;
  d.range = range;
  d.slope = ratio >= 100.0 ? 1.0 : 1.0 - 1.0 / ratio;
  d.gate = std::pow(10.0, (threshold - 3.0) / 20.0) * 0.999999999;
  d.attackCoef = std::exp(-1000.0 / (kFs * 0.1));
  d.releaseCoef = std::exp(-1000.0 / (kFs * 0.1));
  return d;
}

double settle(BandDynamics& d, double levelDb, int samples = 4800) {
  const double v = std::pow(10.0, levelDb / 20.0);
  std::vector<double> a(samples, v), b(samples, v), s(samples, 0.0);
  d.detect(a.data(), b.data(), s.data(), s.data(), samples, false);
  return d.gainDb;
}

TEST(BandDynamics, GainComputerFollowsKneeRangeAndDirection) {
  struct Case {
    double threshold, ratio, range, level, expected;
  };
  for (const Case& c : {Case{-20.0, 100.0, -6.0, -10.0, -6.0},
                        Case{-20.0, 100.0, -6.0, -20.0, -0.75},
                        Case{-20.0, 100.0, -6.0, -23.5, 0.0},
                        Case{-20.0, 100.0, -6.0, -18.0, -(5.0 * 5.0) / 12.0},
                        Case{-40.0, 2.0, 30.0, -30.0, 5.0},
                        Case{-40.0, 4.0, -30.0, -10.0, -22.5},
                        Case{-20.0, 100.0, 0.0, 0.0, 0.0}}) {
    BandDynamics d = flatDetector(c.threshold, c.ratio, c.range);
    EXPECT_NEAR(settle(d, c.level), c.expected, 1e-5)
        << c.threshold << " " << c.ratio << " " << c.range << " " << c.level;
  }
}

TEST(BandDynamics, RangeZeroKeepsTheGainExactlyZero) {
  BandDynamics d = flatDetector(-40.0, 100.0, 0.0);
  EXPECT_EQ(settle(d, 0.0), 0.0);
}

TEST(BandDynamics, AttackAndReleaseAreOnePoleTimeConstants) {
  BandDynamics d = flatDetector(-20.0, 100.0, -6.0);
  d.attackCoef = std::exp(-1000.0 / (kFs * 10.0));
  d.releaseCoef = std::exp(-1000.0 / (kFs * 50.0));
  settle(d, -10.0, 480);  // 10 ms
  EXPECT_NEAR(d.gainDb, -6.0 * (1.0 - std::exp(-1.0)), 0.01);
  settle(d, -10.0, 48000);
  EXPECT_EQ(d.gainDb, -6.0);
  // Silence: the peak is held for 48 samples and then falls fast, so the release starts
  // within about 1 ms.
  const double after = settle(d, -300.0, 2400 + 48);
  EXPECT_NEAR(after, -6.0 * std::exp(-1.0), 0.15);
}

TEST(BandDynamics, ExternalShareGlidesAndReplacesTheBandInput) {
  BandDynamics d = flatDetector(-20.0, 100.0, -6.0);
  d.extTarget = 1.0;
  d.extStep = 1.0 / 240.0;
  std::vector<double> loud(4800, 0.5), quiet(4800, 0.0);
  d.detect(quiet.data(), quiet.data(), loud.data(), loud.data(), 120, false);
  EXPECT_NEAR(d.extMix, 0.5, 1e-12);
  d.detect(quiet.data(), quiet.data(), loud.data(), loud.data(), 4800, false);
  EXPECT_EQ(d.extMix, 1.0);
  EXPECT_EQ(d.gainDb, -6.0);
}

}  // namespace
}  // namespace orvane
