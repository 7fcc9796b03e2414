/*
 * Builds the top bar's menu fields and the help button. A press on a menu field asks the subclass
 * for fresh rows, opens them in a popup list and passes the chosen id back to choose, so the ids
 * given in rows and tested in choose must agree. The phase menu writes a host parameter through
 * BandEdits, while the other two menus change the shared ViewSettings and keep no copy of it.
 */
#include "ui/topbar/Menus.h"

#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "plugin/Params.h"
#include "ui/topbar/FieldFace.h"
#include "ui/PopupList.h"

namespace orvane::ui {

using namespace iplug::igraphics;
using iplug::IMouseMod;

namespace {

void drawMenuField(IGraphics& g, const IRECT& r, const char* text) {
  drawFieldFace(g, r);
  const IText style(kFieldTextSize, kTextColour, kFontRegular);
  // Shifted 5 px left to leave room for the caret after the text.
  const IRECT box(r.L - 5.0f, r.T, r.R - 5.0f, r.B);
  g.DrawText(style, text, box);
  IRECT drawn = box;
  // MeasureText narrows drawn to the text's own extent, so the caret follows the label's end and
  // not the field's edge.
  g.MeasureText(style, text, drawn);
  const float x = drawn.R + 5.0f;
  const float y = r.MH() - 1.0f;
  g.PathClear();
  g.PathMoveTo(x, y);
  g.PathLineTo(x + 6.0f, y);
  g.PathLineTo(x + 3.0f, y + 3.5f);
  g.PathClose();
  g.PathFill(kCaretColour);
}

// A menu field: a press (or the second of a double click) opens its list under the field.
class MenuField : public IControl {
 public:
  using IControl::IControl;

  void OnMouseDown(float, float, const IMouseMod& mod) override {
    if (!mod.L) return;
    // Created at the first press and reused afterwards, as the graphics owns it once attached.
    if (!menu) {
      menu = new PopupList();
      GetUI()->AttachControl(menu, -1);
    }
    // Rows are rebuilt at each opening so that the check marks show the current state.
    menu->open(GetRECT(), rows(), [this](int id) { choose(id); });
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }

 protected:
  virtual std::vector<MenuRow> rows() = 0;
  virtual void choose(int id) = 0;

  PopupList* menu = nullptr;  // owned by the graphics
};

MenuRow row(std::string label, int id, bool checked = false) {
  return menuRow(std::move(label), id, true, checked);
}

class PhaseMenu : public MenuField {
 public:
  // Binding to the parameter index lets GetValue follow changes the host makes.
  PhaseMenu(const IRECT& bounds, BandEdits& e)
      : MenuField(bounds, ParamIndex::PhaseMode), edits(&e) {}

  void Draw(IGraphics& g) override {
    drawMenuField(g, GetRECT(), GetValue() < 0.5 ? "Zero Latency" : "Natural Phase");
  }

 private:
  int mode() const { return GetValue() >= 0.5 ? 1 : 0; }
  std::vector<MenuRow> rows() override {
    return {row("Zero Latency", 0, mode() == 0), row("Natural Phase", 1, mode() == 1)};
  }
  void choose(int id) override {
    if (id == mode()) return;
    edits->write({{ParamIndex::PhaseMode, double(id)}});
    // The control's own value is updated at once, so the field shows the new mode without waiting
    // for the parameter to come back; SetDirty(false) repaints without sending it again.
    SetValue(double(id));
    SetDirty(false);
  }

  BandEdits* edits;
};

class AnalyzerMenu : public MenuField {
 public:
  AnalyzerMenu(const IRECT& bounds, ViewSettings& v) : MenuField(bounds), view(&v) {}

  void Draw(IGraphics& g) override { drawMenuField(g, GetRECT(), "Analyzer"); }

