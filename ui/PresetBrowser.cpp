/*
 * Runs the top bar's preset control: two arrows that step through presets and a name field that
 * opens the preset menu. Menu choices come back as ids to act(), which loads or saves at once but
 * only queues whatever needs a name field or a confirmation. IsDirty(), polled by the graphics,
 * starts the queued action and also notices a label that changed from outside. PresetLoad holds
 * the current preset and its values, while the files in the folder are handled by the presets
 * functions; a file operation that fails leaves the current preset as it was.
 */
#include "ui/PresetBrowser.h"

#include <utility>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Presets.h"
#include "ui/FieldFace.h"
#include "ui/PopupList.h"
#include "ui/StoredLayout.h"
#include "ui/ValueEntry.h"

namespace orvane::ui {

using namespace iplug::igraphics;
using iplug::IMouseMod;
using state::PresetRef;

namespace {

const IColor kCaretColour{255, 136, 136, 136};
const IColor kWhite{255, 255, 255, 255};
const IColor kEntryColour{255, 11, 13, 17};

// Menu ids: the commands, the delete confirmation's answers, then the presets.
constexpr int kSave = 1, kSaveAs = 2, kRename = 3, kDelete = 4, kOpenFolder = 5;
constexpr int kConfirmDelete = 6;
// Factory ids run from 100 and user ids from 1000, so 1003 is the fourth user preset. There is
// room for 900 factory presets before the two ranges meet.
constexpr int kFirstFactory = 100;
constexpr int kFirstUser = 1000;

bool contains(const IRECT& r, float x, float y) {
  return !r.Empty() && x >= r.L && x < r.R && y >= r.T && y < r.B;
}

class PresetBrowser : public IControl {
 public:
  // What the open name field is for; Draw() also gives the field an amber border while this isn't
  // kNone.
  enum Typing { kNone = 0, kSavingAs = 1, kRenaming = 2 };

  // Keeps a pointer to presets, which must outlive the control, but a copy of the folder, so a
  // later change to presets.folder isn't seen here.
  PresetBrowser(const IRECT& bounds, PresetLoad& presets)
      : IControl(bounds), presetLoad(&presets), folder(presets.folder) {}

  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    if (!mod.L) return;
    if (contains(item(0), x, y)) step(-1);
    else if (contains(item(2), x, y)) step(+1);
    else if (contains(item(1), x, y)) showMenu(presetMenu());
  }
  // The second of two quick presses arrives as a double click; passing it on makes fast clicking
  // on an arrow step each time.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }

  void OnDrop(const char* path) override {
    std::vector<state::Value> values;
    const std::string name = presets::import(folder, path, values);
    // An empty name means nothing was imported, and the current preset stays.
    if (!name.empty()) {
      presetLoad->load({2, name}, values);
      GetUI()->SetAllControlsDirty();
    }
    SetDirty(false);
  }

  void OnTextEntryCompletion(const char* str, int) override {
    // Read before it is reset, since it decides below between saving and renaming.
    const Typing t = typing;
    const std::optional<std::string> answer = entry.typed(str ? str : "");
    typing = kNone;
    SetDirty(false);
    if (!answer) return;
    const std::string name = presets::cleanName(*answer);
    // Nothing usable was left of the typed name, so neither a save nor a rename takes place.
    if (name.empty()) return;
    // Save As never writes over a preset on purpose of a name already in use: freeName() picks the
    // name to save under. A rename passes its name on as typed and cleaned.
    if (t == kSavingAs) saveTo(presets::freeName(folder, name));
    else if (t == kRenaming) renameTo(name);
  }

  bool IsDirty() override {
    IGraphics* g = GetUI();
    // The field can go away without a completion call; once the graphics' text entry no longer
    // belongs to this control, the typing state is dropped and the border goes back to normal.
    if (entry.open && g->GetTextEntryControl() != this) {
      entry.open = false;
      typing = kNone;
      SetDirty(false);
    }
    const int action = pendingAction;
    // Cleared before the action runs, so each request is carried out once.
    pendingAction = 0;
    if (action == 3) confirmDelete();
    else if (action == 2) openEntry(kRenaming);
    else if (action == 1) openEntry(kSavingAs);
    // A host restore or an edited parameter can change the name or the modified mark without
    // telling this control, so the label is compared with the one last drawn.
    if (label() != lastLabel) SetDirty(false);
    return IControl::IsDirty();
  }

