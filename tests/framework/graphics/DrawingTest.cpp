// Drawing primitives land where they should: pixel probes of the offscreen frame.

#include <cmath>

#include "GraphicsTestSupport.h"
#include "tests/support/DrawOnce.h"

namespace gfxtest {
namespace {

const IColor kBack(255, 0, 0, 64);
const IColor kInk(255, 250, 200, 20);

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.IsValid()); }

  // One frame of a full-window control: the backdrop, then draw.
  void render(std::function<void(IGraphics&)> draw) {
    ASSERT_TRUE(orvane::test::drawOnce(g, std::move(draw), kBack));
  }
  bool inked(int x, int y) { return near(g.GetPixel(x, y), kInk, 40); }
  bool back(int x, int y) { return near(g.GetPixel(x, y), kBack, 8); }

  IGraphicsOffscreen g{nullptr, 800, 450};
};

TEST_F(DrawingTest, FilledRectCoversItsPixelsAndNoOthers) {
  render([](IGraphics& gr) { gr.FillRect(kInk, IRECT(100, 100, 200, 150)); });
  EXPECT_TRUE(inked(100, 100));
  EXPECT_TRUE(inked(199, 149));
  EXPECT_TRUE(inked(150, 125));
  EXPECT_TRUE(back(99, 125));
  EXPECT_TRUE(back(200, 125));
  EXPECT_TRUE(back(150, 99));
  EXPECT_TRUE(back(150, 150));
}

TEST_F(DrawingTest, ColourIsAlphaRedGreenBlueAndAlphaBlends) {
  render([](IGraphics& gr) {
    gr.FillRect(IColor(255, 10, 120, 230), IRECT(0, 0, 50, 50));
    gr.FillRect(IColor(128, 255, 255, 255), IRECT(50, 0, 100, 50));
    gr.FillRect(IColor(0, 255, 255, 255), IRECT(100, 0, 150, 50));
  });
  EXPECT_TRUE(near(g.GetPixel(25, 25), IColor(255, 10, 120, 230), 1)) << str(g.GetPixel(25, 25));
  // Half-transparent white over (0, 0, 64).
  EXPECT_TRUE(near(g.GetPixel(75, 25), IColor(255, 128, 128, 159), 3)) << str(g.GetPixel(75, 25));
  EXPECT_TRUE(back(125, 25));
}

TEST_F(DrawingTest, RoundRectLeavesItsCornersOpen) {
  render([](IGraphics& gr) { gr.FillRoundRect(kInk, IRECT(100, 100, 300, 200), 20.f); });
  EXPECT_TRUE(back(101, 101));  // outside the corner's quarter circle
  EXPECT_TRUE(back(298, 198));
  EXPECT_TRUE(inked(112, 112));  // inside it
  EXPECT_TRUE(inked(200, 101));  // the straight top edge
  EXPECT_TRUE(inked(101, 150));
  // The outline follows the same corners.
  render([](IGraphics& gr) {
    gr.DrawRoundRect(kInk, IRECT(100.5f, 100.5f, 299.5f, 199.5f), 20.f, nullptr, 3.f);
  });
  EXPECT_TRUE(inked(200, 101));
  EXPECT_TRUE(back(200, 150));
  EXPECT_TRUE(back(102, 102));
}

// A point at distance r from the centre at an angle measured from 12 o'clock, clockwise.
void polar(float cx, float cy, float r, float degrees, int& x, int& y) {
  const float t = degrees * 3.14159265f / 180.f;
  x = int(std::floor(cx + r * std::sin(t)));
  y = int(std::floor(cy - r * std::cos(t)));
}

struct ArcCase {
  float a1, a2;
  std::vector<float> inside, outside;
};

TEST_F(DrawingTest, ArcsRunClockwiseFromTwelveOClockInDegrees) {
  const std::vector<ArcCase> cases = {
      {0, 90, {10, 45, 80}, {100, 135, 225, 315, 350}},
      {90, 180, {100, 135, 170}, {45, 225, 315}},
      {-135, 135, {-90, 0, 90, 130}, {180, 160, 200}},
      // Past 360: 325 to 395 covers 12 o'clock.
      {325, 395, {330, 0, 30}, {90, 180, 270, 300, 50}},
  };
  for (const ArcCase& c : cases) {
    render([&](IGraphics& gr) { gr.DrawArc(kInk, 400, 225, 80, c.a1, c.a2, nullptr, 6.f); });
    for (float a : c.inside) {
      int x, y;
      polar(400, 225, 80, a, x, y);
      EXPECT_TRUE(inked(x, y)) << c.a1 << ".." << c.a2 << " should cover " << a;
    }
    for (float a : c.outside) {
      int x, y;
      polar(400, 225, 80, a, x, y);
      EXPECT_TRUE(back(x, y)) << c.a1 << ".." << c.a2 << " should not cover " << a;
    }
  }
}

