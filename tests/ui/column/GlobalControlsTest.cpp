// The right-hand column as a user meets it: offscreen, driven by synthetic mouse and key
// events at coordinates taken from the editor's layout rules, judged by the host gestures and
// values the editor delegate records.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/AutoGain.h"
#include "tests/support/Noise.h"
#include "tests/ui/EditorRig.h"
#include "ui/column/GlobalControls.h"
#include "ui/Palette.h"
#include "ui/StoredLayout.h"

namespace {

using iplug::IKeyPress;
using iplug::IMouseMod;
using iplug::igraphics::IColor;
using orvane::BandField;
using orvane::ParamIndex;
using orvane::paramOf;
using uitest::Box;
using uitest::EditorRig;
using uitest::left;
using Log = std::vector<std::string>;

// Column controls of a W x H editor: x = W - 88, width 82.
Box wetBox(int W) { return {float(W) - 88, 38, 82, 76}; }
Box outputBox(int W, int H) { return {float(W) - 88, float(H) - 138, 82, 76}; }
Box meterBox(int W, int H) { return {float(W) - 88, 198, 82, float(H) - 340}; }
Box autoGainBox(int W, int H) { return {float(W) - 88, float(H) - 58, 82, 24}; }

class ColumnTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.graphics.IsValid());
    rig.open();
    rig.graphics.StepFrame();
  }
  iplug::IParam& param(int id) { return rig.delegate.params[id]; }
  // The analyser shows nothing and nothing else draws: the meter's frames are its own.
  void meterAlone() {
    orvane::analyzer::Settings none = rig.view.analyzerSettings();
    none.pre = none.post = none.sidechain = false;
    rig.view.setAnalyzer(none);
    for (int i = 0; i < 6; ++i) rig.graphics.StepFrame(20);
  }
  Log take() {
    Log out;
    out.swap(rig.delegate.log);
    rig.delegate.performs.clear();
    return out;
  }
  // Press at (x, y), move by dy in steps of at most 10 px, release.
  void drag(float x, float y, float dy, bool shift = false) {
    auto& g = rig.graphics;
    g.StepFrame(400);  // well past a double click
    take();
    g.MouseDown(x, y, left(shift));
    float moved = 0;
    while (moved != dy) {
      const float step = std::fabs(dy - moved) > 10 ? std::copysign(10.f, dy) : dy - moved;
      moved += step;
      g.MouseMove(x, y + moved, left(shift));
    }
    g.MouseUp(x, y + moved, left(shift));
  }
  // A click on the value text, then the wait after which the field opens.
  void openEntry(const Box& b) {
    rig.graphics.Click(b.cx(), b.cy() - 12);
    rig.graphics.StepFrame(300);
  }
  bool entryOpenFor(int tag) {
    return rig.graphics.GetTextEntryControl() == rig.graphics.GetControlWithTag(tag);
  }

  EditorRig rig;
};

TEST_F(ColumnTest, DraggingWetCovers200PixelsOrAThousandWithShiftInOneGesture) {
  const Box wet = wetBox(1280);
  const struct {
    bool shift;
    float dy;
    double percent;
  } cases[] = {{false, -200, 100}, {false, -100, 50}, {true, -200, 20}, {true, -1000, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.shift << " dy " << c.dy);
    param(ParamIndex::Wet).Set(0.0);
    take();
    drag(wet.cx(), wet.cy() + 20, c.dy, c.shift);  // below the value text: no dead zone
    EXPECT_NEAR(param(ParamIndex::Wet).Value(), c.percent, 1e-5);  // steps are 32-bit floats
    const Log log = rig.delegate.log;
    EXPECT_EQ(log, (Log{"begin 4", "end 4"}));
    for (const auto& p : rig.delegate.performs) EXPECT_EQ(p.id, ParamIndex::Wet);
    EXPECT_EQ(rig.delegate.performs.size(), size_t(std::ceil(std::fabs(c.dy) / 10)));
  }
  // Downwards from 0 % stays at 0 %.
  param(ParamIndex::Wet).Set(0.0);
  drag(wet.cx(), wet.cy() + 20, 50);
  EXPECT_EQ(param(ParamIndex::Wet).Value(), 0.0);
}

