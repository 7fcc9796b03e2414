// Input dispatch: hit testing, capture, double clicks, hover, wheel, keys, text entries, drops
// and the framework's gestures for parameter-bound controls.

#include "GraphicsTestSupport.h"
#include "framework/graphics/ICornerResizerControl.h"

namespace gfxtest {
namespace {

// Gives each test a fresh 800 by 450 window. Probes write what they receive to the shared log, and
// the delegate records the calls made to the host, so a test drives the window and then compares
// the two records.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.IsValid()); }

  // The window owns the attached control and deletes it on closing, so the returned pointer is
  // only borrowed. A control attached later lies above the earlier ones.
  Probe* attach(const IRECT& r, const std::string& name, int paramIdx = -1) {
    auto* p = new Probe(r, name, &log, paramIdx);
    g.AttachControl(p);
    return p;
  }
  // Swapping empties the shared log, so each expectation covers only the events since the previous
  // take().
  Log take() {
    Log out;
    out.swap(log);
    return out;
  }

  // Declaration order matters: members are destroyed in reverse, so the window goes first, while
  // the log and delegate its controls and gestures may still write to exist.
  Log log;
  RecordingDelegate delegate;
  IGraphicsOffscreen g{&delegate, 800, 450};
};

TEST_F(DispatchTest, PressesGoToTheTopmostControlThatTakesTheMouse) {
  attach(IRECT(0, 0, 400, 400), "bottom");
  Probe* middle = attach(IRECT(0, 0, 400, 400), "middle");
  Probe* top = attach(IRECT(0, 0, 400, 400), "top");
  g.Click(10, 10);
  EXPECT_EQ(take(), (Log{"top.down", "top.up"}));
  top->Hide(true);
  g.Click(10, 10);
  EXPECT_EQ(take(), (Log{"middle.down", "middle.up"}));
  middle->SetIgnoreMouse(true);
  g.Click(10, 10);
  EXPECT_EQ(take(), (Log{"bottom.down", "bottom.up"}));
  g.Click(500, 10);  // nothing there
  EXPECT_TRUE(take().empty());
}

TEST_F(DispatchTest, ACustomHitTestLetsPressesThrough) {
  struct LeftHalf : Probe {
    using Probe::Probe;
    // The middle of the 0 to 400 rectangle is x = 200, so the press at 100 is a hit and the one at
    // 300 falls through to the control below.
    bool IsHit(float x, float y) const override {
      return GetTargetRECT().Contains(x, y) && x < GetTargetRECT().MW();
    }
  };
  attach(IRECT(0, 0, 400, 400), "under");
  g.AttachControl(new LeftHalf(IRECT(0, 0, 400, 400), "half", &log));
  g.Click(100, 10);
  g.Click(300, 10);
  EXPECT_EQ(take(), (Log{"half.down", "half.up", "under.down", "under.up"}));
}

TEST_F(DispatchTest, ThePressedControlKeepsTheMouseUntilReleaseEvenUnderAPopup) {
  Probe* field = attach(IRECT(100, 100, 200, 130), "field");
  Probe* popup = attach(g.GetBounds(), "popup");
  // Hidden at first, or the popup, being topmost, would take the opening press itself.
  popup->Hide(true);
  // The press opens a full-window pop-up over the field.
  field->onDown = [popup] { popup->Hide(false); };
  g.MouseDown(150, 115);
  g.MouseMove(160, 120, IMouseMod(true));
  g.MouseMove(600, 400, IMouseMod(true));
  g.Wheel(600, 400, 1.f);  // the wheel still goes to what is under the pointer
  g.MouseUp(600, 400);
  EXPECT_EQ(take(), (Log{"field.down", "field.drag", "field.drag", "popup.wheel1", "field.up"}));
  // Drag deltas are the movement since the previous event.
  EXPECT_EQ(field->dragDeltas, (std::vector<float>{10.f, 5.f, 440.f, 280.f}));
  // The release ended the capture, so the same point now belongs to the popup lying over the
  // field.
  g.Click(150, 115);
  EXPECT_EQ(take(), (Log{"popup.down", "popup.up"}));
}

// One pair of clicks: the first is at x = 150, the second follows after gapMs at secondX.
struct DoubleClickCase {
  const char* name;
  double gapMs;
  float secondX;
  bool firstAsSingle;  // the control asks for double clicks as presses
  Log expected;
};

TEST_F(DispatchTest, SecondPressOfADoubleClickIsRoutedByTheFirst) {
  const DoubleClickCase cases[] = {
      {"double", 100, 150, false, {"a.down", "a.up", "a.dbl", "a.up"}},
      {"as single", 100, 150, true, {"a.down", "a.up", "a.down", "a.up"}},
      {"too slow", 300, 150, false, {"a.down", "a.up", "a.down", "a.up"}},
      {"too far", 100, 160, false, {"a.down", "a.up", "a.down", "a.up"}},
  };
  for (const DoubleClickCase& c : cases) {
    // A new window for each case keeps the last press of one case from pairing with the first
    // press of the next.
    IGraphicsOffscreen gr(nullptr, 800, 450);
    Log events;
    auto* a = new Probe(IRECT(100, 100, 200, 200), "a", &events);
    a->SetDblAsSingleClick(c.firstAsSingle);
    gr.AttachControl(a);
    gr.Click(150, 150);
    gr.AdvanceTimeMs(c.gapMs);
    gr.Click(c.secondX, 150);
    EXPECT_EQ(events, c.expected) << c.name;
  }
}

// A double click on a row chooses with its first press; the second belongs to the list, which
// has closed: it reaches nothing beneath and leaves a field the choice opened as it is.
TEST_F(DispatchTest, APressThatClosesAPopupNeverMakesADoubleClickBeneathIt) {
  // Attachment order puts the popup above both the graph and the name field, so while shown it
  // takes the press at (300, 300).
  attach(g.GetBounds(), "graph");
  Probe* name = attach(IRECT(0, 0, 100, 30), "name");
  Probe* popup = attach(g.GetBounds(), "popup");
  struct Case {
    const char* name;
    double gapMs;
    float secondX;
    bool opensField;  // the choice opens a field at once
    Log expected;
  };
  const Case cases[] = {
      {"double click", 80, 300, false, {"popup.down", "popup.up"}},
      {"double click on a choice that opens a field", 80, 300, true, {"popup.down", "popup.up"}},
      {"too slow", 300, 300, false, {"popup.down", "popup.up", "graph.down", "graph.up"}},
      {"too far", 80, 310, false, {"popup.down", "popup.up", "graph.down", "graph.up"}},
  };
  for (const Case& c : cases) {
    popup->Hide(false);
    popup->onDown = [&] {
      popup->Hide(true);  // a row chosen (or a press beside the list) closes it
      if (c.opensField) g.CreateTextEntry(*name, IText(), IRECT(0, 0, 100, 30), "offered");
    };
    // A full second separates the cases, so the first press here cannot count as the second half
    // of an earlier double click.
    g.AdvanceTimeMs(1000);
    g.Click(300, 300);
    g.AdvanceTimeMs(c.gapMs);
    g.Click(c.secondX, 300);
    EXPECT_EQ(take(), c.expected) << c.name;
    // The second press lands outside the field's rectangle. Had it been handled as an ordinary
    // press, it would have committed the field, closing it and logging an entry for "name".
    EXPECT_EQ(g.GetTextEntryControl(), c.opensField ? name : nullptr) << c.name;
    // Closes the field without logging anything, so the next case starts with none open.
    g.DismissTextEntry();
  }
  // Absorbed once: a third press right after is the graph's, and a plain one.
  popup->Hide(false);
  // Presses come at 0, 80 and 160 ms. The first closes the popup and the second is swallowed. The
  // third is only 80 ms after the swallowed one, yet the graph must get a plain down, not a double
  // click.
  g.AdvanceTimeMs(1000);
  g.Click(300, 300);
  g.AdvanceTimeMs(80);
  g.Click(300, 300);
  g.AdvanceTimeMs(80);
  g.Click(300, 300);
  EXPECT_EQ(take(), (Log{"popup.down", "popup.up", "graph.down", "graph.up"}));
}

TEST_F(DispatchTest, ThePressAfterOneThatOpenedAnOverlayIsPartOfTheDoubleClick) {
  Probe* field = attach(IRECT(100, 100, 200, 130), "field");
  Probe* popup = attach(g.GetBounds(), "popup");
  popup->Hide(true);
  // The popup is marked as an overlay before the field's press shows it; the cases below check
  // which later press it receives.
  popup->SetOverlay(true);
  field->onDown = [popup] { popup->Hide(false); };
  struct Case {
    const char* name;
    double gapMs;
    float secondX;
    Log expected;
  };
  const Case cases[] = {
      {"double click", 100, 150, {"field.down", "field.up"}},
      {"too slow", 300, 150, {"field.down", "field.up", "popup.down", "popup.up"}},
      {"too far", 100, 160, {"field.down", "field.up", "popup.down", "popup.up"}},
  };
  for (const Case& c : cases) {
    // The popup stays open at the end of each case, so it must be hidden again or it would take
    // the press meant for the field.
    popup->Hide(true);
    g.AdvanceTimeMs(1000);
    g.Click(150, 115);
    g.AdvanceTimeMs(c.gapMs);
    g.Click(c.secondX, 115);
    EXPECT_EQ(take(), c.expected) << c.name;
    // The absorbed press must leave the popup open; otherwise double-clicking the field would open
    // the list and shut it at once.
    EXPECT_FALSE(popup->IsHidden()) << c.name;
  }
  // Absorbed once: the next press in time is the list's own.
  g.AdvanceTimeMs(1000);
  // Presses at 0, 50 and 100 ms go to the field, to nobody and to the popup in turn.
  popup->Hide(true);
  g.Click(150, 115);
  g.AdvanceTimeMs(50);
  g.Click(150, 115);
  g.AdvanceTimeMs(50);
  g.Click(150, 115);
  EXPECT_EQ(take(), (Log{"field.down", "field.up", "popup.down", "popup.up"}));
}

TEST_F(DispatchTest, TheFlagSetDuringTheFirstPressDecides) {
  Probe* menu = attach(IRECT(0, 0, 200, 200), "menu");
  // The flag is still unset when the first press arrives and is set by its handler. A dispatcher
  // that sampled it before calling the handler would log "menu.dbl" for the second press.
  menu->onDown = [menu] { menu->SetDblAsSingleClick(true); };
  g.Click(50, 50);
  g.AdvanceTimeMs(50);
  g.Click(50, 50);
  EXPECT_EQ(take(), (Log{"menu.down", "menu.up", "menu.down", "menu.up"}));
}

TEST_F(DispatchTest, HoverMovesInAndOutAndPausesDuringCapture) {
  g.EnableMouseOver(true);
  Probe* a = attach(IRECT(0, 0, 100, 100), "a");
  Probe* b = attach(IRECT(100, 0, 200, 100), "b");
  // Each move inside a control logs another "over", not just the one that enters it, hence two for
  // a. Crossing to b sends a its "out" before b gets its "over".
  g.MouseMove(50, 50);
  g.MouseMove(60, 50);
  EXPECT_TRUE(a->GetMouseIsOver());
  g.MouseMove(150, 50);
  EXPECT_FALSE(a->GetMouseIsOver());
  EXPECT_TRUE(b->GetMouseIsOver());
  g.MouseLeave();
  EXPECT_FALSE(b->GetMouseIsOver());
  EXPECT_EQ(take(), (Log{"a.over", "a.over", "a.out", "b.over", "b.out"}));

  // Press on a, drag over b: no hover while captured; after release hover resumes where the
  // pointer is.
  g.MouseMove(50, 50);
  g.MouseDown(50, 50);
  g.MouseMove(150, 50, IMouseMod(true));
  // The release alone moves the hover: a gets "up", then "out", and b gets "over" with no further
  // mouse move.
  g.MouseUp(150, 50);
  EXPECT_EQ(take(), (Log{"a.over", "a.down", "a.drag", "a.up", "a.out", "b.over"}));

  // A hidden control is not hovered.
  b->Hide(true);
  // The pointer is still over b's rectangle, but b is hidden, so its hover ends with one "out" and
  // no new "over" follows.
  g.MouseMove(150, 60);
  EXPECT_EQ(take(), (Log{"b.out"}));
  g.EnableMouseOver(false);
  g.MouseMove(50, 50);
  EXPECT_TRUE(take().empty());
}

TEST_F(DispatchTest, WheelGoesToTheControlUnderThePointer) {
  attach(IRECT(0, 0, 100, 100), "a");
  Probe* b = attach(IRECT(100, 0, 200, 100), "b");
  g.Wheel(50, 50, 1.f);
  g.Wheel(150, 50, -1.f);
  b->Hide(true);
  // With b hidden nothing lies under x = 150, so this turn of the wheel is dropped; it does not go
  // to a.
  g.Wheel(150, 50, 1.f);
  EXPECT_EQ(take(), (Log{"a.wheel1", "b.wheel-1"}));
}

TEST_F(DispatchTest, HiddenControlsGetNoEventsOfAnyKind) {
  g.EnableMouseOver(true);
  Probe* hidden = attach(g.GetBounds(), "hidden");
  hidden->Hide(true);
  g.MouseMove(10, 10);
  g.Click(10, 10);
  g.Wheel(10, 10, 1.f);
  // The return value tells whether a control took the drop, so a hidden control must give false
  // even though it fills the window.
  EXPECT_FALSE(g.Drop(10, 10, "/tmp/x.orvanepreset"));
  EXPECT_TRUE(take().empty());
}

TEST_F(DispatchTest, DropsGoToTheControlUnderThePoint) {
  attach(IRECT(0, 0, 100, 100), "a");
  attach(IRECT(100, 0, 200, 100), "b");
  EXPECT_TRUE(g.Drop(150, 50, "/home/u/My Preset.orvanepreset"));
  EXPECT_FALSE(g.Drop(500, 50, "/nowhere"));
  EXPECT_EQ(take(), (Log{"b.drop[/home/u/My Preset.orvanepreset]"}));
}

TEST_F(DispatchTest, KeysGoToAnOpenTextEntryBeforeTheKeyHandler) {
  Log handled;
  // What this handler returns becomes the result of KeyDown and KeyUp. It claims only the press of
  // Backspace or Delete, so 'A' is logged but reported as unhandled.
  g.SetKeyHandlerFunc([&](const IKeyPress& key, bool isUp) {
    handled.push_back(std::string(isUp ? "up" : "down") + std::to_string(key.VK));
    return !isUp && (key.VK == kVK_BACK || key.VK == kVK_DELETE);
  });
  Probe* knob = attach(IRECT(100, 100, 200, 200), "knob");
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_BACK)));
  EXPECT_FALSE(g.KeyUp(IKeyPress("", kVK_BACK)));
  EXPECT_FALSE(g.KeyDown(IKeyPress("a", 'A')));
  EXPECT_EQ(handled, (Log{"down8", "up8", "down65"}));
  handled.clear();

  // The last argument, 7, is handed back on completion and appears after the bracket in the logged
  // entry, so a control can tell which of its fields was edited.
  g.CreateTextEntry(*knob, IText(14.f, IColor(255, 255, 255, 255)), IRECT(110, 140, 190, 160),
                    "1.50", 7);
  EXPECT_TRUE(g.IsInPlatformTextEntry());
  // Backspace edits the field; the handler (which would remove the selected band) never hears.
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_END)));  // ends the selection the field opens with
  // Backspace turns "1.50" into "1.5". Delete at the end of the text removes nothing but still
  // returns true, so the key does not leak to the handler. Typing then gives "1.52 kHz".
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_BACK)));
  EXPECT_TRUE(g.KeyUp(IKeyPress("", kVK_BACK)));
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_DELETE)));
  EXPECT_TRUE(g.TypeText("2 kHz"));
  EXPECT_EQ(g.GetTextEntryText(), "1.52 kHz");
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_HOME)));
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_DELETE)));
  EXPECT_TRUE(g.TypeText("−"));  // a multi-byte character
  EXPECT_EQ(g.GetTextEntryText(), "−.52 kHz");
  // The caret stands just after the minus sign, which takes three bytes in UTF-8. Right steps over
  // the "." and Backspace removes it, leaving the minus sign whole.
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_RIGHT)));
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_BACK)));  // deletes "." whole
  EXPECT_EQ(g.GetTextEntryText(), "−52 kHz");
  // Return commits the text and closes the field, and this key too is kept from the handler.
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_RETURN)));
  EXPECT_TRUE(handled.empty());
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_EQ(take(), (Log{"knob.entry[−52 kHz]7"}));
  // Closed: keys reach the handler again.
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_DELETE)));
  EXPECT_EQ(handled, (Log{"down46"}));
}

