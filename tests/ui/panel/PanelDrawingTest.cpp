// The band panel as it looks: probed offscreen at points in the rectangles of the panel's
// layout table (units times the panel's scale, from the panel's corner), at least 2 px inside
// the shapes they test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/Pi.h"
#include "tests/ui/EditorRig.h"
#include "ui/Palette.h"
#include "ui/panel/PanelDrawing.h"
#include "ui/panel/PanelLayout.h"

namespace {

using iplug::IMouseMod;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using orvane::BandField;
using orvane::BandType;
using orvane::paramOf;
using uitest::EditorRig;

using orvane::kPi;

const IColor kAmber(255, 214, 170, 85);
const IColor kButtonFill(255, 42, 45, 51);
const IColor kKnobBody(255, 36, 39, 45);
const IColor kTrack(255, 42, 45, 51);
const IColor kDownward(255, 221, 100, 70);

int distance(const IColor& a, const IColor& b) {
  return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
}

// Colour c at alpha a over the backdrop.
IColor over(const IColor& c, int a, const IColor& back) {
  const auto mix = [a](int f, int b) { return int(std::lround((f * a + b * (255 - a)) / 255.0)); };
  return IColor(255, mix(c.R, back.R), mix(c.G, back.G), mix(c.B, back.B));
}

using orvane::ui::panelScale;
using orvane::ui::Rect;
namespace panelrect = orvane::ui::panelrect;

struct PanelRig {
  explicit PanelRig(int w = 1280, int h = 720, bool mini = false) : rig(w, h) {
    rig.view.panelMini = mini;
    rig.open();
    addBand(3, BandType::Bell, 1000.0);
    select(3);
  }
  iplug::IParam& param(int band, int field) { return rig.delegate.params[paramOf(band, field)]; }
  void addBand(int band, int type, double hz) {
    param(band, BandField::Active).Set(1.0);
    param(band, BandField::Type).Set(type);
    param(band, BandField::Frequency).Set(hz);
  }
  void select(int band) {
    rig.background()->state().model.selected = band;
    frames();
  }
  // Long enough for the panel to finish any slide.
  void frames() {
    for (int i = 0; i < 3; ++i) rig.graphics.StepFrame(400);
  }
  IControl* panel() { return rig.graphics.GetControl(rig.graphics.NControls() - 3); }
  float s() { return panelScale(float(rig.graphics.Width()), float(rig.graphics.Height())); }
  // A rectangle of the panel's layout table in units from its corner, for the kind it shows.
  orvane::ui::Rect units(int which) {
    const auto& r = panel()->GetRECT();
    const bool dynamics = std::fabs(r.W() - orvane::ui::panelUnitsWide(true) * s()) < 0.5f;
    return orvane::ui::panelLayout(1.f, dynamics, rig.view.panelMini.load(), 0, 0).rects[which];
  }
  // A point in units at the panel's present place.
  float px(float ux) { return panel()->GetRECT().L + ux * s(); }
  float py(float uy) { return panel()->GetRECT().T + uy * s(); }
  IColor at(float ux, float uy) { return rig.graphics.GetPixel(int(px(ux)), int(py(uy))); }
  // The body's vertical gradient at unit height uy.
  IColor bodyAt(float uy) {
    const auto& r = panel()->GetRECT();
    const float t = (std::floor(py(uy)) + 0.5f - r.T) / r.H();
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return IColor(255, mix(26, 17), mix(28, 19), mix(33, 23));
  }
  // The brightest red channel over a unit rectangle.
  int brightest(float ux, float uy, float uw, float uh) {
    int best = 0;
    for (int y = int(py(uy)); y < int(py(uy + uh)); ++y)
      for (int x = int(px(ux)); x < int(px(ux + uw)); ++x)
        best = std::max(best, int(rig.graphics.GetPixel(x, y).R));
    return best;
  }
  int amberPixels(float ux, float uy, float uw, float uh) {
    int n = 0;
    for (int y = int(py(uy)); y < int(py(uy + uh)); ++y)
      for (int x = int(px(ux)); x < int(px(ux + uw)); ++x)
        n += distance(rig.graphics.GetPixel(x, y), kAmber) < 60;
    return n;
  }

  EditorRig rig;
};

struct Size {
  int w, h;
};
const Size kSizes[] = {{1280, 720}, {800, 450}};

TEST(PanelDrawing, TheTopEdgeIsInTheBandsColour) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    PanelRig p(size.w, size.h);
    p.addBand(9, BandType::LowCut, 60.0);
    for (int band : {3, 9}) {
      SCOPED_TRACE(band);
      p.select(band);
      const auto& r = p.panel()->GetRECT();
      ASSERT_FALSE(p.panel()->IsHidden());
      const int x = int(r.MW()), y = int(std::ceil(r.T));
      EXPECT_LT(distance(p.rig.graphics.GetPixel(x, y), orvane::ui::bandColour(band)), 30);
      // Below the edge, the body.
      EXPECT_LT(
          distance(p.rig.graphics.GetPixel(x, y + 4), p.bodyAt((float(y) + 4.f - r.T) / p.s())), 6);
    }
  }
}

