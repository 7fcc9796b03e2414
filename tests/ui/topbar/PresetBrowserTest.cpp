// The preset bar with real files in a temporary preset folder: the arrows (previous at x 680,
// next at 856, 22 wide) and the name field (704, 150 wide), all from y 3.5, 24 high in a
// 1280 x 720 window; its menu, typed names, the delete confirmation, the folder reveal and
// dropped files.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/EditorRig.h"
#include "tests/ui/topbar/TopBarSupport.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"
#include "ui/topbar/PresetBrowser.h"

namespace {

using namespace uitest;
using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;
using orvane::BandField;
using orvane::ParamIndex;
using orvane::paramOf;
using orvane::state::PresetRef;
using orvane::state::Value;
namespace fs = std::filesystem;
namespace presets = orvane::presets;

constexpr float kBarY = 15.5f;
constexpr float kPrevX = 680 + 11;
constexpr float kNameX = 704 + 75;
constexpr float kNextX = 856 + 11;
const std::string kEllipsis = "\xE2\x80\xA6";

// A folder name that a shell would split or expand, and that is not ASCII.
struct Browser : ::testing::Test {
  Browser() {
    folder = (temp.root / "Orvane EQ \"quoted\" $(x) \xC3\xBCml").string();
    ::setenv("ORVANE_PRESET_DIR", folder.c_str(), 1);
    rig = std::make_unique<EditorRig>(1280, 720, folder);
  }
  ~Browser() override { ::unsetenv("ORVANE_PRESET_DIR"); }
  void SetUp() override {
    ASSERT_TRUE(rig->graphics.IsValid());
    fs::create_directories(folder);
    rig->graphics.SetLaunchFunc([this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return true;
    });
    rig->open();
    rig->graphics.StepFrame();
  }

  // A preset whose band-0 gain is the given value, written as the preset layer writes it.
  void savePreset(const std::string& name, double gain) {
    ASSERT_TRUE(presets::save(
        folder, name, {{paramOf(0, BandField::Active), 1.0}, {paramOf(0, BandField::Gain), gain}}));
  }
  // The user preset becomes current, as a pick or a host restore would make it.
  void loadUser(const std::string& name) {
    std::vector<Value> values;
    ASSERT_TRUE(presets::load(folder, name, values)) << name;
    rig->presets.load({2, name}, values);
  }
  fs::path file(const std::string& name) const {
    return fs::path(folder) / (name + ".orvanepreset");
  }
  PresetRef current() const { return rig->presets.current.ref(); }
  double value(int id) const { return rig->delegate.params[id].Value(); }
  void later() { rig->graphics.AdvanceTimeMs(1000); }
  void clearLog() {
    rig->delegate.log.clear();
    rig->delegate.performs.clear();
  }
  void openMenu() {
    later();
    rig->graphics.Click(kNameX, kBarY);
  }
  // Chooses a command of the preset menu; what it opens shows on the next frame.
  void command(const std::string& label) {
    openMenu();
    ASSERT_TRUE(pressRow(rig->graphics, label)) << label;
    rig->graphics.StepFrame();
  }
  std::vector<std::string> shownLabels() {
    orvane::ui::PopupList* list = shownList(rig->graphics);
    return list ? labelsOf(*list->rootList().rows) : std::vector<std::string>{"(none)"};
  }
  void expectOneBatch() const {
    const auto& log = rig->delegate.log;
    const size_t n = rig->delegate.performs.size();
    ASSERT_EQ(log.size(), 2 * n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(log[i], "begin " + std::to_string(rig->delegate.performs[i].id));
      EXPECT_EQ(log[n + i], "end " + std::to_string(rig->delegate.performs[i].id));
    }
  }

