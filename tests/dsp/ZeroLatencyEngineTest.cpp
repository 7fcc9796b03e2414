// The zero-latency engine through its own interface: levels against the band design,
// bit-exact pass-through, glides, cross-fades, placements, dynamics, the sidechain and the
// listening taps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"
#include "dsp/Listener.h"
#include "dsp/Pi.h"
#include "dsp/ZeroLatencyEngine.h"
#include "TestSupport.h"

namespace orvane {
namespace {

// At this rate an engine tick of 32 samples lasts 2/3 ms, a 240-sample fade 5 ms and one period of
// 1 kHz 48 samples. The sample counts in the tests below are derived from these, so another rate
// here would break them.
constexpr double kFs = 48000.0;

using test::band;

// `start` is the stream position of the first sample. A buffer that follows n earlier samples has
// to pass n here, otherwise the tone jumps in phase at the joint and the filters ring from the
// step.
std::vector<double> sine(double f, double amplitude, int n, int start = 0) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = amplitude * std::sin(2.0 * kPi * f * (start + i) / kFs);
  return v;
}

// Amplitude of the component at f, by quadrature over the whole buffer.
double amplitudeAt(const std::vector<double>& y, double f, int start) {
  // Correct only when the buffer holds a whole number of periods of f; otherwise the products do
  // not average out. 4800 samples hold 100 periods of 1 kHz. `start` merely rotates the pair (s,
  // c), and hypot discards that rotation.
  double s = 0.0, c = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double ph = 2.0 * kPi * f * (start + static_cast<double>(i)) / kFs;
    s += y[i] * std::sin(ph);
    c += y[i] * std::cos(ph);
  }
  // sin² averages 1/2 over whole periods, hence the factor 2/N. For an amplitude of 0.25 over
  // 48000 samples s is 6000 when the phase matches, and 2 · 6000 / 48000 gives 0.25 back.
  return 2.0 * std::hypot(s, c) / static_cast<double>(y.size());
}

// Engine state and settings persist from one run to the next, so successive calls form one
// continuous stream. The stream position is not kept here: callers pass it to sineThrough
// themselves.
struct Rig {
  explicit Rig(double fs = kFs) {
    engine.reset();
    engine.prepare(fs);
  }
  // A new snapshot, as the plug-in hands one over.
  void set(int i, const BandParams& b) {
    settings[i] = b;
    // The engine raises this flag once its bands are steady. Clearing it makes the next tick look
    // at the settings again; a change made without it could go unnoticed.
    engine.bandsSettled = false;
  }
  // In processor chunks of at most 256 samples.
  void run(std::vector<double>& l, std::vector<double>& r, const double* scL = nullptr,
           const double* scR = nullptr, ZeroLatencyEngine::Listening* listener = nullptr) {
    const int n = static_cast<int>(l.size());
    // 1000 samples, for example, become chunks of 256, 256, 256 and 232. An empty buffer makes no
    // call at all.
    for (int p = 0; p < n; p += 256) {
      const int c = std::min(256, n - p);
      // A null sidechain has to stay null. Offsetting it by p would give a non-null pointer from
      // the second chunk on, and the engine would take it for a connected sidechain.
      engine.process(settings, l.data() + p, r.data() + p, c, scL ? scL + p : nullptr,
                     scR ? scR + p : nullptr, listener);
    }
  }
  // Runs a stereo sine of n samples from sample position `start`; returns the left output.
  std::vector<double> sineThrough(double f, double amplitude, int n, int start = 0) {
    // Both channels get the same signal, which is pure mid. A band on Left therefore shows in the
    // result, and one on Right does not.
    std::vector<double> l = sine(f, amplitude, n, start), r = l;
    run(l, r);
    return l;
  }
  // Public so that tests can read the engine's internal state, such as fadeLeft or logFreq,
  // between runs.
  ZeroLatencyEngine engine;
  std::array<BandParams, kBandCount> settings{};
};

struct LevelCase {
  const char* name;
  BandParams settings;
  double testFreq;
};

TEST(ZeroLatencyEngine, SineLevelsFollowTheDigitalResponse) {
  const LevelCase cases[] = {
      {"bell centre", band(BandType::Bell, 1000.0, 6.0, 1.0), 1000.0},
      {"bell skirt", band(BandType::Bell, 1000.0, -9.0, 2.0), 700.0},
      {"low shelf", band(BandType::LowShelf, 200.0, 9.0, 0.7, 12), 100.0},
      {"steep low shelf", band(BandType::LowShelf, 300.0, -6.0, 0.7, 24), 250.0},
      {"high shelf", band(BandType::HighShelf, 5000.0, -8.0, 0.7, 12), 10000.0},
      {"low cut 48", band(BandType::LowCut, 100.0, 0.0, 0.7, 48), 150.0},
      {"low cut 96", band(BandType::LowCut, 200.0, 0.0, 0.7, 96), 300.0},
      {"high cut 24", band(BandType::HighCut, 3000.0, 0.0, 0.7, 24), 2500.0},
      {"notch", band(BandType::Notch, 1000.0, 0.0, 2.0), 1200.0},
      {"band pass", band(BandType::BandPass, 1000.0, 0.0, 1.0), 1500.0},
      {"tilt", band(BandType::Tilt, 1000.0, 6.0, 1.0, 6), 200.0},
      {"tilt 12", band(BandType::Tilt, 1000.0, -6.0, 1.0, 12), 8000.0},
  };
  for (const LevelCase& c : cases) {
    Rig rig;
    rig.set(3, c.settings);
    // Half a second for the filter's onset to die away. Measuring from sample 0 would mix the
    // transient into the level.
    rig.sineThrough(c.testFreq, 0.25, 24000);
    // Continues at position 24000 so that the tone stays unbroken. One second holds a whole number
    // of periods of every integer test frequency, as amplitudeAt needs.
    const std::vector<double> y = rig.sineThrough(c.testFreq, 0.25, 48000, 24000);
    const double measuredDb = 20.0 * std::log10(amplitudeAt(y, c.testFreq, 24000) / 0.25);
    // The expectation comes from designBand, while the sample-accurate tests below build their
    // reference with designBandEco. The tolerance of 0.1 dB leaves room for a difference between
    // the two designs.
    const double expectedDb =
        20.0 * std::log10(std::abs(digitalResponse(designBand(c.settings, kFs), c.testFreq, kFs)));
    EXPECT_NEAR(measuredDb, expectedDb, 0.1) << c.name;
  }
}

