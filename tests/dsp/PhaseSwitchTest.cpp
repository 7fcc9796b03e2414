// The phase-mode switch as the audio thread sees it: fade out, wait for the idle timer's post,
// swap while silent, settle, fade in; or give up after a second of silence.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/Processor.h"

namespace {

struct PhaseSwitch : ::testing::Test {
  orvane::Processor p;
  orvane::Params params;

  void SetUp() override {
    p.prepare(48000.0, 512);
    run(256);  // the start step adopts Zero Latency
  }

  // What the block entry does when a parameter changes.
  void set(int phaseMode, bool bypass = false) {
    params.phaseMode = phaseMode;
    params.bypass = bypass;
    p.takeSnapshot(params);
  }

  // n samples of a constant value through the processor, in host blocks of 100.
  std::vector<double> run(int n, double value = 1.0) {
    std::vector<double> in(static_cast<size_t>(n), value);
    std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int o = 0; o < n; o += 100) {
      const int c = std::min(100, n - o);
      const double* ins[2] = {in.data() + o, in.data() + o};
      double* outs[2] = {left.data() + o, right.data() + o};
      p.process(ins, outs, c, nullptr);
    }
    EXPECT_EQ(left, right);
    return left;
  }

  static int firstZero(const std::vector<double>& x) {
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i] == 0.0) return static_cast<int>(i);
    return -1;
  }

  // The mode the chain runs in, told by its delay: silence after the constant 1 reaches the
  // output at once in Zero Latency and 32 samples later in Natural Phase (no band is active).
  int latency() { return firstZero(run(200, 0.0)); }
};

TEST_F(PhaseSwitch, FadesOutWaitsForThePostSettlesAndFadesIn) {
  set(1);
  const std::vector<double> out = run(1000);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(firstZero(out), 480) << "a 10 ms fade at 48 kHz";
  EXPECT_GT(out[479], 0.0);
  EXPECT_TRUE(p.switchReady.load());

  p.postedMode.exchange(1);  // what the idle timer does on seeing switchReady
  std::vector<double> after = run(4800 + 480 + 200);
  EXPECT_FALSE(p.switchReady.load());
  for (int i = 0; i < 4800; ++i) ASSERT_EQ(after[static_cast<size_t>(i)], 0.0) << i;
  EXPECT_GT(after[4800 + 100], 0.0);  // the post is taken at the end of the first chunk
  EXPECT_EQ(after.back(), 1.0);
  EXPECT_EQ(latency(), 32) << "the chain runs in Natural Phase";
}

TEST_F(PhaseSwitch, ChangingBackDuringTheFadeNeverGoesSilent) {
  set(1);
  std::vector<double> out = run(200);
  set(0);
  const std::vector<double> back = run(1000);
  out.insert(out.end(), back.begin(), back.end());
  EXPECT_EQ(firstZero(out), -1);
  EXPECT_FALSE(p.switchReady.load());
  EXPECT_EQ(out.back(), 1.0);
  EXPECT_EQ(latency(), 0);
}

TEST_F(PhaseSwitch, APostOfTheActiveModeIsDroppedWithoutAFade) {
  p.postedMode.exchange(0);
  const std::vector<double> out = run(600);
  EXPECT_EQ(out, std::vector<double>(600, 1.0));
  EXPECT_EQ(latency(), 0);
  EXPECT_EQ(run(600), std::vector<double>(600, 1.0)) << "nothing is left pending";
}

TEST_F(PhaseSwitch, WithoutAPostItGivesUpAfterASecondAndStaysInTheOldMode) {
  set(1);
  const std::vector<double> out = run(480 + 48000 + 2000);
  EXPECT_EQ(firstZero(out), 480);
  EXPECT_EQ(out[480 + 47000], 0.0);
  EXPECT_EQ(out.back(), 1.0);
  EXPECT_EQ(run(5000), std::vector<double>(5000, 1.0)) << "the timed-out mode is not tried again";
  EXPECT_EQ(latency(), 0);
  set(0);
  run(100);
  set(1);
  EXPECT_EQ(firstZero(run(1000)), 480) << "a parameter change re-enables it";
}

TEST_F(PhaseSwitch, BypassHoldsTheSwitchAndAppliesALatePostAtOnce) {
  set(1, true);
  EXPECT_EQ(run(2000), std::vector<double>(2000, 1.0));
  p.postedMode.exchange(1);
  const std::vector<double> out = run(100 + 4800 + 480 + 100);
  EXPECT_EQ(out[200], 0.0);
  EXPECT_EQ(out.back(), 1.0);
  EXPECT_EQ(latency(), 32) << "bypassed, the dry signal is delayed by the new latency";
}

TEST(PhaseSwitchRates, FadeLengthFollowsTheSampleRateWithAtLeastOneSample) {
  for (double fs : {44100.0, 30.0}) {
    orvane::Processor p;
    p.prepare(fs, 512);
    double x[256];
    double y[256];
    double z[256];
    std::fill(x, x + 256, 1.0);
    const double* in[2] = {x, x};
    double* out[2] = {y, z};
    p.process(in, out, 10, nullptr);
    orvane::Params params;
    params.phaseMode = 1;
    p.takeSnapshot(params);
    p.process(in, out, 256, nullptr);
    const int expected = fs < 50 ? 1 : 441;
    int zero = -1;
    for (int i = 0; i < 256 && zero < 0; ++i)
      if (y[i] == 0.0) zero = i;
    if (fs < 50) {
      EXPECT_EQ(zero, expected) << fs;
    } else {
      EXPECT_EQ(zero, -1) << "441 samples do not fit in one chunk";
      EXPECT_NEAR(y[255], 1.0 - 255.0 / 441.0, 1e-12);
    }
  }
}

}  // namespace
