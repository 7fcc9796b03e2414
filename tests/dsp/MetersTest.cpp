// What the processor reports to the editor's meters: output peaks taken by exchange, and
// each band's dynamic gain change with the largest one held in the direction of its Range.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/Processor.h"
#include "dsp/Pi.h"

namespace {

using orvane::BandParams;
using orvane::BandType;

struct Meters : ::testing::Test {
  orvane::Processor p;
  orvane::Params params;

  void SetUp() override { p.prepare(48000.0, 512); }

  // n samples of a 1 kHz sine, amplitudes left and right, in host blocks of 256.
  void run(int n, double left, double right) {
    std::vector<double> l(256), r(256);
    for (int o = 0; o < n; o += 256) {
      const int c = std::min(256, n - o);
      for (int i = 0; i < c; ++i) {
        const double s = std::sin(2.0 * orvane::kPi * 1000.0 * (position + i) / 48000.0);
        l[i] = left * s;
        r[i] = right * s;
      }
      position += c;
      const double* ins[2] = {l.data(), r.data()};
      double* outs[2] = {l.data(), r.data()};
      p.process(ins, outs, c, nullptr);
    }
  }

  // A wide Bell at 1 kHz whose dynamics answer a loud sine at once.
  void dynamicBell(double range) {
    BandParams& b = params.bands[0];
    b.active = true;
    b.type = BandType::Bell;
    b.freq = 1000.0;
    b.q = 0.5;
    b.dynamics = true;
    b.threshold = -30.0;
    b.ratio = 100.0;
    b.range = range;
    b.attack = 1.0;
    b.release = 10.0;
    p.takeSnapshot(params);
  }

  long position = 0;
};

TEST_F(Meters, PeaksAreTheOutputsUntilTheEditorTakesThem) {
  run(4800, 0.5, 0.25);
  EXPECT_NEAR(p.meter.left.exchange(0.0f), 0.5f, 1e-3f);
  EXPECT_NEAR(p.meter.right.exchange(0.0f), 0.25f, 1e-3f);
  // Taken: only what came since counts.
  run(4800, 0.1, 0.05);
  EXPECT_NEAR(p.meter.left.exchange(0.0f), 0.1f, 1e-3f);
  EXPECT_NEAR(p.meter.right.exchange(0.0f), 0.05f, 1e-3f);
  // The final output is metered, after the output gain (once its glide is over).
  params.outputGain = -6.0;
  p.takeSnapshot(params);
  run(48000, 0.5, 0.5);
  p.meter.left.exchange(0.0f);
  run(4800, 0.5, 0.5);
  EXPECT_NEAR(p.meter.left.exchange(0.0f), 0.5f * std::pow(10.0f, -6.0f / 20.0f), 2e-3f);
}

TEST_F(Meters, GainChangesFollowTheDynamicsAndHoldTheLargestInRangeDirection) {
  dynamicBell(-6.0);
  run(9600, 0.5, 0.5);
  const float current = p.gainChanges.current[0].load();
  EXPECT_NEAR(current, -6.0f, 0.05f) << "a level 24 dB over the threshold reaches the range";
  EXPECT_NEAR(p.gainChanges.held[0].load(), -6.0f, 0.05f);
  EXPECT_EQ(p.gainChanges.current[1].load(), 0.0f);

  // Quiet again: the current change releases, the held one stays.
  run(24000, 0.001, 0.001);
  EXPECT_NEAR(p.gainChanges.current[0].load(), 0.0f, 1e-3f);
  EXPECT_NEAR(p.gainChanges.held[0].load(), -6.0f, 0.05f);

  // A Range turned positive clears the hold, which then follows boosts only.
  params.bands[0].range = 6.0;
  p.takeSnapshot(params);
  run(256, 0.001, 0.001);
  EXPECT_EQ(p.gainChanges.held[0].load(), 0.0f);
  run(9600, 0.5, 0.5);
  EXPECT_NEAR(p.gainChanges.held[0].load(), 6.0f, 0.05f);

  // Dynamics off: nothing is held.
  params.bands[0].dynamics = false;
  p.takeSnapshot(params);
  run(256, 0.5, 0.5);
  EXPECT_EQ(p.gainChanges.held[0].load(), 0.0f);
}

}  // namespace