TEST(ZeroLatencyEngine, InactiveBandsLeaveTheSignalBitExact) {
  Rig rig;
  for (int i = 0; i < kBandCount; ++i) {
    // Type and placement cycle with the index and dynamics are on, so an inactive band has to be
    // skipped whatever its other fields say. The comparison is exact: even a conversion to
    // mid/side and back could fail it through rounding.
    BandParams b = band(i % 8, 100.0 * (i + 1), 12.0, 3.0, 48);
    b.active = false;
    b.dynamics = true;
    b.placement = i % 5;
    rig.set(i, b);
  }
  std::vector<double> l = sine(440.0, 0.5, 3000), r = sine(660.0, 0.3, 3000);
  const std::vector<double> l0 = l, r0 = r;
  rig.run(l, r);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
}

// Gain types at 0 dB design to exact unity sections, also after gliding back to 0 dB.
TEST(ZeroLatencyEngine, GainBandsAtZeroDecibelsAreBitExact) {
  for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt}) {
    for (bool glided : {false, true}) {
      Rig rig;
      // The first tick applies settings at full strength, so the glided variant starts at 9 dB
      // without a fade and only the way back to 0 dB is a glide.
      rig.set(0, band(type, 1000.0, glided ? 9.0 : 0.0, 1.0, 12));
      if (glided) {
        rig.sineThrough(500.0, 0.5, 4800);
        rig.set(0, band(type, 1000.0, 0.0, 1.0, 12));
        // One second for the glide to end. The gain has to land on exactly 0 dB: a remainder far
        // below audibility would still change the low bits and fail the comparison.
        rig.sineThrough(500.0, 0.5, 48000);
      }
      // Different tones per channel, so that swapped or mixed channels would show as well.
      std::vector<double> l = sine(440.0, 0.5, 2048), r = sine(3000.0, 0.5, 2048);
      const std::vector<double> l0 = l, r0 = r;
      rig.run(l, r);
      EXPECT_EQ(l, l0) << type << " " << glided;
      EXPECT_EQ(r, r0) << type << " " << glided;
    }
  }
}

TEST(ZeroLatencyEngine, ABandTurnedOffFadesToTheExactDrySignal) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 1000.0, 12.0));
  rig.sineThrough(1000.0, 0.25, 4800);
  BandParams off = rig.settings[0];
  off.active = false;
  rig.set(0, off);
  // Starts at position 4800, a whole number of periods after the previous run, so the only event
  // in this buffer is the switch-off.
  std::vector<double> l = sine(1000.0, 0.25, 4800, 4800), r = l;
  const std::vector<double> dry = l;
  rig.run(l, r);
  // Sample 100 lies inside the 240-sample fade, where some of the filtered signal must remain. It
  // is 4 samples into a period of 48, where the sine is at 30° and not at a zero crossing.
  EXPECT_NE(l[100], dry[100]);
  // The fade has reached full weight by sample 239. From 240 on the samples must be the input
  // itself, not an approximation of it.
  for (int i = 240; i < 4800; ++i) ASSERT_EQ(l[i], dry[i]) << i;
}

// The new filter is built at the tick and faded in linearly over 5 ms (240 samples).
TEST(ZeroLatencyEngine, StructuralChangesCrossFadeOverFiveMilliseconds) {
  Rig rig;
  // Two ticks without an active band. The first tick applies settings without a fade, so the
  // change has to come later, and 64 is a multiple of 32, so the fade begins at sample 0 of the
  // next buffer.
  rig.sineThrough(1000.0, 0.25, 64);
  const BandParams on = band(BandType::Bell, 1000.0, 12.0, 2.0);
  rig.set(0, on);
  std::vector<double> l = sine(1000.0, 0.25, 512, 64), r = l;
  const std::vector<double> x = l;
  rig.run(l, r);
  ZeroLatencyFilter reference;
  reference.build(designBandEco(on, kFs, nullptr, true), on.type, on.placement);
  std::vector<double> ref = x, refR = x;
  // The reference starts from empty state at the same sample as the engine's new filter. If the
  // engine warmed its filter up on earlier input, the two would differ from the start.
  reference.process(ref.data(), refR.data(), 512);
  for (int j = 0; j < 512; ++j) {
    // The weight is 1/240 at the first sample, 0.5 at j = 119 and exactly 1 at j = 239. No band
    // was active before, so the old side of the fade is the dry input x.
    const double w = j < 240 ? (j + 1) / 240.0 : 1.0;
    ASSERT_NEAR(l[j], x[j] + (ref[j] - x[j]) * w, 1e-12) << j;
  }
}