// A field opens with its whole text selected: what the user types first replaces it.
TEST_F(DispatchTest, ATextEntryOpensSelectedSoTheFirstKeyReplacesTheText) {
  Probe* knob = attach(IRECT(100, 100, 200, 200), "knob");
  const IText style(14.f, IColor(255, 255, 255, 255));
  // Each case sends its keys first and then types its text, starting from "1.00" fully selected.
  struct Case {
    const char* what;
    std::vector<IKeyPress> keys;
    const char* typed;
    const char* result;
  } cases[] = {
      {"a digit replaces all", {}, "3", "3"},
      {"a multi-byte character replaces all", {}, "−6", "−6"},
      {"Backspace clears", {IKeyPress("", kVK_BACK)}, "42", "42"},
      {"Delete clears", {IKeyPress("", kVK_DELETE)}, "", ""},
      {"Right keeps the text, caret at its end", {IKeyPress("", kVK_RIGHT)}, "5", "1.005"},
      {"Left keeps the text, caret at its start", {IKeyPress("", kVK_LEFT)}, "-", "-1.00"},
      {"Home, then typing inserts", {IKeyPress("", kVK_HOME)}, "+", "+1.00"},
      {"Shift+Left after End selects the last character",
       {IKeyPress("", kVK_END), IKeyPress("", kVK_LEFT, true)},
       "7",
       "1.07"},
      {"Ctrl+A selects again",
       {IKeyPress("", kVK_END), IKeyPress("a", 'A', false, true)},
       "9",
       "9"},
  };
  for (const Case& c : cases) {
    g.CreateTextEntry(*knob, style, IRECT(110, 140, 190, 160), "1.00");
    // The selection is a start and end pair, 0 and 4 for the four characters of "1.00". Checking
    // it on each pass shows that caret movement in one field does not carry over to the next.
    EXPECT_EQ(g.GetTextEntrySelection(), (std::pair<size_t, size_t>(0, 4))) << c.what;
    for (const IKeyPress& k : c.keys) EXPECT_TRUE(g.KeyDown(k)) << c.what;
    // Typing an empty string also returns true, which the Delete case needs.
    EXPECT_TRUE(g.TypeText(c.typed)) << c.what;
    EXPECT_EQ(g.GetTextEntryText(), c.result) << c.what;
    EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_RETURN)));
    // An emptied field still commits: after Delete the control receives an entry with empty text.
    EXPECT_EQ(take(), (Log{"knob.entry[" + std::string(c.result) + "]0"})) << c.what;
  }
}