TEST_F(ColumnTest, TheValueTextOpensAFieldOnlyAfterAStillClickAndTheDelay) {
  const Box wet = wetBox(1280);
  auto& g = rig.graphics;
  param(ParamIndex::Wet).Set(40.0);
  take();

  // A click on the value: nothing until 260 ms after the release.
  g.Click(wet.cx(), wet.cy() - 12);
  g.StepFrame(250);
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  g.StepFrame(15);
  EXPECT_TRUE(entryOpenFor(10));
  EXPECT_EQ(g.GetTextEntryText(), "40");
  EXPECT_TRUE(take().empty());
  g.DismissTextEntry();
  g.StepFrame();

  // 2 px of movement stay in the dead zone: still a click.
  g.MouseDown(wet.cx(), wet.cy() - 12, left());
  g.MouseMove(wet.cx(), wet.cy() - 14, left());
  g.MouseUp(wet.cx(), wet.cy() - 14, left());
  g.StepFrame(300);
  EXPECT_TRUE(entryOpenFor(10));
  EXPECT_TRUE(take().empty());
  g.DismissTextEntry();
  g.StepFrame();

  // 3 px start a drag that applies all three at once, and open nothing.
  g.MouseDown(wet.cx(), wet.cy() - 12, left());
  g.MouseMove(wet.cx(), wet.cy() - 15, left());
  g.MouseUp(wet.cx(), wet.cy() - 15, left());
  g.StepFrame(300);
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_NEAR(param(ParamIndex::Wet).Value(), 40.0 + 100.0 * 3 / 200, 1e-4);
  EXPECT_EQ(take(), (Log{"begin 4", "end 4"}));

  // A double click resets to the default (100 %) and opens nothing.
  g.Click(wet.cx(), wet.cy() - 12);
  g.StepFrame(100);
  g.Click(wet.cx(), wet.cy() - 12);
  g.StepFrame(300);
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_EQ(param(ParamIndex::Wet).Value(), 100.0);
  EXPECT_EQ(take(), (Log{"begin 4", "end 4"}));
}

// Typed through key events into the field as it opens (its text selected).
TEST_F(ColumnTest, TypedValuesGoThroughTheParserAndUnchangedOrJunkTextWritesNothing) {
  const Box wet = wetBox(1280);
  const struct {
    const char* keys;  // typed into the fresh field; empty: Return at once
    bool writes;
    double percent;
  } cases[] = {
      {"50  ", true, 50.0},    // trailing blanks are dropped
      {"", false, 40.0},       // the offered text, unchanged
      {"40", false, 40.0},     // typed again as offered
      {"abc", false, 40.0},    // junk
      {"250", true, 100.0},    // clamped to the range
      {"12.5 %", true, 12.5},  // with its unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    param(ParamIndex::Wet).Set(40.0);
    rig.graphics.StepFrame();
    take();
    openEntry(wet);
    ASSERT_TRUE(entryOpenFor(10));
    ASSERT_EQ(rig.graphics.GetTextEntryText(), "40");
    EXPECT_TRUE(rig.graphics.TypeText(c.keys));
    EXPECT_TRUE(rig.graphics.KeyDown(IKeyPress("", iplug::kVK_RETURN)));
    EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
    EXPECT_EQ(param(ParamIndex::Wet).Value(), c.percent);
    EXPECT_EQ(take(), (c.writes ? Log{"begin 4", "end 4"} : Log{}));
  }
}

