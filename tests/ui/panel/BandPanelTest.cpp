// The band panel as a user meets it: band 3 selected, the panel placed and laid out by its
// tick, driven by synthetic events at the rectangles of the panel's layout table (and points in
// panel units times the scale, from the panel's corner), judged by the gestures, values and
// messages the editor delegate records.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/Pi.h"
#include "plugin/ListenMessage.h"
#include "tests/ui/EditorRig.h"
#include "tests/ui/GraphRig.h"
#include "ui/PopupList.h"
#include "ui/Palette.h"
#include "ui/panel/PanelLayout.h"

namespace {

using iplug::IKeyPress;
using iplug::IMouseMod;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using orvane::BandField;
using orvane::BandType;
using orvane::paramOf;
using uitest::Box;
using uitest::EditorRig;
using uitest::left;
using Log = std::vector<std::string>;

constexpr int kBand = 3;

using orvane::ui::panelScale;
namespace panelrect = orvane::ui::panelrect;

class PanelTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(rig.graphics.IsValid());
    rig.open();
    set(BandField::Active, 1.0);
    set(BandField::Frequency, 1000.0);
    select(kBand);
  }
  iplug::IParam& param(int field, int band = kBand) {
    return rig.delegate.params[paramOf(band, field)];
  }
  void set(int field, double v, int band = kBand) { param(field, band).Set(v); }
  int id(int field, int band = kBand) const { return paramOf(band, field); }
  orvane::ui::EditorModel& model() { return rig.background()->state().model; }
  void select(int band) {
    model().selected = band;
    frame();
  }
  void frame(double ms = 400) { rig.graphics.StepFrame(ms); }
  // Attached last: the panel, its readout, its menu.
  IControl* panel() { return rig.graphics.GetControl(rig.graphics.NControls() - 3); }
  IControl* menu() { return rig.graphics.GetControl(rig.graphics.NControls() - 1); }
  Log take() {
    Log out;
    out.swap(rig.delegate.log);
    rig.delegate.performs.clear();
    rig.delegate.messages.clear();
    return out;
  }
  // A rectangle of the unit table at the panel's present place.
  Box unit(float ux, float uy, float uw, float uh) {
    const float s = panelScale(float(rig.graphics.Width()), float(rig.graphics.Height()));
    const auto& r = panel()->GetRECT();
    return {r.L + ux * s, r.T + uy * s, uw * s, uh * s};
  }
  // A rectangle of the panel's layout table, for the kind the panel shows now.
  Box rect(int which) {
    const auto& r = panel()->GetRECT();
    const bool dynamics = std::fabs(r.W() - orvane::ui::panelUnitsWide(true) * s()) < 0.5f;
    const orvane::ui::Rect u =
        orvane::ui::panelLayout(s(), dynamics, rig.view.panelMini.load(), r.L, r.T).rects[which];
    return {u.x, u.y, u.w, u.h};
  }
  Box freqKnob() { return rect(panelrect::kFreqKnob); }
  Box gainKnob() { return rect(panelrect::kGainKnob); }
  Box qKnob() { return rect(panelrect::kQKnob); }
  Box typeField() { return rect(panelrect::kTypeField); }
  Box soloButton() { return rect(panelrect::kSoloButton); }
  Box slopeBar() { return rect(panelrect::kSlopeSelector); }
  Box dynButton() { return rect(panelrect::kDynButton); }
  Box rangeKnob() { return rect(panelrect::kRangeKnob); }
  Box threshKnob() { return rect(panelrect::kThresholdKnob); }
  Box sidechainSelector() { return rect(panelrect::kSidechainSwitch); }
  Box warning() { return rect(panelrect::kSidechainWarning); }
  Box chevron() { return rect(panelrect::kChevronButton); }
  Box removeButton() { return rect(panelrect::kRemoveButton); }
  float s() { return panelScale(float(rig.graphics.Width()), float(rig.graphics.Height())); }

  // A press away from the value text (dead zone off), dragged by dy in 10 px steps.
  void dragKnob(const Box& knob, float dy, bool release = true) {
    auto& g = rig.graphics;
    const float x = knob.cx(), y = knob.cy() + knob.h * 0.3f;
    g.MouseDown(x, y, left());
    for (float moved = 0; moved != dy;) {
      const float step = std::fabs(dy - moved) > 10 ? std::copysign(10.f, dy) : dy - moved;
      moved += step;
      g.MouseMove(x, y + moved, left());
    }
    if (release) g.MouseUp(x, y + dy, left());
  }

  EditorRig rig;
};