TEST(ZeroLatencyEngine, ASecondStructuralChangeWaitsForTheCrossFade) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 1000.0, 6.0));
  rig.sineThrough(1000.0, 0.25, 64);
  // A change of type is structural and starts a fade of 240 samples at the tick that begins the
  // next run.
  rig.set(0, band(BandType::HighShelf, 1000.0, 6.0));
  rig.sineThrough(1000.0, 0.25, 32);
  BandParams left = band(BandType::HighShelf, 1000.0, 6.0);
  // A second structural change, requested 32 samples into that fade. It may not cut the fade
  // short.
  left.placement = Placement::Left;
  rig.set(0, left);
  rig.sineThrough(1000.0, 0.25, 192);  // 224 samples into the 240-sample fade
  EXPECT_EQ(rig.engine.bands[0].placement, Placement::Stereo);
  // 240 - 224 leaves 16 samples of the first fade, so the placement must still be the old one.
  EXPECT_GT(rig.engine.bands[0].fadeLeft, 0);
  // The fade ends at sample 240 and the next tick falls on 256, within these 64 samples. The
  // waiting placement is taken up there and starts a fade of its own.
  rig.sineThrough(1000.0, 0.25, 64);
  EXPECT_EQ(rig.engine.bands[0].placement, Placement::Left);
  // A shelf beyond 24 dB/oct designs at 24: not a structural change.
  rig.sineThrough(1000.0, 0.25, 512);
  BandParams steeper = left;
  steeper.slope = 36;
  BandParams shelf24 = left;
  shelf24.slope = 24;
  // From the default slope of 12 to 24 the structure does change. The 512 samples that follow let
  // that fade finish, so the check after it starts from zero.
  rig.set(0, shelf24);
  rig.sineThrough(1000.0, 0.25, 512);
  EXPECT_EQ(rig.engine.bands[0].fadeLeft, 0);
  rig.set(0, steeper);
  rig.sineThrough(1000.0, 0.25, 32);
  // A fade begun at this tick would have 240 - 32 = 208 samples left, so zero shows that none was
  // started.
  EXPECT_EQ(rig.engine.bands[0].fadeLeft, 0);
}

TEST(ZeroLatencyEngine, TheFirstTickAppliesEveryBandAtFullStrength) {
  Rig rig;
  const BandParams b = band(BandType::Bell, 1000.0, 6.0);
  rig.set(0, b);
  std::vector<double> l = sine(1000.0, 0.25, 256), r = l;
  const std::vector<double> x = l;
  rig.run(l, r);
  ZeroLatencyFilter reference;
  reference.build(designBandEco(b, kFs, nullptr, true), b.type, b.placement);
  std::vector<double> ref = x, refR = x;
  reference.process(ref.data(), refR.data(), 256);
  // Compared from sample 0 with no fade weight, unlike a change made later in the stream: on the
  // first tick there is no earlier sound to fade from.
  for (int j = 0; j < 256; ++j) ASSERT_NEAR(l[j], ref[j], 1e-12) << j;
}

// No sample-to-sample step beyond what a sine at the largest level reached would have;
// the margin covers the phase shift of a resonance sweeping through the tone.
TEST(ZeroLatencyEngine, ParameterChangesGlideWithoutClicks) {
  struct Case {
    const char* name;
    BandParams from, to;
  };
  const Case cases[] = {
      {"gain", band(BandType::Bell, 1000.0, 0.0, 1.0), band(BandType::Bell, 1000.0, 12.0, 1.0)},
      {"frequency", band(BandType::Bell, 400.0, 12.0, 4.0),
       band(BandType::Bell, 2500.0, 12.0, 4.0)},
      {"q", band(BandType::Bell, 1000.0, -12.0, 0.3), band(BandType::Bell, 1000.0, -12.0, 8.0)},
      {"cut frequency", band(BandType::LowCut, 50.0, 0.0, 0.7, 48),
       band(BandType::LowCut, 900.0, 0.0, 0.7, 48)},
      {"shelf gain", band(BandType::HighShelf, 800.0, -12.0, 0.7, 24),
       band(BandType::HighShelf, 800.0, 12.0, 0.7, 24)},
  };
  const double f = 1000.0, amplitude = 0.2;
  for (const Case& c : cases) {
    Rig rig;
    // Taken up by the first tick at full strength, so that only the step to c.to is a glide.
    rig.set(0, c.from);
    rig.sineThrough(f, amplitude, 9600);
    rig.set(0, c.to);
    const std::vector<double> y = rig.sineThrough(f, amplitude, 24000, 9600);
    double peak = 0.0, step = 0.0;
    for (size_t i = 1; i < y.size(); ++i) {
      peak = std::max(peak, std::abs(y[i]));
      step = std::max(step, std::abs(y[i] - y[i - 1]));
    }
    // Two neighbouring samples of a sine of amplitude A differ by at most 2A·sin(πf/fs). At 1 kHz
    // that is 0.131·A, so the limit with its margin is 0.144 times the peak. A click would exceed
    // it.
    EXPECT_LE(step, 1.1 * peak * 2.0 * std::sin(kPi * f / kFs)) << c.name;
    // And it gets there.
    const double reached =
        20.0 * std::log10(amplitudeAt(std::vector<double>(y.end() - 4800, y.end()), f,
                                      9600 + 24000 - 4800) /
                          amplitude);
    // The last 4800 samples, 100 periods at the end of the half second, are measured against the
    // design for the new settings. This catches a glide that is smooth but stops short.
    const double target =
        20.0 * std::log10(std::abs(digitalResponse(designBand(c.to, kFs), f, kFs)));
    EXPECT_NEAR(reached, target, 0.05) << c.name;
  }
}

