// The frame step (tick, IsDirty once per control, full redraw only when dirty), resizing and
// its layout, the corner resizer, and starting programs without a shell.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "GraphicsTestSupport.h"
#include "framework/graphics/ICornerResizerControl.h"
#include "tests/support/TempFolder.h"

namespace gfxtest {
namespace {

// Idle and hover share one RGB and differ only in alpha, 90 against 255, so a test tells them
// apart by how much of the backdrop shows through.
const IColor kIdle(90, 107, 118, 134), kOver(255, 107, 118, 134), kDrag(255, 214, 170, 85);

// Starts at 1280x720, inside the limits set in SetUp, so a test can shrink or grow the window
// before a limit takes effect. CornerResizerTest builds on this fixture and inherits the same
// limits.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.IsValid());
    // As the framework sets them from the plug-in's Config.
    g.SetSizeConstraints(800, 16384, 450, 16384);
  }
  // The probe fills the bounds of the whole window, not its own rectangle, and so relies on the
  // frame clipping it to r. A test that needs other drawing replaces p->draw afterwards.
  Probe* attach(const IRECT& r, const std::string& name, const IColor& fill) {
    auto* p = new Probe(r, name, &log);
    p->draw = [fill](IGraphics& gr) { gr.FillRect(fill, gr.GetBounds()); };
    g.AttachControl(p);
    return p;
  }
  // Declared before g on purpose: members are destroyed in reverse order, so g goes first, while
  // the log and the delegate it was given pointers to still exist.
  Log log;
  RecordingDelegate delegate;
  IGraphicsOffscreen g{&delegate, 1280, 720};
};

// The shared log records the order of calls across the tick and both probes, so comparing it whole
// checks sequence and count at once.
TEST_F(FrameTest, TickRunsFirstThenIsDirtyOnceOnEveryControlThenTheRedraw) {
  Probe* a = attach(IRECT(0, 0, 100, 100), "a", IColor(255, 255, 0, 0));
  Probe* b = attach(IRECT(100, 0, 200, 100), "b", IColor(255, 0, 255, 0));
  for (Probe* p : {a, b}) p->logIsDirty = p->logDraws = true;
  g.SetDisplayTickFunc([this] { log.push_back("tick"); });
  ASSERT_TRUE(g.StepFrame());
  EXPECT_EQ(log, (Log{"tick", "a.isDirty", "b.isDirty", "a.draw", "b.draw"}));
  log.clear();
  // Nothing dirty: the tick and the checks still run, nothing is drawn.
  EXPECT_FALSE(g.StepFrame());
  EXPECT_EQ(log, (Log{"tick", "a.isDirty", "b.isDirty"}));
  log.clear();
  // One dirty control redraws what its rectangle touches: b, beside a, alone.
  b->SetDirty(false);
  EXPECT_TRUE(g.StepFrame());
  // a ends at x = 100 where b begins. Sharing an edge is not touching, so a is checked but not
  // drawn.
  EXPECT_EQ(log, (Log{"tick", "a.isDirty", "b.isDirty", "b.draw"}));
  // Three steps ran, but the middle one drew nothing and does not count.
  EXPECT_EQ(g.FramesDrawn(), 2);
}