  TempFolder temp;
  std::string folder;
  std::unique_ptr<EditorRig> rig;
  std::vector<std::vector<std::string>> launched;
};

TEST_F(Browser, ArrowsStepThroughFactoryThenUserPresetsSkippingUnreadableOnes) {
  savePreset("Alpha", 3.0);
  savePreset("Beta", -4.0);
  std::ofstream(file("Broken"), std::ios::binary) << "not a preset";
  const auto& factory = presets::factory();
  ASSERT_EQ(factory.size(), 13u);
  rig->presets.load({1, factory.back().name}, factory.back().values);
  clearLog();

  const int gain = paramOf(0, BandField::Gain);
  rig->graphics.Click(kNextX, kBarY);
  EXPECT_EQ(current().name, "Alpha");
  EXPECT_DOUBLE_EQ(value(gain), 3.0);
  expectOneBatch();
  EXPECT_FALSE(rig->delegate.performs.empty());

  later();
  rig->graphics.Click(kNextX, kBarY);
  EXPECT_EQ(current().name, "Beta");
  later();
  rig->graphics.Click(kNextX, kBarY);  // past the unreadable file, round to the first factory
  EXPECT_EQ(current().kind, 1);
  EXPECT_EQ(current().name, factory.front().name);
  later();
  rig->graphics.Click(kPrevX, kBarY);
  EXPECT_EQ(current().name, "Beta");

  // A double click on an arrow steps twice.
  later();
  rig->graphics.Click(kPrevX, kBarY);
  rig->graphics.AdvanceTimeMs(80);
  rig->graphics.Click(kPrevX, kBarY);
  EXPECT_EQ(current().name, factory.back().name);
}

TEST_F(Browser, TheMenuListsFactoryAndUserPresetsWithSubFolders) {
  savePreset("Kick", 1.0);
  savePreset("Drums/Snare", 2.0);
  savePreset("Drums/Tom", 3.0);
  savePreset("Mix/Bus/Glue", 4.0);
  openMenu();
  std::vector<std::string> expected{"(-)Factory"};
  for (const auto& f : presets::factory()) expected.push_back(f.name);
  for (const char* l : {"", "(-)User", "Kick", "Drums", "Mix/Bus", "", "Save",
                        "Save As\xE2\x80\xA6", "(-)Rename\xE2\x80\xA6", "(-)Delete", "Open folder"})
    expected.push_back(l);
  EXPECT_EQ(shownLabels(), expected);
  const auto& rows = *shownList(rig->graphics)->rootList().rows;
  EXPECT_EQ(labelsOf(rows[17].children), (std::vector<std::string>{"Snare", "Tom"}));
  EXPECT_EQ(labelsOf(rows[18].children), (std::vector<std::string>{"Glue"}));

  ASSERT_TRUE(pressRow(rig->graphics, "Drums/Tom"));
  EXPECT_EQ(current().kind, 2);
  EXPECT_EQ(current().name, "Drums/Tom");
  EXPECT_DOUBLE_EQ(value(paramOf(0, BandField::Gain)), 3.0);
  openMenu();
  const auto& again = *shownList(rig->graphics)->rootList().rows;
  EXPECT_EQ(labelsOf(again[17].children), (std::vector<std::string>{"Snare", "[x]Tom"}));
  EXPECT_TRUE(again[again.size() - 3].enabled);  // Rename…
  EXPECT_TRUE(again[again.size() - 2].enabled);  // Delete

  // A double click on the name field leaves the menu open.
  later();
  rig->graphics.Click(300, 600);
  later();
  rig->graphics.Click(kNameX, kBarY);
  rig->graphics.AdvanceTimeMs(80);
  rig->graphics.Click(kNameX, kBarY);
  EXPECT_NE(shownList(rig->graphics), nullptr);
}

TEST_F(Browser, SaveAsWritesTheTypedNameAndNeverOverwrites) {
  // With no preset, Save asks for a name as Save As does.
  EXPECT_EQ(current().kind, 0);
  command("Save");
  ASSERT_EQ(rig->graphics.GetTextEntryControl(), rig->graphics.GetControlWithTag(3));
  EXPECT_EQ(rig->graphics.GetTextEntryText(), "");
  EXPECT_EQ(rig->graphics.GetTextEntryRECT(), IRECT(706, 5.5f, 852, 25.5f));
  // The name field is outlined in amber while the entry is open (its left edge, x 704).
  rig->graphics.SetAllControlsDirty();
  ASSERT_TRUE(rig->graphics.StepFrame());
  EXPECT_EQ(rig->graphics.GetPixel(704, 15), IColor(255, 214, 170, 85));
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith("My Preset  "));
  EXPECT_TRUE(fs::is_regular_file(file("My Preset")));
  EXPECT_EQ(current().name, "My Preset");
  EXPECT_FALSE(rig->presets.modified());

