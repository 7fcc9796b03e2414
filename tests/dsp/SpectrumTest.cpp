// Spectrum analysis: level calibration, smoothing and peak ballistics, tilt, widening,
// display columns and recovery from bad samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/Spectrum.h"
#include "dsp/Pi.h"
#include "tests/support/Noise.h"

namespace orvane::analyzer {
namespace {

// A continuous sine fed in pieces, as the view pushes drained frames.
struct Tone {
  double frequency;
  double rate;
  double amplitude = 1.0;
  uint64_t t = 0;
  void push(Spectrum& s, int count) {
    std::vector<float> x(count);
    for (float& v : x)
      v = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * (t++) / rate));
    s.push(x.data(), count);
  }
};

void pushNoise(Spectrum& s, int count, test::Noise& source) {
  std::vector<float> x(count);
  for (float& v : x) v = static_cast<float>(source.bipolar());
  s.push(x.data(), count);
}

double binFrequency(const Spectrum& s, int bin) {
  return bin * s.frames.sampleRate / s.frames.size;
}

float levelAt(const Spectrum& s, double f, const Settings& settings, bool peak = false) {
  Spectrum::Columns c;
  s.columns(&f, 1, c);
  std::vector<float> out;
  s.levels(c, settings, out, peak);
  return out[0];
}

Settings quick() {
  Settings s;
  s.speed = 3;  // 0.1 s
  s.tilt = 0;
  return s;
}

TEST(Spectrum, FftSizeFollowsSampleRate) {
  const struct {
    double rate;
    int size;
  } cases[] = {{44100, 8192},  {48000, 8192},   {50000, 8192},   {50001, 16384},
               {96000, 16384}, {100000, 16384}, {100001, 32768}, {192000, 32768}};
  for (const auto& c : cases) {
    Spectrum s;
    s.prepare(c.rate);
    EXPECT_EQ(s.frames.size, c.size) << c.rate;
    EXPECT_EQ(s.smoothed.size(), static_cast<size_t>(c.size / 2)) << c.rate;
    EXPECT_EQ(s.prefixSmoothed.size(), static_cast<size_t>(c.size / 2 + 1)) << c.rate;
    EXPECT_TRUE(s.prepared());
  }
}

TEST(Spectrum, UnpreparedIgnoresEverythingAndReadsFloor) {
  Spectrum s;
  float x[4] = {1, 1, 1, 1};
  s.push(x, 4);
  s.update(0.1, quick(), true);
  EXPECT_FALSE(s.prepared());
  EXPECT_EQ(s.frames.written, 0u);
  EXPECT_EQ(levelAt(s, 1000.0, quick()), -200.0f);
  s.prepare(0.0);
  EXPECT_FALSE(s.prepared());
}

// Hann window and 16/N² scaling: a full-scale sine on a bin centre reads 0 dB, at its bin and
// through a display column at its frequency (widened or not).
TEST(Spectrum, BinCentredFullScaleSineReadsZeroDb) {
  const struct {
    double rate;
    int bin;
  } cases[] = {{48000, 40},  {48000, 171},  {48000, 853},  {48000, 2560}, {44100, 1000},
               {96000, 100}, {96000, 3000}, {192000, 500}, {192000, 3000}};
  for (const auto& c : cases) {
    Spectrum s;
    s.prepare(c.rate);
    Tone tone{binFrequency(s, c.bin), c.rate};
    tone.push(s, s.frames.size + 123);
    s.update(1.0, quick(), true);  // a = e^-10: settled
    const double f = binFrequency(s, c.bin);
    EXPECT_NEAR(10.0 * std::log10(s.latest[c.bin]), 0.0, 1e-3) << c.rate << " Hz, bin " << c.bin;
    EXPECT_NEAR(levelAt(s, f, quick()), 0.0, 0.01) << c.rate << " Hz, " << f << " Hz";
  }
}