// The steps run on one window and build on each other: mover stays at x 400 after the second step
// and over stays hidden after the fourth, which is why later draw counts differ from what the
// starting layout suggests.
TEST_F(FrameTest, AFrameRepaintsWhereADirtyControlIsAndWasAndDrawsOnlyWhatThatTouches) {
  // A ground under everything, a control that moves across it, one far from it, and one over
  // the ground that a move reaches; each fill is translucent, so a pixel drawn twice shows.
  Probe* ground = attach(IRECT(0, 0, 1280, 720), "ground", IColor(255, 40, 40, 40));
  Probe* mover = attach(IRECT(100, 100, 200, 150), "mover", IColor(128, 255, 0, 0));
  Probe* far = attach(IRECT(1000, 600, 1100, 700), "far", IColor(128, 0, 255, 0));
  Probe* over = attach(IRECT(380, 90, 420, 130), "over", IColor(128, 0, 0, 255));
  ASSERT_TRUE(g.StepFrame());
  EXPECT_EQ(g.GetFrameDamage(), (std::vector<IRECT>{g.GetBounds()})) << "the first frame is whole";
  for (Probe* p : {ground, mover, far, over}) p->draws = 0;

  // An empty damage list means the step must draw no frame at all. The draw counts are per damage
  // rectangle, so a control lying under two separate rectangles is drawn twice.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<IRECT> damage;
    int groundDraws, moverDraws, farDraws, overDraws;
  };
  // In the first move, the new place (400 to 500) and the old one (100 to 200) stay separate
  // rectangles, new before old. The ground lies under both and is drawn twice; mover is only in
  // the new one. over spans x 380 to 420 and y 90 to 130, so it meets the new place and is drawn
  // once.
  const Step steps[] = {
      {"nothing", [] {}, {}, 0, 0, 0, 0},
      {"moved far: where it was and where it is, apart",
       [&] { mover->SetRECT(IRECT(400, 100, 500, 150)); },
       {IRECT(400, 100, 500, 150), IRECT(100, 100, 200, 150)},
       2,
       1,
       0,
       1},
      {"redrawn in place, edges off the pixel grid",
       [&] { far->SetRECT(IRECT(1000.5f, 600.25f, 1099.5f, 699.75f)); },
       {IRECT(1000, 600, 1100, 700)},
       1,
       0,
       1,
       0},
      {"hidden: the place it leaves",
       [&] { over->Hide(true); },
       {IRECT(380, 90, 420, 130)},
       1,
       1,
       0,
       0},
      {"hidden and marked: nothing shows", [&] { over->SetDirty(false); }, {}, 0, 0, 0, 0},
      {"a part of the ground marked: that part alone, in whole pixels",
       [&] { ground->SetDirtyPart(IRECT(10.5f, 20.25f, 60.f, 70.f)); },
       {IRECT(10, 20, 60, 70)},
       1,
       0,
       0,
       0},
      {"a part reaching past the control: only where the control paints",
       [&] { mover->SetDirtyPart(IRECT(390, 90, 450, 120)); },
       {IRECT(400, 100, 450, 120)},
       1,
       1,
       0,
       0},
      {"two parts marked before a frame: both",
       [&] {
         // Both parts belong to one control and end up as the single box around them, x 1010 to
         // 1040 and y 610 to 650, not as two damage rectangles.
         far->SetDirtyPart(IRECT(1010, 610, 1020, 620));
         far->SetDirtyPart(IRECT(1030, 640, 1040, 650));
       },
       {IRECT(1010, 610, 1040, 650)},
       1,
       0,
       1,
       0},
      {"everything", [&] { g.SetAllControlsDirty(); }, {g.GetBounds()}, 1, 1, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (Probe* p : {ground, mover, far, over}) p->draws = 0;
    // Copied before the change, because the next frame overwrites the kept pixels in place.
    const std::vector<uint8_t> before = g.ReadPixels();
    s.change();
    // The return value says whether a frame was drawn, so it must agree with the step having
    // damage.
    EXPECT_EQ(g.StepFrame(), !s.damage.empty());
    // When no frame is drawn there is no new damage to compare, so the check is left out for those
    // steps.
    if (!s.damage.empty()) {
      EXPECT_EQ(g.GetFrameDamage(), s.damage);
    }
    EXPECT_EQ(ground->draws, s.groundDraws);
    EXPECT_EQ(mover->draws, s.moverDraws);
    EXPECT_EQ(far->draws, s.farDraws);
    EXPECT_EQ(over->draws, s.overDraws);
    // Outside the damage the kept frame is as it was; everywhere it is what a full redraw shows.
    const std::vector<uint8_t> after = g.ReadPixels();
    ASSERT_EQ(after.size(), before.size());
    // Counts mismatches instead of expecting per pixel, so a failure gives one number and not up
    // to 921,600 messages.
    int changedOutside = 0;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x) {
        bool inside = false;
        for (const IRECT& d : s.damage) inside = inside || d.Contains(float(x), float(y));
        // Pixels are stored row by row with four bytes each: pixel (2, 1) of a 1280 wide frame
        // starts at byte (1280 + 2) * 4 = 5128.
        const size_t i = (size_t(y) * size_t(g.Width()) + size_t(x)) * 4;
        if (!inside && !std::equal(&after[i], &after[i] + 4, &before[i])) ++changedOutside;
      }
    EXPECT_EQ(changedOutside, 0);
    // Catches what the outside check cannot: a pixel inside the damage that was painted twice, or
    // without a layer beneath it.
    EXPECT_TRUE(g.ReadFullRedraw() == after);
  }
}

// The waiting control's request is put off, not dropped: it is marked once, refused a frame, and
// then shows up in the damage of the frame that other asks for.
TEST_F(FrameTest, AControlThatWaitsIsDrawnWithOthersFramesWhileTheyDrawAndAtOnceAlone) {
  Probe* waits = attach(IRECT(0, 0, 100, 100), "waits", IColor(255, 255, 0, 0));
  Probe* other = attach(IRECT(200, 0, 300, 100), "other", IColor(255, 0, 255, 0));
  waits->SetWaitsForOthers(true);
  ASSERT_TRUE(g.StepFrame());  // the first frame, whole
  // The whole first frame drew both probes, so the counts start again from zero here.
  waits->draws = other->draws = 0;
  // Others drew 16 ms ago: a frame only the waiting control asks for is not drawn...
  waits->SetDirty(false);
  EXPECT_FALSE(g.StepFrame());
  EXPECT_EQ(waits->draws, 0);
  // ...and it is drawn with the next frame another control asks for.
  other->SetDirty(false);
  EXPECT_TRUE(g.StepFrame());
  EXPECT_EQ(waits->draws, 1);
  EXPECT_EQ(other->draws, 1);
  EXPECT_EQ(g.GetFrameDamage(),
            (std::vector<IRECT>{IRECT(0, 0, 100, 100), IRECT(200, 0, 300, 100)}));
  // Once the others have not drawn for the wait, it is drawn at once, frame after frame.
  g.AdvanceTimeMs(40);
  // Frames drawn for the waiting control alone must not start the wait again, or the second round
  // of this loop would be refused.
  for (int i = 0; i < 3; ++i) {
    waits->SetDirty(false);
    EXPECT_TRUE(g.StepFrame()) << i;
  }
  // One draw shared with other, plus three from the loop.
  EXPECT_EQ(waits->draws, 4);
  EXPECT_TRUE(g.ReadFullRedraw() == g.ReadPixels());
}