TEST(PanelGeometry, ScaleSizeAndPlaceFollowTheWindowTheTypeAndTheOptions) {
  const struct {
    int W, H;
    int type;
    bool notes, mini;
    float s, w, h;
  } cases[] = {
      {1280, 720, BandType::Bell, false, false, 0.828f, 819.72f, 176.364f},
      {1280, 720, BandType::Bell, true, false, 0.828f, 819.72f, 176.364f},
      {1280, 720, BandType::Notch, false, false, 0.828f, 423.936f, 176.364f},
      {1280, 720, BandType::HighShelf, false, true, 0.828f, 819.72f, 64.584f},
      {800, 450, BandType::LowCut, false, false, 0.63f, 322.56f, 134.19f},
      {1920, 1080, BandType::Bell, false, false, 0.96f, 950.4f, 204.48f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " type " << c.type << " notes "
                                    << c.notes << " mini " << c.mini);
    EditorRig rig(c.W, c.H);
    rig.view.notes = c.notes;
    rig.view.panelMini = c.mini;
    rig.open();
    rig.delegate.params[paramOf(kBand, BandField::Active)].Set(1.0);
    rig.delegate.params[paramOf(kBand, BandField::Type)].Set(c.type);
    rig.delegate.params[paramOf(kBand, BandField::Frequency)].Set(200.0);
    IControl* panel = rig.graphics.GetControl(rig.graphics.NControls() - 3);
    rig.graphics.StepFrame();
    EXPECT_TRUE(panel->IsHidden());  // nothing selected
    rig.background()->state().model.selected = kBand;
    rig.graphics.StepFrame();
    ASSERT_FALSE(panel->IsHidden());
    EXPECT_NEAR(panelScale(float(c.W), float(c.H)), c.s, 1e-4);
    const auto& r = panel->GetRECT();
    const float graphW = float(c.W) - 94, graphBottom = float(c.H) - (c.notes ? 24 : 0);
    EXPECT_NEAR(r.W(), c.w, 1e-3);
    EXPECT_NEAR(r.H(), c.h, 1e-3);
    EXPECT_NEAR(r.L, (graphW - c.w) / 2, 1e-3);
    EXPECT_NEAR(r.B, graphBottom - 18, 1e-3);  // at the bottom by default
  }
}

TEST_F(PanelTest, FreqDragsInOneGestureAndAClickOnGainsValueTypesIt) {
  const double start = param(BandField::Frequency).GetNormalized();
  dragKnob(freqKnob(), -60);
  EXPECT_NEAR(param(BandField::Frequency).GetNormalized(), start + 0.3, 1e-6);
  const std::string f = std::to_string(id(BandField::Frequency));
  EXPECT_EQ(take(), (Log{"begin " + f, "end " + f}));

  // GAIN's value text (centred 8.7 units above the knob's centre): a click, the delay, a field.
  frame();
  const Box gain = gainKnob();
  rig.graphics.Click(gain.cx(), gain.cy() - 8.7f * s());
  frame(100);
  EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
  frame(200);
  ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
  EXPECT_EQ(rig.graphics.GetTextEntryText(), "0.0");
  EXPECT_TRUE(rig.graphics.TypeText("-4.5 dB"));
  EXPECT_TRUE(rig.graphics.KeyDown(IKeyPress("", iplug::kVK_RETURN)));
  EXPECT_EQ(param(BandField::Gain).Value(), -4.5);
  const std::string g = std::to_string(id(BandField::Gain));
  EXPECT_EQ(take(), (Log{"begin " + g, "end " + g}));
}

TEST_F(PanelTest, UnderADecimalCommaLocaleFieldsShowAndReadPoints) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  struct RestoreLocale {
    ~RestoreLocale() { std::setlocale(LC_ALL, "C"); }
  } restore;
  set(BandField::Gain, 2.5);
  const Box gain = gainKnob();
  const struct {
    const char* typed;
    double expected;      // the gain afterwards
    const char* offered;  // the field's text when it opens
  } cases[] = {
      {"-4.5 dB", -4.5, "+2.5"}, {"-1,5", -4.5, "-4.5"}, {"3.4", 3.4, "-4.5"}, {"0", 0.0, "+3.4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    frame();
    rig.graphics.Click(gain.cx(), gain.cy() - 8.7f * s());
    frame(300);
    ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
    EXPECT_EQ(rig.graphics.GetTextEntryText(), c.offered);
    ASSERT_TRUE(rig.graphics.CompleteTextEntryWith(c.typed));
    EXPECT_NEAR(param(BandField::Gain).Value(), c.expected, 1e-9);
    frame();
  }
}

TEST_F(PanelTest, TheTypeMenuPicksOneBatchClosesOnAPressOutsideOrAResize) {
  auto& g = rig.graphics;
  const Box field = typeField();
  g.Click(field.cx(), field.cy());
  frame();
  ASSERT_FALSE(menu()->IsHidden());
  EXPECT_EQ(menu()->GetRECT(), g.GetBounds());
  // The eight band types as the parameter names them, the present one marked.
  auto* list = dynamic_cast<orvane::ui::PopupList*>(menu());
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->rootList().rows, nullptr);
  std::vector<std::string> labels;
  std::vector<int> checked;
  for (const orvane::ui::MenuRow& row : *list->rootList().rows) {
    labels.push_back(row.label);
    if (row.checked) checked.push_back(int(labels.size()) - 1);
    EXPECT_EQ(row.icons, orvane::ui::Icons::Type);
    EXPECT_EQ(row.icon, int(labels.size()) - 1);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Bell", "Low Shelf", "High Shelf", "Low Cut",
                                              "High Cut", "Notch", "Band Pass", "Tilt"}));
  EXPECT_EQ(checked, std::vector<int>{0});
  // The list opens above the field when it fits: 150s wide, (27 rows + 8)s high.
  const float s = this->s();
  const float h = (27 * 8 + 8) * s;
  const float top = field.y - h - 4 * s >= 0 ? field.y - h - 4 * s : field.y + field.h + 4 * s;
  // Row 3 (Low Cut).
  g.Click(field.x + 50, top + (4 + 27 * 3 + 13) * s);
  EXPECT_TRUE(menu()->IsHidden());
  EXPECT_EQ(param(BandField::Type).Value(), BandType::LowCut);
  const std::string t = std::to_string(id(BandField::Type));
  EXPECT_EQ(take(), (Log{"begin " + t, "end " + t}));

  frame();  // a Low Cut has no dynamics: the panel narrows
  g.Click(typeField().cx(), typeField().cy());
  frame();
  ASSERT_FALSE(menu()->IsHidden());
  g.Click(1100, 100);  // outside the list
  EXPECT_TRUE(menu()->IsHidden());
  EXPECT_TRUE(take().empty());

  frame();
  g.Click(typeField().cx(), typeField().cy());
  frame();
  ASSERT_FALSE(menu()->IsHidden());
  g.Resize(1000, 600, 1.f, false);
  frame();
  EXPECT_TRUE(menu()->IsHidden());
  EXPECT_TRUE(take().empty());
}