TEST_F(DrawingTest, DottedLineAlternatesDashesAndGaps) {
  render([](IGraphics& gr) {
    gr.DrawDottedLine(kInk, 100, 200.5f, 160, 200.5f, nullptr, 1.f, 2.f);
    gr.DrawDottedLine(kInk, 300.5f, 100, 300.5f, 160, nullptr, 1.f, 2.f);
  });
  // Dashes over [100 + 4k, 102 + 4k), gaps over [102 + 4k, 104 + 4k).
  for (int k = 0; k < 15; ++k) {
    const int x = 100 + 4 * k;
    const int lit0 = g.GetPixel(x, 200).R, lit1 = g.GetPixel(x + 1, 200).R;
    const int gap0 = g.GetPixel(x + 2, 200).R, gap1 = g.GetPixel(x + 3, 200).R;
    EXPECT_GT(std::min(lit0, lit1), std::max(gap0, gap1) + 60) << "dash at " << x;
    const int y = 100 + 4 * k;
    EXPECT_GT(std::min(g.GetPixel(300, y).R, g.GetPixel(300, y + 1).R),
              std::max(g.GetPixel(300, y + 2).R, g.GetPixel(300, y + 3).R) + 60)
        << "dash at " << y;
  }
  EXPECT_TRUE(back(170, 200));
  EXPECT_TRUE(back(130, 205));
}

TEST_F(DrawingTest, CirclesAndLinesLandOnTheirCoordinates) {
  render([](IGraphics& gr) {
    gr.FillCircle(kInk, 200, 200, 30);
    gr.DrawCircle(kInk, 500, 200, 30, nullptr, 4.f);
    gr.DrawLine(kInk, 100, 400.5f, 300, 400.5f, nullptr, 3.f);
  });
  EXPECT_TRUE(inked(200, 200));
  EXPECT_TRUE(inked(200, 172));
  EXPECT_TRUE(back(200, 166));
  EXPECT_TRUE(back(177, 177));  // beyond the disc on the diagonal
  EXPECT_TRUE(inked(500, 170));
  EXPECT_TRUE(back(500, 200));  // a ring, not a disc
  EXPECT_TRUE(inked(200, 400));
  EXPECT_TRUE(back(200, 396));
  // Butt caps: the line stops at its end points.
  EXPECT_TRUE(back(97, 400));
  EXPECT_TRUE(back(302, 400));
}

TEST_F(DrawingTest, StrokesJoinWithMitersAndFillsUseNonZeroWinding) {
  // A right-angle corner at (200, 300), 8 px wide: a miter squares the outer corner, a bevel
  // would cut it along the diagonal.
  render([](IGraphics& gr) {
    gr.PathMoveTo(100, 300);
    gr.PathLineTo(200, 300);
    gr.PathLineTo(200, 200);
    gr.PathStroke(kInk, 8.f);
  });
  EXPECT_TRUE(inked(203, 303));
  EXPECT_TRUE(back(96, 300));

  struct WindingCase {
    EWinding inner;
    bool centreFilled;
  };
  // Two circles, the inner drawn the same way round as the outer or the other way.
  for (const WindingCase& c :
       {WindingCase{EWinding::CW, true}, WindingCase{EWinding::CCW, false}}) {
    render([&](IGraphics& gr) {
      gr.PathClear();
      gr.PathArc(400, 225, 100, 0, 360, EWinding::CW);
      gr.PathClose();
      gr.PathMoveTo(400, 175);
      gr.PathArc(400, 225, 50, 0, c.inner == EWinding::CW ? 360.f : -360.f, c.inner);
      gr.PathClose();
      gr.PathFill(kInk);
    });
    EXPECT_TRUE(inked(400, 150));  // between the circles
    EXPECT_EQ(inked(400, 225), c.centreFilled);
  }
}