// The parts are marked by hand and cover less than what really changed, so outside them the kept
// frame goes on showing the old colour. That is what makes a repaint beyond the parts visible.
TEST_F(FrameTest, ManySmallPartsRepaintOnlyTheirPixelsWhateverTheControlsDrawOverTheirBox) {
  // The ground paints its colour of the moment over everything: a pixel it repaints shows the
  // new colour, one it does not keeps the old. Over it a translucent, anti-aliased area
  // (FillToBaseline's rectangles are cut to the parts) and a stroke across the columns.
  IColor colour(255, 20, 30, 40);
  Probe* ground = attach(IRECT(0, 0, 1280, 720), "ground", IColor(0, 0, 0, 0));
  // Captures colour by reference: assigning a new colour later marks nothing dirty, it only
  // changes what the next draw paints.
  ground->draw = [&](IGraphics& gr) {
    gr.FillRect(colour, gr.GetBounds());
    const float xs[] = {100.f, 400.5f, 700.f, 1000.25f}, ys[] = {300.3f, 200.f, 420.7f, 250.f};
    ASSERT_TRUE(gr.FillToBaseline(IPattern(IColor(120, 60, 200, 250)), xs, ys, 4, 600.f));
    gr.PathMoveTo(90.f, 500.f);
    gr.PathLineTo(600.f, 180.5f);
    gr.PathLineTo(1100.f, 460.f);
    gr.PathStroke(IPattern(IColor(150, 255, 255, 255)), 1.f);
  };
  Probe* pane = attach(IRECT(600, 500, 700, 560), "pane", IColor(128, 0, 255, 0));
  ASSERT_TRUE(g.StepFrame());
  const std::vector<uint8_t> before = g.ReadPixels();

  // Ten parts 8 px wide, apart, and the pane redrawn whole where it lies among them.
  std::vector<IRECT> parts;
  // Part 0 spans x 100 to 108 from y 150, part 9 spans x 1000 to 1008 from y 159. Together with
  // the pane they fill about a tenth of the box around them. Part 5 (x 600 to 608) runs under the
  // translucent pane, so painting that overlap twice would show.
  for (int i = 0; i < 10; ++i) {
    parts.push_back(IRECT(float(100 + 100 * i), 150.f + float(i), float(108 + 100 * i), 560.f));
    ground->SetDirtyPart(parts.back());
  }
  pane->SetDirty(false);
  colour = IColor(255, 200, 30, 40);
  ground->draws = pane->draws = 0;
  ASSERT_TRUE(g.StepFrame());
  // One pass serves the ten parts and the pane, unlike far-apart damage rectangles, where the
  // ground is drawn once for each.
  EXPECT_EQ(ground->draws, 1) << "drawn once over the box around the parts";
  EXPECT_EQ(pane->draws, 1);
  EXPECT_EQ(g.GetFrameDamage(), (std::vector<IRECT>{IRECT(100, 150, 1008, 560)}));
  // Compared with its order: the parts as they were marked, then the pane.
  std::vector<IRECT> repainted = parts;
  repainted.push_back(pane->GetRECT());
  EXPECT_EQ(g.GetFrameRepainted(), repainted);

  const std::vector<uint8_t> after = g.ReadPixels();
  // The two counters fail in opposite directions: changedOutside when too much is painted,
  // keptInside when too little is.
  int changedOutside = 0, keptInside = 0;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      bool inside = false;
      for (const IRECT& r : repainted) inside = inside || r.Contains(float(x), float(y));
      const size_t i = (size_t(y) * size_t(g.Width()) + size_t(x)) * 4;
      const bool same = std::equal(&after[i], &after[i] + 4, &before[i]);
      if (!inside && !same) ++changedOutside;
      // The ground's red goes from 20 to 200, a step too large for the translucent area, stroke
      // and pane above it to hide, so an unchanged pixel here was not repainted.
      if (inside && same) ++keptInside;
    }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_EQ(keptInside, 0) << "every repainted pixel shows the ground's new colour";
  // What the parts show is what a full redraw shows there.
  const std::vector<uint8_t> full = g.ReadFullRedraw();
  // The comparison stays within the repainted rectangles, because a full redraw shows the new
  // colour everywhere while the kept frame rightly does not.
  int wrong = 0;
  for (const IRECT& r : repainted)
    for (int y = int(r.T); y < int(r.B); ++y)
      for (int x = int(r.L); x < int(r.R); ++x) {
        const size_t i = (size_t(y) * size_t(g.Width()) + size_t(x)) * 4;
        if (!std::equal(&after[i], &after[i] + 4, &full[i])) ++wrong;
      }
  EXPECT_EQ(wrong, 0);
  // Parts covering most of their box repaint the box whole.
  ground->SetDirtyPart(IRECT(0, 0, 640, 720));
  // The two parts cover 908,800 of the window's 921,600 pixels, and the missing strip of 20 rows
  // at the bottom right is repainted with them. With the whole window repainted, the kept frame
  // can be compared in full again.
  ground->SetDirtyPart(IRECT(640, 0, 1280, 700));
  ASSERT_TRUE(g.StepFrame());
  EXPECT_EQ(g.GetFrameRepainted(), (std::vector<IRECT>{g.GetBounds()}));
  EXPECT_TRUE(g.ReadFullRedraw() == g.ReadPixels());
}