TEST_F(DispatchTest, TextEntriesCompleteOrDismissAndOnlyOneIsOpen) {
  Probe* a = attach(IRECT(0, 0, 100, 100), "a");
  Probe* b = attach(IRECT(100, 0, 200, 100), "b");
  const IText style(14.f, IColor(255, 255, 255, 255));

  g.CreateTextEntry(*a, style, IRECT(0, 0, 100, 20), "a text");
  EXPECT_TRUE(g.KeyDown(IKeyPress("", kVK_ESCAPE)));
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_TRUE(take().empty());  // dismissal calls nothing

  g.CreateTextEntry(*a, style, IRECT(0, 0, 100, 20), "first");
  // Opening a second field drops the first without completing it: the log below holds b's entry
  // and none for a.
  g.CreateTextEntry(*b, style, IRECT(100, 0, 200, 20), "second", 1);
  EXPECT_EQ(g.GetTextEntryControl(), b);
  EXPECT_TRUE(g.CompleteTextEntryWith("Drums/Kick"));
  EXPECT_EQ(take(), (Log{"b.entry[Drums/Kick]1"}));
  // With no field open there is nothing to complete, so the call returns false and no control
  // hears of it.
  EXPECT_FALSE(g.CompleteTextEntryWith("nothing open"));

  // A press inside the field stays with it; a press elsewhere commits, then acts.
  g.CreateTextEntry(*a, style, IRECT(0, 0, 100, 20), "kept");
  // The point lies inside both the field and control a, and the field wins, so a logs no press.
  g.Click(50, 10);
  EXPECT_TRUE(g.IsInPlatformTextEntry());
  EXPECT_TRUE(take().empty());
  // The order in the log matters: the commit reaches a before b sees the press, so b's handler can
  // already rely on the new value.
  g.Click(150, 50);
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_EQ(take(), (Log{"a.entry[kept]0", "b.down", "b.up"}));

  // A resize dismisses.
  g.CreateTextEntry(*a, style, IRECT(0, 0, 100, 20), "gone");
  g.Resize(1000, 600, 1.f, false);
  EXPECT_FALSE(g.IsInPlatformTextEntry());
  EXPECT_TRUE(take().empty());
}

