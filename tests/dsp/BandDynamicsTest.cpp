// The detector of a band's dynamics on its own: the gain computer's knee, range and
// direction, and the time constants.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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
  // m0 = 1 with m1 = m2 = 0 makes the output equal the input, whatever the filter's states hold.
  d.detector = {1.0, 2.0, 1.0, 0.0, 0.0};
  // At 48 kHz the peak is held for 48 samples, 1 ms, and then decays with a time constant of
  // another 1 ms.
  d.holdLength = 48;
  d.peakDecay = std::exp(-1000.0 / kFs);
  d.threshold = threshold;
  d.range = range;
  // A ratio of 100 or more counts as infinite and gives slope 1. Below that, ratio 4 gives 0.75,
  // ratio 2 gives 0.5 and ratio 1 gives 0, which leaves the gain alone.
  d.slope = ratio >= 100.0 ? 1.0 : 1.0 - 1.0 / ratio;
  // The gate lies where the knee begins, 3 dB under the threshold. The factor just below one keeps
  // rounding from gating a level that sits right on that edge.
  d.gate = std::pow(10.0, (threshold - 3.0) / 20.0) * 0.999999999;
  d.attackCoef = std::exp(-1000.0 / (kFs * 0.1));
  d.releaseCoef = std::exp(-1000.0 / (kFs * 0.1));
  return d;
}