// A double click on a row picks it once; the second press belongs to the closed list and
// never reaches the graph under it (which would take the selection and the panel away).
TEST_F(PanelTest, ADoubleClickOnATypeRowPicksItOnceAndReachesNothingBeneath) {
  auto& g = rig.graphics;
  const Box field = typeField();
  g.Click(field.cx(), field.cy());
  frame();
  ASSERT_FALSE(menu()->IsHidden());
  const float s = this->s();
  const float h = (27 * 8 + 8) * s;
  ASSERT_GE(field.y - h - 4 * s, 0);  // the list opens above the field, over the graph
  const float x = field.x + 50, y = field.y - h - 4 * s + (4 + 27 * 3 + 13) * s;  // Low Cut
  take();
  g.Click(x, y);
  g.StepFrame();
  g.AdvanceTimeMs(60);
  g.Click(x, y);
  frame();
  EXPECT_EQ(param(BandField::Type).Value(), BandType::LowCut);
  const std::string t = std::to_string(id(BandField::Type));
  EXPECT_EQ(take(), (Log{"begin " + t, "end " + t}));
  EXPECT_EQ(model().selected, kBand);
  EXPECT_FALSE(panel()->IsHidden());
}

TEST_F(PanelTest, ThePlaceMenuListsThePlacementsAndWritesThePickedOne) {
  const Box field = rect(panelrect::kPlaceField);
  rig.graphics.Click(field.cx(), field.cy());
  frame();
  ASSERT_FALSE(menu()->IsHidden());
  const float s = this->s();
  const float h = (27 * 5 + 8) * s;
  rig.graphics.Click(field.x + 50, field.y - h - 4 * s + (4 + 27 * 4 + 13) * s);  // Side
  EXPECT_EQ(param(BandField::Placement).Value(), orvane::Placement::Side);
  EXPECT_EQ(rig.delegate.log.size(), 2u);
}

// Disabled parts ignore drags, double clicks, the wheel and typing.
TEST_F(PanelTest, DisabledKnobsWriteNothing) {
  const struct {
    const char* what;
    int type;
    bool dynamics;
    Box (PanelTest::*knob)();
  } cases[] = {
      {"Q on a Low Cut", BandType::LowCut, false, &PanelTest::qKnob},
      {"Q on a High Cut", BandType::HighCut, false, &PanelTest::qKnob},
      {"GAIN on a Notch", BandType::Notch, false, &PanelTest::gainKnob},
      {"GAIN on a Band Pass", BandType::BandPass, false, &PanelTest::gainKnob},
      {"RANGE with dynamics off", BandType::Bell, false, &PanelTest::rangeKnob},
      {"THRESH with dynamics off", BandType::LowShelf, false, &PanelTest::threshKnob},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set(BandField::Type, c.type);
    set(BandField::Dynamics, c.dynamics);
    frame();
    take();
    const Box k = (this->*c.knob)();
    dragKnob(k, -60);
    frame();
    rig.graphics.Click(k.cx(), k.cy());
    frame(100);
    rig.graphics.Click(k.cx(), k.cy());
    rig.graphics.Wheel(k.cx(), k.cy(), 1.f);
    frame();
    EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
    EXPECT_TRUE(take().empty());
  }
  // The same RANGE with dynamics on moves.
  set(BandField::Type, BandType::Bell);
  set(BandField::Dynamics, 1.0);
  frame();
  dragKnob(rangeKnob(), -20);
  EXPECT_FALSE(take().empty());
}