// Whether a press outside a field keeps its text is the field's to say: a typed value sticks,
// a name that is being made is abandoned as Escape would abandon it. The press goes on either way.
TEST_F(DispatchTest, APressOutsideAFieldCommitsOrDismissesItAsTheFieldAsks) {
  Probe* a = attach(IRECT(0, 0, 100, 100), "a");
  attach(IRECT(100, 0, 200, 100), "b");
  const IColor grey(255, 90, 90, 90);
  // The grip sits in the bottom right corner of the 800 by 450 window, so the point (795, 445)
  // used below falls on it.
  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), 14.f, grey, grey, grey),
                        EUIResizerMode::Size, true);
  using E = EPressElsewhere;
  struct Case {
    const char* name;
    E elsewhere;
    float x, y;
    Log expected;
  };
  const Case cases[] = {
      {"commit, on a control", E::Commit, 150, 50, {"a.entry[typed]0", "b.down", "b.up"}},
      {"commit, on the grip", E::Commit, 795, 445, {"a.entry[typed]0"}},
      {"commit, on nothing", E::Commit, 500, 200, {"a.entry[typed]0"}},
      {"dismiss, on a control", E::Dismiss, 150, 50, {"b.down", "b.up"}},
      {"dismiss, on the grip", E::Dismiss, 795, 445, {}},
      {"dismiss, on nothing", E::Dismiss, 500, 200, {}},
  };
  for (const Case& c : cases) {
    // The pauses here and after the click in the field keep each press a separate single click.
    g.AdvanceTimeMs(1000);
    // The field opens with "offered" selected, so typing replaces it and the committed text is
    // just "typed".
    g.CreateTextEntry(*a, IText(), IRECT(0, 0, 100, 20), "offered", 0, c.elsewhere);
    EXPECT_TRUE(g.TypeText("typed")) << c.name;
    g.Click(50, 10);  // in the field: it stays
    EXPECT_TRUE(g.IsInPlatformTextEntry()) << c.name;
    g.AdvanceTimeMs(1000);
    g.Click(c.x, c.y);
    EXPECT_FALSE(g.IsInPlatformTextEntry()) << c.name;
    EXPECT_EQ(take(), c.expected) << c.name;
  }
  EXPECT_TRUE(delegate.calls.empty());  // the grip was pressed, never dragged
}

