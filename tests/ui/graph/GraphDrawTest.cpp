#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <set>

#include "dsp/BandDesign.h"
#include "tests/ui/GraphRig.h"
#include "ui/graph/CurveSet.h"
#include "ui/graph/Graph.h"
#include "ui/Palette.h"

namespace {

using iplug::igraphics::IColor;
using orvane::BandField;
using orvane::BandType;
using uitest::GraphRig;

struct Size {
  int w, h;
};
const Size kSizes[] = {{1280, 720}, {800, 450}};

int distance(const IColor& a, const IColor& b) {
  return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
}

const IColor kCurve(255, 243, 227, 189);
const IColor kWindow = orvane::ui::kWindowColour;

// The row of column x whose colour comes nearest the curve colour; -1 when no row comes close.
int curveRow(GraphRig& rig, int x, const IColor& colour = kCurve, int within = 60) {
  int best = -1, bestDistance = within;
  for (int y = int(rig.graph.y); y < int(rig.graph.bottom()); ++y) {
    const int d = distance(rig.graphics.GetPixel(x, y), colour);
    if (d < bestDistance) {
      best = y;
      bestDistance = d;
    }
  }
  return best;
}

double bellDb(double hz, double gainDb, double fs, double centreHz = 1000.0) {
  orvane::BandParams band;
  band.active = true;
  band.type = BandType::Bell;
  band.freq = centreHz;
  band.gain = gainDb;
  band.q = 1.0;
  return 20.0 * std::log10(std::abs(orvane::digitalResponse(orvane::designBand(band, fs), hz, fs)));
}

TEST(GraphDrawing, TheDecadeLineOf1kHzSitsWhereTheAxisPutsIt) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    GraphRig rig(s.w, s.h);
    rig.frame();
    const int x = int(std::floor(rig.xOf(1000.0)));
    const int y = int(rig.graph.y + 0.4f * rig.graph.h);
    // White at alpha 28 over the window colour, the neighbours untouched.
    EXPECT_NEAR(rig.graphics.GetPixel(x, y).R, 12 + (255 - 12) * 28 / 255, 1);
    EXPECT_EQ(rig.graphics.GetPixel(x - 1, y), kWindow);
    EXPECT_EQ(rig.graphics.GetPixel(x + 1, y), kWindow);
  }
}

TEST(GraphDrawing, LevelLinesFollowTheDbRange) {
  const struct {
    double range;
    std::set<int> levels;
  } cases[] = {
      {6, {-3, 0, 3}},
      {9, {-6, -3, 0, 3, 6}},
      {12, {-6, 0, 6}},
      {12.5, {-12, -6, 0, 6, 12}},
      {24, {-18, -12, -6, 0, 6, 12, 18}},
      {30, {-20, -10, 0, 10, 20}},
  };
  for (const Size s : kSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", range " << c.range);
      GraphRig rig(s.w, s.h);
      rig.view.dbRange = c.range;
      rig.frame();
      const int x = int(rig.xOf(150.0));  // between the 100 and 200 Hz lines
      const int centre = int(std::floor(rig.yOf(0.0, c.range)));
      std::set<int> rows;
      for (int n : c.levels) rows.insert(int(std::floor(rig.yOf(n, c.range))));
      for (int n : c.levels) {
        const int y = int(std::floor(rig.yOf(n, c.range)));
        if (std::abs(y - centre) <= 3) continue;  // the flat total curve lies on 0 dB
        EXPECT_NEAR(rig.graphics.GetPixel(x, y).R, 12 + (255 - 12) * 11 / 255, 1) << n << " dB";
      }
      // Every other row of the column is bare.
      for (int y = int(rig.graph.y); y < int(rig.graph.bottom()) - 20; ++y) {
        if (rows.count(y) || std::abs(y - centre) <= 3) continue;
        EXPECT_EQ(rig.graphics.GetPixel(x, y), kWindow) << "row " << y;
      }
    }
  }
}

