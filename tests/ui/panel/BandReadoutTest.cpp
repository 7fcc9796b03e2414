// The band readout: where the box goes for a node, which band it follows, and how it looks,
// probed offscreen at positions computed here from the placement rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/ui/GraphRig.h"
#include "ui/panel/BandReadout.h"
#include "ui/Palette.h"

namespace {

using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using orvane::BandField;
using orvane::BandType;
using orvane::ui::BandReadout;
using orvane::ui::NodePoint;
using orvane::ui::readoutBox;
using orvane::ui::Rect;

// Checks a 172 by 54 box in two ways: a table calls the placement function directly, and rendered
// tests change nodes or model state, step a frame and read pixels. A change reaches the screen
// only through that frame, because the display tick is what updates the readout. Two of the
// rendered setups differ in what lies below: plain black with nodes placed by hand, or the graph
// itself with mouse events. Colours are compared by the sum of their red, green and blue
// differences, so alpha plays no part.
int distance(const IColor& a, const IColor& b) {
  return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
}

// For a node at (x, y) the candidates are above at (x - 86, y - 68), right at (x + 14, y - 27) and
// left at (x - 186, y - 27), each 14 pixels clear of the node. The upper box must fit as it
// stands, while a side box may slide up or down to stay in the graph.
TEST(ReadoutBox, GoesAboveThenRightThenLeftClearOfThePanelElseClampedAbove) {
  const Rect graph{0, 32, 1186, 688};
  const Rect none{};
  struct Case {
    const char* what;
    NodePoint node;
    Rect graph, panel;
    float x, y;
  };
  // Node (600, 60) would put the upper box at y = -8, past the top at 32, so the box goes right.
  // In the graph that ends at 680, node (600, 700) gives an upper box ending at 686, so the right
  // box is used and slides up from 673 to 626. Node (150, 40) in the 200-wide graph has no fit at
  // all, so the upper box moves from (64, -28) to (28, 32).
  const Case cases[] = {
      {"above the node", {600, 376}, graph, none, 514, 308},
      {"panel elsewhere", {600, 376}, graph, {0, 500, 500, 200}, 514, 308},
      {"panel over the box above", {600, 376}, graph, {500, 300, 100, 20}, 614, 349},
      {"near the top edge: right", {600, 60}, graph, none, 614, 33},
      {"right clamped to the top", {600, 40}, graph, none, 614, 32},
      {"panel over the right: left", {600, 60}, graph, {700, 32, 400, 200}, 414, 33},
      {"panel touching the right box only at its edge",
       {600, 60},
       graph,
       {786, 32, 100, 100},
       614,
       33},
      {"panel over both: the first that fits", {600, 60}, graph, {300, 32, 700, 300}, 614, 33},
      {"near the right end: left", {1100, 60}, graph, none, 914, 33},
      {"near the bottom right of the node", {600, 700}, graph, none, 514, 632},
      {"the bottom clamps the side box", {600, 700}, {0, 32, 1186, 648}, none, 614, 626},
      {"nothing fits: above clamped", {20, 40}, {0, 32, 200, 100}, none, 0, 32},
      {"a narrow graph: left", {190, 120}, {0, 32, 200, 100}, none, 4, 78},
      {"nothing fits, off centre: clamped", {150, 40}, {0, 32, 200, 100}, none, 28, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect r = readoutBox(c.node, c.graph, c.panel);
    EXPECT_FLOAT_EQ(r.x, c.x);
    EXPECT_FLOAT_EQ(r.y, c.y);
    EXPECT_FLOAT_EQ(r.w, 172);
    EXPECT_FLOAT_EQ(r.h, 54);
  }
}

// The readout alone over a black window, with nodes where the test puts them and a panel the
// test shows or hides.
struct Geometry : orvane::ui::NodeGeometry {
  NodePoint nodeCentre(int band) const override { return nodes[band]; }
  bool notes() const override { return notesOn; }
  NodePoint nodes[orvane::kBandCount] = {};
  // When set, the box must end 24 pixels higher, above the note strip.
  bool notesOn = false;
};

// Opaque black wipes what was drawn before and gives the translucent box a known colour to blend
// with.
class Backdrop : public IControl {
 public:
  using IControl::IControl;
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 0, 0, 0), mRECT); }
};