TEST_F(PanelTest, TheSlopeBarIsOneGestureAndTheWheelStopsWhereTheTypesSlopesEnd) {
  set(BandField::Type, BandType::LowCut);
  set(BandField::Slope, 1.0);
  frame();
  auto& g = rig.graphics;
  const Box bar = slopeBar();
  const float pad = 9 * s();
  const float step = (bar.h - 2 * pad) / 8;  // nine positions, 0 at the bottom
  auto yOf = [&](int i) { return bar.y + bar.h - pad - float(i) * step; };
  g.MouseDown(bar.cx(), yOf(3), left());
  EXPECT_EQ(param(BandField::Slope).Value(), 3.0);
  g.MouseMove(bar.cx(), yOf(5) + step * 0.4f, left());
  g.MouseMove(bar.cx(), yOf(8) - 30, left());
  g.MouseUp(bar.cx(), yOf(8) - 30, left());
  EXPECT_EQ(param(BandField::Slope).Value(), 8.0);
  const std::string sl = std::to_string(id(BandField::Slope));
  EXPECT_EQ(take(), (Log{"begin " + sl, "end " + sl}));
  EXPECT_EQ(rig.delegate.performs.size(), 0u);

  const struct {
    int type;
    int last;
  } cases[] = {{BandType::LowShelf, 3},
               {BandType::HighShelf, 3},
               {BandType::Tilt, 1},
               {BandType::HighCut, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    set(BandField::Type, c.type);
    set(BandField::Slope, 0.0);
    frame();
    const Box b = slopeBar();
    for (int i = 0; i < 12; ++i) g.Wheel(b.cx(), b.cy(), 1.f);
    EXPECT_EQ(param(BandField::Slope).Value(), c.last);
    for (int i = 0; i < 12; ++i) g.Wheel(b.cx(), b.cy(), -1.f);
    EXPECT_EQ(param(BandField::Slope).Value(), 0.0);
  }
  // A double click on the bar restores the default slope (12 dB/oct, index 1).
  set(BandField::Type, BandType::LowCut);
  set(BandField::Slope, 6.0);
  frame();
  take();
  g.MouseDown(slopeBar().cx(), slopeBar().y + 10, left());  // near the top: index 8
  g.MouseUp(slopeBar().cx(), slopeBar().y + 10, left());
  g.MouseDown(slopeBar().cx(), slopeBar().y + 10, left());
  g.MouseUp(slopeBar().cx(), slopeBar().y + 10, left());
  EXPECT_EQ(param(BandField::Slope).Value(), param(BandField::Slope).GetDefault());
  frame();
  // A Bell has no slope: the bar does nothing.
  set(BandField::Type, BandType::Bell);
  frame();
  take();
  g.Wheel(slopeBar().cx(), slopeBar().cy(), 1.f);
  g.Click(slopeBar().cx(), slopeBar().y + 10);
  EXPECT_TRUE(take().empty());
}

orvane::ListenMessage listenOf(const uitest::Delegate::Message& m) {
  orvane::ListenMessage l{-1, -1};
  EXPECT_EQ(m.tag, orvane::kListenTag);
  EXPECT_EQ(m.data.size(), sizeof l);
  if (m.data.size() == sizeof l) std::memcpy(&l, m.data.data(), sizeof l);
  return l;
}

TEST_F(PanelTest, SoloSendsTheListenMessageTogglesOffAndMovesToAnotherBand) {
  set(BandField::Active, 1.0, 5);
  set(BandField::Frequency, 5000.0, 5);
  auto& g = rig.graphics;
  take();
  const struct {
    int band;  // selected before the click
    int mode, listened;
    int soloBand;
  } steps[] = {
      {kBand, 1, kBand, kBand}, {kBand, 0, kBand, -1}, {kBand, 1, kBand, kBand}, {5, 1, 5, 5}};
  for (const auto& st : steps) {
    select(st.band);
    const Box solo = soloButton();
    g.Click(solo.cx(), solo.cy());
    ASSERT_EQ(rig.delegate.messages.size(), 1u);
    const orvane::ListenMessage l = listenOf(rig.delegate.messages[0]);
    EXPECT_EQ(l.mode, st.mode);
    EXPECT_EQ(l.band, st.listened);
    EXPECT_EQ(model().soloBand, st.soloBand);
    take();
  }
  // DELTA on the soloed band changes the mode.
  const Box delta = rect(panelrect::kDeltaButton);
  g.Click(delta.cx(), delta.cy());
  ASSERT_EQ(rig.delegate.messages.size(), 1u);
  EXPECT_EQ(listenOf(rig.delegate.messages[0]).mode, 2);
  EXPECT_EQ(model().soloBand, -1);
  take();
  // A listened band that goes out of use stops the listening.
  rig.background()->state().edits.removeBand(5);
  frame();
  ASSERT_EQ(rig.delegate.messages.size(), 1u);
  EXPECT_EQ(listenOf(rig.delegate.messages[0]).mode, 0);
  EXPECT_EQ(listenOf(rig.delegate.messages[0]).band, 5);
}

TEST_F(PanelTest, ADoubleClickOnAKnobRestoresItsDefaultOrTheNearestFrequencyPreset) {
  const struct {
    Box (PanelTest::*knob)();
    int field;
    double before, after;
  } cases[] = {
      {&PanelTest::freqKnob, BandField::Frequency, 3000, 4000},
      {&PanelTest::freqKnob, BandField::Frequency, 1414, 1000},
      {&PanelTest::freqKnob, BandField::Frequency, 190, 150},
      {&PanelTest::freqKnob, BandField::Frequency, 60, 80},
      {&PanelTest::freqKnob, BandField::Frequency, 12000, 10000},
      {&PanelTest::freqKnob, BandField::Frequency, 16000, 18000},
      {&PanelTest::gainKnob, BandField::Gain, 7.5, 0.0},
      {&PanelTest::qKnob, BandField::Q, 4.0, param(BandField::Q).GetDefault()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " from " << c.before);
    set(c.field, c.before);
    frame();
    take();
    const Box k = (this->*c.knob)();
    rig.graphics.Click(k.cx(), k.cy() + k.h * 0.3f);
    rig.graphics.Click(k.cx(), k.cy() + k.h * 0.3f);
    EXPECT_NEAR(param(c.field).Value(), c.after, 1e-9);
    frame();
    EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
  }
}

TEST_F(PanelTest, TheWheelStepsAKnobByAHundredthOrASemitoneWithNotes) {
  auto& g = rig.graphics;
  const iplug::IParam& gainParam = param(BandField::Gain);
  const double start = gainParam.GetNormalized();
  g.Wheel(gainKnob().cx(), gainKnob().cy(), 1.f);
  EXPECT_NEAR(gainParam.GetNormalized(), start + 0.01, 1e-9);
  g.Wheel(gainKnob().cx(), gainKnob().cy(), -2.f, IMouseMod(false, false, true));
  EXPECT_NEAR(gainParam.GetNormalized(), start + 0.01 - 0.002, 1e-9);
  // A wheel turn cancels a value click that waits to open its field.
  g.Click(gainKnob().cx(), gainKnob().cy() - 8.7f * s());
  g.Wheel(gainKnob().cx(), gainKnob().cy(), 1.f);
  frame();
  EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
  // With Notes on FREQ moves to the next equal-tempered semitone: from 1000 Hz up to B5.
  rig.view.notes = true;
  frame();
  g.Wheel(freqKnob().cx(), freqKnob().cy(), 1.f);
  EXPECT_NEAR(param(BandField::Frequency).Value(), 440.0 * std::exp2(15.0 / 12.0), 1e-6);
  g.Wheel(freqKnob().cx(), freqKnob().cy(), -1.f);
  EXPECT_NEAR(param(BandField::Frequency).Value(), 440.0 * std::exp2(14.0 / 12.0), 1e-6);
  // A drag sends semitones too, while the knob's own position moves on unsnapped.
  frame();
  const iplug::IParam& f = param(BandField::Frequency);
  const double from = f.GetNormalized();
  dragKnob(freqKnob(), -7);
  const double unsnapped = f.FromNormalized(from + 7.0 / 200);
  const double semitone = std::round(12.0 * std::log2(unsnapped / 440.0));
  EXPECT_NEAR(f.Value(), 440.0 * std::exp2(semitone / 12.0), 1e-6);
}

TEST_F(PanelTest, ThePowerDynAndRemoveButtonsActOnTheBand) {
  auto& g = rig.graphics;
  const Box power = rect(panelrect::kPowerButton);
  g.Click(power.cx(), power.cy());
  EXPECT_EQ(param(BandField::Active).Value(), 0.0);
  g.Click(power.cx(), power.cy());  // a quick second press is another press
  EXPECT_EQ(param(BandField::Active).Value(), 1.0);
  g.Click(dynButton().cx(), dynButton().cy());
  EXPECT_EQ(param(BandField::Dynamics).Value(), 1.0);
  frame();
  g.Click(removeButton().cx(), removeButton().cy());
  frame();
  EXPECT_FALSE(model().inUse[kBand]);
  EXPECT_EQ(model().selected, -1);
  EXPECT_TRUE(panel()->IsHidden());
}

TEST_F(PanelTest, InTheOneRowPanelAnyClickOnAKnobOpensItsField) {
  rig.view.panelMini = true;
  frame();
  ASSERT_NEAR(panel()->GetRECT().H(), 78 * s(), 1e-3);
  const Box freq = freqKnob();
  rig.graphics.Click(freq.cx(), freq.y + freq.h - 3);
  frame(300);
  ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
  EXPECT_EQ(rig.graphics.GetTextEntryText(), "1000");
  EXPECT_TRUE(rig.graphics.TypeText("2.5k"));
  EXPECT_TRUE(rig.graphics.KeyDown(IKeyPress("", iplug::kVK_RETURN)));
  EXPECT_NEAR(param(BandField::Frequency).Value(), 2500.0, 1e-9);
}

// ---- The tick ------------------------------------------------------------------------------

// The node of band 3 at 1 kHz sits at y = 32 + (0.5 - 0.45 g / 12) 688 for gain g.
TEST_F(PanelTest, ANodeUnderThePanelFlipsItAwayAndItComesBackOnlyPastTheGrownArea) {
  const float topY = 32 + 29;
  const float bottomY = 32 + 688 - 176.364f - 18;
  const struct {
    double gain;
    float top;
  } steps[] = {
      {0.0, bottomY},   // node at y 376: clear of the bottom place
      {-9.0, topY},     // y 608: under it, so the panel goes to the top
      {-4.6, topY},     // y 495: within 40 px of the bottom place, still away
      {-3.0, bottomY},  // y 453: past the grown area, back
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.gain);
    set(BandField::Gain, st.gain);
    for (int i = 0; i < 30; ++i) frame(20);  // the slide ends
    EXPECT_NEAR(panel()->GetRECT().T, st.top, 1e-3);
  }
}