TEST(PanelDrawing, SoloIsAmberOnlyOnTheSoloedBand) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    PanelRig p(size.w, size.h);
    p.addBand(5, BandType::Bell, 3000.0);
    // Inside SOLO and DELTA, left of icon and label.
    const Rect solo = p.units(panelrect::kSoloButton), delta = p.units(panelrect::kDeltaButton);
    const float ux = solo.x + 7, soloY = solo.y + 14, deltaY = delta.y + 14;
    EXPECT_EQ(p.at(ux, soloY), kButtonFill);
    p.rig.graphics.Click(p.px(solo.x + 54), p.py(soloY));
    p.frames();
    EXPECT_EQ(p.at(ux, soloY), kAmber);
    EXPECT_EQ(p.at(ux, deltaY), kButtonFill);

    p.select(5);
    EXPECT_EQ(p.at(ux, soloY), kButtonFill);
    p.select(3);
    EXPECT_EQ(p.at(ux, soloY), kAmber);

    // Delta on the same band takes the place of Solo.
    p.rig.graphics.Click(p.px(delta.x + 54), p.py(deltaY));
    p.frames();
    EXPECT_EQ(p.at(ux, soloY), kButtonFill);
    EXPECT_EQ(p.at(ux, deltaY), kAmber);
  }
}

TEST(PanelDrawing, KnobsAndSlopeDimWhereTheTypeDoesNotUseThem) {
  struct Case {
    const char* what;
    int type;
    int slopeIndex;
    bool gain, q;     // drawn at full strength
    bool dot, badge;  // the slope's value dot and its badge
  };
  const Case cases[] = {
      {"Bell", BandType::Bell, 1, true, true, false, false},
      {"Low Cut", BandType::LowCut, 3, false, false, true, true},
      {"High Cut", BandType::HighCut, 8, false, false, true, true},
      {"Low Shelf at 6 dB/oct", BandType::LowShelf, 0, true, false, true, false},
      {"Notch", BandType::Notch, 2, false, true, false, false},
  };
  PanelRig p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.param(3, BandField::Type).Set(c.type);
    p.param(3, BandField::Slope).Set(c.slopeIndex);
    p.frames();
    // Knob bodies 25 units left of the centres of GAIN and Q.
    const Rect gain = p.units(panelrect::kGainKnob), q = p.units(panelrect::kQKnob);
    for (const auto& [knob, full] : {std::pair<Rect, bool>{gain, c.gain}, {q, c.q}}) {
      const float uy = knob.y + knob.h / 2;
      SCOPED_TRACE(uy);
      const IColor want = full ? kKnobBody : over(kKnobBody, 77, p.bodyAt(uy));
      EXPECT_LT(distance(p.at(knob.x + knob.w / 2 - 25, uy), want), 5);
    }
    // The SLOPE bar: position i at y = bottom - 9 - i (h - 18) / (n - 1).
    const Rect bar = p.units(panelrect::kSlopeSelector);
    const int n =
        c.type == BandType::Bell || c.type == BandType::Notch || c.type >= BandType::LowCut ? 9 : 4;
    const int current = std::min(c.slopeIndex, n - 1);
    const float yc = bar.y + bar.h - 9 - float(current) * (bar.h - 18) / float(n - 1);
    EXPECT_EQ(distance(p.at(bar.x + 9, yc), kAmber) < 20, c.dot);
    EXPECT_EQ(p.amberPixels(bar.x + 27, yc - 6, 18, 12) > 3, c.badge);
  }
}

TEST(PanelDrawing, DynamicsOffDimsTheSectionButNotTheDynSwitch) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    PanelRig p(size.w, size.h);
    for (bool on : {false, true}) {
      SCOPED_TRACE(on);
      p.param(3, BandField::Dynamics).Set(on ? 1.0 : 0.0);
      p.frames();
      // DYN: 10 units right of its centre, clear of the power symbol.
      const Rect dyn = p.units(panelrect::kDynButton);
      EXPECT_EQ(p.at(dyn.x + 25, dyn.y + 15), on ? kAmber : kButtonFill);
      // "DYNAMICS" at full strength either way.
      const Rect label = p.units(panelrect::kDynLabel);
      EXPECT_GT(p.brightest(label.x, label.y, label.w, label.h), 95);
      // THRESH: its body 50 units left of the centre.
      const Rect thresh = p.units(panelrect::kThresholdKnob);
      const float cx = thresh.x + thresh.w / 2, cy = thresh.y + thresh.h / 2;
      const IColor body = on ? kKnobBody : over(kKnobBody, 77, p.bodyAt(cy));
      EXPECT_LT(distance(p.at(cx - 50, cy), body), 5);
      // The RANGE caption.
      const Rect range = p.units(panelrect::kRangeCaption);
      if (on)
        EXPECT_GT(p.brightest(range.x, range.y, range.w, range.h), 120);
      else
        EXPECT_LT(p.brightest(range.x, range.y, range.w, range.h), 70);
    }
  }
}