TEST(GraphDrawing, TheTotalCurveFollowsTheSignalPathsResponse) {
  for (const Size s : kSizes) {
    for (double scale : {100.0, 50.0}) {
      SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", Gain Scale " << scale);
      GraphRig rig(s.w, s.h);
      rig.setBand(3, BandType::Bell, 1000.0, 6.0);
      rig.delegate.params[orvane::ParamIndex::GainScale].Set(scale);
      rig.frame();
      for (double hz : {400.0, 2600.0}) {
        const int x = int(rig.xOf(hz));
        // The frequency at the pixel's centre.
        const double db = bellDb(rig.hzAt(float(x) + 0.5f), 6.0 * scale / 100.0, 44100.0);
        const int row = curveRow(rig, x);
        ASSERT_GE(row, 0) << hz;
        EXPECT_NEAR(row + 0.5, rig.yOf(db), 1.0) << hz << " Hz: " << db << " dB";
      }
      // The node sits at the gain as set, whatever the scale: on the curve's peak at 100 %.
      const IColor disc = rig.graphics.GetPixel(int(rig.xOf(1000.0)) + 5, int(rig.yOf(6.0)));
      EXPECT_LT(distance(disc, orvane::ui::bandColour(3)), 30);
    }
  }
}

TEST(GraphDrawing, AtWetZeroTheTotalIsFlatAndTheFullWetCurveIsDashed) {
  GraphRig rig;
  rig.setBand(3, BandType::Bell, 1000.0, 6.0);
  rig.setBand(5, BandType::Bell, 4000.0, 6.0);
  rig.delegate.params[orvane::ParamIndex::Wet].Set(0.0);
  rig.frame();
  EXPECT_NEAR(curveRow(rig, int(rig.xOf(400.0))) + 0.5, rig.yOf(0.0), 1.0);
  // Between the bands their product, dashed 4 px in every 8 from the graph's left edge.
  auto productDb = [&](float x) {
    const double hz = rig.hzAt(x + 0.5f);
    return bellDb(hz, 6.0, 44100.0, 1000.0) + bellDb(hz, 6.0, 44100.0, 4000.0);
  };
  auto brightness = [&](int x) {
    const int y = int(std::floor(rig.yOf(productDb(float(x)))));
    int most = 0;
    for (int r = y - 1; r <= y + 1; ++r) most = std::max(most, rig.graphics.GetPixel(x, r).R);
    return most;
  };
  int dashes = 0, gaps = 0;
  for (int x = int(rig.xOf(1700.0)); x < int(rig.xOf(2300.0)); ++x) {
    const int i = x - int(rig.graph.x);
    if (i % 8 >= 1 && i % 8 <= 3) dashes += brightness(x) > 40;
    if (i % 8 >= 5 && i % 8 <= 7) gaps += brightness(x) > 40;
  }
  EXPECT_GE(dashes, 15);  // of 18
  EXPECT_EQ(gaps, 0);

  rig.delegate.params[orvane::ParamIndex::Wet].Set(100.0);
  rig.frame();
  const int x = int(rig.xOf(2000.0));
  EXPECT_NEAR(curveRow(rig, x) + 0.5, rig.yOf(productDb(float(x))), 1.0);  // the total itself
}

