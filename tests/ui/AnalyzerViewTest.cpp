#include "ui/AnalyzerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dsp/Pi.h"
#include "tests/ui/GraphRig.h"
#include "ui/TraceCurve.h"

namespace {

using orvane::analyzer::FrameRing;
using orvane::analyzer::Settings;
using orvane::ui::AnalyzerView;
using orvane::ui::Rect;

constexpr double kRate = 48000.0;
// One play of 1200 samples at 48 kHz lasts 25 ms, the same as this step counted in nanoseconds, so
// a play and a tick per round keep pace.
constexpr int64_t kTick = 25000000;

// Plays a sine (or silence) into the ring as the audio thread does: the same signal as input,
// output and sidechain.
void play(FrameRing& ring, double hz, double amplitude, int samples, bool sidechainPresent = true) {
  // The phase carries on between calls, so successive blocks join into one unbroken sine. A jump
  // at each block edge would spread energy over other columns.
  static double phase = 0.0;
  std::vector<double> a(static_cast<size_t>(samples)), b(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    a[size_t(i)] = b[size_t(i)] = amplitude * std::sin(phase);
    phase += 2.0 * orvane::kPi * hz / kRate;
  }
  const double* in[2] = {a.data(), b.data()};
  double* out[2] = {a.data(), b.data()};
  // capture takes the input first and says how many samples it accepted; publish must then be
  // given that same count with the output.
  const int taken = ring.capture(in, in, samples);
  ring.publish(out, taken, sidechainPresent);
}

struct ViewRig {
  ViewRig() { ring.openForEditor(); }
  bool tick(bool sidechainSeen = true) {
    // The clock moves before the tick, so every call comes one full interval after the previous
    // one.
    now += kTick;
    return view.tick(now, area, 0.0, kRate, sidechainSeen, settings);
  }
  FrameRing ring;
  // The view keeps a reference to the ring, so the ring has to be declared above it.
  AnalyzerView view{ring};
  Rect area{0, 32, 1186, 688};
  Settings settings;
  int64_t now = 1000000000;
};

TEST(AnalyzerView, ASinesPostTracePeaksAtItsColumn) {
  ViewRig rig;
  for (int i = 0; i < 20; ++i) {
    play(rig.ring, 1000.0, 0.5, 1200);
    rig.tick();
  }
  const std::vector<float>& post = rig.view.traces[AnalyzerView::kPost].main;
  ASSERT_EQ(post.size(), 1186u);
  // y grows downwards, so the loudest column is the one with the smallest value.
  const int peak = int(std::min_element(post.begin(), post.end()) - post.begin());
  const double expected = uitest::axisT(1000.0) * 1186.0;
  EXPECT_NEAR(peak, expected, 3.0);
  // Quarter-pixel steps within the area.
  for (float y : post) {
    // A multiple of a quarter pixel becomes a whole number when multiplied by 4, which rounding
    // leaves unchanged.
    EXPECT_EQ(std::round(y * 4.0f), y * 4.0f);
    EXPECT_GE(y, 32.0f);
    EXPECT_LE(y, 32.0f + 688.0f);
  }
  EXPECT_EQ(rig.ring.read.load(), rig.ring.written.load());
}

TEST(AnalyzerView, SilenceDrawsNothing) {
  ViewRig rig;
  for (int i = 0; i < 5; ++i) {
    play(rig.ring, 1000.0, 0.0, 1200);
    rig.tick();
  }
  for (const auto& t : rig.view.traces) {
    // Silence must give no points at all, not a flat line along the bottom.
    EXPECT_TRUE(t.main.empty());
    EXPECT_TRUE(t.peak.empty());
  }
}

TEST(AnalyzerView, FreezeHoldsTheTracesWhileFramesKeepDraining) {
  ViewRig rig;
  rig.settings.peakHold = true;
  for (int i = 0; i < 10; ++i) {
    play(rig.ring, 1000.0, 0.5, 1200);
    rig.tick();
  }
  rig.settings.freeze = true;
  // The held traces are copied only after this first frozen tick, so the comparison starts from
  // the frozen state.
  rig.tick();
  const std::vector<float> held = rig.view.traces[AnalyzerView::kPost].main;
  const std::vector<float> heldPeak = rig.view.traces[AnalyzerView::kPost].peak;
  ASSERT_FALSE(held.empty());
  ASSERT_FALSE(heldPeak.empty());
  for (int i = 0; i < 10; ++i) {
    // A different and louder tone, so that any update of the traces would show.
    play(rig.ring, 200.0, 0.9, 1200);
    EXPECT_FALSE(rig.tick());
    // The ring must keep emptying during a freeze, even though the tick reports no change.
    EXPECT_EQ(rig.ring.read.load(), rig.ring.written.load());
  }
  EXPECT_EQ(rig.view.traces[AnalyzerView::kPost].main, held);
  // Nor does a new sample rate prepare the spectra again.
  rig.now += kTick;
  // Calls the view directly because the rig's tick always passes 48 kHz.
  rig.view.tick(rig.now, rig.area, 0.0, 96000.0, true, rig.settings);
  EXPECT_EQ(rig.view.spectra[AnalyzerView::kPost].frames.sampleRate, kRate);
}

// Every trace of the view, in one list: main and peak of each source.
std::vector<std::vector<float>> tracesOf(const AnalyzerView& view) {
  std::vector<std::vector<float>> all;
  for (const auto& t : view.traces) {
    all.push_back(t.main);
    all.push_back(t.peak);
  }
  return all;
}

TEST(AnalyzerView, ATickChangesThePixelsAroundWhereItsTracesWereAndAreNotTheWholeGraph) {
  ViewRig rig;
  const Rect& area = rig.area;
  // Ticks once and checks the parts it reports against the traces before and after: a column
  // whose trace moved from a to b is covered from above both, by the stroke's reach, down past
  // both (down to the bottom for a trace that appeared or went, its fill with it).
  auto tickAndCheck = [&](const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::vector<float>> before = tracesOf(rig.view);
    const bool changed = rig.tick();
    const std::vector<std::vector<float>> after = tracesOf(rig.view);
    const std::vector<Rect> parts = rig.view.changedParts(area);
    EXPECT_EQ(changed, !parts.empty());
    double partsArea = 0.0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const Rect& p = parts[i];
      partsArea += double(p.w) * double(p.h);
      EXPECT_TRUE(p.x >= area.x && p.y >= area.y && p.right() <= area.right() &&
                  p.bottom() <= area.bottom())
          << "part " << i << " outside the graph";
      for (size_t j = 0; j < i; ++j) {
        const Rect& q = parts[j];
        EXPECT_FALSE(p.x < q.right() && q.x < p.right() && p.y < q.bottom() && q.y < p.bottom())
            << "parts " << j << " and " << i << " overlap";
      }
    }
    auto covered = [&](float x, float y) {
      for (const Rect& p : parts)
        if (x >= p.x && x < p.right() && y >= p.y && y < p.bottom()) return true;
      return false;
    };
    int misses = 0;
    for (size_t t = 0; t < before.size(); ++t) {
      if (before[t] == after[t]) continue;
      for (int i = 0; i < int(area.w); ++i) {
        const bool was = size_t(i) < before[t].size(), is = size_t(i) < after[t].size();
        if (!was && !is) continue;
        const float a = was ? before[t][size_t(i)] : area.bottom();
        const float b = is ? after[t][size_t(i)] : area.bottom();
        const float top = std::max(area.y, std::floor(std::min(a, b)) - 2.0f);
        const float bottom = (!was || !is) ? area.bottom() : std::max(a, b) + 2.0f;
        for (float y = top; y < std::min(bottom, area.bottom()); y += 1.0f)
          if (!covered(area.x + float(i) + 0.5f, y + 0.5f)) ++misses;
      }
    }
    EXPECT_EQ(misses, 0);
    return partsArea / (double(area.w) * double(area.h));
  };
  // A quiet sine: the first traces appear, and everything below them with their fills.
  double share = 0.0;
  for (int i = 0; i < 10 && share == 0.0; ++i) {
    play(rig.ring, 1000.0, 0.01, 1200);
    share = tickAndCheck("the first traces");
  }
  EXPECT_GT(share, 0.0) << "the traces appeared";
  // Louder, then quieter again: the old traces are wiped where the new ones are not.
  play(rig.ring, 1000.0, 0.5, 1200);
  tickAndCheck("louder");
  for (int i = 0; i < 40; ++i) {
    play(rig.ring, 1000.0, 0.01, 1200);
    tickAndCheck("quieter");
  }
  // A steady tone moves the traces only a little: far less than the graph is repainted.
  for (int i = 0; i < 40; ++i) play(rig.ring, 1000.0, 0.2, 1200), rig.tick();
  play(rig.ring, 1000.0, 0.2, 1200);
  EXPECT_LT(tickAndCheck("steady"), 0.25);
  // Frozen, nothing changes and nothing is to be repainted.
  rig.settings.freeze = true;
  rig.tick();
  rig.tick();
  EXPECT_TRUE(rig.view.changedParts(area).empty());
}