  command("Save As\xE2\x80\xA6");
  EXPECT_EQ(rig->graphics.GetTextEntryText(), "My Preset");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith("My Preset"));
  EXPECT_TRUE(fs::is_regular_file(file("My Preset (2)")));
  EXPECT_EQ(current().name, "My Preset (2)");

  // Refused characters are dropped; a name of nothing but them saves nothing.
  command("Save As\xE2\x80\xA6");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith("??**"));
  EXPECT_EQ(presets::list(folder).size(), 2u);
  EXPECT_EQ(current().name, "My Preset (2)");

  // Save on a user preset overwrites its file with the live values.
  const int q = paramOf(2, BandField::Q);
  rig->delegate.params[q].Set(7.0);
  EXPECT_TRUE(rig->presets.modified());
  command("Save");
  EXPECT_FALSE(rig->graphics.IsInPlatformTextEntry());
  std::vector<Value> stored;
  ASSERT_TRUE(presets::load(folder, "My Preset (2)", stored));
  EXPECT_NE(std::find_if(stored.begin(), stored.end(),
                         [q](const Value& v) { return v.id == q && v.value == 7.0; }),
            stored.end());
  EXPECT_FALSE(rig->presets.modified());
  EXPECT_EQ(presets::list(folder).size(), 2u);

  // A dismissed field saves nothing and lets go of the amber outline.
  command("Save As\xE2\x80\xA6");
  rig->graphics.DismissTextEntry();
  rig->graphics.StepFrame();  // notices the field has gone
  rig->graphics.SetAllControlsDirty();
  ASSERT_TRUE(rig->graphics.StepFrame());
  EXPECT_NE(rig->graphics.GetPixel(704, 15), IColor(255, 214, 170, 85));
}

// Double-clicking "Save As…" as one would a file: the field opens with the offered name and
// the second press touches neither it nor the band panel under the closed list.
TEST_F(Browser, ADoubleClickOnSaveAsOnlyOpensTheField) {
  // 896 x 504 is compact: the name field is (437, 3.5, 82, 24), its menu starts at x 378, y
  // 29.5. Below 5 px of padding: the Factory header and 13 presets, a separator, the User
  // header, "Mine", a separator and "Save" (17 rows of 18, two of 7) put "Save As…" at y
  // 354.5 to 372.5.
  rig = std::make_unique<EditorRig>(896, 504, folder);
  rig->open();
  auto& g = rig->graphics;
  savePreset("Mine", 1.0);
  loadUser("Mine");
  rig->delegate.params[paramOf(0, BandField::Active)].Set(1.0);
  rig->background()->state().model.selected = 0;  // band 1: its panel lies under the menu
  g.StepFrame(400);
  clearLog();

  g.Click(437 + 41, kBarY);
  ASSERT_EQ(shownLabels().at(19), "Save As" + kEllipsis);
  const float x = 398, y = 363.5f;
  later();
  g.Click(x, y);
  g.StepFrame();  // the field opens
  g.AdvanceTimeMs(60);
  g.Click(x, y);
  g.StepFrame();
  EXPECT_EQ(g.GetTextEntryControl(), g.GetControlWithTag(3));
  EXPECT_EQ(g.GetTextEntryText(), "Mine");
  EXPECT_EQ(shownList(g), nullptr);
  EXPECT_EQ(presets::list(folder), std::vector<std::string>{"Mine"});
  EXPECT_TRUE(rig->delegate.performs.empty());
  EXPECT_TRUE(rig->delegate.log.empty());
  // The field is still the user's to answer.
  ASSERT_TRUE(g.CompleteTextEntryWith("Yours"));
  EXPECT_EQ(presets::list(folder), (std::vector<std::string>{"Mine", "Yours"}));
  EXPECT_EQ(current().name, "Yours");
}

TEST_F(Browser, AnOverlyLongTypedNameIsShortenedAndSaved) {
  // 300 typed characters, the last ones two-byte: the file system takes at most 255 bytes a
  // name, and the temporary, the extension and a number must still fit.
  const std::string typed =
      std::string(250, 'k') + std::string(25, ' ') + "\xC3\xA4\xC3\xA4\xC3\xA4";
  command("Save As\xE2\x80\xA6");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith(typed.c_str()));
  const std::vector<std::string> names = presets::list(folder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(current().name, names[0]);
  EXPECT_EQ(names[0], std::string(presets::kMaxNameBytes, 'k'));
  // Saved again under the same name, it is numbered and still fits.
  command("Save As\xE2\x80\xA6");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith(typed.c_str()));
  EXPECT_EQ(presets::list(folder).size(), 2u);
  EXPECT_EQ(current().name, std::string(presets::kMaxNameBytes, 'k') + " (2)");
}