TEST(GraphDrawing, CurvesEndAtNyquistAndReachTheEdgeAt96kHz) {
  for (double rate : {44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    GraphRig rig;
    rig.hostSampleRate = rate;
    rig.frame();
    const int beyond = int(rig.xOf(26000.0));
    const int nyquistX = int(rig.xOf(21500.0));
    EXPECT_GE(curveRow(rig, nyquistX), 0);
    if (rate < 50000.0)
      EXPECT_EQ(curveRow(rig, beyond), -1);
    else
      EXPECT_NEAR(curveRow(rig, int(rig.graph.right()) - 1), rig.yOf(0.0), 1.5);
  }
}

TEST(GraphDrawing, ASoloedBandShadesWhatItRemovesAndFadesTheOthers) {
  GraphRig rig;
  rig.setBand(3, BandType::Bell, 1000.0, 6.0);
  rig.setBand(7, BandType::Bell, 200.0, -6.0);
  rig.frame();
  const int y = int(rig.graph.y + 0.6f * rig.graph.h);
  const IColor line20 = rig.graphics.GetPixel(int(std::floor(rig.xOf(20.0))), y);
  const IColor disc7 = rig.graphics.GetPixel(int(rig.xOf(200.0)) + 5, int(rig.yOf(-6.0)));
  rig.background()->state().model.soloBand = 3;
  rig.frame();
  // Far below the band-pass the shade covers the grid almost fully (alpha 232).
  const IColor shaded = rig.graphics.GetPixel(int(std::floor(rig.xOf(20.0))), y);
  EXPECT_GT(line20.R, 18);
  EXPECT_LE(shaded.R, 13);
  // At the band's centre nothing is removed: the decade line keeps its brightness.
  EXPECT_NEAR(rig.graphics.GetPixel(int(std::floor(rig.xOf(1000.0))), y).R, 38, 1);
  // Another band's disc drops to alpha 55.
  const IColor faded = rig.graphics.GetPixel(int(rig.xOf(200.0)) + 5, int(rig.yOf(-6.0)));
  EXPECT_LT(faded.R + faded.G + faded.B, (disc7.R + disc7.G + disc7.B) / 2);
}

}  // namespace

namespace {

TEST(GraphDrawing, TheNoteStripMarksSharpsBelowAAsWellAsAbove) {
  GraphRig rig;
  rig.view.notes = true;
  rig.frame();
  const int top = int(rig.graph.bottom() - 24.0f);
  // A#3 and A#4 are black keys, A3 and A4 white: the strip's pitch classes hold below A 440.
  const struct {
    double hz;
    bool black;
  } keys[] = {
      {440.0 * std::pow(2.0, -11.0 / 12.0), true}, {220.0, false},
      {440.0 * std::pow(2.0, 1.0 / 12.0), true},   {440.0, false},
      {440.0 * std::pow(2.0, -23.0 / 12.0), true}, {110.0 * std::pow(2.0, 2.0 / 12.0), false}};
  for (const auto& k : keys) {
    const IColor got = rig.graphics.GetPixel(int(rig.xOf(k.hz)), top + 5);
    EXPECT_EQ(got, k.black ? IColor(255, 32, 37, 45) : IColor(255, 184, 192, 202)) << k.hz;
  }
}

TEST(CurveSetTest, AnExactNotchStaysFiniteOnTheWayToPixels) {
  orvane::ui::CurveSet curves;
  orvane::ui::CurveSet::Inputs in;
  in.sampleRate = 48000.0;
  in.area = orvane::ui::Rect{0, 32, 1186, 688};
  curves.set(in);
  curves.compute();
  // A notch exactly on a column's frequency, which the band design puts a zero on.
  orvane::BandParams& band = in.params.bands[0];
  band.active = true;
  band.type = BandType::Notch;
  band.freq = curves.frequencies()[600];
  band.q = 40.0;
  curves.set(in);
  curves.compute();
  for (double db : curves.bands[0].staticDb) EXPECT_TRUE(std::isfinite(db));
  for (double db : curves.totalDb) EXPECT_TRUE(std::isfinite(db));
  EXPECT_LT(curves.bands[0].staticDb[600], -60.0);
  EXPECT_TRUE(std::isfinite(orvane::ui::decibels(0.0)));
  EXPECT_TRUE(std::isfinite(orvane::ui::decibels(std::nan(""))));
}

}  // namespace