TEST(ZeroLatencyEngine, AFrequencyStepSettlesWithATwentyMillisecondTimeConstant) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 500.0, 6.0));
  rig.sineThrough(1000.0, 0.1, 64);
  rig.set(0, band(BandType::Bell, 2000.0, 6.0));
  // 30 ticks of 32 samples are 20 ms.
  rig.sineThrough(1000.0, 0.1, 30 * 32);
  // The glide runs on the logarithm of the frequency. After one time constant 0.632 of the way
  // from ln 500 to ln 2000 is done, which puts the band near 1201 Hz rather than at the 1448 Hz of
  // a linear glide.
  const double span = std::log(2000.0) - std::log(500.0);
  const double remaining = (std::log(2000.0) - rig.engine.bands[0].logFreq) / span;
  EXPECT_NEAR(remaining, std::exp(-1.0), 1e-9);
  rig.sineThrough(1000.0, 0.1, 48000);
  // Exact equality: the glide has to end on the target itself, because a band that only approaches
  // it would never count as steady.
  EXPECT_EQ(rig.engine.bands[0].logFreq, std::log(2000.0));
  EXPECT_FALSE(rig.engine.bands[0].roughDesign);
  // Once the glide is over the band must have left its rough design, and the filter selected by
  // `current` its svf mode.
  EXPECT_FALSE(rig.engine.bands[0].filters[rig.engine.bands[0].current].svfActive);
}

TEST(ZeroLatencyEngine, PlacementsActOnlyInTheirDomain) {
  // Inputs as left/right weights of one sine: (0.5, 0.5) is pure mid, (0.5, -0.5) pure side.
  struct Case {
    int placement;
    double left, right;
    bool leftChanges, rightChanges;
  };
  // A left-only input of (1, 0) holds equal parts of mid and side, so a Mid or Side band changes
  // both outputs, even the right one that was silent. For a Stereo band the silent right channel
  // stays silent.
  const Case cases[] = {
      {Placement::Stereo, 1.0, 1.0, true, true}, {Placement::Stereo, 1.0, 0.0, true, false},
      {Placement::Left, 1.0, 1.0, true, false},  {Placement::Right, 1.0, 1.0, false, true},
      {Placement::Mid, 0.5, 0.5, true, true},    {Placement::Mid, 0.5, -0.5, false, false},
      {Placement::Mid, 1.0, 0.0, true, true},    {Placement::Side, 0.5, 0.5, false, false},
      {Placement::Side, 0.5, -0.5, true, true},  {Placement::Side, 1.0, 0.0, true, true},
  };
  for (const Case& c : cases) {
    BandParams b = band(BandType::Bell, 1000.0, 12.0);
    b.placement = c.placement;
    Rig rig;
    rig.set(0, b);
    const std::vector<double> x = sine(1000.0, 1.0, 4800);
    std::vector<double> l(4800), r(4800);
    for (int i = 0; i < 4800; ++i) {
      l[i] = c.left * x[i];
      r[i] = c.right * x[i];
    }
    const std::vector<double> l0 = l, r0 = r;
    rig.run(l, r);
    double dl = 0.0, dr = 0.0;
    for (int i = 0; i < 4800; ++i) {
      dl = std::max(dl, std::abs(l[i] - l0[i]));
      dr = std::max(dr, std::abs(r[i] - r0[i]));
    }
    // Mid/side conversion may leave rounding residue, which 1e-9 ignores. A 12 dB Bell at its
    // centre frequency alters the signal by far more, so the threshold separates the two clearly.
    EXPECT_EQ(dl > 1e-9, c.leftChanges) << c.placement << " " << c.left << "/" << c.right;
    EXPECT_EQ(dr > 1e-9, c.rightChanges) << c.placement << " " << c.left << "/" << c.right;
  }
}

TEST(ZeroLatencyEngine, ASingleChannelBandLeavesTheOtherChannelBitExact) {
  for (int placement : {Placement::Left, Placement::Right}) {
    Rig rig;
    BandParams b = band(BandType::Bell, 1000.0, 12.0);
    b.placement = placement;
    rig.set(0, b);
    std::vector<double> l = sine(700.0, 0.4, 4096), r = sine(1300.0, 0.3, 4096);
    const std::vector<double> l0 = l, r0 = r;
    rig.run(l, r);
    // Picks the channel the band does not touch. The comparison is exact, so that channel may not
    // even take a detour through mid/side.
    EXPECT_EQ(placement == Placement::Left ? r : l, placement == Placement::Left ? r0 : l0);
  }
}