TEST_F(PanelTest, TheSlideIsASmoothStepOf320MsHalfwayAt160) {
  const float topY = 32 + 29;
  const float bottomY = 32 + 688 - 176.364f - 18;
  set(BandField::Gain, -9.0);  // under the bottom place
  frame(20);                   // the tick sees it: the slide starts, 20 ms in
  for (int i = 0; i < 7; ++i) frame(20);
  EXPECT_NEAR(panel()->GetRECT().T, (topY + bottomY) / 2, 1e-3);
  frame(20);  // 180 ms: p = 0.5625, p^2 (3 - 2p)
  const float p = 180.f / 320.f;
  EXPECT_NEAR(panel()->GetRECT().T, bottomY + (topY - bottomY) * p * p * (3 - 2 * p), 1e-3);
  // A stalled frame advances at most 33.3 ms.
  frame(1000);
  const float q = (180.f + 1000.f / 30.f) / 320.f;
  EXPECT_NEAR(panel()->GetRECT().T, bottomY + (topY - bottomY) * q * q * (3 - 2 * q), 1e-2);
}

TEST_F(PanelTest, DraggingTheBodyMovesThePanelAndTheChevronTogglesTheMiniPanel) {
  auto& g = rig.graphics;
  const float topY = 32 + 29;
  const float bottomY = 32 + 688 - 176.364f - 18;
  auto settle = [&] {
    for (int i = 0; i < 30; ++i) frame(20);
  };
  // The body between the DELTA button and the band tab, away from every part.
  auto dragBody = [&](float dy, float stop) {
    const Box body = unit(300, 180, 10, 10);
    g.MouseDown(body.cx(), body.cy(), left());
    g.MouseMove(body.cx(), body.cy() + stop, left());
    g.MouseMove(body.cx(), body.cy() + dy, left());
    g.MouseUp(body.cx(), body.cy() + dy, left());
  };
  dragBody(-17, -10);
  EXPECT_TRUE(rig.view.panelTop.load());
  settle();
  EXPECT_NEAR(panel()->GetRECT().T, topY, 1e-3);
  dragBody(-10, -5);  // under 16 px: nothing
  EXPECT_TRUE(rig.view.panelTop.load());
  dragBody(20, 10);
  EXPECT_FALSE(rig.view.panelTop.load());
  settle();
  EXPECT_NEAR(panel()->GetRECT().T, bottomY, 1e-3);

  // A node under the bottom place flips the panel to the top; dragged down again, it stays
  // over the node while the node stays put, and flips once the node moves.
  set(BandField::Gain, -9.0);
  settle();
  EXPECT_NEAR(panel()->GetRECT().T, topY, 1e-3);
  dragBody(20, 10);
  settle();
  EXPECT_NEAR(panel()->GetRECT().T, bottomY, 1e-3);
  set(BandField::Gain, -8.5);
  settle();
  EXPECT_NEAR(panel()->GetRECT().T, topY, 1e-3);
  EXPECT_TRUE(take().empty());
  set(BandField::Gain, 0.0);
  settle();

  // The chevron: one row, then full again.
  const Box chev = chevron();
  g.Click(chev.cx(), chev.cy());
  EXPECT_TRUE(rig.view.panelMini.load());
  frame(20);
  EXPECT_NEAR(panel()->GetRECT().H(), 78 * s(), 1e-3);
  frame(500);
  const Box miniChevron = chevron();
  g.Click(miniChevron.cx(), miniChevron.cy());
  EXPECT_FALSE(rig.view.panelMini.load());
  frame(20);
  EXPECT_NEAR(panel()->GetRECT().H(), 213 * s(), 1e-3);
  EXPECT_TRUE(take().empty());
}