// Each change is checked against a full redraw instead of expected damage, so the test holds
// however the frame divides its work, as long as the pixels come out the same.
TEST_F(FrameTest, TheKeptFrameEqualsAFullRedrawAcrossOverlapsEntriesAndResizes) {
  // Translucent, overlapping, anti-aliased shapes, off the pixel grid: a pixel repainted
  // without what lies under it, or twice, differs from the full redraw.
  Probe* ground = attach(IRECT(0, 0, 16384, 16384), "ground", IColor(255, 20, 30, 40));
  ground->draw = [](IGraphics& gr) {
    gr.FillRect(IColor(255, 20, 30, 40), gr.GetBounds());
    gr.FillCircle(IColor(90, 200, 200, 40), 300.3f, 200.7f, 150.2f);
  };
  Probe* disc = attach(IRECT(50.5f, 60.25f, 260.75f, 240.5f), "disc", IColor(0, 0, 0, 0));
  // Shared with the draw function by reference, so a change to it shows only once the disc is
  // drawn again.
  float cx = 120.f;
  // The circle starts at x 49.4, left of the disc's edge at 50.5, and the line runs well past the
  // right edge. Both are cut at fractional clip edges, where a partial repaint most easily differs
  // from a full one.
  disc->draw = [&](IGraphics& gr) {
    gr.FillCircle(IColor(140, 250, 80, 60), cx, 150.3f, 70.6f);
    gr.DrawLine(IColor(200, 255, 255, 255), 40.f, 40.f, 400.f, 300.f, nullptr, 3.f);
  };
  Probe* pane = attach(IRECT(200, 120, 420, 260), "pane", IColor(0, 0, 0, 0));
  pane->draw = [](IGraphics& gr) {
    gr.FillRoundRect(IColor(120, 60, 120, 250), gr.GetBounds(), 9.f);
  };
  ASSERT_TRUE(g.StepFrame());

  // The entry's background has alpha 160, so the controls under it must be repainted correctly
  // too.
  const IText style(14.f, IColor(255, 255, 255, 255), "", EAlign::Center, EVAlign::Middle, 0.f,
                    IColor(160, 11, 13, 17), IColor(255, 255, 255, 255));
  // The order matters, since each change starts from the state the last one left: the pane moves
  // while the entry opened on it is still up, and the resize happens with the disc hidden.
  const std::function<void()> changes[] = {
      [&] {
        cx = 180.4f;
        disc->SetDirty(false);
      },
      [&] { disc->SetRECT(IRECT(150.5f, 100.25f, 330.75f, 300.5f)); },
      [&] { g.CreateTextEntry(*pane, style, IRECT(180.5f, 180.5f, 300.5f, 204.5f), ""); },
      [&] { pane->SetRECT(IRECT(230, 150, 520, 330)); },
      [&] { g.DismissTextEntry(); },
      [&] { pane->Hide(true); },
      [&] {
        pane->Hide(false);
        disc->Hide(true);
      },
      [&] { g.Resize(1000, 600, 1.f, false); },
      [&] {
        // No SetDirty here: showing the control again must by itself ask for the frame in which
        // the new cx appears.
        disc->Hide(false);
        cx = 90.f;
      },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    changes[i]();
    ASSERT_TRUE(g.StepFrame());
    EXPECT_TRUE(g.ReadPixels() == g.ReadFullRedraw());
  }
}

