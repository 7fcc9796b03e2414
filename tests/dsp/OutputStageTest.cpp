// Wet, output gain and bypass of the output stage, driven the way the processor drives it:
// the chunk's input is captured as the dry signal, then replaced by the processed signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/OutputStage.h"

namespace orvane {
namespace {

using Settings = OutputStage::Settings;

// Different signals for dry and processed, so that every output sample tells them apart.
double dryAt(int i) { return std::sin(0.05 * i) + 0.25 * std::cos(0.31 * i); }
double wetAt(int i) { return 0.5 * std::sin(0.013 * i + 1.0) - 0.125; }

struct Output {
  std::vector<double> left, right, gains;
};

// Processes `n` samples from `start` in chunks of up to 256, with `settingsAt` giving the
// settings of the chunk beginning at each sample index.
template <typename SettingsAt>
void runInto(OutputStage& stage, Output& out, int start, int n, const SettingsAt& settingsAt,
             int chunk = 256) {
  double l[256], r[256], g[256];
  for (int o = 0; o < n; o += chunk) {
    const int c = std::min(chunk, n - o);
    const Settings s = settingsAt(start + o);
    for (int i = 0; i < c; ++i) l[i] = r[i] = dryAt(start + o + i);
    const double* in[2] = {l, r};
    stage.capture(in, c, stage.readsDry(s) ? 0 : std::max(c - 128, 0));
    for (int i = 0; i < c; ++i) {
      l[i] = wetAt(start + o + i);
      r[i] = -wetAt(start + o + i);
    }
    double* ch[2] = {l, r};
    stage.process(ch, c, s, g);
    out.left.insert(out.left.end(), l, l + c);
    out.right.insert(out.right.end(), r, r + c);
    out.gains.insert(out.gains.end(), g, g + c);
  }
}

Output run(OutputStage& stage, int n, const Settings& s, int chunk = 256) {
  Output out;
  runInto(
      stage, out, 0, n, [&](int) { return s; }, chunk);
  return out;
}

TEST(OutputStage, UnityLeavesTheProcessedSignalBitExact) {
  OutputStage stage;
  stage.prepare(48000.0);
  const Output out = run(stage, 1000, Settings{1.0, 0.0, false, 32});
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out.left[i], wetAt(i)) << i;
    ASSERT_EQ(out.right[i], -wetAt(i)) << i;
    ASSERT_EQ(out.gains[i], 1.0) << i;
  }
}

TEST(OutputStage, SteadyGainScalesEverySample) {
  OutputStage stage;
  stage.prepare(48000.0);
  const Output out = run(stage, 600, Settings{1.0, -6.0, false, 0});
  const double g = std::pow(10.0, -6.0 / 20.0);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(out.gains[i], g);
    ASSERT_EQ(out.left[i], wetAt(i) * g);
  }
}

struct DryCase {
  int latency;
  int delay;  // the dry delay it gives
  double gainDb;
};

class DryDelay : public ::testing::TestWithParam<DryCase> {};