bool anyNear(EditorRig& rig, const Box& b, const IColor& colour, int tolerance = 8) {
  for (int y = int(b.y); y < int(b.y + b.h); ++y)
    for (int x = int(b.x); x < int(b.x + b.w); ++x) {
      const IColor p = rig.graphics.GetPixel(x, y);
      if (std::abs(p.R - colour.R) <= tolerance && std::abs(p.G - colour.G) <= tolerance &&
          std::abs(p.B - colour.B) <= tolerance)
        return true;
    }
  return false;
}

TEST_F(PanelTest, TheMissingSidechainWarningWaitsThreeSecondsAndClearsAtOnce) {
  set(BandField::Dynamics, 1.0);
  set(BandField::Sidechain, 1.0);
  rig.sidechainConnected = true;
  rig.processor->sidechainPresent = false;
  frame(20);
  const IColor grey = orvane::ui::kLabelGreyColour;
  for (int i = 0; i < 145; ++i) frame(20);  // 2.9 s
  EXPECT_FALSE(anyNear(rig, warning(), grey));
  for (int i = 0; i < 10; ++i) frame(20);
  EXPECT_TRUE(anyNear(rig, warning(), grey));
  rig.processor->sidechainPresent = true;
  frame(20);
  EXPECT_FALSE(anyNear(rig, warning(), grey));
  // Without signal again the wait starts over.
  rig.processor->sidechainPresent = false;
  for (int i = 0; i < 100; ++i) frame(20);
  EXPECT_FALSE(anyNear(rig, warning(), grey));
}

// The ring around THRESH (radius 81 units, 36 to 144 degrees) shows the current change over
// the meter's scale, 3 dB per step: downward from the top end, upward from the bottom end.
TEST_F(PanelTest, TheGainReductionRingFollowsTheGainChanges) {
  set(BandField::Dynamics, 1.0);
  set(BandField::Range, -12.0);
  frame();
  const IColor down(255, 221, 100, 70), up(255, 147, 189, 90), track(255, 42, 45, 51);
  auto at = [&](float degrees) {
    const Box k = threshKnob();
    const float a = degrees * float(orvane::kPi) / 180, r = 81 * s();
    return rig.graphics.GetPixel(int(std::lround(k.cx() + r * std::sin(a))),
                                 int(std::lround(k.cy() - r * std::cos(a))));
  };
  auto near = [](const IColor& a, const IColor& b) {
    return std::abs(a.R - b.R) <= 6 && std::abs(a.G - b.G) <= 6 && std::abs(a.B - b.B) <= 6;
  };
  const struct {
    double range;
    float current;
    float filled, empty;  // degrees expected in the value's colour, and in the track's
    bool upward;
  } cases[] = {
      {-12, -1.5f, 36 + 108 * 0.5f - 8, 36 + 108 * 0.5f + 8, false},    // 1.5 of 3 dB
      {-12, -4.5f, 36 + 108 * 0.75f - 8, 36 + 108 * 0.75f + 8, false},  // scale 6
      {-12, 2.0f, -1, 40, false},                                       // wrong way: none
      {12, 1.5f, 144 - 108 * 0.5f + 8, 144 - 108 * 0.5f - 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.current);
    set(BandField::Range, c.range);
    rig.processor->gainChanges.current[kBand].store(c.current);
    frame(20);
    if (c.filled >= 0) {
      EXPECT_TRUE(near(at(c.filled), c.upward ? up : down));
    }
    EXPECT_TRUE(near(at(c.empty), track));
  }
}

// ---- Faults mended ---------------------------------------------------------------------------