// The controls are attached from back to front, and the panel must exist before the readout that
// is given its pointer.
struct ReadoutRig {
  ReadoutRig() : graphics(&delegate, 1280, 720) {
    graphics.AttachControl(new Backdrop(graphics.GetBounds()));
    panel = graphics.AttachControl(new Backdrop(IRECT(700, 32, 1100, 232)));
    // A hidden panel does not block the box, so tests start with the whole graph free.
    panel->Hide(true);
    readout =
        static_cast<BandReadout*>(graphics.AttachControl(new BandReadout(model, geometry, panel)));
    readout->Hide(true);
    // The readout places, shows and hides itself in its tick, so without this hook a changed model
    // would never reach the pixels.
    graphics.SetDisplayTickFunc([this] { readout->tick(); });
    for (int b = 0; b < orvane::kBandCount; ++b) {
      model.snapshot.bands[b].active = true;
      model.snapshot.bands[b].freq = 1000.0;
    }
  }
  void frame() { graphics.StepFrame(20.0); }
  // The box's border sits on the pixel column of its left edge (the box is at whole pixels).
  bool boxAt(float x, float y, int band) {
    const IColor c = orvane::ui::bandColour(band);
    // The probes run along the box's middle row, 27 of 54 down: on the border, 10 pixels inside
    // and 3 pixels outside.
    const IColor border = graphics.GetPixel(int(x), int(y + 27));
    const IColor inside = graphics.GetPixel(int(x + 10), int(y + 27));
    const IColor outside = graphics.GetPixel(int(x - 3), int(y + 27));
    // Fill: 40 % of the band colour at alpha 220 over black.
    const IColor fill(255, int(std::lround(std::lround(c.R * 0.4) * 220 / 255.0)),
                      int(std::lround(std::lround(c.G * 0.4) * 220 / 255.0)),
                      int(std::lround(std::lround(c.B * 0.4) * 220 / 255.0)));
    // The border gets a wider tolerance than the fill. A channel of 200 should give a fill of 80 *
    // 220 / 255, or 69.
    return distance(border, c) < 40 && distance(inside, fill) < 9 &&
           distance(outside, IColor()) < 9;
  }
  bool blankAt(float x, float y) {
    return distance(graphics.GetPixel(int(x + 10), int(y + 27)), IColor(255, 0, 0, 0)) < 9;
  }

  uitest::Delegate delegate;
  orvane::ui::EditorModel model;
  Geometry geometry;
  // Declared after the delegate, model and geometry so that it is destroyed first, while the
  // objects its controls refer to still exist.
  iplug::igraphics::IGraphicsOffscreen graphics;
  IControl* panel = nullptr;
  BandReadout* readout = nullptr;
};

TEST(BandReadoutBox, FollowsThePressedBandBeforeTheHoveredOneAndHidesWithNeither) {
  ReadoutRig rig;
  rig.geometry.nodes[2] = {600, 376};
  rig.geometry.nodes[9] = {300, 500};
  rig.frame();
  EXPECT_TRUE(rig.blankAt(514, 308));

  rig.model.hovered = 2;
  rig.frame();
  EXPECT_TRUE(rig.boxAt(514, 308, 2));

  // Band 2 stays hovered here, so the move to band 9 shows that pressing takes precedence.
  rig.model.pressed = 9;
  rig.frame();
  EXPECT_TRUE(rig.boxAt(214, 432, 9));
  EXPECT_TRUE(rig.blankAt(514, 308));

  // It follows the node as it moves.
  rig.geometry.nodes[9] = {400, 500};
  rig.frame();
  EXPECT_TRUE(rig.boxAt(314, 432, 9));
  // The old box's probe is at x = 224, left of the new box at 314, so black here means the old
  // drawing was cleared.
  EXPECT_TRUE(rig.blankAt(214, 432));

  rig.model.pressed = -1;
  rig.model.hovered = -1;
  rig.frame();
  EXPECT_TRUE(rig.readout->IsHidden());
  EXPECT_TRUE(rig.blankAt(314, 432));
}

// Showing the panel or the strip moves the box although the node stays where it is.
TEST(BandReadoutBox, KeepsClearOfTheShownPanelAndOfTheNoteStrip) {
  ReadoutRig rig;
  rig.model.hovered = 4;
  rig.geometry.nodes[4] = {600, 60};
  rig.frame();
  EXPECT_TRUE(rig.boxAt(614, 33, 4));

  // The panel (700..1100 across) covers the right-hand box: the box goes left.
  rig.panel->Hide(false);
  rig.frame();
  EXPECT_TRUE(rig.boxAt(414, 33, 4));
  EXPECT_TRUE(rig.blankAt(614, 33));

  // A node at its lowest: above it without Notes, beside it clear of the strip with them.
  rig.panel->Hide(true);
  rig.geometry.nodes[4] = {600, 712};
  rig.frame();
  EXPECT_TRUE(rig.boxAt(514, 644, 4));
  rig.geometry.notesOn = true;
  rig.frame();
  // The upper box would end at 698, below the strip's top at 696. The right box would start at 685
  // and slides up to 642 to end exactly at the strip.
  EXPECT_TRUE(rig.boxAt(614, 720 - 24 - 54, 4));
}