 private:
  // Child ids are firstId plus the position in labels, and current is such a position too. With
  // firstId 10, the fourth tilt label, 4.5 dB/oct, gets id 13, which choose turns back into 3.
  static MenuRow subMenu(const char* label, const std::vector<const char*>& labels, int firstId,
                         int current) {
    MenuRow parent = row(label, -1);
    for (size_t i = 0; i < labels.size(); ++i)
      parent.children.push_back(row(labels[i], firstId + int(i), int(i) == current));
    return parent;
  }
  std::vector<MenuRow> rows() override {
    const analyzer::Settings s = view->analyzerSettings();
    return {subMenu("Speed", {"Very slow", "Slow", "Medium", "Fast"}, 0, s.speed),
            subMenu("Tilt", {"0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct"}, 10,
                    s.tilt),
            subMenu("Range", {"60 dB", "90 dB", "120 dB"}, 20, s.range),
            row("", -1),
            row("Input signal", 30, s.pre),
            row("Output signal", 31, s.post),
            row("Sidechain", 32, s.sidechain),
            row("", -1),
            row("Freeze", 33, s.freeze),
            row("Peak hold", 34, s.peakHold)};
  }
  void choose(int id) override {
    analyzer::Settings s = view->analyzerSettings();
    if (id == 33) {
      // Only the freeze byte changes, against whatever the word holds when it is swapped.
      uint64_t word = view->analyzer.load();
      analyzer::Settings next;
      do {
        next = ViewSettings::settingsOf(word);
        // The target comes from s, read once before the loop, so a retry cannot toggle twice; a
        // failed exchange reloads word, which keeps a concurrent change to the other settings.
        next.freeze = !s.freeze;
      } while (!view->analyzer.compare_exchange_weak(word, ViewSettings::wordOf(next)));
      // Freeze returns before saveAnalyzer, so unlike the other settings it is not stored here.
      return;
    }
    if (id >= 0 && id <= 9)
      s.speed = uint8_t(id);
    else if (id >= 10 && id <= 19)
      s.tilt = uint8_t(id - 10);
    else if (id >= 20 && id <= 29)
      s.range = uint8_t(id - 20);
    else if (id == 30)
      s.pre = !s.pre;
    else if (id == 31)
      s.post = !s.post;
    else if (id == 32)
      s.sidechain = !s.sidechain;
    else if (id == 34)
      s.peakHold = !s.peakHold;
    view->setAnalyzer(s);
    presets::saveAnalyzer(view->settingsFolder, s);
  }

  ViewSettings* view;
};

class OptionsMenu : public MenuField {
 public:
  OptionsMenu(const IRECT& bounds, ViewSettings& v) : MenuField(bounds), view(&v) {}

  void Draw(IGraphics& g) override {
    drawFieldFace(g, GetRECT());
    g.DrawText(IText(kFieldTextSize, kTextColour, kFontRegular), "Options", GetRECT());
  }

 private:
  std::vector<MenuRow> rows() override {
    return {row("Show all Ranges", 0, view->showAllRanges.load()),
            row("Notes", 1, view->notes.load())};
  }
  void choose(int id) override {
    std::atomic<bool>& flag = id == 0 ? view->showAllRanges : view->notes;
    const bool value = !flag.load();
    flag.exchange(value);
    // The member pointer tells remember which display field goes with the flag.
    view->remember(id == 0 ? &presets::Display::showAllRanges : &presets::Display::notes, value);
  }

  ViewSettings* view;
};

class HelpButton : public IControl {
 public:
  using IControl::IControl;

  void OnMouseDown(float, float, const IMouseMod& mod) override {
    if (mod.L) GetUI()->OpenURL(kManualUrl);
  }
  void Draw(IGraphics& g) override {
    // Half the height as radius gives fully round ends.
    drawFieldFace(g, GetRECT(), GetRECT().H() / 2.0f);
    g.DrawText(IText(kFieldTextSize, kTextColour, kFontBold), "?", GetRECT());
  }
};

}  // namespace

IControl* makePhaseMenu(const IRECT& bounds, BandEdits& edits) {
  return new PhaseMenu(bounds, edits);
}
IControl* makeAnalyzerMenu(const IRECT& bounds, ViewSettings& view) {
  return new AnalyzerMenu(bounds, view);
}
IControl* makeOptionsMenu(const IRECT& bounds, ViewSettings& view) {
  return new OptionsMenu(bounds, view);
}
IControl* makeHelpButton(const IRECT& bounds) { return new HelpButton(bounds); }

}  // namespace orvane::ui