TEST_F(PanelTest, BandInputIsReachableWithoutASidechainBusButExternalIsNot) {
  set(BandField::Dynamics, 1.0);
  set(BandField::Sidechain, 1.0);  // left on External when the host dropped the bus
  rig.sidechainConnected = false;
  frame();
  take();
  const Box sc = sidechainSelector();
  rig.graphics.Click(sc.x + sc.w * 0.25f, sc.cy());  // left half: Band Input
  EXPECT_EQ(param(BandField::Sidechain).Value(), 0.0);
  frame();
  rig.graphics.Click(sc.x + sc.w * 0.75f, sc.cy());  // right half: External, refused
  EXPECT_EQ(param(BandField::Sidechain).Value(), 0.0);
  rig.sidechainConnected = true;
  frame();
  rig.graphics.Click(sc.x + sc.w * 0.75f, sc.cy());
  EXPECT_EQ(param(BandField::Sidechain).Value(), 1.0);
  // With dynamics off the selector does nothing.
  set(BandField::Dynamics, 0.0);
  frame();
  take();
  rig.graphics.Click(sc.x + sc.w * 0.25f, sc.cy());
  EXPECT_EQ(param(BandField::Sidechain).Value(), 1.0);
  EXPECT_TRUE(take().empty());
}

TEST_F(PanelTest, ADoubleClickOnTheMeterClearsTheBandsHeldChange) {
  set(BandField::Dynamics, 1.0);
  frame();
  rig.processor->gainChanges.held[kBand].store(-4.0f);
  rig.processor->gainChanges.held[kBand + 1].store(-2.0f);
  const Box k = threshKnob();
  const float x = k.cx() + 90 * s(), y = k.cy();  // on the ring, at 90 degrees
  rig.graphics.Click(x, y);
  EXPECT_EQ(rig.processor->gainChanges.held[kBand].load(), -4.0f);  // a single press: nothing
  rig.graphics.Click(x, y);
  EXPECT_EQ(rig.processor->gainChanges.held[kBand].load(), 0.0f);
  EXPECT_EQ(rig.processor->gainChanges.held[kBand + 1].load(), -2.0f);
  EXPECT_TRUE(take().empty());
}

TEST_F(PanelTest, SelectingAnotherBandCancelsAValueClickThatWaits) {
  set(BandField::Active, 1.0, 6);
  const Box gain = gainKnob();
  rig.graphics.Click(gain.cx(), gain.cy() - 8.7f * s());
  frame(100);
  select(6);
  frame(300);
  EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
}

TEST_F(PanelTest, AFieldOpenWhenTheBandChangesIsDismissedAndNeverWritesThatBand) {
  set(BandField::Active, 1.0, 6);
  const Box gain = gainKnob();
  rig.graphics.Click(gain.cx(), gain.cy() - 8.7f * s());
  frame();
  ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
  // Band 3 is removed (from elsewhere) while its field is open; band 6 is selected.
  rig.background()->state().edits.removeBand(kBand);
  model().selected = 6;
  frame();
  EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
  take();
  // A late answer reaches the panel: nothing is written, band 3 stays out of use.
  panel()->OnTextEntryCompletion("6", 0);
  EXPECT_TRUE(take().empty());
  frame();
  EXPECT_FALSE(model().inUse[kBand]);
}