TEST_F(DrawingTest, PathArcContinuesTheSubPathWithALineToItsStart) {
  // From 9 o'clock over the top to 3 o'clock, after a point far to the left.
  auto band = [](IGraphics& gr, bool clearFirst) {
    gr.PathMoveTo(100, 300);
    if (clearFirst) gr.PathClear();
    gr.PathArc(300, 300, 50, 270, 450);
    gr.PathStroke(kInk, 3.f);
  };
  render([&](IGraphics& gr) { band(gr, false); });
  EXPECT_TRUE(inked(175, 300));  // the joining line
  EXPECT_TRUE(inked(300, 250));  // the top of the arc
  EXPECT_TRUE(back(300, 350));   // not the bottom
  render([&](IGraphics& gr) { band(gr, true); });
  EXPECT_TRUE(back(175, 300));  // a cleared path starts fresh at the arc
  EXPECT_TRUE(inked(300, 250));
}

TEST_F(DrawingTest, FillingConsumesThePath) {
  render([](IGraphics& gr) {
    gr.PathRect(IRECT(100, 100, 150, 150));
    gr.PathFill(kInk);
    // A stroke right after the fill strokes only the new path.
    gr.PathMoveTo(300, 300);
    gr.PathLineTo(400, 300);
    gr.PathStroke(kInk, 2.f);
  });
  EXPECT_TRUE(inked(125, 125));
  EXPECT_TRUE(inked(350, 300));
  EXPECT_TRUE(back(100 - 3, 125));
}

TEST_F(DrawingTest, LinearGradientRunsBetweenItsTwoStops) {
  const IColor top(255, 255, 0, 0), bottom(255, 0, 0, 255);
  render([&](IGraphics& gr) {
    gr.PathRect(IRECT(100, 100, 200, 300));
    gr.PathFill(IPattern::CreateLinearGradient(0, 100, 0, 300,
                                               {IColorStop(top, 0.f), IColorStop(bottom, 1.f)}));
  });
  EXPECT_TRUE(near(g.GetPixel(150, 100), top, 6)) << str(g.GetPixel(150, 100));
  EXPECT_TRUE(near(g.GetPixel(150, 299), bottom, 6)) << str(g.GetPixel(150, 299));
  const IColor mid = g.GetPixel(150, 200);
  EXPECT_NEAR(mid.R, 128, 8);
  EXPECT_NEAR(mid.B, 128, 8);
}

TEST_F(DrawingTest, ClipRegionLimitsDrawingAndAnEmptyRectRestoresTheControlsRegion) {
  render([](IGraphics& gr) {
    gr.PathClipRegion(IRECT(100, 100, 200, 200));
    gr.FillRect(kInk, IRECT(50, 50, 250, 250));
    gr.PathClipRegion();
    gr.FillRect(kInk, IRECT(400, 100, 500, 200));
  });
  EXPECT_TRUE(inked(150, 150));
  EXPECT_TRUE(back(99, 150));
  EXPECT_TRUE(back(150, 201));
  EXPECT_TRUE(inked(450, 150));

  // A control's drawing never leaves its own rectangle, clip or no clip.
  auto* small = new Probe(IRECT(600, 300, 650, 350), "small", nullptr);
  small->draw = [](IGraphics& gr) {
    gr.PathClipRegion(IRECT(0, 0, 800, 450));
    gr.FillRect(kInk, IRECT(550, 250, 700, 400));
  };
  g.AttachControl(small);
  g.SetAllControlsDirty();
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(inked(625, 325));
  EXPECT_TRUE(back(599, 325));
  EXPECT_TRUE(back(625, 351));
}

TEST(TwoEditorsTest, EachEditorKeepsItsOwnContextAndFrame) {
  IGraphicsOffscreen a(nullptr, 800, 450), b(nullptr, 1000, 600);
  ASSERT_TRUE(a.IsValid() && b.IsValid());
  auto fill = [](IGraphicsOffscreen& g, const IColor& c) {
    auto* p = new Probe(g.GetBounds(), "fill", nullptr);
    p->draw = [c](IGraphics& gr) { gr.FillRect(c, gr.GetBounds()); };
    g.AttachControl(p);
  };
  fill(a, IColor(255, 200, 0, 0));
  fill(b, IColor(255, 0, 200, 0));
  ASSERT_TRUE(a.StepFrame());
  ASSERT_TRUE(b.StepFrame());
  EXPECT_TRUE(near(a.GetPixel(700, 400), IColor(255, 200, 0, 0)));
  EXPECT_TRUE(near(b.GetPixel(900, 500), IColor(255, 0, 200, 0)));
  EXPECT_EQ(a.GetPixel(900, 500), IColor(0, 0, 0, 0));  // outside a's frame
}

}  // namespace
}  // namespace gfxtest