// A field the knob opened but another control's field replaced: the answer is not the knob's.
TEST_F(ColumnTest, AKnobForgetsItsFieldOnceAnotherControlsFieldReplacesIt) {
  const Box wet = wetBox(1280);
  openEntry(wet);
  ASSERT_TRUE(entryOpenFor(10));
  openEntry(outputBox(1280, 720));
  ASSERT_TRUE(entryOpenFor(13));
  rig.graphics.StepFrame();
  // The stale answer reaches WET directly: it writes nothing.
  rig.graphics.GetControlWithTag(10)->OnTextEntryCompletion("10", 0);
  EXPECT_EQ(param(ParamIndex::Wet).Value(), 100.0);
  EXPECT_TRUE(rig.graphics.TypeText("-3"));
  EXPECT_TRUE(rig.graphics.KeyDown(IKeyPress("", iplug::kVK_RETURN)));
  EXPECT_EQ(param(ParamIndex::OutputGain).Value(), -3.0);
  EXPECT_EQ(param(ParamIndex::Wet).Value(), 100.0);
}

TEST_F(ColumnTest, WithAutoGainOnOutputStartsFromTheAutomaticGainAndTurnsItOff) {
  // One band boosting, so the automatic gain is well away from Output's own value.
  param(paramOf(0, BandField::Active)).Set(1.0);
  param(paramOf(0, BandField::Frequency)).Set(1000.0);
  param(paramOf(0, BandField::Gain)).Set(9.0);
  param(ParamIndex::GainScale).Set(50.0);
  param(ParamIndex::OutputGain).Set(4.0);
  param(ParamIndex::AutoGain).Set(1.0);
  rig.graphics.StepFrame();
  take();

  orvane::Params p = orvane::paramsFrom([&](int id) { return param(id).Value(); });
  for (auto& b : p.bands) b.gain *= 0.5;
  orvane::AutoGain reference;
  const double autoDb = reference.db(p.bands, rig.hostSampleRate);
  ASSERT_LT(autoDb, -0.5);

  // Typing: the field offers the automatic gain.
  const Box out = outputBox(1280, 720);
  openEntry(out);
  ASSERT_TRUE(entryOpenFor(13));
  EXPECT_EQ(rig.graphics.GetTextEntryText(), orvane::ui::knobText("%.1f", autoDb));
  rig.graphics.DismissTextEntry();
  rig.graphics.StepFrame();

  // The first drag step: Output next to the shown value and Auto Gain off, in one gesture.
  auto& g = rig.graphics;
  g.MouseDown(out.cx(), out.cy() + 20, left());
  g.MouseMove(out.cx(), out.cy() + 10, left());
  ASSERT_EQ(rig.delegate.performs.size(), 2u);
  EXPECT_EQ(rig.delegate.performs[0].id, ParamIndex::OutputGain);
  const iplug::IParam& output = param(ParamIndex::OutputGain);
  EXPECT_NEAR(rig.delegate.performs[0].normalized, output.ToNormalized(autoDb) + 10.0 / 200, 1e-6);
  EXPECT_EQ(rig.delegate.performs[1].id, ParamIndex::AutoGain);
  EXPECT_EQ(rig.delegate.performs[1].normalized, 0.0);
  g.MouseMove(out.cx(), out.cy(), left());
  g.MouseUp(out.cx(), out.cy(), left());
  EXPECT_EQ(rig.delegate.log, (Log{"begin 0", "begin 1", "end 0", "end 1"}));
  EXPECT_EQ(rig.delegate.performs.size(), 3u);  // Auto Gain, already 0, is not sent again
  EXPECT_EQ(param(ParamIndex::AutoGain).Value(), 0.0);
}

TEST_F(ColumnTest, ClosingTheEditorMidDragEndsTheKnobsGestures) {
  param(ParamIndex::AutoGain).Set(1.0);
  rig.graphics.StepFrame();
  take();
  const Box out = outputBox(1280, 720);
  rig.graphics.MouseDown(out.cx(), out.cy() + 20, left());
  rig.graphics.MouseMove(out.cx(), out.cy() + 10, left());
  ASSERT_EQ(rig.delegate.log, (Log{"begin 0", "begin 1"}));
  rig.graphics.CloseWindow();
  EXPECT_EQ(rig.delegate.log, (Log{"begin 0", "begin 1", "end 0", "end 1"}));
}

