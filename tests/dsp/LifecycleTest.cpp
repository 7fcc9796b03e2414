// Every stateful block of the signal path keeps one lifecycle: `prepare` sizes it for a rate
// and leaves it reset, `reset` clears its state without a new `prepare`, `process` runs. So a
// block that has worked through one passage and is then reset (or prepared again) must give,
// bit for bit, what a freshly prepared block gives for the next passage.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "dsp/Listener.h"
#include "dsp/NaturalPhaseEngine.h"
#include "dsp/OutputStage.h"
#include "dsp/ZeroLatencyEngine.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::kBandCount;
using orvane::Placement;
using orvane::test::band;
using Bands = std::array<BandParams, kBandCount>;

constexpr double kFs = 48000.0;

double signal(int channel, int i, int seed) {
  return 0.4 * std::sin(0.013 * i * (seed + 1) + channel) + 0.2 * std::sin(0.71 * i + seed);
}

// One passage: a setting and a seed for the input. The first passage leaves the block in the
// middle of glides and fades; the second is what both blocks are compared on.
struct Passage {
  Bands bands;
  int seed;
  int length;  // a whole number of the engine's redesign periods (two ticks at 48 kHz),
               // whose phase a reset keeps
};

Passage busy() {
  Passage p{{}, 1, 4096};
  p.bands[0] = band(BandType::Bell, 900.0, 8.0, 2.0);
  p.bands[0].dynamics = true;
  p.bands[0].threshold = -30.0;
  p.bands[2] = band(BandType::LowCut, 120.0, 0.0, 0.7, 36, Placement::Side);
  p.bands[5] = band(BandType::HighShelf, 6000.0, -4.0, 0.7, 12, Placement::Left);
  return p;
}

Passage next() {
  Passage p{{}, 2, 4096};
  p.bands[0] = band(BandType::Bell, 1200.0, 2.0, 1.0);
  p.bands[0].dynamics = true;
  p.bands[0].threshold = -40.0;
  p.bands[1] = band(BandType::Bell, 300.0, -6.0, 1.0, 12, Placement::Mid);
  p.bands[5] = band(BandType::HighShelf, 6000.0, 3.0, 0.7);
  return p;
}

// Stereo in place through a block, in chunks of 256; everything it outputs is returned.
template <typename Engine>
std::vector<double> stereo(Engine&& process, const Passage& p) {
  std::vector<double> out;
  double l[256], r[256];
  for (int o = 0; o < p.length; o += 256) {
    for (int i = 0; i < 256; ++i) {
      l[i] = signal(0, o + i, p.seed);
      r[i] = signal(1, o + i, p.seed);
    }
    process(l, r, 256, o);
    out.insert(out.end(), l, l + 256);
    out.insert(out.end(), r, r + 256);
  }
  return out;
}

struct OutputStageRun {
  using Block = orvane::OutputStage;
  static std::vector<double> run(Block& s, const Passage& p) {
    std::vector<double> gains;
    std::vector<double> out = stereo(
        [&](double* l, double* r, int n, int o) {
          const Block::Settings settings{p.seed == 1 ? 0.4 : 0.8, p.seed == 1 ? -6.0 : 2.0,
                                         o >= 2048, 32};
          const double* in[2] = {l, r};
          s.capture(in, n, 0);
          double* ch[2] = {l, r};
          double g[256];
          s.process(ch, n, settings, g);
          gains.insert(gains.end(), g, g + n);
        },
        p);
    out.insert(out.end(), gains.begin(), gains.end());
    return out;
  }
};

struct ListenerRun {
  using Block = orvane::Listener;
  static std::vector<double> run(Block& listener, const Passage& p) {
    std::vector<double> out;
    double a[32], b[32], inA[32], inB[32];
    for (int o = 0; o < p.length; o += 256) {
      // A request change every chunk keeps a cross-fade running at the end of the passage.
      const int mode = (o / 256 + p.seed) % 3;
      listener.request(mode, p.seed == 1 ? (o / 256) % 6 : 1);
      for (int t = 0; t < 256; t += 32) {
        listener.update(p.bands);
        for (int i = 0; i < 32; ++i) {
          a[i] = signal(0, o + t + i, p.seed);
          b[i] = signal(1, o + t + i, p.seed);
        }
        for (int k = 0; k < kBandCount; ++k) {
          std::copy(a, a + 32, inA);
          std::copy(b, b + 32, inB);
          for (int i = 0; i < 32; ++i) a[i] *= 1.0 + 0.1 * k;
          if (listener.taps(k)) listener.capture(k, inA, inB, a, b, 32, false);
        }
        listener.mix(32);
      }
      out.insert(out.end(), listener.outLeft(), listener.outLeft() + 256);
      out.insert(out.end(), listener.outRight(), listener.outRight() + 256);
      out.insert(out.end(), listener.weight(), listener.weight() + 256);
    }
    return out;
  }
};

struct ZeroLatencyRun {
  using Block = orvane::ZeroLatencyEngine;
  static std::vector<double> run(Block& e, const Passage& p) {
    Bands moved = p.bands;
    return stereo(
        [&](double* l, double* r, int n, int o) {
          // Half-way the setting moves, so the passage ends in glides and fades.
          if (o == p.length / 2)
            for (BandParams& b : moved) b.freq *= 1.5, b.gain = -b.gain;
          e.bandsSettled = false;
          e.process(moved, l, r, n, nullptr, nullptr, nullptr);
        },
        p);
  }
};

struct NaturalPhaseRun {
  using Block = orvane::NaturalPhaseEngine;
  static std::vector<double> run(Block& e, const Passage& p) {
    Bands moved = p.bands;
    return stereo(
        [&](double* l, double* r, int n, int o) {
          // A late change leaves a paced design under way at the end of the passage.
          if (o == p.length - 256) moved[0].gain += 2.0;
          e.process(moved.data(), l, r, n);
        },
        p);
  }
};

template <typename Run>
void expectResetAndPrepareLeaveItFresh(const char* name) {
  using Block = typename Run::Block;
  auto fresh = std::make_unique<Block>();
  fresh->prepare(kFs);
  const std::vector<double> expected = Run::run(*fresh, next());

  auto reset = std::make_unique<Block>();
  reset->prepare(kFs);
  Run::run(*reset, busy());
  reset->reset();
  EXPECT_EQ(Run::run(*reset, next()), expected) << name << ": reset";

  auto prepared = std::make_unique<Block>();
  prepared->prepare(96000.0);
  Run::run(*prepared, busy());
  prepared->prepare(kFs);
  EXPECT_EQ(Run::run(*prepared, next()), expected) << name << ": prepare at another rate";
}

TEST(Lifecycle, AResetOrAPrepareLeavesEveryBlockAsFreshlyPrepared) {
  expectResetAndPrepareLeaveItFresh<OutputStageRun>("output stage");
  expectResetAndPrepareLeaveItFresh<ListenerRun>("listener");
  expectResetAndPrepareLeaveItFresh<ZeroLatencyRun>("zero-latency engine");
  expectResetAndPrepareLeaveItFresh<NaturalPhaseRun>("natural-phase engine");
}

}  // namespace