TEST(ZeroLatencyEngine, BlockBoundariesDoNotChangeTheOutput) {
  // Renders the same 3000 samples in the given block sizes. Blocks go straight to the engine, past
  // the 256-sample chunks of Rig::run.
  auto render = [](const std::vector<int>& blocks) {
    Rig rig;
    rig.set(0, band(BandType::Bell, 1000.0, 6.0));
    rig.set(1, band(BandType::LowCut, 80.0, 0.0, 0.7, 24));
    BandParams mid = band(BandType::HighShelf, 4000.0, -4.0);
    mid.placement = Placement::Mid;
    rig.set(2, mid);
    // Enough steady Bells for a long fused cascade once everything has settled.
    for (int i = 3; i < 10; ++i)
      rig.set(i, band(BandType::Bell, 150.0 * i, i % 2 ? 3.0 : -2.0, 1.5));
    std::vector<double> l = sine(1100.0, 0.3, 3000), r = sine(300.0, 0.3, 3000);
    int p = 0;
    for (int n : blocks) {
      // Takes effect only if a block starts at exactly 1000, so each list needs a partial sum of
      // 1000: here 1 + 31 + 200 + 768. As 1000 is no multiple of 32, the change has to wait for
      // the tick at 1024 in both renderings.
      if (p == 1000) rig.set(0, band(BandType::Bell, 3000.0, -6.0));
      rig.engine.process(rig.settings, l.data() + p, r.data() + p, n, nullptr, nullptr, nullptr);
      p += n;
    }
    return l;
  };
  const std::vector<double> a = render({1000, 1000, 1000});
  // Includes a single sample, blocks that end inside a tick, and an empty block, which must
  // neither advance the tick nor disturb the state.
  const std::vector<double> b = render({1, 31, 200, 768, 7, 993, 0, 1000});
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-13) << i;
}

struct DynamicsRig : Rig {
  // A wide Bell at 1 kHz, 0 dB, with dynamics.
  DynamicsRig(double threshold, double ratio, double range, int sidechain = 0) {
    // The tone at the band's centre frequency gives the detector the tone's own level, and the
    // short attack and release let the gain settle well within the half-second runs.
    BandParams b = band(BandType::Bell, 1000.0, 0.0, 0.5);
    b.dynamics = true;
    b.threshold = threshold;
    b.ratio = ratio;
    b.range = range;
    b.attack = 1.0;
    b.release = 20.0;
    b.sidechain = sidechain;
    set(0, b);
  }
};

TEST(ZeroLatencyEngine, DynamicsPullTheGainTowardsRangeWithTheKnee) {
  struct Case {
    double threshold, ratio, range, levelDb, expectedDb;
  };
  // At -10 dB the level is 10 dB over: 10 · (1 - 1/100) = 9.9, limited to the range of 6. At the
  // threshold itself the knee already gives about 0.75, which agrees with a knee 6 dB wide (0.99 ·
  // 3² / 12 = 0.74); at 3.5 dB below it there is nothing. In the last case 10 · (1 - 1/2) = 5,
  // upwards because the range is positive.
  for (const Case& c :
       {Case{-20.0, 100.0, -6.0, -10.0, -6.0}, Case{-20.0, 100.0, -6.0, -20.0, -0.75},
        Case{-20.0, 100.0, -6.0, -23.5, 0.0}, Case{-40.0, 2.0, 30.0, -30.0, 5.0}}) {
    DynamicsRig rig(c.threshold, c.ratio, c.range);
    // Levels refer to the peak amplitude of the sine: -10 dB is 0.316.
    const double a = std::pow(10.0, c.levelDb / 20.0);
    rig.sineThrough(1000.0, a, 24000);
    EXPECT_NEAR(rig.engine.dynamicGainDb(0), c.expectedDb, 0.03) << c.levelDb;
    // The band's own output carries the dynamic gain.
    const std::vector<double> y = rig.sineThrough(1000.0, a, 9600, 24000);
    BandParams designed = rig.settings[0];
    // The dynamic gain adds to the band's own gain in dB. Designing a static band with the sum
    // gives the response the moving band should have reached.
    designed.gain += rig.engine.dynamicGainDb(0);
    const double expected =
        20.0 * std::log10(std::abs(digitalResponse(designBand(designed, kFs), 1000.0, kFs)));
    EXPECT_NEAR(20.0 * std::log10(amplitudeAt(y, 1000.0, 24000) / a), expected, 0.05) << c.levelDb;
  }
}

TEST(ZeroLatencyEngine, DynamicsAttackAndReleaseSmoothTheGain) {
  DynamicsRig rig(-20.0, 100.0, -6.0);
  BandParams b = rig.settings[0];
  b.attack = 20.0;
  b.release = 100.0;
  rig.set(0, b);
  // Silence first, so that the attack starts from a gain of 0 dB.
  rig.sineThrough(1000.0, 0.0, 480);
  // A peak of 0.3 is -10.5 dB, far enough over the threshold to ask for the full -6 dB. One attack
  // time of 20 ms should cover 1 - 1/e of it, about -3.8 dB, between the bounds of -3 and -4.5.
  rig.sineThrough(1000.0, 0.3, 960);  // 20 ms
  const double attacked = rig.engine.dynamicGainDb(0);
  EXPECT_LT(attacked, -6.0 * 0.5);
  EXPECT_GT(attacked, -6.0 * 0.75);
  rig.sineThrough(1000.0, 0.3, 24000);
  EXPECT_NEAR(rig.engine.dynamicGainDb(0), -6.0, 1e-3);
  // One release time leaves 1/e of -6 dB, about -2.2 dB, between the bounds of -1.8 and -2.7.
  rig.sineThrough(1000.0, 0.0, 4800);  // 100 ms
  const double released = rig.engine.dynamicGainDb(0);
  EXPECT_LT(released, -6.0 * 0.3);
  EXPECT_GT(released, -6.0 * 0.45);
}