TEST(KnobText, MinusZeroLosesItsSign) {
  const struct {
    const char* format;
    double value;
    const char* text;
  } cases[] = {{"%.1f", -0.04, "0.0"},       {"%.1f", -0.4, "-0.4"}, {"%.0f", -0.3, "0"},
               {"%.1f dB", -0.01, "0.0 dB"}, {"%.0f%%", -0.2, "0%"}, {"%.1f", 3.25, "3.2"},
               {"%.0f", -12.0, "-12"}};
  for (const auto& c : cases) EXPECT_EQ(orvane::ui::knobText(c.format, c.value), c.text) << c.value;
  // A host's locale with a decimal comma changes nothing.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    EXPECT_EQ(orvane::ui::knobText("%.1f", 3.25), "3.2");
    std::setlocale(LC_ALL, "C");
  }
  EXPECT_EQ(orvane::ui::knobText("%d", 3.0), "");
}

// The bar of a channel from its rows: +6 dB at the top (control top + 24), -60 dB at the
// bottom (control bottom - 4).
struct MeterGeometry {
  Box box;
  float top() const { return box.y + 24; }
  float bottom() const { return box.y + box.h - 4; }
  float row(double db) const { return top() + float((6 - db) / 66) * (bottom() - top()); }
  int barX(int channel) const { return int(box.cx() - 17 + 13 * channel + 5); }
};

bool near(const IColor& a, const IColor& b) {
  return std::abs(a.R - b.R) <= 3 && std::abs(a.G - b.G) <= 3 && std::abs(a.B - b.B) <= 3;
}

TEST_F(ColumnTest, TheMeterFollowsThePeaksFallsAndHolds) {
  const MeterGeometry m{meterBox(1280, 720)};
  const IColor background(255, 33, 34, 38);
  auto& g = rig.graphics;
  meterAlone();
  rig.processor->meter.left.store(0.5f);     // -6.02 dB
  rig.processor->meter.right.store(0.125f);  // -18.06 dB
  g.StepFrame();
  const struct {
    double ms;           // time since the peaks
    double left, right;  // expected level in dB, -100 when gone
  } steps[] = {{0, -6.02, -18.06}, {500, -16.02, -28.06}, {1000, -26.02, -38.06}};
  double elapsed = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.ms << " ms");
    while (elapsed < s.ms) {
      g.StepFrame(10);
      elapsed += 10;
    }
    g.StepFrame(0);
    const double levels[2] = {s.left, s.right};
    for (int c = 0; c < 2; ++c) {
      const float row = m.row(levels[c]);
      EXPECT_TRUE(near(g.GetPixel(m.barX(c), int(row) + 3), orvane::ui::kCyanColour)) << c;
      // Above the level: the held peak's 2-px line (at its row) or the bar's background.
      EXPECT_TRUE(near(g.GetPixel(m.barX(c), int(row) - 3), background)) << c;
    }
  }
  // The hold stays at the peak for 2 s: at 1 s its line is still at -6 dB.
  EXPECT_TRUE(near(g.GetPixel(m.barX(0), int(m.row(-6.02)) + 1), orvane::ui::kTextColour));
  // Past 2 s it falls at 20 dB/s: at 3 s it is near -26 dB.
  while (elapsed < 3000) {
    g.StepFrame(10);
    elapsed += 10;
  }
  EXPECT_TRUE(near(g.GetPixel(m.barX(0), int(m.row(-6.02)) + 1), background));
  const int holdRow = int(m.row(-26.02));
  bool found = false;
  for (int y = holdRow - 3; y <= holdRow + 3; ++y)
    found = found || near(g.GetPixel(m.barX(0), y), orvane::ui::kTextColour);
  EXPECT_TRUE(found);
}

