/*
 * Shows the current preset's name between two step arrows and runs the preset menu, its name field
 * and its delete confirmation. A press goes to step or showMenu, and a chosen row comes back to
 * act, which works on PresetLoad at once or leaves a Pending action. IsDirty carries that action
 * out on the next frame and compares the label with the one last drawn. Names that a later step
 * depends on wait in members: userNames for the open menu, entryTarget for a rename, deleteTarget
 * for a confirmation.
 */
#include "ui/topbar/PresetBrowser.h"

#include <utility>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Presets.h"
#include "ui/topbar/FieldFace.h"
#include "ui/PopupList.h"
#include "ui/StoredLayout.h"
#include "ui/ValueEntry.h"

namespace orvane::ui {

using namespace iplug::igraphics;
using iplug::IMouseMod;
using state::kFactoryPreset;
using state::kNoPreset;
using state::kUserPreset;
using state::PresetRef;

namespace {

// Menu ids: the commands, the delete confirmation's answers, then the presets.
constexpr int kSave = 1, kSaveAs = 2, kRename = 3, kDelete = 4, kOpenFolder = 5;
// act has no branch for kCancelDelete, so choosing it leaves the preset alone.
constexpr int kConfirmDelete = 6, kCancelDelete = 7;
constexpr int kFirstFactory = 100;
// User ids are open-ended, so factory ids must stay below 1000: factory index 7 is 107, user index
// 2 is 1002.
constexpr int kFirstUser = 1000;

bool contains(const IRECT& r, float x, float y) {
  // Right and bottom edges are outside, so touching rectangles never both claim a point, and an
  // empty one claims none.
  return !r.Empty() && x >= r.L && x < r.R && y >= r.T && y < r.B;
}

class PresetBrowser : public IControl {
 public:
  enum Typing { kNone = 0, kSavingAs = 1, kRenaming = 2 };
  // What a menu command left for the next frame: a field or a second menu cannot open while
  // the first menu is closing.
  enum class Pending { Nothing, OpenSaveAs, OpenRename, ConfirmDelete };

  PresetBrowser(const IRECT& bounds, PresetLoad& presets)
      : IControl(bounds), presetLoad(&presets), folder(presets.folder) {}

  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    if (!mod.L) return;
    if (contains(item(topitem::kPrevPreset), x, y))
      step(-1);
    else if (contains(item(topitem::kNextPreset), x, y))
      step(+1);
    else if (contains(item(topitem::kPresetName), x, y))
      showMenu(presetMenu());
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }

  void OnDrop(const char* path) override {
    if (presetLoad->import(path)) GetUI()->SetAllControlsDirty();
    SetDirty(false);
  }

  void OnTextEntryCompletion(const char* str, int) override {
    // Copied before the reset below, since the answer's meaning depends on which field was open.
    const Typing t = typing;
    const std::optional<std::string> answer = entry.typed(str ? str : "");
    typing = kNone;
    SetDirty(false);
    // Without an answer nothing is saved or renamed, but typing is already cleared, so the outline
    // returns to its normal colour.
    if (!answer) return;
    if (t == kSavingAs)
      presetLoad->saveAs(*answer);
    else if (t == kRenaming)
      renameTo(*answer);
  }

  bool IsDirty() override {
    if (entry.lost(*this)) {
      typing = kNone;
      SetDirty(false);
    }
    const Pending action = pending;
    // Cleared before acting, so a request is carried out once and not again on the next frame.
    pending = Pending::Nothing;
    if (action == Pending::ConfirmDelete)
      confirmDelete();
    else if (action == Pending::OpenRename)
      openEntry(kRenaming);
    else if (action == Pending::OpenSaveAs)
      openEntry(kSavingAs);
    // Picks up changes of preset or modified mark that were made outside this control.
    if (label() != lastLabel) SetDirty(false);
    return IControl::IsDirty();
  }