TEST(AnalyzerView, TheSidechainTraceNeedsTheSignalSeenAndItsSetting) {
  const struct {
    bool seen, setting;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    // A new rig for each case, so no trace can remain from the one before. The audio always has a
    // sidechain; only the seen flag and the setting vary.
    ViewRig rig;
    rig.settings.sidechain = c.setting;
    for (int i = 0; i < 10; ++i) {
      play(rig.ring, 1000.0, 0.5, 1200);
      rig.tick(c.seen);
    }
    EXPECT_EQ(!rig.view.traces[AnalyzerView::kSidechain].main.empty(), c.seen && c.setting)
        << c.seen << " " << c.setting;
    EXPECT_FALSE(rig.view.traces[AnalyzerView::kPre].main.empty());
  }
}

TEST(AnalyzerView, AFullRingDrainsIn16ChunksAndTheRestWaits) {
  ViewRig rig;
  // 16 x 4096 = 65536 samples, all drained by a single tick.
  for (int i = 0; i < 16; ++i) play(rig.ring, 1000.0, 0.5, 4096);
  EXPECT_EQ(rig.ring.written.load(), 65536u);
  rig.tick();
  EXPECT_EQ(rig.ring.read.load(), 65536u);
  play(rig.ring, 1000.0, 0.5, 5000);
  rig.tick();
  // The counters are running totals that don't return to zero: 65536 + 5000 = 70536. The second
  // amount is not a multiple of 4096, so a partial chunk is read too.
  EXPECT_EQ(rig.ring.read.load(), 70536u);
}