TEST_F(ColumnTest, WhileTheSpectraMoveTheMeterMovesWithTheirFrames) {
  auto& g = rig.graphics;
  const iplug::igraphics::IRECT meter =
      g.GetControlWithTag(orvane::ui::tag::kMeter)->GetRECT().GetPixelBounds();
  // Noise through the analyser: its ticks draw frames, and the meter's changes join them.
  rig.ring.openForEditor();
  orvane::test::Noise noise{3};
  std::vector<double> a(441), b(441);
  int meterFrames = 0, drawn = 0;
  for (int i = 0; i < 60; ++i) {
    for (size_t k = 0; k < a.size(); ++k) a[k] = b[k] = 0.3 * noise.bipolar();
    const double* in[2] = {a.data(), b.data()};
    double* out[2] = {a.data(), b.data()};
    rig.ring.publish(out, rig.ring.capture(in, in, int(a.size())), false);
    rig.processor->meter.left.store(float(0.1 + 0.4 * noise.unit()));
    if (!g.StepFrame(10)) continue;
    ++drawn;
    const std::vector<iplug::igraphics::IRECT>& damage = g.GetFrameDamage();
    const bool meterOnly = damage.size() == 1 && damage[0] == meter;
    meterFrames += meterOnly ? 1 : 0;
  }
  EXPECT_GT(drawn, 15) << "the analyser's frames";
  EXPECT_EQ(meterFrames, 0) << "no frame of the meter's own";
  // What the bars show is the newest level, drawn with the last frame.
  EXPECT_TRUE(g.ReadFullRedraw() == g.ReadPixels());
  // The analyser off: once nothing else draws, the meter's frames are its own again.
  meterAlone();
  rig.processor->meter.left.store(0.9f);
  EXPECT_TRUE(g.StepFrame(10));
  EXPECT_EQ(g.GetFrameDamage(), std::vector<iplug::igraphics::IRECT>{meter});
}

// Whether any pixel of the meter's readout box shows the readout's over-zero amber.
bool readoutAmber(EditorRig& rig, const Box& b) {
  for (int y = int(b.y); y < int(b.y + 18); ++y)
    for (int x = int(b.x); x < int(b.x + b.w); ++x)
      if (near(rig.graphics.GetPixel(x, y), orvane::ui::kAmberColour)) return true;
  return false;
}

TEST_F(ColumnTest, TheMetersTopAreaResetsTheReadoutAndLowerPressesDoNothing) {
  const Box b = meterBox(1280, 720);
  auto& g = rig.graphics;
  meterAlone();
  rig.processor->meter.left.store(1.5f);  // +3.5 dB: the readout turns amber
  g.StepFrame();
  ASSERT_TRUE(readoutAmber(rig, b));
  g.Click(b.cx(), b.y + 40);
  g.StepFrame(500);
  EXPECT_TRUE(readoutAmber(rig, b));
  g.Click(b.cx(), b.y + 18);
  g.StepFrame(500);
  EXPECT_FALSE(readoutAmber(rig, b));
  EXPECT_TRUE(rig.delegate.log.empty());
}

TEST_F(ColumnTest, SwitchesToggleOnEveryClickSoADoubleClickEndsWhereItStarted) {
  const Box ag = autoGainBox(1280, 720);
  auto& g = rig.graphics;
  take();
  g.Click(ag.cx(), ag.cy());
  EXPECT_EQ(param(ParamIndex::AutoGain).Value(), 1.0);
  EXPECT_EQ(take(), (Log{"begin 1", "end 1"}));
  g.StepFrame(500);
  g.Click(ag.cx(), ag.cy());
  g.StepFrame(100);
  g.Click(ag.cx(), ag.cy());
  EXPECT_EQ(param(ParamIndex::AutoGain).Value(), 1.0);
  EXPECT_EQ(take(), (Log{"begin 1", "end 1", "begin 1", "end 1"}));
  // Bypass, at the bottom of the column.
  g.Click(ag.cx(), 720 - 30 + 12);
  EXPECT_EQ(param(ParamIndex::Bypass).Value(), 1.0);
  EXPECT_EQ(take(), (Log{"begin 2", "end 2"}));
}

}  // namespace