  void Draw(IGraphics& g) override {
    lastLabel = label();
    const IText text(kFieldTextSize, kTextColour, kFontRegular);
    const char* glyphs[] = {"\xE2\x80\xB9", "\xE2\x80\xBA"};  // ‹ ›
    for (int i = 0; i < 2; ++i) {
      const IRECT arrow = item(i == 0 ? topitem::kPrevPreset : topitem::kNextPreset);
      drawFieldFace(g, arrow);
      g.DrawText(text, glyphs[i], arrow);
    }
    const IRECT name = item(topitem::kPresetName);
    drawFieldFace(g, name, 4.0f, typing != kNone ? kAmberColour : kFieldBorderColour);
    // The 14 px on the right keep the text clear of the caret, which starts 11 px from the edge.
    const IRECT box(name.L + 4.0f, name.T, name.R - 14.0f, name.B);
    const float width = box.W();
    const auto fits = [&g, &text, width](const std::string& s) {
      // Measured in a very wide box, so that the result is the text's own width and not the
      // field's.
      IRECT measured(0.0f, 0.0f, 10000.0f, 20.0f);
      g.MeasureText(text, s.c_str(), measured);
      return measured.W() <= width;
    };
    g.DrawText(text, shortenLabel(lastLabel, fits).c_str(), box);
    const float cy = name.MH();
    g.PathClear();
    g.PathMoveTo(name.R - 11.0f, cy - 1.0f);
    g.PathLineTo(name.R - 5.0f, cy - 1.0f);
    g.PathLineTo(name.R - 8.0f, cy + 2.5f);
    g.PathClose();
    g.PathFill(kCaretColour);
  }

 private:
  IRECT item(int i) const {
    const IGraphics* g = GetUI();
    // Computed from the current window size at each call, so drawing and hit tests agree after a
    // resize.
    return computeLayout(float(g->Width()), float(g->Height())).topItems[i].toIRECT();
  }

  std::string label() const {
    const PresetRef ref = presetLoad->current.ref();
    if (ref.kind == kNoPreset) return "No Preset";
    return leafOf(ref.name) + (presetLoad->modified() ? " *" : "");
  }

  void pick(const PresetRef& ref) {
    if (presetLoad->pick(ref)) GetUI()->SetAllControlsDirty();
  }

  void step(int direction) {
    if (presetLoad->step(direction)) GetUI()->SetAllControlsDirty();
    SetDirty(false);
  }

  // The rename the name field was opened for, on the preset named then: a host restore while
  // the field was open must not rename whatever became current.
  void renameTo(const std::string& typed) {
    const std::string old = entryTarget;
    entryTarget.clear();
    presetLoad->rename(old, typed);
  }

  std::vector<MenuRow> presetMenu() {
    // Held in a member because the user ids index this very list; a folder that changes while the
    // menu is open cannot shift a choice to another name.
    userNames = presets::list(folder);
    const PresetRef cur = presetLoad->current.ref();
    std::vector<MenuRow> rows;
    rows.push_back(menuRow("Factory", -1, false));
    const auto& factory = presets::factory();
    for (size_t i = 0; i < factory.size(); ++i)
      rows.push_back(menuRow(factory[i].name, kFirstFactory + int(i), true,
                             cur.kind == kFactoryPreset && cur.name == factory[i].name));
    rows.push_back(menuRow("", -1));
    rows.push_back(menuRow("User", -1, false));
    for (size_t j = 0; j < userNames.size(); ++j) {
      const std::string& name = userNames[j];
      MenuRow preset = menuRow(leafOf(name), kFirstUser + int(j), true,
                               cur.kind == kUserPreset && cur.name == name);
      // Only the last slash splits: A/B/C becomes leaf C under a single row labelled A/B.
      const size_t slash = name.rfind('/');
      if (slash == std::string::npos) {
        rows.push_back(std::move(preset));
        continue;
      }
      const std::string sub = name.substr(0, slash);
      // Presets of one folder share a row only while they are adjacent in the list. Bass/Kick adds
      // the row Bass, and Bass/Sub then finds it last and joins it. The children test keeps a
      // plain preset named Bass from being taken for the folder.
      if (rows.back().children.empty() || rows.back().label != sub)
        rows.push_back(menuRow(sub, -1));
      rows.back().children.push_back(std::move(preset));
    }
    const bool user = cur.kind == kUserPreset;
    rows.push_back(menuRow("", -1));
    rows.push_back(menuRow("Save", kSave));
    rows.push_back(menuRow("Save As\xE2\x80\xA6", kSaveAs));
    rows.push_back(menuRow("Rename\xE2\x80\xA6", kRename, user));
    rows.push_back(menuRow("Delete", kDelete, user));
    rows.push_back(menuRow("Open folder", kOpenFolder));
    return rows;
  }