TEST(AnalyzerView, AGraphOnePixelWideStillGetsTwoColumns) {
  ViewRig rig;
  rig.area = Rect{0, 32, 1, 688};
  play(rig.ring, 1000.0, 0.5, 4096);
  rig.tick();
  EXPECT_EQ(rig.view.frequencies.size(), 2u);
}

TEST(TraceCurve, StraightRunsBecomeOneSegment) {
  const struct {
    std::vector<float> values;
    std::vector<std::pair<float, float>> points;  // after the move to the first
  } cases[] = {
      {{5, 5, 5, 5, 5}, {{4, 5}}},
      {{0, 1, 2, 3, 4, 5}, {{5, 5}}},
      {{0, 1, 2, 3.04f, 4, 5}, {{5, 5}}},               // within 0.05 px
      {{0, 1, 2, 3, 3.2f, 3.4f}, {{3, 3}, {5, 3.4f}}},  // a bend ends the run at the point before
      {{7}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<float, float>> moves, lines;
    orvane::ui::traceCurve(
        10.0f, c.values.data(), int(c.values.size()),
        [&](float x, float y) {
          moves.push_back({x, y});
        },
        [&](float x, float y) {
          lines.push_back({x, y});
        });
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(10.0f, c.values[0]));
    ASSERT_EQ(lines.size(), c.points.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].first, 10.0f + c.points[i].first);
      EXPECT_FLOAT_EQ(lines[i].second, c.points[i].second);
    }
  }
}

TEST(AnalyzerInEditor, TicksEverySecondFrameWhileTheGraphFollowsEveryFrame) {
  uitest::GraphRig rig;
  rig.ring.openForEditor();
  AnalyzerView& view = rig.background()->state().analyzerView;
  int ticks = 0;
  int64_t last = view.lastTick;
  const int snapshots = rig.snapshots;
  for (int frame = 0; frame < 60; ++frame) {
    rig.graphics.StepFrame();  // 60 frames a second
    if (view.lastTick != last) ++ticks;
    last = view.lastTick;
  }
  EXPECT_EQ(ticks, 30);
  EXPECT_EQ(rig.snapshots - snapshots, 60);
}

TEST(AnalyzerInEditor, ThePostTraceIsDrawnBehindTheCurves) {
  uitest::GraphRig rig;
  rig.hostSampleRate = kRate;
  rig.ring.openForEditor();
  for (int i = 0; i < 30; ++i) {
    play(rig.ring, 1000.0, 0.5, 1200);
    rig.graphics.StepFrame(25.0);
  }
  const auto& post = rig.background()->state().analyzerView.traces[AnalyzerView::kPost].main;
  ASSERT_FALSE(post.empty());
  const int x = int(uitest::axisT(1000.0) * rig.graph.w) + 1;
  // Under the trace the post fill; far above it the bare ground.
  const iplug::igraphics::IColor under = rig.graphics.GetPixel(x, int(post[size_t(x)]) + 30);
  EXPECT_GT(under.B, under.R + 20);
  EXPECT_GT(under.G, 30);
}

}  // namespace
