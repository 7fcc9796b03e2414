// The phase, analyser and options menus and the help button, pressed as a user would: at the
// top-bar items of a 1280 x 720 window (phase at x 988, 112 wide; analyser 1108, 74; options
// 1190, 50; help 1248, 24; all from y 3.5, 24 high).

#include <string>
#include <vector>

#include "tests/ui/EditorRig.h"
#include "tests/ui/topbar/TopBarSupport.h"
#include "plugin/Params.h"
#include "ui/topbar/Menus.h"
#include "ui/StoredLayout.h"

namespace {

using namespace uitest;
using orvane::ParamIndex;

// The middle of the bar's items, 3.5 + 24 / 2. The x constants below are likewise a left edge plus
// half a width, so the phase field is pressed at 988 + 56 = 1044.
constexpr float kBarY = 15.5f;
constexpr float kPhaseX = 988 + 56;
constexpr float kAnalyzerX = 1108 + 37;
constexpr float kOptionsX = 1190 + 25;
constexpr float kHelpX = 1248 + 12;

struct Menus : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(rig.graphics.IsValid());
    rig.open();
    rig.graphics.StepFrame();
  }
  iplug::igraphics::IControl* phase() {
    using namespace orvane::ui;
    return rig.graphics.GetControlWithTag(tag::of(topitem::kPhaseMenu));
  }
  // Gives "(none)" when no list is open, so a comparison fails with a readable difference instead
  // of following a null pointer. A leading "[x]" marks a checked row.
  std::vector<std::string> shownLabels() {
    orvane::ui::PopupList* list = shownList(rig.graphics);
    return list ? labelsOf(*list->rootList().rows) : std::vector<std::string>{"(none)"};
  }
  // Both records go together: log holds the gestures and performs the values written, and a press
  // can leave a gesture without a value.
  void clearLog() {
    rig.delegate.log.clear();
    rig.delegate.performs.clear();
  }

  // Declared before rig because members are built in this order and rig's initializer reads
  // temp.folder. The folder also outlives the editor that uses it.
  TempFolder temp;
  EditorRig rig{1280, 720, temp.folder};
};

TEST_F(Menus, PickingTheOtherModeWritesPhaseModeOnceAndTheActiveOneNothing) {
  rig.graphics.Click(kPhaseX, kBarY);
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"[x]Zero Latency", "Natural Phase"}));
  // The list opens centred under the field, 2 px below it.
  EXPECT_FLOAT_EQ(shownList(rig.graphics)->rootList().x, kPhaseX - 100);
  // The field ends at 3.5 + 24 = 27.5, so the list starts at 29.5.
  EXPECT_FLOAT_EQ(shownList(rig.graphics)->rootList().y, 27.5f + 2);
  // The opening press is the framework's empty gesture on the bound parameter.
  EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{"begin 3", "end 3"}));
  // Without this the opening press's begin and end would still be in the log when the pick's own
  // gesture is compared.
  clearLog();

  rig.graphics.AdvanceTimeMs(500);
  ASSERT_TRUE(pressRow(rig.graphics, "Natural Phase"));
  EXPECT_EQ(shownList(rig.graphics), nullptr);
  // The 3 is PhaseMode's id written out, so these texts change if the parameter's place in the
  // enum does.
  EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{"begin 3", "end 3"}));
  ASSERT_EQ(rig.delegate.performs.size(), 1u);
  EXPECT_EQ(rig.delegate.performs[0].id, ParamIndex::PhaseMode);
  EXPECT_DOUBLE_EQ(rig.delegate.performs[0].normalized, 1.0);
  // No frame has been stepped since the press, so the pick itself must update the field. A change
  // from the host is only expected to show after a StepFrame.
  EXPECT_DOUBLE_EQ(phase()->GetValue(), 1.0);  // the field shows it at once

  rig.graphics.AdvanceTimeMs(500);
  rig.graphics.Click(kPhaseX, kBarY);
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"Zero Latency", "[x]Natural Phase"}));
  clearLog();
  rig.graphics.AdvanceTimeMs(500);
  // The row is already checked, so picking it must leave no gesture at all, not even an empty one.
  ASSERT_TRUE(pressRow(rig.graphics, "Natural Phase"));
  EXPECT_TRUE(rig.delegate.log.empty());
  EXPECT_TRUE(rig.delegate.performs.empty());
}