// Probes made with a last argument are bound to that parameter number. Number 3 gets values from
// the delegate, number 5 does not, and phase is bound to none.
TEST_F(FrameTest, BoundControlsTakeTheirParametersValueBeforeTheTick) {
  Probe* phase = attach(IRECT(0, 0, 100, 30), "phase", IColor(255, 255, 0, 0));
  auto* unknown = new Probe(IRECT(100, 0, 200, 30), "unknown", &log, 5);
  g.AttachControl(unknown);
  Probe* bound = new Probe(IRECT(200, 0, 300, 30), "bound", &log, 3);
  g.AttachControl(bound);
  unknown->SetValue(0.4);
  phase->SetValue(0.7);  // unbound: whatever parameter 3 does, this stays
  // Starts outside the 0 to 1 range of the values used, so a tick that never ran cannot pass for
  // one that saw a value.
  double seenByTick = -1.0;
  g.SetDisplayTickFunc([&] { seenByTick = bound->GetValue(); });
  // One frame draws the new controls and the next must find nothing to do. From there on a drawn
  // frame can only come from a changed parameter value.
  ASSERT_TRUE(g.StepFrame());
  ASSERT_FALSE(g.StepFrame());

  struct Step {
    double hostValue;
    bool drawn;  // a new value redraws; the same one again does not
    double shown;
  };
  // NaN compares unequal to everything, itself included, so a plain test for a changed value would
  // accept it and redraw on each frame. The bound control must keep the 0.0 from the step before.
  const Step steps[] = {
      {1.0, true, 1.0}, {1.0, false, 1.0},
      {0.0, true, 0.0}, {std::nan(""), false, 0.0},  // never a value that is no number
      {0.5, true, 0.5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hostValue);
    delegate.values[3] = s.hostValue;
    EXPECT_EQ(g.StepFrame(), s.drawn);
    EXPECT_DOUBLE_EQ(bound->GetValue(), s.shown);
    EXPECT_DOUBLE_EQ(seenByTick, s.shown) << "the tick sees the value of this frame";
  }
  EXPECT_DOUBLE_EQ(unknown->GetValue(), 0.4) << "a parameter the delegate does not know";
  EXPECT_DOUBLE_EQ(phase->GetValue(), 0.7);
  // A value taken from the host must not be reported back as an edit, or the two would answer each
  // other.
  EXPECT_TRUE(delegate.calls.empty()) << "following the host sends nothing back";
}

// The counter goes 3, 2, 1, 0: the first two draws mark the meter again and the third does not. A
// frame that cleared the dirty mark after drawing instead of before would lose the request and
// stop after one draw.
TEST_F(FrameTest, AControlAskingForARedrawWhileDrawingIsDrawnAgainNextFrame) {
  Probe* meter = attach(IRECT(0, 0, 100, 100), "meter", IColor(255, 255, 0, 0));
  int frames = 3;
  meter->draw = [&](IGraphics&) {
    if (--frames > 0) meter->SetDirty(false);
  };
  EXPECT_TRUE(g.StepFrame());
  EXPECT_TRUE(g.StepFrame());
  EXPECT_TRUE(g.StepFrame());
  EXPECT_FALSE(g.StepFrame());
  EXPECT_EQ(meter->draws, 3);
}

// The callbacks change the set of controls, their places and their marks while the frame is still
// walking through them, so the walk must survive a control being added and must not start over.
TEST_F(FrameTest, IsDirtyMayOpenEntriesHideResizeOrMarkEverythingAndIsStillCalledOnce) {
  Probe* knob = attach(IRECT(0, 0, 100, 100), "knob", IColor(255, 255, 0, 0));
  Probe* list = attach(IRECT(100, 0, 200, 100), "list", IColor(255, 0, 255, 0));
  Probe* panel = attach(IRECT(200, 0, 300, 100), "panel", IColor(255, 0, 0, 255));
  ASSERT_TRUE(g.StepFrame());
  // The callbacks act only while this is 1, so they can be installed ahead of the step under test.
  int frame = 0;
  knob->onIsDirty = [&] {
    if (frame == 1) g.CreateTextEntry(*knob, IText(), IRECT(0, 0, 100, 20), "1.0");
    // Returns false, as the other two do, so the redraw can come only from the marks set inside
    // the callbacks.
    return false;
  };
  list->onIsDirty = [&] {
    if (frame == 1) {
      list->Hide(true);
      g.ForAllControls(&IControl::SetDirty, false);
    }
    return false;
  };
  panel->onIsDirty = [&] {
    if (frame == 1) {
      panel->SetTargetAndDrawRECTs(IRECT(300, 0, 400, 100));
      // Grows the list of controls from within the check of its last member. This probe has no log
      // and no draw function; it only has to be counted.
      g.AttachControl(new Probe(IRECT(0, 0, 10, 10), "late", nullptr));
    }
    return false;
  };
  frame = 1;
  for (Probe* p : {knob, list, panel}) p->isDirtyCalls = p->draws = 0;
  EXPECT_TRUE(g.StepFrame());  // marked dirty by the list, after the knob's turn
  for (Probe* p : {knob, list, panel}) EXPECT_EQ(p->isDirtyCalls, 1);
  EXPECT_TRUE(g.IsInPlatformTextEntry());
  // The three probes and the late one; the open text entry is not counted as a control.
  EXPECT_EQ(g.NControls(), 4);
  // The hidden list is not drawn; the others are, the panel at its new place.
  EXPECT_EQ(knob->draws, 1);
  EXPECT_EQ(list->draws, 0);
  EXPECT_EQ(panel->draws, 1);
  EXPECT_TRUE(near(g.GetPixel(350, 50), IColor(255, 0, 0, 255)));
  EXPECT_TRUE(near(g.GetPixel(150, 50), IColor(255, 0, 0, 0)));  // nothing under the list
}