TEST_F(PanelTest, AFieldWhoseKnobTheHostDisabledWritesNothingAndCloses) {
  const struct {
    const char* what;
    Box (PanelTest::*knob)();
    float valueOffset;  // units from the knob's centre to its value text
    int field;
    double value;  // what the host sets while the field is open
  } cases[] = {
      {"GAIN of a Bell turned Notch", &PanelTest::gainKnob, -8.7f, BandField::Type,
       BandType::Notch},
      {"Q of a Bell turned Low Cut", &PanelTest::qKnob, -8.7f, BandField::Type, BandType::LowCut},
      {"RANGE with dynamics switched off", &PanelTest::rangeKnob, -4.f, BandField::Dynamics, 0.0},
      {"RANGE of a Bell turned Notch", &PanelTest::rangeKnob, -4.f, BandField::Type,
       BandType::Notch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set(BandField::Type, BandType::Bell);
    set(BandField::Dynamics, 1.0);
    frame();
    const Box k = (this->*c.knob)();
    rig.graphics.Click(k.cx(), k.cy() + c.valueOffset * s());
    frame();
    ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
    set(c.field, c.value);
    frame();
    take();
    EXPECT_TRUE(rig.graphics.TypeText("-9"));
    EXPECT_TRUE(rig.graphics.KeyDown(IKeyPress("", iplug::kVK_RETURN)));
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(rig.graphics.IsInPlatformTextEntry());
    // Closed for good: a late answer writes nothing, and the next field opens and writes.
    panel()->OnTextEntryCompletion("-9", 0);
    EXPECT_TRUE(take().empty());
    const Box freq = freqKnob();
    rig.graphics.Click(freq.cx(), freq.cy() - 15.f * s());
    frame();
    ASSERT_EQ(rig.graphics.GetTextEntryControl(), panel());
    ASSERT_TRUE(rig.graphics.CompleteTextEntryWith("2k"));
    const std::string f = std::to_string(id(BandField::Frequency));
    EXPECT_EQ(take(), (Log{"begin " + f, "end " + f}));
    set(BandField::Frequency, 1000.0);
  }
}

TEST_F(PanelTest, ABodyDragEndsWithItsBand) {
  for (const bool frameBetween : {false, true}) {
    SCOPED_TRACE(frameBetween ? "a frame after the removal" : "no frame after the removal");
    set(BandField::Active, 1.0);
    select(kBand);
    ASSERT_FALSE(panel()->IsHidden());
    ASSERT_FALSE(rig.view.panelTop.load());
    auto& g = rig.graphics;
    // The body between the DELTA button and the band tab, away from every part.
    const Box body = unit(300, 180, 10, 10);
    g.MouseDown(body.cx(), body.cy(), left());
    EXPECT_TRUE(g.KeyDown(IKeyPress("", iplug::kVK_DELETE)));
    ASSERT_FALSE(model().inUse[kBand]);
    if (frameBetween) frame(20);
    take();
    for (int moved = 10; moved <= 30; moved += 10)
      g.MouseMove(body.cx(), body.cy() - float(moved), left());
    g.MouseUp(body.cx(), body.cy() - 30, left());
    // The drag of a panel whose band is gone moves no preference and writes nothing.
    EXPECT_FALSE(rig.view.panelTop.load());
    EXPECT_TRUE(take().empty());
    frame();
    EXPECT_TRUE(panel()->IsHidden());
  }
}

TEST_F(PanelTest, DeleteWhileAKnobDragsEndsItsGestureBeforeTheBandIsRemoved) {
  dragKnob(freqKnob(), -40, false);
  const std::string f = std::to_string(id(BandField::Frequency));
  ASSERT_EQ(rig.delegate.log, (Log{"begin " + f}));
  EXPECT_TRUE(rig.background() != nullptr);
  const bool handled =
      orvane::ui::handleEditorKey(model(), IKeyPress("", iplug::kVK_DELETE), false);
  EXPECT_TRUE(handled);
  ASSERT_GE(rig.delegate.log.size(), 2u);
  EXPECT_EQ(rig.delegate.log[1], "end " + f);  // before the removal's own batch
  const size_t afterRemoval = rig.delegate.log.size();
  // The rest of the drag sends nothing: the band stays removed.
  rig.graphics.MouseMove(freqKnob().cx(), 100, left());
  rig.graphics.MouseUp(freqKnob().cx(), 100, left());
  EXPECT_EQ(rig.delegate.log.size(), afterRemoval);
  frame();
  EXPECT_FALSE(model().inUse[kBand]);
  EXPECT_TRUE(panel()->IsHidden());
}

TEST_F(PanelTest, ClosingTheEditorMidDragEndsThePanelsGestures) {
  const struct { bool slope; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    EditorRig rig2;
    rig2.open();
    rig2.delegate.params[paramOf(kBand, BandField::Active)].Set(1.0);
    rig2.delegate.params[paramOf(kBand, BandField::Type)].Set(c.slope ? BandType::LowCut
                                                                      : BandType::Bell);
    rig2.background()->state().model.selected = kBand;
    rig2.graphics.StepFrame();
    const auto& r = rig2.graphics.GetControl(rig2.graphics.NControls() - 3)->GetRECT();
    const float s = 0.828f;
    const float x = c.slope ? r.L + 405 * s : r.L + 93 * s;
    const float y = c.slope ? r.T + 150 * s : r.T + 150 * s;
    rig2.graphics.MouseDown(x, y, left());
    rig2.graphics.MouseMove(x, y - 60, left());
    const int field = c.slope ? BandField::Slope : BandField::Frequency;
    const std::string p = std::to_string(paramOf(kBand, field));
    ASSERT_EQ(rig2.delegate.log, (Log{"begin " + p}));
    rig2.graphics.CloseWindow();
    EXPECT_EQ(rig2.delegate.log, (Log{"begin " + p, "end " + p}));
  }
}

// Every begin is followed by exactly one end of the same id before that id begins again.
::testing::AssertionResult eachGestureEndsOnce(const Log& log) {
  std::vector<std::string> open;
  for (const std::string& line : log) {
    const bool begin = line.rfind("begin ", 0) == 0;
    const std::string id = line.substr(line.find(' ') + 1);
    const auto it = std::find(open.begin(), open.end(), id);
    if (begin && it != open.end()) return ::testing::AssertionFailure() << "begun twice: " << id;
    if (!begin && line.rfind("end ", 0) == 0) {
      if (it == open.end()) return ::testing::AssertionFailure() << "ended while not open: " << id;
      open.erase(it);
    } else if (begin) {
      open.push_back(id);
    }
  }
  if (!open.empty()) return ::testing::AssertionFailure() << "left open: " << open.front();
  return ::testing::AssertionSuccess();
}

TEST_F(PanelTest, AWheelTurnedDuringADragTouchesNothingElse) {
  // Band 3's node on the graph: 1000 Hz at 0 dB, warp 0, from the axis formulas.
  const orvane::ui::Rect graph = orvane::ui::computeLayout(1280, 720).graph;
  const float nodeX = float(graph.x + uitest::axisT(1000.0) * graph.w);
  const float nodeY = float(graph.y + 0.5 * graph.h);
  const struct {
    bool panelDrag;  // else the graph's node drag
    int wheeled;     // the field the wheel would change where it is turned
  } cases[] = {{true, BandField::Q}, {false, BandField::Frequency}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panelDrag ? "panel knob drag, wheel on the node" : "node drag, wheel on FREQ");
    frame();
    take();
    auto& g = rig.graphics;
    Box wheelAt{nodeX - 1, nodeY - 1, 2, 2};
    if (c.panelDrag) {
      dragKnob(qKnob(), -30, false);
    } else {
      wheelAt = freqKnob();
      g.MouseDown(nodeX, nodeY, left());
      g.MouseMove(nodeX, nodeY - 30, left());
    }
    const Log opened = rig.delegate.log;
    ASSERT_FALSE(opened.empty());
    const double during = param(c.wheeled).Value();
    g.Wheel(wheelAt.cx(), wheelAt.cy(), 2.f);
    EXPECT_EQ(rig.delegate.log, opened) << "the wheel began or ended nothing";
    EXPECT_EQ(param(c.wheeled).Value(), during);
    g.MouseUp(nodeX, nodeY - 30, left());
    EXPECT_TRUE(eachGestureEndsOnce(take()));
  }
}

}  // namespace