TEST_F(Menus, ARightPressOnThePhaseFieldOpensTheHostsMenuInstead) {
  rig.graphics.Click(kPhaseX, kBarY, iplug::IMouseMod(false, true));
  EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{"menu 3"}));
  EXPECT_EQ(shownList(rig.graphics), nullptr);
}

TEST_F(Menus, ThePhaseFieldFollowsTheHostFromTheNextFrame) {
  // Set goes straight to the parameter, past the control, which is why a frame is stepped before
  // the field is read.
  rig.delegate.params[ParamIndex::PhaseMode].Set(1.0);  // automation, a restore, a preset
  rig.graphics.StepFrame();
  EXPECT_DOUBLE_EQ(phase()->GetValue(), 1.0);
  rig.graphics.Click(kPhaseX, kBarY);
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"Zero Latency", "[x]Natural Phase"}));
  clearLog();
  rig.graphics.AdvanceTimeMs(500);
  ASSERT_TRUE(pressRow(rig.graphics, "Zero Latency"));  // the way back is open
  ASSERT_EQ(rig.delegate.performs.size(), 1u);
  EXPECT_DOUBLE_EQ(rig.delegate.performs[0].normalized, 0.0);
  EXPECT_DOUBLE_EQ(phase()->GetValue(), 0.0);
}

TEST_F(Menus, ADoubleClickOnAFieldLeavesItsListOpen) {
  for (const float x : {kPhaseX, kAnalyzerX, kOptionsX}) {
    rig.graphics.AdvanceTimeMs(1000);
    rig.graphics.Click(x, kBarY);
    rig.graphics.AdvanceTimeMs(80);
    // Only 80 ms after the first click, so the pair counts as a double click. The 1000 ms steps
    // keep the other presses apart from it.
    rig.graphics.Click(x, kBarY);
    EXPECT_NE(shownList(rig.graphics), nullptr) << x;
    rig.graphics.AdvanceTimeMs(1000);
    rig.graphics.Click(300, 600);  // beside the list: closes it
    EXPECT_EQ(shownList(rig.graphics), nullptr) << x;
  }
  // Only the values are checked: opening the phase list leaves an empty begin and end in the log.
  EXPECT_TRUE(rig.delegate.performs.empty());
}

TEST_F(Menus, EveryAnalyzerChoiceButFreezeRewritesTheFile) {
  struct Case {
    const char* row;
    const char* fileAfter;  // speed tilt range pre post sidechain peakHold, or "" for no file
  };
  // The cases build on each other, so their order matters. Speed/Fast gives 3211110, Very slow
  // turns the first digit to 0, and 6 dB/oct, the fifth tilt row, turns the second to 4. That
  // label holds a slash of its own, so a row's path can't be cut at every slash.
  const Case cases[] = {
      {"Speed/Fast", "3211110"},   {"Speed/Very slow", "0211110"}, {"Tilt/6 dB/oct", "0411110"},
      {"Range/120 dB", "0421110"}, {"Input signal", "0420110"},    {"Output signal", "0420010"},
      {"Sidechain", "0420000"},    {"Peak hold", "0420001"},       {"Freeze", ""},
  };
  for (const Case& c : cases) {
    // With the file gone, any digits found afterwards were written by this press, and Freeze can
    // show that it writes nothing. The settings themselves live on in the view, so each rewrite
    // still carries the earlier choices.
    std::filesystem::remove(std::filesystem::path(temp.folder) / "analyzer.txt");
    rig.graphics.AdvanceTimeMs(1000);
    rig.graphics.Click(kAnalyzerX, kBarY);
    ASSERT_TRUE(pressRow(rig.graphics, c.row)) << c.row;
    EXPECT_EQ(shownList(rig.graphics), nullptr) << c.row;
    // Keeping only the digits makes the check independent of key names and separators. It relies
    // on one-digit values, on keys without digits and on the order in which the file lists them.
    std::string digits;
    for (const char ch : temp.read("analyzer.txt"))
      if (ch >= '0' && ch <= '9') digits += ch;
    EXPECT_EQ(digits, c.fileAfter) << c.row;
  }
  EXPECT_TRUE(rig.view.analyzerSettings().freeze);
  EXPECT_EQ(rig.view.analyzerSettings().tilt, 4);

  // Each sub-menu checks exactly its current row; the toggles show their state.
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kAnalyzerX, kBarY);
  EXPECT_EQ(shownLabels(),
            (std::vector<std::string>{"Speed", "Tilt", "Range", "", "Input signal", "Output signal",
                                      "Sidechain", "", "[x]Freeze", "[x]Peak hold"}));
  orvane::ui::PopupList* list = shownList(rig.graphics);
  const auto& rows = *list->rootList().rows;
  // The indices follow the top-level order checked just above: 0 is Speed, 1 is Tilt and 2 is
  // Range.
  EXPECT_EQ(labelsOf(rows[0].children),
            (std::vector<std::string>{"[x]Very slow", "Slow", "Medium", "Fast"}));
  EXPECT_EQ(labelsOf(rows[1].children),
            (std::vector<std::string>{"0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct",
                                      "[x]6 dB/oct"}));
  EXPECT_EQ(labelsOf(rows[2].children), (std::vector<std::string>{"60 dB", "90 dB", "[x]120 dB"}));
}