// Feeds a constant level to both channels with a silent sidechain and returns the gain reached.
// The detector's state lives on in d, so a second call continues where the first one ended.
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
  // With o the level above threshold: o = 10 at slope 1 asks for 10 dB and is capped at the range,
  // 6. At the threshold the knee gives 3² / 12 = 0.75, and o = -3.5 is below the knee. Ratio 4
  // with o = 30 gives 30 · 0.75 = 22.5. The sign of the range sets the direction.
  for (const Case& c :
       {Case{-20.0, 100.0, -6.0, -10.0, -6.0}, Case{-20.0, 100.0, -6.0, -20.0, -0.75},
        Case{-20.0, 100.0, -6.0, -23.5, 0.0}, Case{-20.0, 100.0, -6.0, -18.0, -(5.0 * 5.0) / 12.0},
        Case{-40.0, 2.0, 30.0, -30.0, 5.0}, Case{-40.0, 4.0, -30.0, -10.0, -22.5},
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
  // 480 samples are one attack time constant, so the gain has covered 63 % of the way, about -3.79
  // dB.
  EXPECT_NEAR(d.gainDb, -6.0 * (1.0 - std::exp(-1.0)), 0.01);
  settle(d, -10.0, 48000);
  // Exact equality holds because the gain is set to its target once it is within 1e-6 dB; the
  // exponential alone would only approach it.
  EXPECT_EQ(d.gainDb, -6.0);
  // Silence: the peak is held for 48 samples and then falls fast, so the release starts
  // within about 1 ms.
  const double after = settle(d, -300.0, 2400 + 48);
  // The peak falls about 8.7 dB per ms, so it needs some 1.5 ms from -10 dB to the knee's lower
  // end at -23 dB. The tolerance takes in this gradual start.
  EXPECT_NEAR(after, -6.0 * std::exp(-1.0), 0.15);
}

TEST(BandDynamics, ExternalShareGlidesAndReplacesTheBandInput) {
  BandDynamics d = flatDetector(-20.0, 100.0, -6.0);
  d.extTarget = 1.0;
  d.extStep = 1.0 / 240.0;
  std::vector<double> loud(4800, 0.5), quiet(4800, 0.0);
  d.detect(quiet.data(), quiet.data(), loud.data(), loud.data(), 120, false);
  // 120 steps of 1/240 are half the glide. The next call finishes it and clamps the share to
  // exactly 1.
  EXPECT_NEAR(d.extMix, 0.5, 1e-12);
  d.detect(quiet.data(), quiet.data(), loud.data(), loud.data(), 4800, false);
  EXPECT_EQ(d.extMix, 1.0);
  // The band's own input is silent, so this gain can only come from the sidechain: 0.5 is about -6
  // dB, 14 dB over the threshold, capped at 6.
  EXPECT_EQ(d.gainDb, -6.0);
}

// The detector one band and one sample at a time, literally as its steps read: every
// logarithm taken, nothing skipped.
void referenceDetect(BandDynamics& d, const double* a, const double* b, const double* sl,
                     const double* sr, int n, bool presentIsMidSide) {
  const SvfCoefficients& k = d.detector;
  // State-variable filter with trapezoidal integrators; c1 solves the feedback loop, so no sample
  // of delay enters it. The order of the sums matters, since results are compared bit for bit.
  const double c1 = 1.0 / (1.0 + k.g * (k.g + k.k)), c2 = k.g * c1, c3 = k.g * c2;
  auto section = [&](double x, double* st) {
    const double v = x - st[1];
    const double t1 = c1 * st[0] + c2 * v;
    const double t2 = st[1] + c2 * st[0] + c3 * v;
    st[0] = 2.0 * t1 - st[0];
    st[1] = 2.0 * t2 - st[1];
    return k.m0 * x + k.m1 * t1 + k.m2 * t2;
  };
  auto follow = [&](double v, double& peak, int& hold) {
    // A value equal to the peak also restarts the hold, so a steady level never starts to decay.
    if (v >= peak) {
      peak = v;
      hold = d.holdLength;
    } else if (hold > 0) {
      --hold;
    } else {
      peak = std::max(peak * d.peakDecay, v);
    }
  };
  for (int i = 0; i < n; ++i) {
    double x = a[i], y = b[i];
    // Left/right to mid/side halves the sum and difference, the way back does not: 1 and 0.5
    // become 0.75 and 0.25, and their sum and difference give 1 and 0.5 again.
    if (d.midSide != presentIsMidSide) {
      const double p = x + y, m = x - y;
      x = d.midSide ? p * 0.5 : p;
      y = d.midSide ? m * 0.5 : m;
    }
    if (d.extMix != d.extTarget)
      d.extMix = d.extMix < d.extTarget ? std::min(d.extMix + d.extStep, d.extTarget)
                                        : std::max(d.extMix - d.extStep, d.extTarget);
    if (d.extMix > 0.0) {
      // The sidechain arrives as left and right whatever form the band input has, so the band's
      // own placement alone decides the conversion.
      const double sa = d.midSide ? (sl[i] + sr[i]) * 0.5 : sl[i];
      const double sb = d.midSide ? (sl[i] - sr[i]) * 0.5 : sr[i];
      x += d.extMix * (sa - x);
      y += d.extMix * (sb - y);
    }
    double level = 0.0;
    if (d.runA) {
      follow(std::abs(section(x, d.stateA)), d.peakA, d.holdA);
      level = std::max(level, d.peakA);
    }
    if (d.runB) {
      follow(std::abs(section(y, d.stateB)), d.peakB, d.holdB);
      level = std::max(level, d.peakB);
    }
    // Filter states, peaks and the sidechain share have already advanced here, so skipping the
    // rest loses nothing: the target would be zero and the gain is there already.
    if (level < d.gate && d.gainDb == 0.0) continue;
    if (level != d.lastLevel) {
      d.lastLevel = level;
      d.lastLevelDb = level > 0.0 ? 20.0 * std::log10(level) : -200.0;
    }
    // A gated level counts as -200 dB, which puts the target at zero and lets a remaining gain
    // release.
    const double o = (level < d.gate ? -200.0 : d.lastLevelDb) - d.threshold;
    // The knee meets both neighbours: at o = 3 it gives 36 / 12 = 3, the same as the straight
    // line, and at o = -3 it gives 0.
    const double amount = o >= 3.0   ? o * d.slope
                          : o > -3.0 ? (o + 3.0) * (o + 3.0) / 12.0 * d.slope
                                     : 0.0;
    const double size = std::min(std::abs(d.range), amount);
    const double t = d.range < 0.0 ? -size : size;
    // Attack applies while the target is further from 0 dB than the gain, for boosts and cuts
    // alike.
    d.gainDb =
        t + (d.gainDb - t) * (std::abs(t) > std::abs(d.gainDb) ? d.attackCoef : d.releaseCoef);
    // Landing exactly on the target lets a released gain become a true 0.0, which the early exit
    // above tests for.
    if (std::abs(d.gainDb - t) < 1e-6) d.gainDb = t;
  }
}

// Sixteen detectors of every kind at once give, bit for bit, what each gives on its own by
// the reference steps: placements and forms, gliding sidechain shares, soft, hard and flat
// ratios, ranges up and down and none, levels through the gate, the knee and the full range.
TEST(BandDynamics, SixteenAtOnceMatchTheStepsOneByOne) {
  BandDynamics bands[16];
  // Columns are midSide, runA and runB.
  const int placements[5][3] = {{0, 1, 1}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}};
  const double ratios[] = {100.0, 1.0, 1.5, 4.0};
  const double ranges[] = {-6.0, 6.0, 0.0, -30.0, 24.0};
  for (int i = 0; i < 16; ++i) {
    BandDynamics& d = bands[i];
    d = flatDetector(-40.0 + 2.0 * i, ratios[i % 4], ranges[i % 5]);
    d.detector = {0.05 + 0.04 * i, 0.5 + 0.1 * i, i % 3 == 0 ? 1.0 : 0.0, 1.0 / (0.5 + 0.1 * i),
                  0.0};
    d.holdLength = 7 + i;
    d.midSide = placements[i % 5][0] != 0;
    d.runA = placements[i % 5][1] != 0;
    d.runB = placements[i % 5][2] != 0;
    // Start and target follow different cycles, so band 0 stays on the sidechain, band 3 fades in,
    // band 4 fades out and band 1 stays off it.
    d.extMix = i % 4 == 0 ? 1.0 : 0.0;
    d.extTarget = i % 3 == 0 ? 1.0 : 0.0;
    d.extStep = 1.0 / 50.0;
    d.attackCoef = std::exp(-1000.0 / (kFs * (0.5 + i)));
    d.releaseCoef = std::exp(-1000.0 / (kFs * (20.0 + 10.0 * i)));
  }
  BandDynamics reference[16];
  // The copy must come after the setup and before the first run, so both sets start from identical
  // state.
  std::copy(std::begin(bands), std::end(bands), std::begin(reference));
  BandDynamics* all[16];
  for (int i = 0; i < 16; ++i) all[i] = &bands[i];

  unsigned seed = 3;
  auto noise = [&] {
    // Unsigned overflow wraps by definition, and the fixed seed makes the sequence repeatable. The
    // upper 24 bits are scaled to -1 up to just below 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  };
  constexpr int kRun = BandDynamics::kMaxRun;
  for (int run = 0; run < 400; ++run) {
    // Levels sweep from far below every gate to far above every full-range level.
    const double level = std::pow(10.0, (-70.0 + 70.0 * (0.5 + 0.5 * std::sin(run * 0.05))) / 20.0);
    const bool midSideNow = run % 7 == 3;
    double a[kRun], b[kRun], sl[kRun], sr[kRun];
    for (int j = 0; j < kRun; ++j) {
      a[j] = level * noise();
      b[j] = 0.5 * a[j] + level * 0.5 * noise();
      sl[j] = 0.3 * level * noise();
      sr[j] = 0.3 * level * noise();
    }
    double inA[kRun * 16], inB[kRun * 16];
    for (int i = 0; i < 16; ++i) {
      // The inputs are interleaved: sample j of band i lies at j · 16 + i.
      detectorInput(bands[i], a, b, kRun, midSideNow, inA + i, inB + i, 16);
      referenceDetect(reference[i], a, b, sl, sr, kRun, midSideNow);
    }
    detectBands(all, 16, inA, inB, 16, sl, sr, kRun);
    for (int i = 0; i < 16; ++i) {
      const BandDynamics& got = bands[i];
      const BandDynamics& want = reference[i];
      ASSERT_EQ(got.gainDb, want.gainDb) << "band " << i << ", run " << run;
      ASSERT_EQ(got.peakA, want.peakA) << "band " << i << ", run " << run;
      ASSERT_EQ(got.peakB, want.peakB) << "band " << i << ", run " << run;
      ASSERT_EQ(got.holdA, want.holdA) << "band " << i << ", run " << run;
      ASSERT_EQ(got.holdB, want.holdB) << "band " << i << ", run " << run;
      ASSERT_EQ(got.stateA[0], want.stateA[0]) << "band " << i << ", run " << run;
      ASSERT_EQ(got.stateB[1], want.stateB[1]) << "band " << i << ", run " << run;
      ASSERT_EQ(got.extMix, want.extMix) << "band " << i << ", run " << run;
    }
  }
  // The sweep reached gains in both directions.
  double lowest = 0.0, highest = 0.0;
  // Guards against an empty comparison, since detectors that never left 0 dB would agree as well.
  for (const BandDynamics& d : reference) {
    lowest = std::min(lowest, d.gainDb);
    highest = std::max(highest, d.gainDb);
  }
  EXPECT_LT(lowest, -1.0);
  EXPECT_GT(highest, 1.0);
}

}  // namespace
}  // namespace orvane