TEST_F(Browser, RenameActsOnThePresetTheFieldWasOpenedFor) {
  savePreset("Old", 2.0);
  savePreset("Other", 5.0);
  loadUser("Old");
  rig->presets.copyAB();  // the hidden slot shows the same preset

  command("Rename\xE2\x80\xA6");
  EXPECT_EQ(rig->graphics.GetTextEntryText(), "Old");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith("New"));
  EXPECT_FALSE(fs::exists(file("Old")));
  EXPECT_TRUE(fs::is_regular_file(file("New")));
  EXPECT_EQ(current().name, "New");
  EXPECT_EQ(rig->presets.slots.copy().other.ref.name, "New");
  EXPECT_FALSE(rig->presets.modified());

  // The host restores another preset while the field is open: the field's preset is renamed,
  // the other one and the current preset are left alone.
  command("Rename\xE2\x80\xA6");
  loadUser("Other");
  ASSERT_TRUE(rig->graphics.CompleteTextEntryWith("Renamed"));
  EXPECT_TRUE(fs::is_regular_file(file("Renamed")));
  EXPECT_TRUE(fs::is_regular_file(file("Other")));
  EXPECT_FALSE(fs::exists(file("New")));
  EXPECT_EQ(current().name, "Other");
  EXPECT_EQ(rig->presets.slots.copy().other.ref.name, "Renamed");
}

// A press outside a name field abandons it as Escape does (Escape may never reach the editor in
// some hosts); a press outside a value field keeps the typed value. On the graph's empty part
// and on the corner grip alike.
TEST_F(Browser, APressElsewhereAbandonsANameAndKeepsATypedValue) {
  savePreset("Mine", 1.0);
  loadUser("Mine");
  auto& g = rig->graphics;
  const float wetX = 1280 - 88 + 41, wetTextY = 38 + 38 - 12;
  struct Press {
    const char* name;
    float x, y;
  };
  const Press presses[] = {{"graph", 300, 600}, {"grip", 1275, 715}};
  struct Field {
    const char* name;
    const char* command;  // a preset menu command, or null for the WET value
  };
  const Field fields[] = {
      {"save as", "Save As\xE2\x80\xA6"}, {"rename", "Rename\xE2\x80\xA6"}, {"wet", nullptr}};
  for (const Field& f : fields) {
    for (const Press& p : presses) {
      SCOPED_TRACE(std::string(f.name) + " then a press on the " + p.name);
      loadUser("Mine");
      rig->delegate.params[ParamIndex::Wet].Set(40.0);
      g.StepFrame();
      clearLog();
      if (f.command) {
        command(f.command);
      } else {
        later();
        g.Click(wetX, wetTextY);
        g.StepFrame(300);
      }
      ASSERT_TRUE(g.IsInPlatformTextEntry());
      EXPECT_TRUE(g.TypeText(f.command ? "Typed" : "50"));
      later();
      g.Click(p.x, p.y);
      EXPECT_FALSE(g.IsInPlatformTextEntry());
      g.StepFrame();  // the browser notices its field has gone
      g.SetAllControlsDirty();
      ASSERT_TRUE(g.StepFrame());
      EXPECT_NE(g.GetPixel(704, 15), IColor(255, 214, 170, 85));
      EXPECT_EQ(presets::list(folder), std::vector<std::string>{"Mine"});
      EXPECT_EQ(current().name, "Mine");
      if (f.command) {
        EXPECT_TRUE(rig->delegate.performs.empty());
        EXPECT_EQ(value(ParamIndex::Wet), 40.0);
      } else {
        EXPECT_EQ(value(ParamIndex::Wet), 50.0);
        EXPECT_EQ(rig->delegate.log, (std::vector<std::string>{"begin 4", "end 4"}));
      }
    }
  }
}

TEST_F(Browser, DeleteAsksFirstAndDeletesThePresetItNamed) {
  savePreset("Doomed", 1.0);
  savePreset("Kept", 2.0);
  loadUser("Doomed");

  command("Delete");
  EXPECT_EQ(shownLabels(), (std::vector<std::string>{"(-)Delete \"Doomed\"?", "Delete", "Cancel"}));
  ASSERT_TRUE(pressRow(rig->graphics, "Cancel"));
  EXPECT_TRUE(fs::exists(file("Doomed")));

  command("Delete");
  ASSERT_TRUE(pressRow(rig->graphics, "Delete"));
  EXPECT_FALSE(fs::exists(file("Doomed")));
  EXPECT_EQ(current().kind, 0);

  // A host restore between the question and the answer: the preset asked about goes.
  loadUser("Kept");
  savePreset("Doomed", 1.0);
  command("Delete");
  loadUser("Doomed");  // the question still names Kept
  ASSERT_TRUE(pressRow(rig->graphics, "Delete"));
  EXPECT_FALSE(fs::exists(file("Kept")));
  EXPECT_TRUE(fs::exists(file("Doomed")));
  EXPECT_EQ(current().name, "Doomed");
}