  void Draw(IGraphics& g) override {
    lastLabel = label();
    const IText text(kFieldTextSize, kTextColour, kFontRegular);
    const char* glyphs[] = {"\xE2\x80\xB9", "\xE2\x80\xBA"};  // ‹ ›
    for (int i = 0; i < 2; ++i) {
      const IRECT arrow = item(i == 0 ? 0 : 2);
      drawFieldFace(g, arrow);
      g.DrawText(text, glyphs[i], arrow);
    }
    const IRECT name = item(1);
    drawFieldFace(g, name, 4.0f, typing != kNone ? kAmberColour : kFieldBorderColour);
    // Leaves 14 px on the right for the small triangle: a field 150 px wide has 132 px for its
    // text.
    const IRECT box(name.L + 4.0f, name.T, name.R - 14.0f, name.B);
    const float width = box.W();
    // Handed to shortenLabel(), which uses it to find a form of the label that fits the box.
    const auto fits = [&g, &text, width](const std::string& s) {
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
    // Worked out from the window's current size on each call, so hit areas and drawing follow a
    // resize. Items 0, 1 and 2 are the left arrow, the name and the right arrow.
    return computeLayout(float(g->Width()), float(g->Height())).topItems[i].toIRECT();
  }

  std::string label() const {
    const PresetRef ref = presetLoad->current.ref();
    if (ref.kind == 0) return "No Preset";
    // Only the last part of the name shows: "Bass/Deep" with unsaved changes reads "Deep *".
    return leafOf(ref.name) + (presetLoad->modified() ? " *" : "");
  }

  void pick(const PresetRef& ref) {
    // Kind 1 is a factory preset, found by name, and kind 2 a user preset, read from its file. If
    // either can't be found or read, nothing is loaded.
    if (ref.kind == 1) {
      const int32_t index = presets::findFactory(ref.name);
      if (index < 0) return;
      presetLoad->load(ref, presets::factory()[size_t(index)].values);
    } else if (ref.kind == 2) {
      std::vector<state::Value> values;
      if (!presets::load(folder, ref.name, values)) return;
      presetLoad->load(ref, values);
    } else {
      return;
    }
    GetUI()->SetAllControlsDirty();
  }

  void step(int direction) {
    const std::vector<std::string> names = presets::list(folder);
    PresetRef ref = presetLoad->current.ref();
    // Passes over user presets whose files don't load. The limit ends the search when none does:
    // three unreadable files allow four tries, after which pick() fails too and changes nothing.
    for (size_t tries = 0; tries < names.size() + 1; ++tries) {
      ref = presets::step(ref, names, direction);
      std::vector<state::Value> values;
      if (ref.kind == 1 || presets::load(folder, ref.name, values)) break;
    }
    pick(ref);
    SetDirty(false);
  }

  void saveTo(const std::string& name) {
    // Taken once, so the file and the record of what was saved hold the same values.
    const std::vector<state::Value> values = presetLoad->live();
    if (presets::save(folder, name, values)) presetLoad->saved(name, values);
    SetDirty(false);
  }

  // The rename the name field was opened for, on the preset named then: a host restore while
  // the field was open must not rename whatever became current.
  void renameTo(const std::string& name) {
    const std::string old = entryTarget;
    entryTarget.clear();
    if (old.empty()) return;
    const std::string renamed = presets::rename(folder, old, name);
    // The file has its new name whatever follows: the slot and the current preset follow it.
    if (!renamed.empty()) presetLoad->renamed(old, renamed);
  }

  std::vector<MenuRow> presetMenu() {
    // The user rows' ids are positions in this list, so it has to stay unchanged until the choice
    // arrives in act().
    userNames = presets::list(folder);
    const PresetRef cur = presetLoad->current.ref();
    std::vector<MenuRow> rows;
    rows.push_back(menuRow("Factory", -1, false));
    const auto& factory = presets::factory();
    for (size_t i = 0; i < factory.size(); ++i)
      rows.push_back(menuRow(factory[i].name, kFirstFactory + int(i), true,
                         cur.kind == 1 && cur.name == factory[i].name));
    rows.push_back(menuRow("", -1));
    rows.push_back(menuRow("User", -1, false));
    for (size_t j = 0; j < userNames.size(); ++j) {
      const std::string& name = userNames[j];
      MenuRow preset = menuRow(leafOf(name), kFirstUser + int(j), true, cur.kind == 2 && cur.name == name);
      // The part before the last slash names a sub-menu: "Pads/Soft" and "Pads/Warm" become one
      // "Pads" row with two children. Only the row just before is looked at, so names from one
      // folder share a row only if they are neighbours in the list.
      const size_t slash = name.rfind('/');
      if (slash == std::string::npos) {
        rows.push_back(std::move(preset));
        continue;
      }
      const std::string sub = name.substr(0, slash);
      // The check for children keeps a plain preset called "Pads" from being taken for the
      // folder's row. The "User" heading is already in rows, so back() has a row to return.
      if (rows.back().children.empty() || rows.back().label != sub) rows.push_back(menuRow(sub, -1));
      rows.back().children.push_back(std::move(preset));
    }
    const bool user = cur.kind == 2;
    rows.push_back(menuRow("", -1));
    rows.push_back(menuRow("Save", kSave));
    rows.push_back(menuRow("Save As\xE2\x80\xA6", kSaveAs));
    rows.push_back(menuRow("Rename\xE2\x80\xA6", kRename, user));
    rows.push_back(menuRow("Delete", kDelete, user));
    rows.push_back(menuRow("Open folder", kOpenFolder));
    return rows;
  }

  void showMenu(std::vector<MenuRow> rows) {
    // Created on first use and then reused for both the preset menu and the delete confirmation.
    if (!menu) {
      menu = new PopupList();
      GetUI()->AttachControl(menu, -1);
    }
    menu->open(item(1), std::move(rows), [this](int id) { act(id); });
  }

  void act(int id) {
    // The highest range is tested first, because every user id is also above kFirstFactory.
    if (id >= kFirstUser && size_t(id - kFirstUser) < userNames.size()) {
      pick({2, userNames[size_t(id - kFirstUser)]});
    } else if (id >= kFirstFactory && size_t(id - kFirstFactory) < presets::factory().size()) {
      pick({1, presets::factory()[size_t(id - kFirstFactory)].name});
    } else if (id == kSave) {
      const PresetRef cur = presetLoad->current.ref();
      // Only a user preset can be written over; with a factory preset or none, Save turns into
      // Save As.
      if (cur.kind == 2) saveTo(cur.name);
      else pendingAction = 1;
    } else if (id == kSaveAs) {
      pendingAction = 1;
    } else if (id == kRename) {
      pendingAction = 2;
    } else if (id == kDelete) {
      pendingAction = 3;
    } else if (id == kOpenFolder) {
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
    // This runs after the menu choice, from IsDirty(), so the current preset is checked again.
    if (cur.kind != 2) return;
    deleteTarget = cur.name;
    // Cancel's id 7 matches no branch in act(), so choosing it only closes the menu.
    showMenu({menuRow("Delete \"" + leafOf(cur.name) + "\"?", -1, false), menuRow("Delete", kConfirmDelete),
              menuRow("Cancel", 7)});
  }

  void deleteNamed() {
    const std::string name = deleteTarget;
    // Cleared so that one confirmation deletes at most one preset.
    deleteTarget.clear();
    if (!name.empty() && presets::remove(folder, name)) presetLoad->deleted(name);
  }

  void openEntry(Typing t) {
    const PresetRef cur = presetLoad->current.ref();
    if (t == kRenaming) {
      if (cur.kind != 2) return;
      entryTarget = cur.name;
    }
    // Set before the field is created, because the completion call relies on it.
    typing = t;
    const std::string initial = cur.kind == 0 ? std::string() : leafOf(cur.name);
    entry.open = true;
    entry.text = initial;
    // Clicking away abandons the name, as Escape does: Save As always finds a free name, so a
    // commit would leave a copy the user never asked for.
    GetUI()->CreateTextEntry(*this,
                             IText(kFieldTextSize, kWhite, kFontRegular, EAlign::Center, EVAlign::Middle,
                                   0.0f, kEntryColour, kWhite),
                             item(1).GetPadded(-2.0f), initial.c_str(), 0, EPressElsewhere::Dismiss);
    SetDirty(false);
  }

  PresetLoad* presetLoad;
  std::string folder;
  PopupList* menu = nullptr;  // owned by the graphics
  // The names behind the user ids of the menu last built.
  std::vector<std::string> userNames;
  std::string lastLabel;
  Typing typing = kNone;
  ValueEntry entry;
  // What IsDirty() is to start next: 0 nothing, 1 Save As, 2 rename, 3 the delete confirmation.
  int pendingAction = 0;
  std::string entryTarget;   // the preset a rename field was opened for
  std::string deleteTarget;  // the preset the delete confirmation names
};

}  // namespace

std::string leafOf(const std::string& name) {
  // A name without a slash comes back whole, and one ending in a slash gives an empty string.
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

IControl* makePresetBrowser(const IRECT& bounds, PresetLoad& presets) {
  return new PresetBrowser(bounds, presets);
}

}  // namespace orvane::ui