TEST(ZeroLatencyEngine, DynamicsSwitchedOffReturnToThePlainBand) {
  DynamicsRig rig(-30.0, 100.0, -9.0);
  rig.sineThrough(1000.0, 0.5, 9600);
  // The test needs a gain well away from zero before the switch-off; without one the checks below
  // would pass trivially.
  ASSERT_NEAR(rig.engine.dynamicGainDb(0), -9.0, 0.01);
  BandParams b = rig.settings[0];
  b.dynamics = false;
  rig.set(0, b);
  rig.sineThrough(1000.0, 0.5, 9600, 9600);
  // Exactly zero, not merely small: the gain has to run out completely before the dynamics of the
  // band may stop.
  EXPECT_EQ(rig.engine.dynamicGainDb(0), 0.0);
  EXPECT_FALSE(rig.engine.bands[0].dynamics.on);
  const std::vector<double> y = rig.sineThrough(1000.0, 0.5, 9600, 19200);
  const double expected =
      20.0 * std::log10(std::abs(digitalResponse(designBand(b, kFs), 1000.0, kFs)));
  EXPECT_NEAR(20.0 * std::log10(amplitudeAt(y, 1000.0, 19200) / 0.5), expected, 0.01);
}

TEST(ZeroLatencyEngine, TheExternalSidechainDrivesTheBandWhenGiven) {
  const int n = 24000;
  // -60 dB, 40 dB below the threshold, so this signal cannot move the gain by itself. Any
  // reduction has to come from the sidechain.
  const std::vector<double> quiet = sine(1000.0, 0.001, n);
  const std::vector<double> loud = sine(1000.0, std::pow(10.0, -10.0 / 20.0), n);
  {
    DynamicsRig rig(-20.0, 100.0, -6.0, 1);
    std::vector<double> l = quiet, r = quiet;
    rig.run(l, r, loud.data(), loud.data());
    EXPECT_NEAR(rig.engine.dynamicGainDb(0), -6.0, 0.03);
    EXPECT_TRUE(rig.engine.sidechainInUse);
  }
  {
    DynamicsRig rig(-20.0, 100.0, -6.0, 1);
    std::vector<double> l = loud, r = loud;
    rig.run(l, r);  // no sidechain: silence, whatever the band's own input
    EXPECT_EQ(rig.engine.dynamicGainDb(0), 0.0);
  }
  {
    // The loud sidechain is connected, but this band listens to its own quiet input. The engine
    // has to report that no band uses the sidechain.
    DynamicsRig rig(-20.0, 100.0, -6.0, 0);
    std::vector<double> l = quiet, r = quiet;
    rig.run(l, r, loud.data(), loud.data());
    EXPECT_EQ(rig.engine.dynamicGainDb(0), 0.0);
    EXPECT_FALSE(rig.engine.sidechainInUse);
  }
}

TEST(ZeroLatencyEngine, DynamicsOnlyRunOnBellsAndShelves) {
  // Relies on the type constants running without gaps from Bell to Tilt. Tilt has a gain but no
  // dynamics, the same rule that the tail-length tests assume.
  for (int type = BandType::Bell; type <= BandType::Tilt; ++type) {
    Rig rig;
    BandParams b = band(type, 1000.0, 0.0, 1.0, 12);
    b.dynamics = true;
    b.threshold = -60.0;
    rig.set(0, b);
    rig.sineThrough(1000.0, 0.5, 4800);
    const bool expected =
        type == BandType::Bell || type == BandType::LowShelf || type == BandType::HighShelf;
    EXPECT_EQ(rig.engine.bands[0].dynamics.on, expected) << type;
  }
}

TEST(ZeroLatencyEngine, DynamicRedesignsTakeTurnsAcrossTicks) {
  Rig rig;
  for (int i = 0; i < 2; ++i) {
    BandParams b = band(BandType::Bell, 500.0 + 1500.0 * i, 0.0, 1.0);
    b.dynamics = true;
    b.threshold = -60.0;
    b.range = -24.0;
    // The attack is far longer than the roughly 11 ms tested, so both gains are still moving at
    // every tick. An unchanged designedDb therefore means that it was not the band's turn, not
    // that the band had settled.
    b.attack = 500.0;
    rig.set(i, b);
  }
  rig.sineThrough(1000.0, 0.5, 256);
  for (int t = 0; t < 8; ++t) {
    // Read before the run, this is the number of the one tick that the next 32 samples contain.
    const unsigned tick = rig.engine.tickCount;
    const double before0 = rig.engine.bands[0].dynamics.designedDb;
    const double before1 = rig.engine.bands[1].dynamics.designedDb;
    rig.sineThrough(1000.0, 0.5, 32);
    // The redesign interval is 2 ticks at 48 kHz, so band 0 is redesigned on even ticks and band 1
    // on odd ones.
    const bool even = tick % 2 == 0;
    EXPECT_EQ(rig.engine.bands[0].dynamics.designedDb != before0, even) << tick;
    EXPECT_EQ(rig.engine.bands[1].dynamics.designedDb != before1, !even) << tick;
  }
}

