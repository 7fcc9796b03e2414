/*
 * Opens the whole editor over the offscreen back end and checks what it builds, paints, polls and
 * does with keys. A test makes an EditorRig and calls open(), which attaches the controls;
 * background() then gives access to the model and layout they share. StepFrame polls the
 * parameters into that model and draws when something is dirty, so a value written straight to the
 * delegate reaches the model only with the next frame. A key press, by contrast, must change the
 * model and the parameters before any frame runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/ICornerResizerControl.h"
#include "tests/ui/EditorRig.h"
#include "ui/panel/BandReadout.h"
#include "ui/Palette.h"
#include "ui/StoredLayout.h"

namespace {

using namespace iplug::igraphics;
using orvane::paramOf;
using orvane::ui::computeLayout;
using orvane::ui::StoredLayout;
using uitest::EditorRig;

struct Size {
  int w, h;
};
// One size for each form of the layout: the resize test expects 800 x 450 to be compact and 1280 x
// 720 not.
const Size kSizes[] = {{1280, 720}, {800, 450}};

// Alpha first, the argument order of the IColor literals here, so a failure message can be
// compared with them directly.
std::string str(const IColor& c) {
  return "(" + std::to_string(c.A) + ", " + std::to_string(c.R) + ", " + std::to_string(c.G) +
         ", " + std::to_string(c.B) + ")";
}

// The window fill, the bar and the column, and both separators, at points taken from the layout.
void expectGround(IGraphicsOffscreen& g) {
  // Computed from the current size, so the same probes hold after a resize as well as after a
  // fresh start.
  const StoredLayout l = computeLayout(float(g.Width()), float(g.Height()));
  const int barY = int(l.topBar.h / 2);
  const int barX = int((l.logo.right() + l.topItems[0].x) / 2);  // between logo and first item
  // Off the graph's level lines and its flat total curve, between two frequency lines.
  const int midY = int(l.graph.y + l.graph.h * 0.4f);
  const int sideX = int(l.side.x);
  // Probes on both sides of an edge pin each separator to one pixel: sideX - 1 is window, sideX
  // the line and sideX + 1 already column. Likewise, the bar's last row is the line, the row above
  // it bar colour and the graph's first row window colour.
  struct Probe {
    int x, y;
    IColor colour;
    const char* what;
  } probes[] = {
      {int(l.graph.x + l.graph.w / 2), midY, orvane::ui::kWindowColour, "graph centre"},
      {10, int(l.graph.y), orvane::ui::kWindowColour, "first row under the bar"},
      {sideX - 1, midY, orvane::ui::kWindowColour, "last column left of the side"},
      {barX, barY, orvane::ui::kBarColour, "top bar"},
      {g.Width() - 1, 1, orvane::ui::kBarColour, "top bar, right edge"},
      {sideX + 1, midY, orvane::ui::kBarColour, "side column, right of its 1-px line"},
      {sideX + 3, midY, orvane::ui::kBarColour, "side column"},
      {barX, int(l.topBar.bottom()) - 2, orvane::ui::kBarColour, "top bar, above its 1-px line"},
      {barX, int(l.topBar.bottom()) - 1, orvane::ui::kSeparatorColour, "line under the bar"},
      {0, int(l.topBar.bottom()) - 1, orvane::ui::kSeparatorColour, "line under the bar, left end"},
      {sideX, midY, orvane::ui::kSeparatorColour, "line left of the column"},
      {sideX, int(l.side.y), orvane::ui::kSeparatorColour, "line left of the column, top"},
  };
  for (const Probe& p : probes) {
    // Reads the frame drawn last, so the caller must have a successful StepFrame behind it.
    const IColor got = g.GetPixel(p.x, p.y);
    EXPECT_EQ(got, p.colour) << p.what << " at " << p.x << ", " << p.y << ": " << str(got);
  }
}

// Draws nothing, so a test can attach it without disturbing the pixels that expectGround reads.
class Recorder : public IControl {
 public:
  using IControl::IControl;
  void Draw(IGraphics&) override {}
};

TEST(Editor, BuildsTheGroundAndTheGrip) {
  EditorRig rig;
  ASSERT_TRUE(rig.graphics.IsValid());
  rig.open();
  orvane::ui::Background* bg = rig.background();
  ASSERT_NE(bg, nullptr);
  // Built in tag order, the ground first; untagged controls come only after the tagged ones.
  EXPECT_EQ(rig.graphics.GetControl(0), bg);
  // Starting at -1 lets the ground's tag 0 pass the first comparison. The comparison is strict, so
  // a repeated tag fails too, while gaps are allowed.
  int lastTag = -1;
  for (int i = 0; i < rig.graphics.NControls(); ++i) {
    const int t = rig.graphics.GetControl(i)->GetTag();
    if (t < 0) break;
    EXPECT_GT(t, lastTag) << "control " << i;
    lastTag = t;
  }
  // The order check accepts gaps, so these tags are looked up one by one.
  for (int t = 4; t <= 15; ++t) ASSERT_NE(rig.graphics.GetControlWithTag(t), nullptr) << t;
  // The band panel, its readout and its menu come last, untagged, in that order.
  const int n = rig.graphics.NControls();
  for (int i = n - 3; i < n; ++i) EXPECT_EQ(rig.graphics.GetControl(i)->GetTag(), -1) << i;
  EXPECT_NE(dynamic_cast<orvane::ui::BandReadout*>(rig.graphics.GetControl(n - 2)), nullptr);
  EXPECT_EQ(rig.graphics.GetEditorDelegate(), &rig.delegate);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 1280, 720));
  EXPECT_TRUE(bg->GetIgnoreMouse());
  EXPECT_EQ(bg->state().layout.side, computeLayout(1280, 720).side);
  // The model refers to these objects by pointer, so addresses are compared: its edits must be
  // those of the same state, and its view settings the ones the rig handed in.
  EXPECT_EQ(bg->state().model.edits, &bg->state().edits);
  EXPECT_EQ(bg->state().model.view, &rig.view);
  EXPECT_TRUE(rig.graphics.MouseOverEnabled());
  // Both faces are registered under the editor's font ids (an unknown font measures 0).
  for (const char* font : {orvane::ui::kFontRegular, orvane::ui::kFontBold}) {
    IRECT box(0, 0, 200, 20);
    EXPECT_GT(rig.graphics.MeasureText(IText(12.1f, IColor(), font), "Bypass", box), 0.0f) << font;
  }
  // The click-through ground never takes the pointer (the top bar between logo and menus).
  EXPECT_EQ(rig.graphics.GetControlAt(450, 16), nullptr);

  ICornerResizerControl* grip = rig.graphics.GetCornerResizer();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->GetSize(), 14.0f);
  // At rest and under the pointer the grip has the same red, green and blue; only alpha rises,
  // from 90 to 255. Pressing it changes the colour itself.
  EXPECT_EQ(grip->CurrentColor(), IColor(90, 107, 118, 134));
  // A 14 px grip in the corner of a 1280 x 720 window spans x 1266 to 1280 and y 706 to 720, so
  // this point lies on it.
  rig.graphics.MouseMove(1275, 715);
  EXPECT_EQ(grip->CurrentColor(), IColor(255, 107, 118, 134));
  rig.graphics.MouseDown(1275, 715);
  EXPECT_EQ(grip->CurrentColor(), IColor(255, 214, 170, 85));
  rig.graphics.MouseUp(1275, 715);
}

TEST(Editor, RendersWindowFillBarAndSeparators) {
  for (const Size s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    // A new rig for each size, so the controls are built at that size and not moved there by a
    // resize.
    EditorRig rig(s.w, s.h);
    ASSERT_TRUE(rig.graphics.IsValid());
    rig.open();
    ASSERT_TRUE(rig.graphics.StepFrame());
    expectGround(rig.graphics);
  }
}

TEST(Editor, ResizeRelaysOutTheSameControls) {
  EditorRig rig;
  ASSERT_TRUE(rig.graphics.IsValid());
  rig.open();
  orvane::ui::Background* bg = rig.background();
  bg->state().model.selected = 5;  // state a re-layout must keep
  const int built = rig.graphics.NControls();
  // Attached after the count was taken, hence built + 1 below. It has no tag and is not one of the
  // editor's own controls, so a re-layout must leave its rectangle alone.
  auto* untagged = new Recorder(IRECT(100, 100, 200, 150));
  rig.graphics.AttachControl(untagged);

  // The layout function now meets a context that already holds its controls. It must move them,
  // not attach a second set: the same Background pointer and the unchanged count show that.
  rig.graphics.Resize(800, 450, 1.f, false);
  EXPECT_EQ(rig.background(), bg);
  EXPECT_EQ(rig.graphics.NControls(), built + 1);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 800, 450));
  EXPECT_EQ(rig.graphics.GetControlWithTag(10)->GetRECT(), IRECT(712, 38, 794, 114));  // WET
  // Pointer hits are tested against the target rectangle, which is held apart from the drawn one,
  // so both must follow the resize.
  EXPECT_EQ(bg->GetTargetRECT(), IRECT(0, 0, 800, 450));
  EXPECT_TRUE(bg->state().layout.compact);
  EXPECT_EQ(bg->state().layout.meter, computeLayout(800, 450).meter);
  EXPECT_EQ(bg->state().model.selected, 5);
  EXPECT_EQ(untagged->GetRECT(), IRECT(100, 100, 200, 150));
  ASSERT_TRUE(rig.graphics.StepFrame());
  expectGround(rig.graphics);

  // A double click on the grip restores the default size, laid out again.
  rig.graphics.Click(795, 445);
  // The grip has moved with the corner and now spans x 786 to 800 and y 436 to 450.
  rig.graphics.Click(795, 445);
  EXPECT_EQ(rig.graphics.Width(), 1280);
  EXPECT_EQ(rig.graphics.Height(), 720);
  EXPECT_EQ(bg->GetRECT(), IRECT(0, 0, 1280, 720));
  EXPECT_FALSE(bg->state().layout.compact);
  ASSERT_TRUE(rig.graphics.StepFrame());
  expectGround(rig.graphics);
}

TEST(FrameHook, CopiesTheSidechainFlagsBeforeItPolls) {
  EditorRig rig;
  rig.open();
  orvane::ui::EditorModel& model = rig.background()->state().model;
  bool availableAtPoll = false;
  bool seenAtPoll = false;
  // The rig calls this from inside the parameter callback, so the flags are caught at the moment
  // of the poll; reading them after the frame would not show which came first.
  rig.onSnapshot = [&] {
    availableAtPoll = model.sidechainAvailable;
    seenAtPoll = model.sidechainSeen;
  };
  // The cases run in order on one rig, and each changes at least one flag from the state before
  // it. A copy made after the poll would therefore show the previous flags: in the first case,
  // connected would still read false.
  const struct {
    bool connected, present;
  } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    rig.sidechainConnected = c.connected;
    rig.processor->sidechainPresent = c.present;
    rig.graphics.StepFrame();
    EXPECT_EQ(availableAtPoll, c.connected);
    EXPECT_EQ(seenAtPoll, c.present);
  }
}

TEST(FrameHook, PollsEveryFrameWhileOnlyDirtyFramesDraw) {
  EditorRig rig;
  rig.open();
  orvane::ui::EditorModel& model = rig.background()->state().model;
  // The graph polls once when it is attached, so it opens on the current values.
  EXPECT_EQ(rig.snapshots, 1);
  EXPECT_EQ(model.sampleRate, 44100.0);
  EXPECT_TRUE(rig.graphics.StepFrame());
  EXPECT_EQ(rig.snapshots, 2);

  // Set on the parameter itself, with no message to the editor, so only the poll can discover the
  // change.
  rig.delegate.params[paramOf(2, orvane::BandField::Active)].Set(1.0);
  rig.delegate.params[paramOf(2, orvane::BandField::Gain)].Set(-4.5);
  rig.hostSampleRate = 96000.0;
  EXPECT_TRUE(rig.graphics.StepFrame());  // the band's node and curve appear
  EXPECT_EQ(rig.snapshots, 3);
  EXPECT_EQ(model.sampleRate, 96000.0);
  // A field the editor does not show changes nothing on screen.
  rig.delegate.params[paramOf(2, orvane::BandField::Attack)].Set(50.0);
  // No drawing, yet the count below still rises to 4: polling does not depend on a dirty control.
  EXPECT_FALSE(rig.graphics.StepFrame());
  EXPECT_EQ(rig.snapshots, 4);
  EXPECT_TRUE(model.snapshot.bands[2].active);
  EXPECT_EQ(model.snapshot.bands[2].gain, -4.5);
  EXPECT_EQ(model.snapshot.bands[2].gainScale, 1.0);
  for (int b = 0; b < 16; ++b) EXPECT_EQ(model.inUse[b], b == 2) << b;
}

TEST(FrameHook, PollDropsASelectionThatWentOutOfUse) {
  EditorRig rig;
  rig.open();
  orvane::ui::EditorModel& model = rig.background()->state().model;
  iplug::IParam& q = rig.delegate.params[paramOf(7, orvane::BandField::Q)];
  // Band 7 is never made active here; a Q away from its default is enough to keep it in use.
  q.Set(q.GetDefault() * 2.0);
  rig.graphics.StepFrame();
  model.selected = 7;
  // A poll with the Q still changed must keep the selection, so the later drop can only come from
  // the reset.
  rig.graphics.StepFrame();
  EXPECT_EQ(model.selected, 7);
  q.SetToDefault();
  rig.graphics.StepFrame();
  EXPECT_EQ(model.selected, -1);
}

TEST(KeyHandler, DeleteAndBackspaceRemoveTheSelectedBand) {
  // Here handled is what the key call returns, and removed is whether band 3 ends up inactive.
  // They differ in the last case: during a drag the key is taken, but the band stays.
  const struct {
    const char* name;
    bool select, dragging;
    int vk;
    bool up;
    bool handled, removed;
  } cases[] = {
      {"Delete", true, false, iplug::kVK_DELETE, false, true, true},
      {"Backspace", true, false, iplug::kVK_BACK, false, true, true},
      {"Delete released", true, false, iplug::kVK_DELETE, true, false, false},
      {"Return", true, false, iplug::kVK_RETURN, false, false, false},
      {"Delete, nothing selected", false, false, iplug::kVK_DELETE, false, false, false},
      {"Backspace during a graph drag", true, true, iplug::kVK_BACK, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.open();
    orvane::ui::EditorModel& model = rig.background()->state().model;
    rig.delegate.params[paramOf(3, orvane::BandField::Active)].Set(1.0);
    rig.delegate.params[paramOf(3, orvane::BandField::Gain)].Set(6.0);
    // Lets the poll mark band 3 as in use before it is selected; without this frame, the later
    // check that it is out of use would prove nothing.
    rig.graphics.StepFrame();
    model.selected = c.select ? 3 : -1;
    model.pressed = c.select ? 3 : -1;
    model.gestureBegun = c.dragging;
    rig.delegate.log.clear();

    const iplug::IKeyPress key("", c.vk);
    const bool handled = c.up ? rig.graphics.KeyUp(key) : rig.graphics.KeyDown(key);
    EXPECT_EQ(handled, c.handled);
    const bool active = rig.delegate.params[paramOf(3, orvane::BandField::Active)].Value() != 0.0;
    EXPECT_EQ(active, !c.removed);
    if (c.removed) {
      // Deselected and seen out of use before the next frame; one batch of host gestures.
      EXPECT_EQ(model.selected, -1);
      EXPECT_EQ(model.pressed, -1);
      EXPECT_FALSE(model.inUse[3]);
      // The log holds begins and ends but not the values sent, so 14 parameters give 28 entries.
      // With the first 14 all begins, every gesture is open before the first one ends. The
      // assertion also guards the indexing below.
      ASSERT_EQ(rig.delegate.log.size(), 28u);
      for (int i = 0; i < 14; ++i) EXPECT_EQ(rig.delegate.log[i].rfind("begin ", 0), 0u) << i;
      EXPECT_EQ(rig.delegate.params[paramOf(3, orvane::BandField::Gain)].Value(), 0.0);
    } else {
      EXPECT_EQ(model.selected, c.select ? 3 : -1);
      // Covers the drag case too: a key that is taken without removing the band must not open or
      // close a gesture.
      EXPECT_TRUE(rig.delegate.log.empty());
    }
  }
}

TEST(KeyHandler, BackspaceInATextEntryNeverRemovesTheSelectedBand) {
  EditorRig rig;
  rig.open();
  orvane::ui::Background* bg = rig.background();
  rig.delegate.params[paramOf(3, orvane::BandField::Active)].Set(1.0);
  rig.graphics.StepFrame();
  bg->state().model.selected = 3;
  rig.graphics.CreateTextEntry(*bg, IText(), IRECT(10, 40, 100, 60), "12");
  // Removing a band would return true as well, so this result alone does not tell who took the
  // key; the emptied text and the untouched band do.
  EXPECT_TRUE(rig.graphics.KeyDown(iplug::IKeyPress("", iplug::kVK_BACK)));
  EXPECT_EQ(rig.graphics.GetTextEntryText(), "");  // the field opens with its text selected
  EXPECT_EQ(bg->state().model.selected, 3);
  EXPECT_NE(rig.delegate.params[paramOf(3, orvane::BandField::Active)].Value(), 0.0);
}

}  // namespace