// Fully dry, the output is the input delayed by the latency, times the output gain.
TEST_P(DryDelay, DryOutputIsTheDelayedInputWithGain) {
  const DryCase k = GetParam();
  OutputStage stage;
  stage.prepare(96000.0);
  const int n = 3000;
  const Output out = run(stage, n, Settings{0.0, k.gainDb, false, k.latency}, 200);
  const double g = std::pow(10.0, k.gainDb / 20.0);
  for (int i = 0; i < n; ++i) {
    const double dry = i >= k.delay ? dryAt(i - k.delay) : 0.0;
    ASSERT_DOUBLE_EQ(out.left[i], dry * g) << i;
    ASSERT_DOUBLE_EQ(out.right[i], dry * g) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Latencies, DryDelay,
                         ::testing::Values(DryCase{0, 0, 0.0}, DryCase{32, 32, -6.0},
                                           DryCase{64, 64, 3.0}, DryCase{128, 128, 0.0},
                                           DryCase{768, 768, -1.5}, DryCase{1000, 768, 0.0},
                                           DryCase{-5, 0, 0.0}),
                         [](const auto& info) {
                           const int l = info.param.latency;
                           return (l < 0 ? "minus" + std::to_string(-l) : std::to_string(l)) +
                                  "_samples_" + std::to_string(info.index);
                         });

struct BypassCase {
  double fs;
  int fade;  // samples of the 10 ms cross-fade
  int latency;
};

class BypassFade : public ::testing::TestWithParam<BypassCase> {};

// Bypass cross-fades linearly over 10 ms to the delayed dry input, which gets no output gain,
// and back. Before it the stage ran steady, capturing only the last 128 samples per chunk.
TEST_P(BypassFade, LinearTenMillisecondFadeToTheDelayedDryAndBack) {
  const BypassCase k = GetParam();
  OutputStage stage;
  stage.prepare(k.fs);
  const double gainDb = -6.0, g = std::pow(10.0, gainDb / 20.0);
  // Settings change only at chunk starts: keep both switches on chunk boundaries.
  const int on = 4096, off = on + 256 * ((3 * k.fade + 255) / 256), n = off + 2 * k.fade;
  Output out;
  runInto(stage, out, 0, n, [&](int i) {
    return Settings{1.0, gainDb, i >= on && i < off, k.latency};
  });
  auto expected = [&](int i, double fade) {
    const double wet = wetAt(i) * g;
    return wet + (dryAt(i - k.latency) - wet) * fade;
  };
  for (int i = 0; i < on; ++i) ASSERT_EQ(out.left[i], wetAt(i) * g) << i;
  for (int i = on; i < off; ++i) {
    const double fade = std::min(double(i - on + 1) / k.fade, 1.0);
    ASSERT_NEAR(out.left[i], expected(i, fade), 1e-12) << i;
  }
  // Fully bypassed once the fade has run (at most one step late from rounding): exactly the
  // dry signal.
  EXPECT_NE(out.left[on + k.fade - 2], dryAt(on + k.fade - 2 - k.latency));
  for (int i = on + k.fade; i < off; ++i) ASSERT_EQ(out.left[i], dryAt(i - k.latency)) << i;
  for (int i = off; i < n; ++i) {
    const double fade = std::max(1.0 - double(i - off + 1) / k.fade, 0.0);
    ASSERT_NEAR(out.left[i], expected(i, fade), 1e-12) << i;
  }
  EXPECT_EQ(out.left[n - 1], wetAt(n - 1) * g);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, BypassFade,
    ::testing::Values(BypassCase{48000.0, 480, 32}, BypassCase{44100.0, 441, 0},
                      BypassCase{96000.0, 960, 64}, BypassCase{192000.0, 1920, 128}),
    [](const auto& info) { return std::to_string(static_cast<int>(info.param.fs)) + "_Hz"; });

TEST(OutputStage, BelowFiftyHertzTheBypassFadeIsOneSample) {
  OutputStage stage;
  stage.prepare(40.0);
  Output out;
  runInto(
      stage, out, 0, 64,
      [](int i) {
        return Settings{1.0, 0.0, i >= 32, 0};
      },
      32);
  EXPECT_EQ(out.left[31], wetAt(31));
  EXPECT_EQ(out.left[32], dryAt(32));
}

// The gain glides with a 20 ms time constant and lands exactly on the target.
TEST(OutputStage, GainChangeSmoothsAndSnapsToTheTarget) {
  const double fs = 48000.0;
  OutputStage stage;
  stage.prepare(fs);
  Output out;
  const int change = 512, n = change + 48000;
  runInto(stage, out, 0, n, [&](int i) {
    return Settings{1.0, i < change ? 0.0 : -6.0, false, 0};
  });
  auto db = [&](int i) { return 20.0 * std::log10(out.gains[i]); };
  EXPECT_EQ(out.gains[change - 1], 1.0);
  EXPECT_LT(db(change), 0.0);
  EXPECT_GT(db(change), -0.01);
  // One time constant (20 ms = 960 samples) covers 1 − 1/e of the way.
  EXPECT_NEAR(db(change + 959), -6.0 + 6.0 * std::exp(-1.0), 1e-3);
  for (int i = change + 1; i < n; ++i) ASSERT_LE(out.gains[i], out.gains[i - 1]) << i;
  const double target = std::pow(10.0, -6.0 / 20.0);
  EXPECT_EQ(out.gains[n - 1], target);
  EXPECT_EQ(out.left[n - 1], wetAt(n - 1) * target);
}

TEST(OutputStage, WetGlidesToDry) {
  OutputStage stage;
  stage.prepare(48000.0);
  Output out;
  const int change = 256, n = change + 48000;
  runInto(stage, out, 0, n, [&](int i) { return Settings{i < change ? 1.0 : 0.0, 0.0, false, 0}; });
  // Halfway after ln 2 time constants.
  const int half = change + static_cast<int>(std::lround(std::log(2.0) * 960.0)) - 1;
  EXPECT_NEAR(out.left[half], 0.5 * dryAt(half) + 0.5 * wetAt(half), 2e-3);
  EXPECT_EQ(out.left[n - 1], dryAt(n - 1));
}

// After `prepare` the first chunk adopts its settings at once.
TEST(OutputStage, FirstChunkAdoptsTheSettingsWithoutFades) {
  OutputStage stage;
  stage.prepare(48000.0);
  run(stage, 300, Settings{1.0, 0.0, false, 0});
  stage.prepare(48000.0);
  const Output out = run(stage, 300, Settings{0.5, -12.0, true, 0});
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(out.left[i], dryAt(i)) << i;
    ASSERT_EQ(out.gains[i], std::pow(10.0, -12.0 / 20.0)) << i;
  }
}

TEST(OutputStage, ReadsDryWheneverSomethingMovesOrIsNotUnity) {
  struct Case {
    Settings before;  // settings of a previous chunk, or wet < 0 for none
    Settings now;
    bool reads;
  };
  const Case cases[] = {
      {{-1.0, 0.0, false, 0}, {1.0, 0.0, false, 32}, false},
      {{-1.0, 0.0, false, 0}, {0.99, 0.0, false, 0}, true},
      {{-1.0, 0.0, false, 0}, {1.0, -3.0, false, 0}, false},  // adopted at once, then steady
      {{-1.0, 0.0, false, 0}, {1.0, 0.0, true, 0}, true},
      {{1.0, 0.0, false, 0}, {1.0, 0.0, false, 0}, false},
      {{1.0, 0.0, false, 0}, {1.0, -3.0, false, 0}, true},  // the gain is about to glide
      {{1.0, 0.0, false, 0}, {0.5, 0.0, false, 0}, true},
      {{1.0, 0.0, true, 0}, {1.0, 0.0, false, 0}, true},   // still faded in bypass
      {{0.0, 0.0, false, 0}, {1.0, 0.0, false, 0}, true},  // wet still gliding back
  };
  for (const Case& k : cases) {
    OutputStage stage;
    stage.prepare(48000.0);
    if (k.before.wet >= 0.0) run(stage, 64, k.before);
    EXPECT_EQ(stage.readsDry(k.now), k.reads)
        << k.before.wet << " " << k.before.bypass << " -> " << k.now.wet << " " << k.now.gainDb
        << " " << k.now.bypass;
  }
}

}  // namespace
}  // namespace orvane