TEST_F(Menus, NotesKeepsTheFlagsAnotherInstanceWrote) {
  // Written after SetUp has opened the editor, so this view still has showAllRanges off and the
  // menu shows it unchecked.
  temp.write("display.txt", "showAllRanges=1\npanelTop=1\n");  // another instance, since
  rig.graphics.Click(kOptionsX, kBarY);
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"Show all Ranges", "Notes"}));
  ASSERT_TRUE(pressRow(rig.graphics, "Notes"));
  EXPECT_TRUE(rig.view.notes.load());
  EXPECT_FALSE(rig.view.showAllRanges.load());
  // Only notes comes from this view. The two flags already in the file keep their 1 although the
  // view's own showAllRanges is false, and panelMini, which the file lacked, is added as 0.
  EXPECT_EQ(temp.read("display.txt"), "showAllRanges=1\nnotes=1\npanelTop=1\npanelMini=0\n");

  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kOptionsX, kBarY);
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"Show all Ranges", "[x]Notes"}));
  ASSERT_TRUE(pressRow(rig.graphics, "Show all Ranges"));
  EXPECT_TRUE(rig.view.showAllRanges.load());
  // The file already said so: left as it was.
  EXPECT_EQ(temp.read("display.txt"), "showAllRanges=1\nnotes=1\npanelTop=1\npanelMini=0\n");
}

TEST_F(Menus, HelpOpensTheManualThroughTheLaunchHook) {
  std::vector<std::vector<std::string>> launched;
  rig.graphics.SetLaunchFunc([&launched](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  rig.graphics.Click(kHelpX, kBarY, iplug::IMouseMod(false, true));  // the right button: nothing
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kHelpX, kBarY);
  // One launch for two presses also proves that the right press started nothing.
  ASSERT_EQ(launched.size(), 1u);
  ASSERT_EQ(launched[0].size(), 2u);
  EXPECT_EQ(launched[0][0], "xdg-open");
  const std::string& url = launched[0][1];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  const std::string path = "/orvane-eq/manual/1.0.0/";
  // Must hold before the subtraction below, which would wrap around for a shorter text.
  ASSERT_GT(url.size(), path.size());
  EXPECT_EQ(url.substr(url.size() - path.size()), path);
}

TEST_F(Menus, FieldsAndTheHelpButtonDrawTheirFaces) {
  // Marks everything for redrawing, so the pixels read below come from a fresh frame.
  rig.graphics.SetAllControlsDirty();
  ASSERT_TRUE(rig.graphics.StepFrame());
  // Inside each field, below its text, and inside the help button's round face.
  const iplug::igraphics::IColor field(255, 31, 36, 45);
  for (const float x : {988.f + 4, 1108.f + 4, 1190.f + 4})
    EXPECT_EQ(rig.graphics.GetPixel(int(x), 22), field) << x;
  // The button's centre is (1260, 15.5) and its radius 12. This point is 8.5 below the centre,
  // inside the circle; the corner point (1249, 5) is about 15 away, outside it.
  EXPECT_EQ(rig.graphics.GetPixel(1260, 24), field);
  // The help button is round: its square's corner is the bar.
  EXPECT_EQ(rig.graphics.GetPixel(1249, 5), iplug::igraphics::IColor(255, 21, 23, 27));
}

}  // namespace