TEST(PanelDrawing, TheGainReductionRingRoundThresh) {
  struct Probe {
    float degrees;
    IColor colour;
  };
  struct Case {
    const char* what;
    float current, held;
    const char* readout;
    Probe probes[3];
  };
  // Downward changes fill from 36 degrees (0 dB) over 108 degrees of the scale: 3 dB while
  // the changes stay within 3, 6 dB up to 6.
  const Case cases[] = {
      {"3 dB current and held",
       -3.f,
       -3.f,
       "-3.0",
       {{40, kDownward}, {90, kDownward}, {140, kDownward}}},
      {"1.5 of 3 dB", -1.5f, -1.5f, "-1.5", {{40, kDownward}, {80, kDownward}, {110, kTrack}}},
      {"3 dB held at 4.5 of 6",
       -3.f,
       -4.5f,
       "-4.5",
       {{60, kDownward}, {105, kTrack}, {135, kTrack}}},
      {"nothing", 0.f, 0.f, "0.0", {{40, kTrack}, {90, kTrack}, {140, kTrack}}},
  };
  PanelRig p;
  p.param(3, BandField::Dynamics).Set(1.0);
  p.param(3, BandField::Range).Set(-6.0);
  auto& changes = p.rig.processor->gainChanges;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changes.current[3].store(c.current);
    changes.held[3].store(c.held);
    p.frames();
    const Rect thresh = p.units(panelrect::kThresholdKnob);
    const float cx = thresh.x + thresh.w / 2, cy = thresh.y + thresh.h / 2;
    for (const Probe& probe : c.probes) {
      SCOPED_TRACE(probe.degrees);
      const double a = probe.degrees * kPi / 180.0;
      EXPECT_LT(
          distance(p.at(cx + 81 * float(std::sin(a)), cy - 81 * float(std::cos(a))), probe.colour),
          8);
    }
    EXPECT_EQ(orvane::ui::meterReadout(std::fabs(c.held), false), c.readout);
  }
  // The held marker: at 36 + 108 * 4.5 / 6 = 117 degrees, radial from 77.5 to 84.5 units.
  changes.current[3].store(-3.f);
  changes.held[3].store(-4.5f);
  p.frames();
  const double a = 117.0 * kPi / 180.0;
  const Rect thresh = p.units(panelrect::kThresholdKnob);
  const float cx = thresh.x + thresh.w / 2, cy = thresh.y + thresh.h / 2;
  const IColor marker = p.at(cx + 81 * float(std::sin(a)), cy - 81 * float(std::cos(a)));
  EXPECT_LT(distance(marker, kDownward), distance(marker, kTrack));
}

TEST(PanelDrawing, TheOneRowPanelLightsSoloAndFillsItsMeterBar) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    PanelRig p(size.w, size.h, true);
    ASSERT_NEAR(p.panel()->GetRECT().H(), 78 * p.s(), 0.01);
    p.param(3, BandField::Dynamics).Set(1.0);
    p.frames();
    // SOLO, left of its headphone symbol.
    const Rect solo = p.units(panelrect::kSoloButton);
    const float soloY = solo.y + solo.h / 2;
    EXPECT_EQ(p.at(solo.x + 3.5f, soloY), kButtonFill);
    p.rig.graphics.Click(p.px(solo.x + 14), p.py(soloY));
    p.frames();
    EXPECT_EQ(p.at(solo.x + 3.5f, soloY), kAmber);

    // The meter bar: 3 of 6 dB fill the first half of its 72-unit track.
    const Rect box = p.units(panelrect::kMeterBox);
    const float x27 = box.x, barY = box.y + 19;
    auto& changes = p.rig.processor->gainChanges;
    changes.current[3].store(-3.f);
    changes.held[3].store(-4.5f);
    p.frames();
    EXPECT_LT(distance(p.at(x27 + 18, barY), kDownward), 8);
    EXPECT_LT(distance(p.at(x27 + 45, barY), kTrack), 8);
    EXPECT_LT(distance(p.at(x27 + 66, barY), kTrack), 8);
    changes.current[3].store(0.f);
    changes.held[3].store(0.f);
  }
}

TEST(PanelDrawing, MeterLabelsAndReadoutFollowDirectionAndScale) {
  struct Case {
    float scale;
    bool up;
    const char* labels[4];
  };
  const Case cases[] = {
      {6, false, {"0", "-2", "-4", "-6"}},
      {9, true, {"0", "+3", "+6", "+9"}},
      {3, false, {"0", "-1", "-2", "-3"}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(orvane::ui::meterScaleLabel(k, c.scale, c.up), c.labels[k]);
  EXPECT_EQ(orvane::ui::meterReadout(0.f, false), "0.0");
  EXPECT_EQ(orvane::ui::meterReadout(0.04f, true), "0.0");
  EXPECT_EQ(orvane::ui::meterReadout(2.5f, true), "+2.5");
  EXPECT_EQ(orvane::ui::meterReadout(12.f, false), "-12.0");
}

}  // namespace
