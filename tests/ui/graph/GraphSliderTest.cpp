/*
 * Drives the graph's warp and dB range sliders with synthetic mouse events and checks the view
 * settings they write, and in two tests the pixels drawn. SliderRig takes both slider rectangles
 * from the layout and turns a setting into the pixel to press. Values written straight into the
 * view, and gestures whose result is checked by pixel, need a frame before the drawing is read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/GraphRig.h"
#include "ui/Palette.h"

namespace {

using iplug::IMouseMod;
using orvane::ui::Rect;
using uitest::GraphRig;

struct Size {
  int w, h;
};
const Size kSizes[] = {{1280, 720}, {800, 450}};

// The warped position of t, from the axis formula.
double warpedT(double t, double w) {
  // w must not be 0: u would be 0 and the first branch 0/0, so positions at warp 0 come from plain
  // axisT.
  const double u = (0.265 * w + 2.355) * w;
  const double T = 0.9466556622366402;
  if (t <= T) return T * std::expm1(u * t / T) / std::expm1(u);
  // A is the first branch's slope at T, so the two pieces meet there without a kink; B runs from 0
  // at T to 1 at t = 1, which maps to itself.
  const double A = u / -std::expm1(-u), B = (t - T) / (1 - T);
  return (1 - T) * A * B / ((A - 1) * B + 1) + T;
}

struct SliderRig : GraphRig {
  SliderRig(int w = 1280, int h = 720) : GraphRig(w, h) {
    const auto l = orvane::ui::computeLayout(float(w), float(h));
    warp = l.warpSlider;
    range = l.rangeSlider;
    frame();
  }
  // Warp runs from -1 to 1 over the width less 8 px at each end, so 0 is the middle.
  float warpX(double v) const { return warp.x + 8 + float((v + 1) / 2) * (warp.w - 16); }
  float warpY() const { return warp.y + warp.h / 2; }
  float rangeX() const { return range.x + range.w / 2; }
  // The range grows upward from 6 to 30 dB; 12 dB lies a quarter of the way up.
  float rangeY(double v) const { return range.bottom() - 8 - float((v - 6) / 24) * (range.h - 16); }
  Rect warp, range;
};

TEST(GraphSliders, APressOnTheWarpSliderMovesTheGrid) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    SliderRig rig(s.w, s.h);
    rig.graphics.Click(rig.warpX(0.5), rig.warpY());
    EXPECT_NEAR(rig.view.warp.load(), 0.5, 1e-5);
    EXPECT_TRUE(rig.delegate.log.empty()) << "a view setting, not a parameter";
    rig.frame();
    const int x = int(std::floor(
        rig.graph.x + warpedT(uitest::axisT(1000.0), rig.view.warp.load()) * rig.graph.w));
    const int y = int(rig.graph.y + 0.6f * rig.graph.h);
    // Integer arithmetic: 243 * 28 / 255 is 26, so red should be 38, give or take 1.
    EXPECT_NEAR(rig.graphics.GetPixel(x, y).R, 12 + (255 - 12) * 28 / 255, 1);
    // Where the line stood at warp 0 it is gone.
    const int before = int(std::floor(rig.graph.x + uitest::axisT(1000.0) * rig.graph.w));
    EXPECT_EQ(rig.graphics.GetPixel(before, y), orvane::ui::kWindowColour);
  }
}

TEST(GraphSliders, ShiftKeepsTheValueAndDragsTenTimesFiner) {
  SliderRig rig;
  rig.view.warp = 0.2;
  const float x = rig.warpX(-0.7), y = rig.warpY();
  rig.graphics.MouseDown(x, y, IMouseMod(true, false, true));
  EXPECT_DOUBLE_EQ(rig.view.warp.load(), 0.2);
  rig.graphics.MouseMove(x + 50, y + 30, IMouseMod(true, false, true));
  rig.graphics.MouseUp(x + 50, y + 30);
  // The full travel spans 2 units of warp, and Shift makes 50 px count as 5; the 30 px of vertical
  // movement adds nothing.
  EXPECT_NEAR(rig.view.warp.load(), 0.2 + 0.1 * 50 / (rig.warp.w - 16) * 2, 1e-9);
}

TEST(GraphSliders, PastAnEndThePointerComesBackAsFarBeforeTheSettingMoves) {
  SliderRig rig;
  const float x = rig.rangeX(), y = rig.rangeY(12.0);
  const double perPixel = 24.0 / (rig.range.h - 16);
  rig.graphics.MouseDown(x, y);
  rig.graphics.MouseMove(x, y + 200, IMouseMod(true));  // far below 6 dB
  EXPECT_DOUBLE_EQ(rig.view.dbRange.load(), 6.0);
  rig.graphics.MouseMove(x, y + 100, IMouseMod(true));
  EXPECT_DOUBLE_EQ(rig.view.dbRange.load(), 6.0);
  rig.graphics.MouseMove(x, y - 10, IMouseMod(true));
  rig.graphics.MouseUp(x, y - 10);
  // Measured from the press, not from the 6 dB stop: the overshoot must be undone first.
  EXPECT_NEAR(rig.view.dbRange.load(), 12.0 + 10 * perPixel, 1e-9);
}

TEST(GraphSliders, ADoubleClickRestoresTheDefault) {
  SliderRig rig;
  rig.view.warp = -0.6;
  rig.view.dbRange = 27.0;
  rig.graphics.Click(rig.warpX(0.3), rig.warpY());
  rig.graphics.Click(rig.warpX(0.3), rig.warpY());
  EXPECT_DOUBLE_EQ(rig.view.warp.load(), 0.0);
  EXPECT_DOUBLE_EQ(rig.view.dbRange.load(), 27.0);
  rig.frame();
  rig.graphics.Click(rig.rangeX(), rig.rangeY(20.0));
  rig.graphics.Click(rig.rangeX(), rig.rangeY(20.0));
  EXPECT_DOUBLE_EQ(rig.view.dbRange.load(), 12.0);
  EXPECT_DOUBLE_EQ(rig.view.warp.load(), 0.0);
}

TEST(GraphSliders, ANodeOverASliderTakesThePress) {
  SliderRig rig;
  // Far above the top of the gain axis the node keeps 8 px inside the graph, on the slider.
  const double hz = rig.hzAt(rig.warpX(0.3));
  rig.setBand(4, orvane::BandType::Bell, hz, 30.0);
  rig.frame();
  // Without the node this press would set the warp to 0.3.
  rig.graphics.Click(rig.warpX(0.3), rig.graph.y + 8);
  EXPECT_EQ(rig.background()->state().model.selected, 4);
  EXPECT_DOUBLE_EQ(rig.view.warp.load(), 0.0);
}

TEST(GraphSliders, ARangeChangedElsewhereRedrawsTheSliderNextFrame) {
  SliderRig rig;
  // The constructor's frame has already drawn everything, so a later redraw can come only from the
  // new range.
  EXPECT_FALSE(rig.graphics.StepFrame());
  rig.view.dbRange = 24.0;  // as a restored state would
  EXPECT_TRUE(rig.graphics.StepFrame());
  const iplug::igraphics::IColor knob =
      rig.graphics.GetPixel(int(rig.rangeX()), int(rig.rangeY(24.0)));
  EXPECT_EQ(knob, orvane::ui::kAmberColour);
}

}  // namespace