TEST_F(Browser, ALinkedPresetIsDeletedAsALinkOnly) {
  const fs::path outside = temp.root / "elsewhere.orvanepreset";
  ASSERT_TRUE(presets::save(temp.root.string(), "elsewhere", {{paramOf(1, BandField::Gain), 2.0}}));
  fs::create_symlink(outside, file("Linked"));
  loadUser("Linked");
  command("Delete");
  ASSERT_TRUE(pressRow(rig->graphics, "Delete"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(file("Linked"))));
  EXPECT_TRUE(fs::is_regular_file(outside));
  EXPECT_EQ(current().kind, 0);
}

TEST_F(Browser, OpenFolderRevealsItAsOneArgument) {
  fs::remove_all(folder);
  command("Open folder");
  EXPECT_TRUE(fs::is_directory(folder));  // made first, so there is something to show
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", folder}));
}

TEST_F(Browser, ADroppedPresetLoadsAndABadFileChangesNothing) {
  const fs::path dropped = temp.root / "Warm Lows.orvanepreset";
  ASSERT_TRUE(
      presets::save(temp.root.string(), "Warm Lows",
                    {{paramOf(4, BandField::Active), 1.0}, {paramOf(4, BandField::Gain), -6.0}}));
  EXPECT_TRUE(rig->graphics.Drop(kNameX, kBarY, dropped.c_str()));
  EXPECT_EQ(current().name, "Warm Lows");
  EXPECT_TRUE(fs::is_regular_file(file("Warm Lows")));
  EXPECT_DOUBLE_EQ(value(paramOf(4, BandField::Gain)), -6.0);

  const fs::path bad = temp.root / "Bad.orvanepreset";
  std::ofstream(bad, std::ios::binary) << "OVPR but nothing else";
  clearLog();
  EXPECT_TRUE(rig->graphics.Drop(kNextX, kBarY, bad.c_str()));
  EXPECT_EQ(current().name, "Warm Lows");
  EXPECT_TRUE(rig->delegate.performs.empty());
  EXPECT_EQ(presets::list(folder), std::vector<std::string>{"Warm Lows"});
}

// The name field's text box (x 708 to 840), as drawn.
std::vector<IColor> nameText(iplug::igraphics::IGraphicsOffscreen& g) {
  g.SetAllControlsDirty();
  g.StepFrame();
  std::vector<IColor> px;
  for (int y = 6; y < 25; ++y)
    for (int x = 708; x < 840; ++x) px.push_back(g.GetPixel(x, y));
  return px;
}

TEST_F(Browser, TheNameIsMarkedModifiedByAnyChangeButBypass) {
  savePreset("Plain", 1.0);
  const std::vector<IColor> none = nameText(rig->graphics);
  loadUser("Plain");
  const std::vector<IColor> plain = nameText(rig->graphics);
  EXPECT_NE(plain, none);  // "Plain", not "No Preset"
  rig->delegate.params[ParamIndex::Bypass].Set(1.0);
  EXPECT_EQ(nameText(rig->graphics), plain);
  rig->delegate.params[paramOf(5, BandField::Frequency)].Set(3000.0);
  const std::vector<IColor> marked = nameText(rig->graphics);
  EXPECT_NE(marked, plain);
  // The mark goes when the preset is saved with the change.
  command("Save");
  EXPECT_EQ(nameText(rig->graphics), plain);
}

TEST(PresetLabel, ShortensByWholeCharactersAndKeepsTheModifiedMark) {
  // Fits by byte count, so the cuts are easy to follow.
  struct Case {
    const char* label;
    size_t room;
    const char* shown;
  };
  const Case cases[] = {
      {"Bright Vocal", 12, "Bright Vocal"},
      {"Bright Vocal", 11, "Bright V\xE2\x80\xA6"},
      {"Bright Vocal *", 12, "Bright \xE2\x80\xA6 *"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       6, "Gr\xE2\x80\xA6"},  // never half of a two-byte character
      {"\xC3\xBC\xC3\xBC *", 4, "\xE2\x80\xA6 *"},
      {"Name", 1, "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    const auto fits = [&c](const std::string& s) { return s.size() <= c.room; };
    EXPECT_EQ(orvane::ui::shortenLabel(c.label, fits), c.shown) << c.label << " in " << c.room;
  }
}

}  // namespace