// Records what the engine hands over; listens to one band in Solo.
class TapRecorder final : public ZeroLatencyEngine::Listening {
 public:
  explicit TapRecorder(int b) : band(b) {}
  // Claims to be listening throughout, so that the engine keeps offering captures.
  bool idle() const override { return false; }
  void update(const std::array<BandParams, kBandCount>&) override { ++updates; }
  bool taps(int b) const override { return b == band; }
  void capture(int b, const double* inA, const double* inB, const double* outA, const double* outB,
               int n, bool midSide) override {
    EXPECT_EQ(b, band);
    // Tells whether channel A holds left or mid. Only channel A is stored, so the tests below
    // compare left or mid signals.
    lastMidSide = midSide;
    for (int i = 0; i < n; ++i) {
      inputs.push_back(inA[i]);
      outputs.push_back(outA[i]);
      (void)inB;
      (void)outB;
    }
  }
  void mix(int n) override { mixed += n; }

  int band;
  int updates = 0;
  int mixed = 0;
  bool lastMidSide = false;
  std::vector<double> inputs, outputs;
};

TEST(ZeroLatencyEngine, ListeningTapsTheBandInsideTheChain) {
  {
    Rig rig;
    rig.set(0, band(BandType::Bell, 1000.0, 12.0));
    TapRecorder tap(5);  // inactive: its input is its output, after band 0
    std::vector<double> l = sine(1000.0, 0.25, 1000), r = l;
    rig.run(l, r, nullptr, nullptr, &tap);
    EXPECT_EQ(tap.inputs, tap.outputs);
    // Band 0 comes before band 5 and no active band follows, so what the tap hears is already the
    // final output.
    EXPECT_EQ(tap.outputs, l);
    EXPECT_EQ(tap.mixed, 1000);
    EXPECT_EQ(tap.updates, 32);  // ceil(1000 / 32)
  }
  {
    Rig rig;
    BandParams mid = band(BandType::Bell, 1000.0, 12.0);
    mid.placement = Placement::Mid;
    rig.set(2, mid);
    TapRecorder tap(2);
    std::vector<double> l = sine(1000.0, 0.25, 256), r(256, 0.0);
    const std::vector<double> x = l;
    rig.run(l, r, nullptr, nullptr, &tap);
    EXPECT_TRUE(tap.lastMidSide);
    // With a silent right channel mid is (x + 0) / 2, so a tap on a Mid band must see half the
    // left input.
    for (int i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(tap.inputs[i], x[i] * 0.5);
    EXPECT_NE(tap.outputs, tap.inputs);
  }
}

// Gliding left/right bands run as one cascade; a listening tap or a band on Mid between them
// splits it without changing a bit, and the tap hears exactly what the bands before it gave.
TEST(ZeroLatencyEngine, GlidingBandsSplitAtTapsAndDomainsKeepingEveryBit) {
  const int n = 3000;
  std::vector<double> left(n), right(n), sidechain(n);
  unsigned seed = 3;
  for (int i = 0; i < n; ++i) {
    // A fixed seed gives the same noise on each run. The upper 24 bits divided by 2^24 lie in [0,
    // 1), so the samples lie in [-0.25, 0.25).
    seed = seed * 1664525u + 1013904223u;
    left[i] = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
    right[i] = 0.7 * left[i] + 0.1 * std::sin(i * 0.02);
    // The noise swells and fades 20 times per second between 0.05 and 0.95 of its level. This
    // keeps the dynamic gains moving, so the bands do not settle into a steady cascade.
    sidechain[i] = left[i] * (0.05 + 0.9 * (0.5 + 0.5 * std::sin(2.0 * kPi * 20.0 * i / kFs)));
  }
  // The first `bands` of sixteen dynamic Bells driven by the sidechain, the tenth on Mid.
  auto run = [&](int bands, ZeroLatencyEngine::Listening* listener, std::vector<double>& l,
                 std::vector<double>& r) {
    Rig rig;
    for (int i = 0; i < bands; ++i) {
      BandParams b = band(BandType::Bell, 60.0 * std::pow(1.5, i), i % 2 ? 6.0 : -4.5, 1.2);
      b.dynamics = true;
      // With the shared sidechain as their key, the detectors do not depend on the audio in the
      // chain, and the first six bands act the same whether ten more follow or not.
      b.sidechain = 1;
      b.threshold = -30.0;
      b.range = i % 2 ? 6.0 : -6.0;
      b.attack = 5.0;
      b.release = 80.0;
      if (i == 9) b.placement = Placement::Mid;
      rig.set(i, b);
    }
    l = left;
    r = right;
    rig.run(l, r, sidechain.data(), sidechain.data(), listener);
  };
  std::vector<double> plainL, plainR, tappedL, tappedR, beforeL, beforeR;
  run(16, nullptr, plainL, plainR);
  TapRecorder tap(6);
  run(16, &tap, tappedL, tappedR);
  // The six bands ahead of index 6, rendered alone, give the signal that the tap on band 6 must
  // have received.
  run(6, nullptr, beforeL, beforeR);
  EXPECT_EQ(tappedL, plainL);
  EXPECT_EQ(tappedR, plainR);
  EXPECT_EQ(tap.inputs, beforeL);
  // Guards the test itself: the bands from the tap onwards do change the signal.
  EXPECT_NE(plainL, beforeL);
}

// The processor's listener through the adapter: Delta of the only band is its output minus
// its input once the listening fade is over.
TEST(ZeroLatencyEngine, TheBandListenerHearsTheDeltaThroughTheAdapter) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 1000.0, 9.0));
  Listener listener;
  listener.prepare(kFs);
  ZeroLatencyEngine::ListeningOf<Listener> tap(listener);
  for (int chunk = 0; chunk < 8; ++chunk) {
    std::vector<double> l = sine(1000.0, 0.25, 256, 256 * chunk), r = l;
    const std::vector<double> x = l;
    // Requested before each block, as the engine consults the listener while it processes.
    listener.request(Listen::Delta, 0);
    rig.engine.process(rig.settings, l.data(), r.data(), 256, nullptr, nullptr, &tap);
    // The first two chunks, 512 samples, are left to the listening fade. After them the weight
    // must be exactly 1.
    if (chunk < 2) continue;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(listener.weight()[i], 1.0);
      ASSERT_NEAR(listener.outLeft()[i], l[i] - x[i], 1e-12) << chunk << " " << i;
    }
  }
}