TEST(Spectrum, SilenceGivesFloorWithoutTransform) {
  Spectrum s;
  s.prepare(48000.0);
  std::vector<float> zeros(10000, 0.0f);
  s.push(zeros.data(), static_cast<int>(zeros.size()));
  s.update(0.1, quick(), true);
  for (double v : s.latest) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(levelAt(s, 1000.0, quick()), -200.0f);
}

// One-pole smoothing in continuous time: after one time constant a step is 63 % complete,
// however the ticks are spaced.
TEST(Spectrum, SmoothingReaches63PercentAfterTimeConstant) {
  const struct {
    int speed;
    std::vector<double> ticks;  // repeated until the time constant is reached
  } cases[] = {
      {3, {0.025}}, {3, {0.001}}, {3, {0.05}},          {3, {0.003, 0.041, 0.006, 0.0}},
      {0, {0.025}}, {0, {1.0}},   {0, {0.2, 0.7, 0.1}}, {1, {0.016, 0.034}},
      {2, {0.3}},
  };
  for (const auto& c : cases) {
    Spectrum s;
    s.prepare(48000.0);
    Settings settings = quick();
    settings.speed = static_cast<uint8_t>(c.speed);
    const double tau = kSpeedSeconds[c.speed];
    Tone tone{binFrequency(s, 64), 48000.0};
    tone.push(s, s.frames.size);
    double elapsed = 0.0;
    for (size_t i = 0; elapsed < tau - 1e-12; ++i) {
      const double dt = std::min(c.ticks[i % c.ticks.size()], tau - elapsed);
      tone.push(s, std::max(1, static_cast<int>(dt * 48000.0)));  // keeps the signal live
      s.update(dt, settings, i % 2 == 0);
      elapsed += dt;
    }
    EXPECT_NEAR(s.smoothed[64] / s.latest[64], 1.0 - std::exp(-1.0), 1e-4)
        << "speed " << c.speed << ", first tick " << c.ticks[0];
  }
}

// With peak hold on, the peak of a tone that stops falls 3 dB per second while the smoothed
// level drops away faster.
TEST(Spectrum, PeakFallsThreeDbPerSecond) {
  Spectrum s;
  s.prepare(48000.0);
  Settings settings = quick();
  settings.peakHold = true;
  const double f = binFrequency(s, 100);
  Tone tone{f, 48000.0};
  for (int i = 0; i < 40; ++i) {
    tone.push(s, 1200);
    s.update(0.025, settings, true);
  }
  // Stopped: the last samples count for half a second, then as silence.
  for (int i = 0; i < 24; ++i) s.update(0.025, settings, true);
  const float start = levelAt(s, f, settings, true);
  EXPECT_NEAR(start, 0.0, 0.5);
  for (double second : {1.0, 2.0, 3.0}) {
    for (int i = 0; i < 40; ++i) s.update(0.025, settings, true);
    EXPECT_NEAR(levelAt(s, f, settings, true), start - 3.0 * second, 0.01) << second << " s";
    EXPECT_LT(levelAt(s, f, settings), levelAt(s, f, settings, true) - 20.0);
  }
  // Peak hold off: the peak reads the floor from the next visible tick on.
  settings.peakHold = false;
  s.update(0.025, settings, false);
  EXPECT_GT(levelAt(s, f, settings, true), -200.0f) << "invisible ticks keep the old spread";
  s.update(0.025, settings, true);
  EXPECT_EQ(levelAt(s, f, settings, true), -200.0f);
}