TEST_F(DispatchTest, ABoundControlsPressIsOneHostGestureAndItsRightPressTheHostMenu) {
  Probe* phase = attach(IRECT(0, 0, 100, 30), "phase", 3);
  attach(IRECT(100, 0, 200, 30), "free");
  // Down, drag and up on a control bound to parameter 3 give one begin and one end for the host,
  // however many moves lie between.
  g.MouseDown(50, 10);
  g.MouseMove(60, 10, IMouseMod(true));
  g.MouseUp(60, 10);
  g.AdvanceTimeMs(1000);
  g.Click(150, 10);  // unbound: no gesture
  g.AdvanceTimeMs(1000);
  // The right press asks the host for its menu and opens no gesture; the control itself logs
  // nothing for it.
  g.Click(50, 10, IMouseMod(false, true));
  EXPECT_EQ(delegate.calls, (Log{"begin3", "end3", "menu3"}));
  EXPECT_EQ(take(), (Log{"phase.down", "phase.drag", "phase.up", "free.down", "free.up"}));

  // The default double click resets to the default inside the press's gesture.
  delegate.calls.clear();
  g.AdvanceTimeMs(1000);
  // The first click makes an empty begin and end pair. The second opens another pair, and the
  // reset sends 0.25 between them, so the host sees the change as part of a gesture.
  g.Click(50, 10);
  g.AdvanceTimeMs(100);
  g.Click(50, 10);
  EXPECT_EQ(delegate.calls, (Log{"begin3", "end3", "begin3", "send3=0.25", "end3"}));
  EXPECT_DOUBLE_EQ(phase->GetValue(), 0.25);
}