TEST_F(FrameTest, ControlsAreDrawnInAttachOrderEachClippedToItsRect) {
  // Both probes paint the whole window, so only clipping keeps the later one from covering this
  // one at (250, 150).
  attach(IRECT(0, 0, 400, 400), "under", IColor(255, 255, 0, 0));
  Probe* over = attach(IRECT(100, 100, 200, 200), "over", IColor(255, 0, 255, 0));
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(g.GetPixel(150, 150), IColor(255, 0, 255, 0)));
  EXPECT_TRUE(near(g.GetPixel(250, 150), IColor(255, 255, 0, 0)));  // over's fill is clipped
  over->Hide(true);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(g.GetPixel(150, 150), IColor(255, 255, 0, 0)));
}

// Both pixels read lie inside the entry, one over the knob alone and one over the later control,
// and away from the centre at x 200 where centred text would sit.
TEST_F(FrameTest, AnOpenTextEntryIsDrawnAboveTheControlsUntilItCloses) {
  Probe* knob = attach(IRECT(0, 0, 400, 400), "knob", IColor(255, 255, 0, 0));
  attach(IRECT(150, 150, 250, 250), "over", IColor(255, 0, 0, 255));
  ASSERT_TRUE(g.StepFrame());
  const IText style(14.f, IColor(255, 255, 255, 255), "", EAlign::Center, EVAlign::Middle, 0.f,
                    IColor(255, 11, 13, 17), IColor(255, 255, 255, 255));
  g.CreateTextEntry(*knob, style, IRECT(100, 180, 300, 200), "");
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(g.GetPixel(110, 190), IColor(255, 11, 13, 17)));
  EXPECT_TRUE(near(g.GetPixel(240, 185), IColor(255, 11, 13, 17)));  // above "over" too
  // An open entry that has not changed asks for no further frames.
  EXPECT_FALSE(g.StepFrame());
  g.DismissTextEntry();
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(g.GetPixel(110, 190), IColor(255, 255, 0, 0)));
}

// The size asked for, then the size left after clamping to 800..16384 by 450..16384.
struct ResizeCase {
  int w, h;
  int expectW, expectH;
};