// Half a second after the last push the input counts as silence and the level falls with
// the speed's time constant (speed 2: 0.3 s, 4.34 dB per time constant).
TEST(Spectrum, DecaysAfterHalfSecondWithoutSamples) {
  Spectrum s;
  s.prepare(48000.0);
  Settings settings = quick();
  settings.speed = 2;
  const double f = binFrequency(s, 80);
  Tone tone{f, 48000.0};
  tone.push(s, 8192);
  s.update(1.0, quick(), true);  // settled
  tone.push(s, 100);             // the last samples
  for (double dt : {0.25, 0.24, 0.15}) {
    s.update(dt, settings, true);  // the ticks up to 0.49 s still analyse them
    ASSERT_NEAR(levelAt(s, f, settings), 0.0, 0.01) << dt;
  }
  s.update(0.3, settings, true);
  EXPECT_NEAR(levelAt(s, f, settings), -10.0 * std::log10(std::exp(1.0)), 0.01);
  s.update(0.3, settings, true);
  EXPECT_NEAR(levelAt(s, f, settings), -20.0 * std::log10(std::exp(1.0)), 0.01);
}

TEST(Spectrum, TiltPivotsAroundOneKilohertz) {
  Spectrum s;
  s.prepare(48000.0);
  test::Noise seed(1);
  pushNoise(s, 20000, seed);
  s.update(1.0, quick(), true);
  const struct {
    int tilt;
    double frequency;
    double gainDb;
  } cases[] = {{4, 2000, 6.0}, {4, 500, -6.0}, {4, 1000, 0.0}, {4, 8000, 18.0},
               {2, 500, -3.0}, {2, 4000, 6.0}, {0, 2000, 0.0}, {1, 250, -3.0}};
  for (const auto& c : cases) {
    Settings tilted = quick();
    tilted.tilt = static_cast<uint8_t>(c.tilt);
    EXPECT_NEAR(levelAt(s, c.frequency, tilted) - levelAt(s, c.frequency, quick()), c.gainDb, 1e-4)
        << "tilt " << c.tilt << " at " << c.frequency << " Hz";
  }
}

TEST(Spectrum, ColumnsOutsideTheAnalysableRangeReadFloor) {
  for (double rate : {48000.0, 96000.0}) {
    Spectrum s;
    s.prepare(rate);
    test::Noise seed(9);
    pushNoise(s, 40000, seed);
    s.update(1.0, quick(), true);
    const std::vector<double> f = {-1000.0,  0.0,          1000.0, rate / 2 - 10,
                                   rate / 2, rate / 2 + 1, 1e6};
    Spectrum::Columns c;
    s.columns(f.data(), static_cast<int>(f.size()), c);
    std::vector<float> out;
    s.levels(c, quick(), out, false);
    ASSERT_EQ(out.size(), f.size());
    for (size_t i = 0; i < f.size(); ++i) {
      const bool inside = f[i] > 0 && f[i] < rate / 2;
      if (inside)
        EXPECT_GT(out[i], -60.0f) << rate << ": " << f[i] << " Hz";
      else
        EXPECT_EQ(out[i], -200.0f) << rate << ": " << f[i] << " Hz";
    }
  }
}

// A column narrower than a bin averages exactly one bin's width centred on its frequency.
TEST(Spectrum, NarrowColumnAveragesOneBinWidth) {
  Spectrum s;
  s.prepare(48000.0);
  test::Noise seed(3);
  pushNoise(s, 20000, seed);
  s.update(1.0, quick(), true);
  for (double offset : {0.0, 0.3, -0.25, 0.5}) {
    const int k = 50;
    const double f = binFrequency(s, k) + offset * 48000.0 / s.frames.size;
    const double below = offset >= 0 ? 1.0 - offset : -offset;
    const double expected = offset >= 0 ? below * s.smoothed[k] + offset * s.smoothed[k + 1]
                                        : below * s.smoothed[k - 1] + (1 + offset) * s.smoothed[k];
    EXPECT_NEAR(levelAt(s, f, quick()), 10.0 * std::log10(expected), 1e-4) << offset;
  }
}