TEST_F(DispatchTest, SetDirtyNeverSendsAValue) {
  Probe* phase = attach(IRECT(0, 0, 100, 30), "phase", 3);
  // Sets the value, marks the control dirty with both argument values and by default, then sets it
  // as the host would. None of this may reach the delegate, or a value coming from the host would
  // be echoed back to it.
  phase->SetValue(1.0);
  g.ForAllControls(&IControl::SetDirty, false);
  g.ForAllControls(&IControl::SetDirty, true);
  phase->SetDirty();
  g.SetControlValueFromDelegate(3, 0.0);
  EXPECT_TRUE(g.StepFrame());
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_DOUBLE_EQ(phase->GetValue(), 0.0);
}

TEST(EditorCloseTest, ClosingTheEditorMidDragEndsTheFrameworksGesture) {
  // The host and the log are declared before the editor because both are still written to or read
  // after it has been destroyed.
  RecordingDelegate host;
  Log events;
  auto editor = std::make_unique<IGraphicsOffscreen>(&host, 800, 450);
  editor->AttachControl(new Probe(IRECT(0, 0, 100, 30), "phase", &events, 3));
  editor->MouseDown(50, 10);
  editor->MouseMove(70, 10, IMouseMod(true));
  EXPECT_EQ(host.calls, (Log{"begin3"}));
  // The window closes with the button still down.
  editor.reset();
  EXPECT_EQ(host.calls, (Log{"begin3", "end3"}));
  EXPECT_EQ(events, (Log{"phase.down", "phase.drag"}));
}

