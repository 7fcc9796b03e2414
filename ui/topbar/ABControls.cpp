/*
 * Draws and handles the two A/B buttons. Both classes share a base that reads the live slot under
 * the preset model's mutex, remembers it in shownB while drawing, and asks for a repaint when the
 * two differ. Presses go straight to PresetLoad, so the buttons hold no setting of their own.
 */
#include "ui/topbar/ABControls.h"

#include <mutex>

#include "framework/graphics/IGraphics.h"
#include "ui/topbar/FieldFace.h"

namespace orvane::ui {

using namespace iplug::igraphics;
using iplug::IMouseMod;

namespace {

class ABControl : public IControl {
 public:
  ABControl(const IRECT& bounds, PresetLoad& presets) : IControl(bounds), presetLoad(&presets) {}

  // A double click is a second press: the toggle swaps back, the copy copies again.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }
  bool IsDirty() override {
    // Compared at each dirty query, so a swap made elsewhere redraws this button too.
    if (showingB() != shownB) SetDirty(false);
    return IControl::IsDirty();
  }

 protected:
  bool showingB() const {
    std::lock_guard<std::mutex> lock(presetLoad->slots.mutex);
    return presetLoad->slots.slots.showingB;
  }
  void face(IGraphics& g) {
    // Must run before the rest of Draw: the letter colours and the copy arrow read the shownB set
    // here.
    shownB = showingB();
    drawFieldFace(g, GetRECT());
  }

  PresetLoad* presetLoad;
  bool shownB = false;
};

class ABToggle : public ABControl {
 public:
  using ABControl::ABControl;

  void OnMouseDown(float, float, const IMouseMod& mod) override {
    if (!mod.L) return;
    presetLoad->toggleAB();
    // A swap replaces the whole live setting, so the other controls have to redraw as well.
    if (IGraphics* g = GetUI()) g->SetAllControlsDirty();
  }
  void Draw(IGraphics& g) override {
    face(g);
    const IRECT& r = GetRECT();
    const float cx = r.MW();
    g.DrawText(IText(kFieldTextSize, shownB ? kDimTextColour : kBrightTextColour, kFontBold), "A",
               IRECT(r.L + 4.0f, r.T, cx + 4.0f, r.B));
    g.DrawText(IText(kFieldTextSize, shownB ? kBrightTextColour : kDimTextColour, kFontBold), "B",
               IRECT(cx - 4.0f, r.T, r.R - 4.0f, r.B));
  }
};

class ABCopy : public ABControl {
 public:
  using ABControl::ABControl;

  void OnMouseDown(float, float, const IMouseMod& mod) override {
    if (mod.L) presetLoad->copyAB();
  }
  void Draw(IGraphics& g) override {
    face(g);
    g.DrawText(IText(kFieldTextSize, kTextColour, kFontRegular), shownB ? "A < B" : "A > B",
               GetRECT());
  }
};

}  // namespace

IControl* makeABToggle(const IRECT& bounds, PresetLoad& presets) {
  return new ABToggle(bounds, presets);
}
IControl* makeABCopy(const IRECT& bounds, PresetLoad& presets) {
  return new ABCopy(bounds, presets);
}

}  // namespace orvane::ui
