// The filter of a zero-latency band on its own: ramps and the two forms of a gain band.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"
#include "dsp/ZeroLatencyFilter.h"
#include "tests/support/Noise.h"

namespace orvane {
namespace {

// Drives ZeroLatencyFilter directly with designs from designBandEco or built by hand, and checks
// its public state as well as its output. Every case builds the filter first, then mixes process,
// enterSvf and rampTo. That order matters because the conversion and a newly added section both
// start from the history left by samples already run. The filter works in place on two channels,
// so inputs needed for a later comparison are copied or written out as literals.
constexpr double kFs = 48000.0;

BandParams bell(double freq, double gain, double q) {
  BandParams b;
  b.active = true;
  b.type = BandType::Bell;
  b.freq = freq;
  b.gain = gain;
  b.q = q;
  return b;
}

std::vector<double> noise(int n, unsigned seed) { return test::noise(n, seed, 0.5); }

// EXPECT_EQ on doubles is exact. A ramp that only summed its increments could end a rounding error
// away from the target and fail here.
void expectSame(const SvfCoefficients& a, const SvfCoefficients& b) {
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.k, b.k);
  EXPECT_EQ(a.m0, b.m0);
  EXPECT_EQ(a.m1, b.m1);
  EXPECT_EQ(a.m2, b.m2);
}

// A ramp of 64 samples lands exactly on its target whatever the block lengths.
TEST(ZeroLatencyFilter, RampEndsExactlyOnTargetForAnyBlocking) {
  BandParams cut;
  cut.active = true;
  cut.type = BandType::LowCut;
  cut.freq = 100.0;
  cut.slope = 24;
  // The two cuts differ only in frequency, so the ramp is a pure coefficient glide between the
  // same type and slope.
  BandParams moved = cut;
  moved.freq = 317.0;
  const BandDesign from = designBandEco(cut, kFs, nullptr, true);
  const BandDesign to = designBandEco(moved, kFs, nullptr, true);
  // The splits cover a ramp ending with its block, a last step alone in a one-sample block (63 +
  // 1), and a single block of 100 that runs 36 samples past the end.
  for (const std::vector<int>& blocks :
       {std::vector<int>{64}, {63, 1}, {10, 54}, {100}, {1, 1, 62}, {32, 32}}) {
    ZeroLatencyFilter f;
    f.build(from, cut.type, Placement::Stereo);
    f.rampTo(to, 64);
    std::vector<double> a = noise(200, 3), b = noise(200, 4);
    int p = 0;
    for (int n : blocks) {
      f.process(a.data() + p, b.data() + p, n);
      p += n;
    }
    EXPECT_EQ(f.rampLeft, 0);
    for (int i = 0; i < f.count; ++i) expectSame(f.svf[i], to.svf[i]);
  }
  ZeroLatencyFilter f;
  f.build(from, cut.type, Placement::Stereo);
  f.rampTo(to, 64);
  double a[1] = {0.5}, b[1] = {0.25};
  f.process(a, b, 1);
  // One sample uses up one of the 64 steps, and g has then moved 1/64 of the way, so the glide is
  // linear in the coefficients.
  EXPECT_EQ(f.rampLeft, 63);
  EXPECT_DOUBLE_EQ(f.svf[0].g, from.svf[0].g + (to.svf[0].g - from.svf[0].g) / 64.0);
}

// The per-sample and block forms agree, in both forms of a gain band and during ramps.
TEST(ZeroLatencyFilter, SampleAndBlockProcessingAgree) {
  const BandDesign d0 = designBandEco(bell(900.0, 9.0, 0.7), kFs, nullptr, true);
  const BandDesign d1 = designBandEco(bell(1400.0, -6.0, 2.0), kFs, nullptr, true);
  for (bool svf : {false, true}) {
    ZeroLatencyFilter blockF, sampleF;
    blockF.build(d0, BandType::Bell, Placement::Stereo);
    std::vector<double> a = noise(96, 7), b = noise(96, 8);
    blockF.process(a.data(), b.data(), 96);
    // Copying after the noise gives both filters the same history. Each then converts on its own,
    // so the later comparison starts from equal states.
    sampleF = blockF;
    if (svf) {
      blockF.enterSvf();
      sampleF.enterSvf();
    }
    blockF.rampTo(d1, 40);
    sampleF.rampTo(d1, 40);
    std::vector<double> x = noise(100, 9), y = noise(100, 10);
    std::vector<double> xs = x, ys = y;
    // The ramp of 40 spans the block boundary: 17 steps fall in the first call and 23 in the
    // second, which leaves 60 samples on the target.
    blockF.process(x.data(), y.data(), 17);
    blockF.process(x.data() + 17, y.data() + 17, 83);
    for (int i = 0; i < 100; ++i) sampleF.process(xs[i], ys[i]);
    for (int i = 0; i < 100; ++i) {
      EXPECT_NEAR(x[i], xs[i], 1e-12) << i;
      EXPECT_NEAR(y[i], ys[i], 1e-12) << i;
    }
    EXPECT_EQ(blockF.steadySamples, sampleF.steadySamples);
  }
}

// For silence after a signal, the converted sections continue the biquads' next outputs.
TEST(ZeroLatencyFilter, EnteringStateVariableFormKeepsTheOutputContinuous) {
  const BandDesign d = designBandEco(bell(2000.0, 8.0, 1.5), kFs, nullptr, true);
  ZeroLatencyFilter f;
  f.build(d, BandType::Bell, Placement::Stereo);
  std::vector<double> a = noise(64, 11), b = noise(64, 12);
  f.process(a.data(), b.data(), 64);
  // The copy must be taken before enterSvf, because it is the reference that stays in biquad form.
  ZeroLatencyFilter biquadForm = f;
  f.enterSvf();
  EXPECT_TRUE(f.svfActive);
  // A second-order section holds two state values, so its first two outputs under zero input are
  // enough to pin them down.
  for (int i = 0; i < 2; ++i) {
    double x = 0.0, y = 0.0, xr = 0.0, yr = 0.0;
    f.process(x, y);
    biquadForm.process(xr, yr);
    EXPECT_NEAR(x, xr, 1e-12);
    EXPECT_NEAR(y, yr, 1e-12);
  }
  // With no samples run the history is zero, and the conversion must then give exactly zero state.
  ZeroLatencyFilter silent;
  silent.build(d, BandType::Bell, Placement::Stereo);
  silent.enterSvf();
  EXPECT_EQ(silent.svfStateA[0][0], 0.0);
  EXPECT_EQ(silent.svfStateA[0][1], 0.0);
}

TEST(ZeroLatencyFilter, ASingularConversionFallsBackToTheLastInput) {
  // A pure gain has no dynamic part to solve for.
  BandDesign d;
  d.count = 1;
  d.biquads[0] = {2.0, 0.0, 0.0, 0.0, 0.0};
  // A design made by hand needs both forms of the section. Deriving the second from the first
  // keeps them describing the same filter.
  d.svf[0] = toSvf(d.biquads[0]);
  ZeroLatencyFilter f;
  f.build(d, BandType::Bell, Placement::Stereo);
  double a[2] = {0.3, 0.7}, b[2] = {0.1, -0.2};
  f.process(a, b, 2);
  f.enterSvf();
  // The fallback clears the first state value and stores each channel's last input in the second:
  // 0.7 for a and -0.2 for b. It is the input and not the doubled output, which would be 1.4 for
  // a.
  EXPECT_EQ(f.svfStateA[0][0], 0.0);
  EXPECT_EQ(f.svfStateA[0][1], 0.7);
  EXPECT_EQ(f.svfStateB[0][1], -0.2);
}

TEST(ZeroLatencyFilter, ASingleChannelPlacementLeavesTheOtherChannelUntouched) {
  const BandDesign d = designBandEco(bell(1000.0, 12.0, 1.0), kFs, nullptr, true);
  BandParams cut;
  cut.type = BandType::HighCut;
  cut.freq = 800.0;
  cut.slope = 36;
  const BandDesign dc = designBandEco(cut, kFs, nullptr, true);
  struct Case {
    const BandDesign* design;
    int type;
    int placement;
    bool svf;
  };
  for (const Case& c : {Case{&d, BandType::Bell, Placement::Left, false},
                        Case{&d, BandType::Bell, Placement::Left, true},
                        Case{&dc, BandType::HighCut, Placement::Side, false}}) {
    ZeroLatencyFilter f;
    f.build(*c.design, c.type, c.placement);
    if (c.svf) f.enterSvf();
    std::vector<double> a = noise(80, 40), b = noise(80, 41);
    const std::vector<double> a0 = a, b0 = b;
    f.process(a.data(), b.data(), 80);
    // Left runs only the first channel and Side only the second, so this flag picks which buffer
    // must change and which must stay bit-identical.
    const bool aRuns = c.placement != Placement::Side;
    EXPECT_EQ(aRuns ? b : a, aRuns ? b0 : a0);
    // Without this check, a filter that processed neither channel would pass.
    EXPECT_NE(aRuns ? a : b, aRuns ? a0 : b0);
    for (int i = 0; i < f.count; ++i) {
      const double* untouched = aRuns ? f.svfStateB[i] : f.svfStateA[i];
      EXPECT_EQ(untouched[0], 0.0);
      EXPECT_EQ(untouched[1], 0.0);
    }
  }
}

// A growing section count enters as pass-through; a shrinking one glides to pass-through
// and the surplus is dropped at the next ramp that finds none pending.
TEST(ZeroLatencyFilter, SectionCountGrowsAndShrinksThroughPassThrough) {
  BandDesign one = designBandEco(bell(1000.0, 6.0, 1.0), kFs, nullptr, true);
  one.count = 1;
  BandDesign two = designBandEco(bell(1200.0, 6.0, 1.0), kFs, nullptr, true);
  two.count = 2;
  // Only the biquad form of the second section is set, which is enough here because this case
  // never calls enterSvf.
  two.biquads[1] = {0.9, 0.1, 0.0, 0.0, 0.0};
  ZeroLatencyFilter f;
  f.build(one, BandType::Bell, Placement::Stereo);
  std::vector<double> a = noise(64, 50), b = noise(64, 51);
  f.process(a.data(), b.data(), 64);
  f.rampTo(two, 32);
  // The count grows inside rampTo, before any sample runs. The added section starts with b0 at 1.0
  // and its history seeded from section 0, so it joins the running signal instead of starting from
  // silence.
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(f.biquads[1].b0, 1.0);
  EXPECT_EQ(f.history[1][0], f.history[0][4]);
  f.process(a.data(), b.data(), 64);
  f.rampTo(one, 32);
  // The second section still has to glide from 0.9 and 0.1 back to 1.0 and 0.0, so dropping it now
  // would cause a jump.
  EXPECT_EQ(f.count, 2);
  f.process(a.data(), b.data(), 64);
  EXPECT_EQ(f.biquads[1].b0, 1.0);
  EXPECT_EQ(f.biquads[1].b1, 0.0);
  // The 32-sample ramp finished within the 64 samples above, so none is pending and this call can
  // drop the second section.
  f.rampTo(one, 32);
  EXPECT_EQ(f.count, 1);
}

}  // namespace
}  // namespace orvane