TEST(EditorCloseTest, ClosingDropsCallbacksAndEntryThenDeletesControlsTopDown) {
  Log closing;
  // Logs once, when the last shared pointer to it goes. Both callbacks hold a copy, so the entry
  // appears only after both have been released.
  struct Witness {
    Log* log;
    ~Witness() { log->push_back("tick released"); }
  };
  auto editor = std::make_unique<IGraphicsOffscreen>(nullptr, 800, 450);
  // Attached from the bottom up; the deletions are expected in the reverse order.
  for (const char* name : {"background", "graph", "panel"}) {
    auto* p = new Probe(IRECT(0, 0, 100, 100), name, &closing);
    p->deleteLog = &closing;
    editor->AttachControl(p);
  }
  std::shared_ptr<Witness> witness(new Witness{&closing});
  editor->SetDisplayTickFunc([witness] {});
  editor->SetKeyHandlerFunc([witness](const IKeyPress&, bool) { return false; });
  // Drops the test's own reference, so from here on only the two callbacks keep the witness alive.
  witness.reset();
  // Index 2 is the panel, the third control attached. If closing committed the field, an entry for
  // the panel would show up in the same log.
  editor->CreateTextEntry(*editor->GetControl(2), IText(), IRECT(0, 0, 50, 20), "typed");
  editor.reset();
  // No completion reaches the panel; the callbacks go before any control.
  EXPECT_EQ(closing,
            (Log{"tick released", "panel.deleted", "graph.deleted", "background.deleted"}));
}

}  // namespace
}  // namespace gfxtest