namespace {

// The live dynamic gain is read at the analyser's rate: on a frame where the analyser ticks,
// not in between; a band at 0 dB change draws no dynamic curve.
TEST(GraphDrawing, TheDynamicCurveMovesAtTheAnalysersRate) {
  GraphRig rig;
  rig.setBand(3, BandType::Bell, 1000.0, 6.0);
  rig.param(3, BandField::Dynamics).Set(1.0);
  rig.frame();
  auto* graph = dynamic_cast<orvane::ui::Graph*>(rig.graphics.GetControlWithTag(1));
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(graph->curves.bands[3].dynamicDb.empty());
  rig.processor->gainChanges.current[3] = -2.504f;
  const orvane::ui::AnalyzerView& view = rig.background()->state().analyzerView;
  // Step until a frame that does not tick, then one that does.
  while (true) {
    const int64_t before = view.lastTick;
    rig.graphics.StepFrame(10.0);
    if (view.lastTick == before) break;
  }
  EXPECT_EQ(graph->display[3].dynGain, 0.0);
  rig.graphics.StepFrame(30.0);  // 25 ms or more since the last tick
  EXPECT_DOUBLE_EQ(graph->display[3].dynGain, -2.5);
  ASSERT_FALSE(graph->curves.bands[3].dynamicDb.empty());
  // Its dynamic curve's peak lies 2.5 dB below the static one.
  const auto& stat = graph->curves.bands[3].staticDb;
  const auto& dyn = graph->curves.bands[3].dynamicDb;
  EXPECT_NEAR(
      *std::max_element(stat.begin(), stat.end()) - *std::max_element(dyn.begin(), dyn.end()), 2.5,
      0.05);
}

}  // namespace

namespace {

// The ghost previews the band a double click would create, fading in from 40 px to 220 px
// away from the nearest node.
TEST(GraphDrawing, TheGhostPreviewsTheBandADoubleClickWouldCreate) {
  GraphRig rig;
  rig.setBand(3, BandType::Bell, 100.0, 0.0);
  rig.frame();
  auto* graph = dynamic_cast<orvane::ui::Graph*>(rig.graphics.GetControlWithTag(1));
  const float nodeX = rig.xOf(100.0), nodeY = rig.yOf(0.0);
  const struct {
    float distance, strength;
  } cases[] = {{30, 0}, {40, 0}, {130, 0.5f}, {220, 1}, {400, 1}};
  for (const auto& c : cases) {
    rig.graphics.MouseMove(nodeX + c.distance, nodeY);
    EXPECT_NEAR(graph->ghostStrength(), c.strength, 1e-5) << c.distance;
  }
  // At full strength, a Bell at 1 kHz +6 dB (alpha 65) where the pointer rests.
  const float x = rig.xOf(1000.0), y = rig.yOf(6.0);
  rig.graphics.MouseMove(x, y);
  EXPECT_FLOAT_EQ(graph->ghostStrength(), 1.0f);
  rig.graphics.StepFrame();
  const int column = int(rig.xOf(2000.0));
  const double db = bellDb(rig.hzAt(float(column) + 0.5f), 6.0, 44100.0);
  const int row = curveRow(rig, column,
                           IColor(255, 12 + (243 - 12) * 65 / 255, 13 + (227 - 13) * 65 / 255,
                                  16 + (189 - 16) * 65 / 255),
                           40);
  ASSERT_GE(row, 0);
  EXPECT_NEAR(row + 0.5, rig.yOf(db), 1.0);
  // Leaving the graph hides it.
  rig.graphics.MouseLeave();
  EXPECT_EQ(graph->ghostStrength(), 0.0f);
}

}  // namespace

namespace {

// A band's fill ends on the 0 dB line; the total drawn over it keeps its full width there, below
// a boost as above a cut.
TEST(GraphDrawing, FillsEndingOnTheZeroLineLeaveTheTotalWhole) {
  for (const Size s : kSizes) {
    for (double gain : {6.0, -6.0}) {
      SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", " << gain << " dB");
      GraphRig rig(s.w, s.h);
      rig.setBand(3, BandType::Bell, 1000.0, gain);
      rig.delegate.params[orvane::ParamIndex::Wet].Set(0.0);
      rig.frame();
      const float centre = rig.yOf(0.0);  // on a row boundary at both sizes
      ASSERT_EQ(centre, std::floor(centre));
      for (double hz : {300.0, 600.0, 2000.0, 5000.0}) {
        const int x = int(rig.xOf(hz));
        EXPECT_EQ(rig.graphics.GetPixel(x, int(centre) - 1), kCurve) << hz << " Hz, row above";
        EXPECT_EQ(rig.graphics.GetPixel(x, int(centre)), kCurve) << hz << " Hz, row below";
      }
    }
  }
}

}  // namespace