TEST(ZeroLatencyEngine, PrepareSetsTheRateDependentValues) {
  struct Case {
    double fs;
    int fade, interval;
  };
  // The fade is 5 ms: 220.5 samples at 44.1 kHz, taken as 221. Twice the rate doubles the redesign
  // interval in ticks, because a tick stays at 32 samples: 2 ticks at 48 kHz last as long as 4 at
  // 96 kHz.
  for (const Case& c : {Case{48000.0, 240, 2}, Case{96000.0, 480, 4}, Case{44100.0, 221, 2}}) {
    ZeroLatencyEngine e;
    e.reset();
    e.prepare(c.fs);
    EXPECT_EQ(e.fadeLength, c.fade);
    EXPECT_EQ(e.redesignInterval, c.interval);
  }
}

// A settled cascade is reused from one sub-block to the next; every later change must still
// be heard: a gain moved, a band added, a band removed, and a band placed on Mid.
TEST(ZeroLatencyEngine, ASettledCascadeFollowsEveryLaterChange) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 1000.0, 6.0));
  rig.set(1, band(BandType::Bell, 3000.0, -4.0));
  struct Step {
    const char* what;
    int index;
    BandParams settings;
  };
  BandParams mid = band(BandType::Bell, 300.0, 8.0);
  mid.placement = Placement::Mid;
  BandParams off = band(BandType::Bell, 3000.0, -4.0);
  off.active = false;
  const Step steps[] = {{"settle", 0, band(BandType::Bell, 1000.0, 6.0)},
                        {"gain moved", 0, band(BandType::Bell, 1000.0, -3.0)},
                        {"band added", 2, band(BandType::Bell, 1000.0, 5.0, 2.0)},
                        {"band removed", 1, off},
                        {"band on Mid", 3, mid}};
  int position = 0;
  for (const Step& step : steps) {
    rig.set(step.index, step.settings);
    rig.sineThrough(1000.0, 0.1, 48000, position);  // glides, fades and the strict design
    position += 48000;
    // The measurement is meaningful only in the settled state, where the cascade is being reused.
    // A stale cascade would show up as the level of the previous step.
    EXPECT_TRUE(rig.engine.bandsSettled) << step.what;
    const std::vector<double> y = rig.sineThrough(1000.0, 0.1, 4800, position);
    position += 4800;
    // Bands in series multiply. Both channels carry the same tone, which is pure mid, so the band
    // on Mid acts on the left output in full and enters the product like the others.
    std::complex<double> h = 1.0;
    for (const BandParams& b : rig.settings)
      if (b.active) h *= digitalResponse(designBandEco(b, kFs, nullptr, true), 1000.0, kFs);
    EXPECT_NEAR(20.0 * std::log10(amplitudeAt(y, 1000.0, position - 4800) / 0.1),
                20.0 * std::log10(std::abs(h)), 0.01)
        << step.what;
  }
}

TEST(ZeroLatencyEngine, SteadyBandsSettleAndStopTheWalk) {
  Rig rig;
  rig.set(0, band(BandType::Bell, 1000.0, 6.0));
  rig.set(1, band(BandType::LowCut, 100.0));
  // Eight ticks are enough here, as the first tick applies the bands without a glide or fade.
  rig.sineThrough(1000.0, 0.1, 256);
  EXPECT_TRUE(rig.engine.bandsSettled);
  EXPECT_EQ(rig.engine.liveCount, 2);
  BandParams nan = band(BandType::Bell, 1000.0, 6.0);
  // NaN is unequal even to itself, so a comparison with the previous settings can never find this
  // band unchanged. The engine is expected to keep walking its bands rather than settle.
  nan.threshold = std::nan("");
  rig.set(2, nan);
  rig.sineThrough(1000.0, 0.1, 256);
  EXPECT_FALSE(rig.engine.bandsSettled);
}

}  // namespace
}  // namespace orvane