TEST(BandReadoutBox, RedrawsOnlyWhenWhatItShowsChanges) {
  ReadoutRig rig;
  rig.model.hovered = 1;
  rig.geometry.nodes[1] = {600, 376};
  rig.frame();
  ASSERT_TRUE(rig.boxAt(514, 308, 1));
  // Taken after the box is on screen, so the frame that first shows it is not counted.
  const int drawn = rig.graphics.FramesDrawn();
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.graphics.FramesDrawn(), drawn);
  struct Change {
    const char* what;
    std::function<void(ReadoutRig&)> apply;
  };
  const Change changes[] = {
      {"gain", [](ReadoutRig& r) { r.model.snapshot.bands[1].gain = 2.0; }},
      {"active", [](ReadoutRig& r) { r.model.snapshot.bands[1].active = false; }},
      {"type", [](ReadoutRig& r) { r.model.snapshot.bands[1].type = BandType::Notch; }},
      {"placement", [](ReadoutRig& r) { r.model.snapshot.bands[1].placement = 3; }},
      {"position", [](ReadoutRig& r) { r.geometry.nodes[1].x = 620; }},
  };
  // The changes build up on one rig, so each is measured against the count just before it and must
  // cost exactly one drawn frame.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int before = rig.graphics.FramesDrawn();
    c.apply(rig);
    rig.frame();
    EXPECT_EQ(rig.graphics.FramesDrawn(), before + 1);
  }
}

TEST(BandReadoutBox, ShowsTheHoveredNodesBandInTheEditor) {
  struct Size {
    int w, h;
  };
  // The same pixel offsets are used at both window sizes, since the box does not scale with the
  // window.
  for (const Size s : {Size{1280, 720}, Size{800, 450}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    uitest::GraphRig rig(s.w, s.h);
    // Band 3's node at a whole pixel on the 0 dB line.
    const float nx = std::round(rig.graph.x + 0.4f * rig.graph.w);
    rig.setBand(2, BandType::Bell, rig.hzAt(nx), 0.0);
    rig.frame();
    const float ny = rig.yOf(0.0);
    const float bx = nx - 86, by = ny - 68;
    // Read before hovering, because the graph shows through the box and the expected blend needs
    // the colour beneath it.
    const IColor under = rig.graphics.GetPixel(int(bx + 10), int(by + 27));

    rig.graphics.OnMouseMove(nx, ny, iplug::IMouseMod());
    rig.frame();
    const IColor c = orvane::ui::bandColour(2);
    EXPECT_LT(distance(rig.graphics.GetPixel(int(bx), int(by + 27)), c), 40);
    // The box is 172 wide, so its last pixel column is at offset 171.
    EXPECT_LT(distance(rig.graphics.GetPixel(int(bx + 171), int(by + 27)), c), 40);
    const IColor inside = rig.graphics.GetPixel(int(bx + 10), int(by + 27));
    // The fill's alpha of 220 leaves a weight of 35 for the graph behind. A fill of 80 over 20
    // gives (17600 + 700) / 255, or 72.
    const auto blend = [](int fill, int back) {
      return int(std::lround((fill * 220 + back * 35) / 255.0));
    };
    EXPECT_NEAR(inside.R, blend(int(std::lround(c.R * 0.4)), under.R), 3);
    EXPECT_NEAR(inside.G, blend(int(std::lround(c.G * 0.4)), under.G), 3);
    EXPECT_NEAR(inside.B, blend(int(std::lround(c.B * 0.4)), under.B), 3);
    // White text on the frequency line's middle.
    int white = 0;
    for (int x = int(bx + 40); x < int(bx + 132); ++x)
      for (int y = int(by + 20); y < int(by + 34); ++y)
        white += rig.graphics.GetPixel(x, y).R > 200 && rig.graphics.GetPixel(x, y).G > 200;
    // A count allows for differences in glyph shape and smoothing that exact pixel positions would
    // not.
    EXPECT_GT(white, 20);

    rig.graphics.OnMouseOut();
    rig.frame();
    // Exact equality is possible because the graph is redrawn from the same state once the box is
    // gone.
    EXPECT_EQ(rig.graphics.GetPixel(int(bx + 10), int(by + 27)), under);
  }
}

}  // namespace