TEST_F(FrameTest, ResizeClampsRunsTheLayoutAndLetsThePlatformFollow) {
  std::vector<std::string> layouts;
  g.SetLayoutFunc([&](IGraphics& gr) {
    layouts.push_back(std::to_string(gr.Width()) + "x" + std::to_string(gr.Height()));
  });
  // Neighbouring cases must end in different sizes, because setting the current size again runs no
  // layout and the counts below would fail. So 0 by -5 follows the largest size, and 799 by 451
  // differs from the 800 by 450 before it by a single row.
  const ResizeCase cases[] = {
      {1000, 600, 1000, 600}, {100, 100, 800, 450}, {20000, 30000, 16384, 16384},
      {0, -5, 800, 450},      {799, 451, 800, 451}, {1280, 720, 1280, 720},
  };
  for (const ResizeCase& c : cases) {
    layouts.clear();
    delegate.calls.clear();
    g.Resize(c.w, c.h, 1.f, true);
    EXPECT_EQ(g.Width(), c.expectW);
    EXPECT_EQ(g.Height(), c.expectH);
    const std::string size = std::to_string(c.expectW) + "x" + std::to_string(c.expectH);
    EXPECT_EQ(layouts, (std::vector<std::string>{size}));
    // The host is asked once, with the clamped size and not the one passed in.
    EXPECT_EQ(delegate.calls, (Log{"resize" + size}));
  }
  // The same size again changes nothing; without the platform following, the host is not asked.
  layouts.clear();
  delegate.calls.clear();
  g.Resize(1280, 720, 1.f, true);
  EXPECT_TRUE(layouts.empty());
  g.Resize(900, 500, 1.f, false);
  EXPECT_EQ(layouts, (std::vector<std::string>{"900x500"}));
  // The calls were last cleared before the repeated 1280x720, so this covers both resizes: the one
  // that changed nothing and the one told not to ask the host.
  EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(FrameTest, AHostAnsweringTheResizeWithItsOwnDoesNotRecurse) {
  std::vector<int> layoutWidths;
  g.SetLayoutFunc([&](IGraphics& gr) { layoutWidths.push_back(gr.Width()); });
  // The host's onSize comes back synchronously, first with the size asked for, then with one
  // of its own.
  delegate.onEditorResize = [this](int w, int h) {
    // Passing false keeps these two from calling the host again and entering this function without
    // end. The first matches the size already set and does nothing; the second makes it 1002 wide
    // and runs the layout again.
    g.Resize(w, h, 1.f, false);
    g.Resize(w + 2, h, 1.f, false);
  };
  g.Resize(1000, 600, 1.f, true);
  EXPECT_EQ(g.Width(), 1002);
  EXPECT_EQ(g.Height(), 600);
  EXPECT_EQ(delegate.calls, (Log{"resize1000x600"}));
  // Laid out for the size asked for, then for the size the host settled on.
  EXPECT_EQ(layoutWidths, (std::vector<int>{1000, 1002}));
}

TEST_F(FrameTest, TheFrameFollowsTheNewSize) {
  // As large as the upper size limit, so the probe covers the window after any resize without a
  // layout.
  attach(IRECT(0, 0, 16384, 16384), "all", IColor(255, 0, 200, 0));
  ASSERT_TRUE(g.StepFrame());
  g.Resize(1500, 900, 1.f, false);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_EQ(g.ReadPixels().size(), size_t(1500) * 900 * 4);
  // The last pixel of the new frame, outside the old 1280x720 one, so it shows the fill only if
  // the added area was painted.
  EXPECT_TRUE(near(g.GetPixel(1499, 899), IColor(255, 0, 200, 0)));
}

// Puts an opaque black control under the grip, so the colours read from the translucent idle grip
// are predictable.
class CornerResizerTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    attach(IRECT(0, 0, 16384, 16384), "back", IColor(255, 0, 0, 0));
    grip = new ICornerResizerControl(g.GetBounds(), 14.f, kIdle, kOver, kDrag);
    g.AttachCornerResizer(grip, EUIResizerMode::Size, true);
    g.EnableMouseOver(true);
    // Set after the grip is attached, so the count holds only layouts from resizes made by the
    // test.
    g.SetLayoutFunc([this](IGraphics&) { ++layouts; });
  }
  // Worked out from the current size, so it stays in the corner when the window changes.
  IColor gripPixel() { return g.GetPixel(g.Width() - 2, g.Height() - 2); }
  ICornerResizerControl* grip = nullptr;
  int layouts = 0;
};

TEST_F(CornerResizerTest, TheGripSitsInTheCornerAboveEverythingAndIsNotCounted) {
  EXPECT_EQ(g.NControls(), 1);
  // The grip is 14 px square and covers x 1266 to 1280 and y 706 to 720 here, so x 1275 hits it
  // and x 1260 falls to the control below.
  EXPECT_EQ(g.GetControlAt(1275, 715), grip);
  attach(g.GetBounds(), "top", IColor(255, 0, 0, 0));
  EXPECT_EQ(g.GetControlAt(1275, 715), grip);
  EXPECT_EQ(g.GetControlAt(1260, 715), g.GetControl(1));
  g.Resize(1000, 600, 1.f, false);
  // The grip moves with the corner without help from the layout function: 1000 - 14 = 986 and 600
  // - 14 = 586.
  EXPECT_EQ(grip->GetRECT(), IRECT(986, 586, 1000, 600));
}

TEST_F(CornerResizerTest, DraggingResizesWithinTheLimitsAndTheHostFollows) {
  g.MouseDown(1275, 715);
  g.MouseMove(1375, 765, IMouseMod(true));
  // The drag keeps the distance from the pointer to the corner. The press was 5 px inside it on
  // both axes, so 1375 + 5 = 1380 and 765 + 5 = 770.
  EXPECT_EQ(g.Width(), 1380);
  EXPECT_EQ(g.Height(), 770);
  // Far outside the grip, yet the drag continues, since the grip keeps the mouse until the button
  // is released. 105 by 105 is then clamped to the minimum.
  g.MouseMove(100, 100, IMouseMod(true));
  EXPECT_EQ(g.Width(), 800);
  EXPECT_EQ(g.Height(), 450);
  g.MouseUp(100, 100);
  // Releasing the button adds no third resize.
  EXPECT_EQ(delegate.calls, (Log{"resize1380x770", "resize800x450"}));
  EXPECT_EQ(layouts, 2);
  EXPECT_EQ(grip->GetRECT(), IRECT(786, 436, 800, 450));
}