// Widening: none below 1 kHz and from 32 kHz up; about ±1/48 octave from 10 kHz on.
TEST(Spectrum, NarrowPeaksWidenOnlyAtHighFrequencies) {
  const struct {
    double rate;
    double frequency;
    double halfWidthOctaves;  // 0: not widened
  } cases[] = {
      {48000, 500, 0.0}, {48000, 15000, 1.0 / 48}, {48000, 20000, 1.0 / 48}, {192000, 40000, 0.0}};
  for (const auto& c : cases) {
    Spectrum s;
    s.prepare(c.rate);
    const int k = static_cast<int>(std::lround(c.frequency * s.frames.size / c.rate));
    Tone tone{binFrequency(s, k), c.rate};
    tone.push(s, s.frames.size);
    s.update(1.0, quick(), true);
    const double top = s.smoothed[k];
    const int reach = static_cast<int>(std::floor((std::exp2(c.halfWidthOctaves) - 1.0) * k));
    if (reach == 0) {
      for (int j = k - 5; j <= k + 5; ++j)
        ASSERT_EQ(s.spreadSmoothed[j], s.smoothed[j]) << c.frequency << " Hz, bin " << j - k;
      continue;
    }
    for (int j = k - reach; j <= k + reach; ++j)
      ASSERT_EQ(s.spreadSmoothed[j], top) << c.frequency << " Hz, bin " << j - k;
    // Just beyond the widening only the window's negligible leakage remains.
    EXPECT_LT(s.spreadSmoothed[k + reach + 5], top * 1e-3) << c.frequency << " Hz";
    EXPECT_LT(s.spreadSmoothed[k - reach - 5], top * 1e-3) << c.frequency << " Hz";
  }
}

// The linear-time sliding maximum against its definition, on noise with the real widths.
TEST(Spectrum, SlidingMaximumMatchesDefinition) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    Spectrum s;
    s.prepare(rate);
    test::Noise seed(11);
    pushNoise(s, s.frames.size, seed);
    s.update(1.0, quick(), true);
    const int n = static_cast<int>(s.smoothed.size());
    for (int i = 0; i < n; ++i) {
      const int w = s.spreadWidth[i];
      double best = 0.0;
      for (int j = std::max(0, i - w); j <= std::min(n - 1, i + w); ++j)
        best = std::max(best, s.smoothed[j]);
      ASSERT_EQ(s.spreadSmoothed[i], best) << rate << ", bin " << i;
    }
  }
}

// A NaN or infinity among the captured samples must not poison the display for ever.
TEST(Spectrum, NonFiniteSamplesDoNotPoison) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float b : bad) {
    Spectrum s;
    s.prepare(48000.0);
    Settings settings = quick();
    settings.peakHold = true;
    const double f = binFrequency(s, 200);
    Tone tone{f, 48000.0};
    tone.push(s, 5000);
    s.push(&b, 1);
    tone.push(s, 100);
    s.update(0.025, settings, true);
    for (double v : s.smoothed) ASSERT_TRUE(std::isfinite(v));
    for (double v : s.peak) ASSERT_TRUE(std::isfinite(v));
    for (int i = 0; i < 20; ++i) {
      tone.push(s, 1200);
      s.update(0.1, settings, true);
    }
    EXPECT_NEAR(levelAt(s, f, settings), 0.0, 0.01) << b;
  }
}

// Freeze suspends the analysis while pushing goes on; the next tick after it shows the newest
// audio.
TEST(Spectrum, FreezeHoldsTheDisplay) {
  Spectrum s;
  s.prepare(48000.0);
  Settings settings = quick();
  const double f1 = binFrequency(s, 60), f2 = binFrequency(s, 90);
  Tone a{f1, 48000.0}, b{f2, 48000.0};
  a.push(s, 8192);
  s.update(1.0, settings, true);
  const std::vector<double> before = s.spreadSmoothed;
  settings.freeze = true;
  b.push(s, 8192);
  for (int i = 0; i < 10; ++i) s.update(0.5, settings, true);
  EXPECT_EQ(s.spreadSmoothed, before);
  settings.freeze = false;
  s.update(1.0, settings, true);
  EXPECT_NEAR(levelAt(s, f2, settings), 0.0, 0.01);
  EXPECT_LT(levelAt(s, f1, settings), -40.0f);
}

}  // namespace
}  // namespace orvane::analyzer