  void showMenu(std::vector<MenuRow> rows) {
    if (!menu) {
      menu = new PopupList();
      GetUI()->AttachControl(menu, -1);
    }
    menu->open(item(topitem::kPresetName), std::move(rows), [this](int id) { act(id); });
  }

  void act(int id) {
    // User ids are tested first because they also pass the factory test's lower bound; the size
    // checks drop ids past the end of either list.
    if (id >= kFirstUser && size_t(id - kFirstUser) < userNames.size()) {
      pick({kUserPreset, userNames[size_t(id - kFirstUser)]});
    } else if (id >= kFirstFactory && size_t(id - kFirstFactory) < presets::factory().size()) {
      pick({kFactoryPreset, presets::factory()[size_t(id - kFirstFactory)].name});
    } else if (id == kSave) {
      const PresetRef cur = presetLoad->current.ref();
      // A factory preset or no preset gives Save no user preset to write to, so it asks for a name
      // instead.
      if (cur.kind == kUserPreset)
        presetLoad->save(cur.name);
      else
        pending = Pending::OpenSaveAs;
    } else if (id == kSaveAs) {
      pending = Pending::OpenSaveAs;
    } else if (id == kRename) {
      pending = Pending::OpenRename;
    } else if (id == kDelete) {
      pending = Pending::ConfirmDelete;
    } else if (id == kOpenFolder) {
      // Created first, since there may be no folder to reveal yet.
      presets::createFolder(folder);
      GetUI()->RevealPathInExplorerOrFinder(folder.c_str());
    } else if (id == kConfirmDelete) {
      deleteNamed();
    }
    SetDirty(false);
  }

  // The confirmation names the preset it will delete, and that is the one deleted.
  void confirmDelete() {
    const PresetRef cur = presetLoad->current.ref();
    // The current preset may have changed since the command was chosen, so its kind is tested
    // again.
    if (cur.kind != kUserPreset) return;
    deleteTarget = cur.name;
    showMenu({menuRow("Delete \"" + leafOf(cur.name) + "\"?", -1, false),
              menuRow("Delete", kConfirmDelete), menuRow("Cancel", kCancelDelete)});
  }

  void deleteNamed() {
    const std::string name = deleteTarget;
    deleteTarget.clear();
    presetLoad->remove(name);
  }

  void openEntry(Typing t) {
    const PresetRef cur = presetLoad->current.ref();
    if (t == kRenaming) {
      // Returns before typing is set, so the name field does not look open when there is nothing
      // to rename.
      if (cur.kind != kUserPreset) return;
      entryTarget = cur.name;
    }
    typing = t;
    const std::string initial = cur.kind == kNoPreset ? std::string() : leafOf(cur.name);
    // Clicking away abandons the name, as Escape does: Save As always finds a free name, so a
    // commit would leave a copy the user never asked for.
    entry.openField(*this, kFieldTextSize, kFontRegular,
                    item(topitem::kPresetName).GetPadded(-2.0f), initial, EPressElsewhere::Dismiss);
    SetDirty(false);
  }

  PresetLoad* presetLoad;
  std::string folder;
  PopupList* menu = nullptr;  // owned by the graphics
  std::vector<std::string> userNames;
  std::string lastLabel;
  Typing typing = kNone;
  ValueEntry entry;
  Pending pending = Pending::Nothing;
  std::string entryTarget;   // the preset a rename field was opened for
  std::string deleteTarget;  // the preset the delete confirmation names
};

}  // namespace

std::string leafOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  // Bass/Kick gives Kick; a name without a slash comes back whole.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

IControl* makePresetBrowser(const IRECT& bounds, PresetLoad& presets) {
  return new PresetBrowser(bounds, presets);
}

}  // namespace orvane::ui