TEST_F(CornerResizerTest, ADoubleClickRestoresTheDefaultSize) {
  // Moves away from the default first, so that going back to it is a real change. The grip now
  // covers x 886 to 900 and y 486 to 500, where the clicks land.
  g.Resize(900, 500, 1.f, false);
  delegate.calls.clear();
  g.Click(895, 495);
  g.AdvanceTimeMs(100);
  g.Click(895, 495);
  EXPECT_EQ(g.Width(), 1280);
  EXPECT_EQ(g.Height(), 720);
  // Exactly one request, so neither click resized the window on its own.
  EXPECT_EQ(delegate.calls, (Log{"resize1280x720"}));
}

TEST_F(CornerResizerTest, TheGripShowsIdleHoverAndDragColours) {
  ASSERT_TRUE(g.StepFrame());
  // Idle is translucent over the black backdrop.
  const IColor idle = gripPixel();
  // Alpha 90 over black leaves 107 * 90 / 255, which is 37 in whole numbers.
  EXPECT_NEAR(idle.R, 107 * 90 / 255, 3);
  g.MouseMove(1275, 715);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(gripPixel(), IColor(255, 107, 118, 134))) << str(gripPixel());
  g.MouseDown(1275, 715);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_TRUE(near(gripPixel(), IColor(255, 214, 170, 85))) << str(gripPixel());
  g.MouseUp(1275, 715);
  // Releasing leaves the pointer on the grip, so it has to move away before the idle colour
  // returns.
  g.MouseMove(600, 300);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_NEAR(gripPixel().R, 107 * 90 / 255, 3);
  EXPECT_FALSE(g.StepFrame());  // settled: nothing to draw
}

TEST(LaunchTest, UrlsAndFoldersGoToXdgOpenAsOneArgument) {
  IGraphicsOffscreen g(nullptr, 800, 450);
  std::vector<std::vector<std::string>> launched;
  // Stands in for starting a program: it records the argument list and reports success, so nothing
  // is launched.
  g.SetLaunchFunc([&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  EXPECT_TRUE(g.OpenURL("https://example.invalid/orvane-eq/manual/1.0.0/"));
  EXPECT_TRUE(g.RevealPathInExplorerOrFinder("/home/u/Presets; rm -rf ~ $(x)"));
  // With true the path names a file, and the folder holding it is opened: the file name is dropped
  // from the expected argument.
  EXPECT_TRUE(g.RevealPathInExplorerOrFinder("/home/u/Presets/Kick.orvanepreset", true));
  EXPECT_FALSE(g.OpenURL(""));
  EXPECT_FALSE(g.RevealPathInExplorerOrFinder(nullptr));
  const std::vector<std::vector<std::string>> expected = {
      {"xdg-open", "https://example.invalid/orvane-eq/manual/1.0.0/"},
      {"xdg-open", "/home/u/Presets; rm -rf ~ $(x)"},
      {"xdg-open", "/home/u/Presets"},
  };
  // Three entries for five calls: the empty URL and the null path are refused before the launch
  // function is reached.
  EXPECT_EQ(launched, expected);
}

TEST(LaunchTest, TheProgramIsSpawnedFromPathWithTheArgumentsUntouched) {
  // A stand-in xdg-open on PATH that writes its arguments out.
  const orvane::test::TempFolder temp("launch");
  const std::string dir = temp.string();
  ASSERT_FALSE(dir.empty());
  const std::string script = dir + "/xdg-open";
  {
    // The inner block closes the file before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream out(script);
    // Writes one argument per line to a temporary name and then renames it. A rename within a
    // folder is atomic, so the polling loop finds either no file or the complete one.
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir
        << "/args.tmp\"\nmv \"" << dir << "/args.tmp\" \"" << dir << "/args\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  // Copied into a string because setenv may invalidate the pointer getenv returned; an unset PATH
  // becomes an empty string.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The folder goes first so this script is found before an installed xdg-open. The old PATH stays
  // behind it because the script needs mv.
  setenv("PATH", (dir + ":" + oldPath).c_str(), 1);

  IGraphicsOffscreen g(nullptr, 800, 450);
  // If the path went through a shell, the part after the semicolon would run as a command and
  // create the marker file looked for at the end.
  const std::string folder = "/tmp/My Presets; touch " + dir + "/pwned";
  EXPECT_TRUE(g.RevealPathInExplorerOrFinder(folder.c_str()));
  std::string args;
  // The program runs on its own after the call returns, so its output is polled for up to 500 * 10
  // ms, about 5 seconds. A file that does not exist yet reads as empty and the loop goes on.
  for (int i = 0; i < 500 && args.empty(); ++i) {
    std::ifstream in(dir + "/args");
    std::stringstream s;
    s << in.rdbuf();
    args = s.str();
    if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The environment belongs to the whole process, so PATH is put back before later tests run.
  setenv("PATH", oldPath.c_str(), 1);
  // A single line with spaces and semicolon intact shows the path arrived as one argument; a split
  // path would give several lines.
  EXPECT_EQ(args, folder + "\n");
  EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
  g.StepFrame();  // reaps the finished child
}

}  // namespace
}  // namespace gfxtest
