/*
 * Turns mouse and text input on the selected band's panel into parameter edits, and keeps the
 * panel's place, meter and warning current from a per-frame tick. Input handlers change the
 * session's state and write through session.edit; the tick notices what changed and marks the
 * panel dirty, and Draw hands the painter a fresh description of it all. session.band follows the
 * model's selection only in followSelection, which also ends the drag, pending entry, text field
 * and menu of the previous band. entryParam ties an open text field to one parameter and holds the
 * layout still meanwhile.
 */
#include "ui/panel/BandPanel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "plugin/ListenMessage.h"
#include "ui/panel/BandReadout.h"
#include "ui/BandTraits.h"
#include "ui/ControlAccess.h"
#include "ui/GraphView.h"
#include "ui/PopupList.h"
#include "ui/Palette.h"
#include "ui/panel/PanelDrawing.h"
#include "ui/panel/PanelSession.h"
#include "ui/ValueEntry.h"

namespace orvane::ui {

using iplug::IMouseMod;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {

enum class PanelAct { None = 0, OpenType, OpenPlace, Solo, Delta, ClearHeld };
// The numbers go out unchanged as the mode of a ListenMessage, so the receiving side depends on
// them.
enum Listen : int32_t { kListenOff = 0, kListenSolo = 1, kListenDelta = 2 };

constexpr float kSlideMs = 320.f;
constexpr double kWarnAfterMs = 3000.0;

// The FREQ knob's double-click preset for the current frequency.
double freqPreset(double f) {
  if (f < 100) return 80;
  if (f < 250) return 150;
  if (f < 8000) {
    // The nearest preset is judged by ratio, not by difference: 720 Hz is 220 from 500 and 280
    // from 1000, yet gives 1000, because 1000/720 is a smaller ratio than 720/500. Frequencies
    // under 250 have returned already, so the logarithm never meets zero, and on a tie the lower
    // preset stays.
    const double presets[] = {400, 500, 1000, 2000, 4000, 6000};
    double best = presets[0];
    for (double p : presets) {
      if (std::fabs(std::log(f / p)) < std::fabs(std::log(f / best))) best = p;
    }
    return best;
  }
  if (f < 14000) return 10000;
  return 18000;
}

// Keeps references to what it is given and a plain pointer to the menu, so these must stay valid
// while it is in use. The constructor dereferences model.edits, which therefore has to be set
// before the panel is made.
class Panel : public IControl {
 public:
  Panel(EditorModel& model, const NodeGeometry& geometry, PopupList& menu,
        const StoredLayout& stored, GainChanges& gainChanges)
      : IControl(IRECT()),
        session(model, geometry, *model.edits),
        menu(&menu),
        stored(stored),
        gainChanges(gainChanges) {}

  // The editor may close mid-drag: every gesture the panel holds ends with it.
  ~Panel() override {
    session.endDrag();
    // The callback holds a plain pointer to this panel; left in place, it would reach a deleted
    // object at the next band removal.
    session.model.beforeRemove = nullptr;
  }

  // Before a band is removed: a knob or slope drag must not hold gestures over it.
  void endDrag() { session.endDrag(); }

  void tick();

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dx, float dy, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(IGraphics& g) override;

 private:
  ParamAccess& access() const { return *session.edits.access; }
  BandParams band() const { return session.edits.band(session.band); }
  int idOf(const PartRow& row) const { return paramOf(session.band, row.param); }
  bool knobEnabled(Part part, const BandParams& b) const;
  Rect valueBox(const PartRow& row) const;
  void perform(PanelAct act);
  void openMenu(const Rect& rect, Icons icons, int id);
  void toggleListen(int32_t mode);
  void listen(int32_t mode, int band);
  void forgetEntry();
  // The steps of a frame's tick, in order.
  void endListenToUnusedBand();
  void followSelection(IGraphics& g);
  void place(IGraphics& g, const BandParams& b, double dt);
  bool chooseSide(const PanelSpots& spots, float width, float height);  // true for the top
  float slideTowards(float target, bool relayout, double dt);           // the top edge now
  void noticeValues();
  void noticeSidechainWarning(const BandParams& b, double now);
  void noticeGainChange(const BandParams& b);
  void openDueEntry(const BandParams& b, double now);
  ViewSettings* view() const { return session.model.view; }

  PanelSession session;
  PopupList* menu;
  const StoredLayout& stored;
  GainChanges& gainChanges;

  Part entryPart = Part::None;
  // The parameter the open text field writes, or -1 for no field. While it is set, the tick skips
  // place and the wheel leaves the knobs alone, so every path that closes the field has to put it
  // back to -1.
  int entryParam = -1;
  text::Unit entryUnit = text::Unit::Plain;
  ValueEntry entry;
  Rect entryRect;

  int32_t listenMode = kListenOff;
  int listenBand = -1;

  bool meterUp = false;
  float grCurrent = 0.f, grHeld = 0.f, meterScale = 3.f;

  std::vector<std::pair<int, double>> shownValues;

  // A slideTime equal to kSlideMs means the panel rests at slideTo; a new target sets it to 0 and
  // starts a slide from slideFrom.
  float slideFrom = 0.f, slideTo = 0.f, slideTime = kSlideMs;
  float lastWidth = 0.f, lastHeight = 0.f;
  double lastTickMs = 0.0;
  // When the present wait for a sidechain signal began, in the tick's milliseconds; negative while
  // nothing is being waited for.
  double warnSince = -1.0;
  bool sidechainShown = false;
  bool warnShown = false;
};

// Decides whether a knob takes input, and is asked again at each stage: press, wheel, double
// click, opening the field, accepting its text and drawing. A dynamics knob needs the section in
// the layout, a type that supports it and the band's dynamics switched on. A part without a knob
// look is never enabled.
bool Panel::knobEnabled(Part part, const BandParams& b) const {
  const PartRow& row = partInfo(part);
  if (!row.look) return false;
  // The layout keeps the dynamics section while a field is open; the band's type may not.
  if (row.dynamics) return session.layout.hasDynamics && isDynamicsType(b.type) && b.dynamics;
  switch (part) {
    case Part::Freq:
      return true;
    case Part::Gain:
      return isGainType(b.type);
    case Part::Q:
      return hasQ(b);
    default:
      return false;
  }
}

// The area of a knob where a click opens the text field, also used as the field's own rectangle.
// It is 66 by 22 units around the knob's centre, moved down by the look's valueOffset. At scale 1,
// a knob at x 100 that is 60 wide has its centre at 130 and a box from 97 to 163.
Rect Panel::valueBox(const PartRow& row) const {
  const float s = session.layout.scale;
  const Rect& r = session.layout.rects[row.rect];
  const KnobLook& look = session.layout.mini ? kMiniFieldLook : *row.look;
  const float cx = r.x + r.w / 2, cy = r.y + r.h / 2 + look.valueOffset * s;
  return {cx - 33.f * s, cy - 11.f * s, 66.f * s, 22.f * s};
}

// ---- Input -----------------------------------------------------------------------------------

void Panel::OnMouseDown(float x, float y, const IMouseMod& mod) {
  session.endDrag();
  entry.pending = false;
  PanelAct act = PanelAct::None;
  const bool acting = mod.L && session.band >= 0;
  if (acting) {
    const Part part = partAt(session.layout, x, y);
    const PartRow& row = partInfo(part);
    // Switches and empty panel body treat a quick second click as another press, so fast clicking
    // keeps toggling. Knobs, the slope and the meter have a double-click action of their own and
    // must receive the real event.
    session.dblAsSingle = !row.look && part != Part::Slope && part != Part::Meter;
    const BandParams b = band();
    if (row.look) {
      if (knobEnabled(part, b)) {
        session.knobPart = part;
        const int id = idOf(row);
        const Rect box = valueBox(row);
        // The mini layout counts the whole knob as its value, so any click there without a drag
        // opens the text field. OnMouseUp reads this back as the drag's deadZone.
        const bool onValue = session.layout.mini ||
                             (x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h);
        session.drag.press(id, access().value(id), onValue, {},
                           part == Part::Freq && session.geometry.notes());
      }
    } else {
      switch (part) {
        case Part::None:
          session.bodyDrag = true;
          session.bodyTravel = 0.f;
          break;
        case Part::Power:
          session.edit(idOf(row), b.active ? 0.0 : 1.0);
          break;
        case Part::Remove:
          session.model.removeSelected();
          break;
        case Part::Type:
          act = PanelAct::OpenType;
          break;
        case Part::Place:
          act = PanelAct::OpenPlace;
          break;
        case Part::Solo:
          act = PanelAct::Solo;
          break;
        case Part::Delta:
          act = PanelAct::Delta;
          break;
        case Part::Slope:
          if (maxSlopeIndex(b.type) >= 0) {
            session.slopeDrag = true;
            session.dragSlope(x, y);
          }
          break;
        case Part::Dyn:
          session.edit(idOf(row), b.dynamics ? 0.0 : 1.0);
          break;
        case Part::Sidechain: {
          if (!b.dynamics) break;
          const Rect& r = session.layout.rects[row.rect];
          // The field is split into two halves: External is the lower one in the mini layout and
          // the right one otherwise. With x 100 and width 40, a press at 120 or beyond picks
          // External and one at 119 picks Band.
          const bool external = session.layout.mini ? y >= r.y + r.h / 2 : x >= r.x + r.w / 2;
          // Band Input stays reachable without a sidechain bus, so that a band left on
          // External after the host dropped the bus can come back.
          if (external && !session.model.sidechainAvailable) break;
          if (b.sidechain != (external ? 1 : 0)) session.edit(idOf(row), external ? 1.0 : 0.0);
          break;
        }
        case Part::Chevron:
          if (ViewSettings* v = view()) {
            // Switching between mini and full changes the panel's height, which could make
            // chooseSide move it to the other side under the pointer. The anchor keeps the side
            // shown now until the node moves.
            session.anchored = true;
            session.anchorTop = session.shownTop;
            session.anchor = session.geometry.nodeCentre(session.band);
            // exchange returns the value before the switch, so its negation is the one now stored:
            // from false it stores true, returns false, and true is remembered.
            const bool mini = !v->panelMini.exchange(!v->panelMini.load());
            v->remember(&presets::Display::panelMini, mini);
          }
          break;
        default:
          break;
      }
    }
    SetDblAsSingleClick(session.dblAsSingle);
  }
  perform(act);
}

// A press that never became a drag is a click. If it landed on the value, the text field is only
// armed here and opened by a later tick, which leaves time for a second click to cancel it. The
// deadZone flag is copied before cancel, so the decision does not depend on what cancel resets.
void Panel::OnMouseUp(float, float, const IMouseMod&) {
  KnobDrag& drag = session.drag;
  if (drag.pressed && !drag.dragging) {
    const bool onValue = drag.deadZone;
    drag.cancel();
    if (onValue) {
      entryPart = session.knobPart;
      entry.arm(nowMs(*this));
    }
  } else {
    drag.cancel();
  }
  session.endDrag();
}

void Panel::OnMouseDrag(float x, float y, float, float dy, const IMouseMod& mod) {
  if (session.bodyDrag) {
    // Vertical movement adds up until it reaches 16 pixels either way: steps of -10 and -7 make
    // -17 and choose the top. The sum then restarts from zero, so turning back takes another full
    // 16 pixels. The anchor holds the chosen side against an automatic flip until the node moves.
    session.bodyTravel += dy;
    if (std::fabs(session.bodyTravel) < 16.f) return;
    const bool top = session.bodyTravel < 0.f;
    session.bodyTravel = 0.f;
    if (ViewSettings* v = view()) {
      v->panelTop.exchange(top);
      v->remember(&presets::Display::panelTop, top);
    }
    session.anchored = true;
    session.anchorTop = top;
    session.anchor = session.geometry.nodeCentre(session.band);
  } else if (session.slopeDrag) {
    session.dragSlope(x, y);
  } else {
    session.drag.move(dy, mod.S);
    if (session.drag.dragging) SetDirty(false);
  }
}

void Panel::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  entry.pending = false;  // a double click never opens the field
  if (!mod.L || session.band < 0) {
    perform(PanelAct::None);
    return;
  }
  const Part part = partAt(session.layout, x, y);
  const PartRow& row = partInfo(part);
  const BandParams b = band();
  if (part == Part::Meter) {
    perform(PanelAct::ClearHeld);
    return;
  }
  // Slope and knobs go back to their defaults, except FREQ, which takes the preset near its
  // present frequency. The slope is written only when it differs from the default, so no empty
  // gesture is sent.
  if (part == Part::Slope) {
    const int id = idOf(row);
    if (maxSlopeIndex(b.type) >= 0 && access().value(id) != access().defaultOf(id))
      session.edit(id, access().defaultOf(id));
  } else if (row.look && knobEnabled(part, b)) {
    const int id = idOf(row);
    session.edit(id, part == Part::Freq ? freqPreset(b.freq) : access().defaultOf(id));
  }
  perform(PanelAct::None);
}

// Does nothing while a knob or slope drag is in progress or another control holds the pointer, so
// that wheel edits do not mix with an open gesture.
void Panel::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
  if (session.band < 0 || session.drag.pressed || session.slopeDrag || pointerHeldElsewhere(*this))
    return;
  const Part part = partAt(session.layout, x, y);
  const PartRow& row = partInfo(part);
  const BandParams b = band();
  if (part == Part::Slope) {
    const int max = maxSlopeIndex(b.type);
    if (max < 0 || d == 0.f) return;
    const int id = idOf(row);
    // The stored index can be above what the present type allows, so it is limited before
    // stepping: 7 with a maximum of 5 counts as 5, and one step down gives 4. Only the direction
    // of the wheel matters here, not its size.
    const int cur = std::min(int(access().value(id)), max);
    const int next = std::clamp(cur + (d > 0.f ? 1 : -1), 0, max);
    if (next != cur) session.edit(id, double(next));
    return;
  }
  if (entryParam >= 0) return;
  entry.pending = false;
  if (d == 0.f || !row.look || !knobEnabled(part, b)) return;
  const int id = idOf(row);
  const double v = access().value(id);
  double next;
  // With notes shown, each event moves one semitone, a factor of 2^(1/12), and snaps: 440 Hz goes
  // up to about 466.2. Otherwise the step is taken in the normalized range, 0.01 for a wheel step
  // of 1, or 0.001 with Shift.
  if (part == Part::Freq && session.geometry.notes()) {
    next = noteSnapped(v * std::exp2((d > 0.f ? 1.0 : -1.0) / 12.0));
  } else {
    const double step = double(d) / (mod.S ? 1000.0 : 100.0);
    next = access().fromNormalized(id, std::clamp(access().toNormalized(id, v) + step, 0.0, 1.0));
  }
  // Comparing after constrain means that turning the wheel at the end of the range, or by less
  // than the parameter can resolve, opens no gesture.
  const double written = access().constrain(id, next);
  if (written != v) session.edit(id, written);
}

void Panel::OnMouseOver(float x, float y, const IMouseMod&) {
  const Part part = partAt(session.layout, x, y);
  if (part != session.hovered) {
    session.hovered = part;
    SetDirty(false);
  }
}

void Panel::OnMouseOut() {
  if (session.hovered != Part::None) {
    session.hovered = Part::None;
    SetDirty(false);
  }
}

void Panel::OnTextEntryCompletion(const char* str, int) {
  if (entryParam < 0) return;
  const int id = entryParam;
  // Cleared before the checks, so that each early return also leaves the panel free to be placed
  // again; the id lives on in the local copy.
  entryParam = -1;
  SetDirty(false);
  // Only the band the field was opened for, only while the panel still shows it, and only
  // while its knob still takes a value: the host may have changed the band since the field
  // opened.
  if (session.band < 0 || (id - ParamIndex::FirstBand) / kBandFieldCount != session.band ||
      !knobEnabled(entryPart, band())) {
    entry.open = false;
    return;
  }
  const iplug::IParam* p = paramObject(*this, id);
  if (!p) {
    entry.open = false;
    return;
  }
  // Null text is read as an empty string. When the entry yields no value, nothing is written and
  // the parameter stays as it was.
  const std::optional<double> v = entry.value(str ? str : "", entryUnit, p->GetMin(), p->GetMax());
  if (v) session.edit(id, access().constrain(id, *v));
}

// ---- Acts ------------------------------------------------------------------------------------

void Panel::perform(PanelAct act) {
  switch (act) {
    case PanelAct::OpenType:
      openMenu(session.layout.rects[panelrect::kTypeField], Icons::Type,
               paramOf(session.band, BandField::Type));
      break;
    case PanelAct::OpenPlace:
      openMenu(session.layout.rects[panelrect::kPlaceField], Icons::Placement,
               paramOf(session.band, BandField::Placement));
      break;
    case PanelAct::Solo:
      toggleListen(kListenSolo);
      break;
    case PanelAct::Delta:
      toggleListen(kListenDelta);
      break;
    case PanelAct::ClearHeld:
      if (session.band >= 0) gainChanges.held[session.band].store(0.0f, std::memory_order_relaxed);
      break;
    case PanelAct::None:
      break;
  }
}

// Builds one row per display text of the parameter, and the row's index is the value written when
// it is picked. The callback keeps the parameter id, not the selection, so a pick can only write
// the parameter the menu was opened for.
void Panel::openMenu(const Rect& rect, Icons icons, int id) {
  const iplug::IParam* p = paramObject(*this, id);
  IGraphics* g = GetUI();
  if (!p || !g) return;
  const float s = session.layout.scale;
  const int current = int(access().value(id));
  std::vector<MenuRow> rows;
  for (int i = 0; i < p->NDisplayTexts(); ++i) {
    MenuRow row = menuRow(p->GetDisplayText(i), i, true, i == current);
    row.icons = icons;
    row.icon = i;
    rows.push_back(std::move(row));
  }
  const PopupList::Look look = PopupList::bandLook(s);
  const float w = look.width * s,
              h = (look.rowHeight * float(rows.size()) + 2.f * look.padding) * s;
  // The menu opens above its field when there is room, otherwise below. At scale 1, a field at y
  // 50 and a menu 120 high give -74, so the menu moves to 4 units under the field. The left edge
  // is pulled in to keep 4 pixels free at the right.
  float top = rect.y - h - 4.f * s;
  if (top < 0.f) top = rect.y + rect.h + 4.f * s;
  const float left = std::min(float(g->Width()) - w - 4.f, rect.x);
  menu->openAt(left, top, look, std::move(rows),
               [this, id](int row) { session.edit(id, double(row)); });
}

// Pressing the active mode again on the same band switches listening off. Pressing the other mode,
// or the same one on another band, goes straight over without an off step between.
void Panel::toggleListen(int32_t mode) {
  if (listenMode == mode && listenBand == session.band) mode = kListenOff;
  listen(mode, session.band);
}

// The single place that changes the listening state, so the panel's fields, the model's soloBand
// and the message to the delegate stay in step. soloBand is set for Solo only; Delta and off both
// leave it at -1.
void Panel::listen(int32_t mode, int b) {
  listenMode = mode;
  listenBand = b;
  session.model.soloBand = mode == kListenSolo ? b : -1;
  if (iplug::IEditorDelegate* d = GetEditorDelegate()) {
    const ListenMessage message{mode, int32_t(b)};
    d->SendArbitraryMsgFromUI(kListenTag, -1, int(sizeof message), &message);
  }
  SetDirty(false);
}

void Panel::forgetEntry() {
  if (entryParam >= 0 || entry.open) {
    entry.dismiss(*this);
    entryParam = -1;
    SetDirty(false);
  }
}

// ---- Tick ------------------------------------------------------------------------------------

void Panel::tick() {
  IGraphics* g = GetUI();
  if (!g) return;
  const double now = nowMs(*this);
  const double dt = now - lastTickMs;
  lastTickMs = now;

  // An open menu is expected to cover the whole window. Once the window is resized that no longer
  // holds, and the menu is closed.
  if (!menu->IsHidden() && !(menu->GetRECT() == g->GetBounds())) menu->close();
  if (entry.lost(*this)) {
    entryParam = -1;
    SetDirty(false);
  }
  endListenToUnusedBand();
  // Must come before anything that reads band(), because session.band may still name a band that
  // has since been deselected or removed.
  followSelection(*g);
  if (session.band < 0) return;

  const BandParams b = band();
  // The layout keeps its place and kind while a field is open over it.
  if (entryParam < 0) place(*g, b, dt);
  noticeValues();
  noticeSidechainWarning(b, now);
  noticeGainChange(b);
  openDueEntry(b, now);
}

void Panel::endListenToUnusedBand() {
  const EditorModel& model = session.model;
  if (listenMode != kListenOff && listenBand >= 0 && listenBand < kBandCount &&
      !model.inUse[listenBand])
    listen(kListenOff, listenBand);
}

// Moves the panel to the newly selected band. The drag is ended and the text field dismissed while
// session.band still names the old one. Side choices belong to the old node, so both flipped and
// anchored start afresh. With no selection the panel hides, and everything is marked for redrawing
// to clear the place it covered.
void Panel::followSelection(IGraphics& g) {
  const EditorModel& model = session.model;
  if (model.selected == session.band) return;
  session.endDrag();
  entry.pending = false;
  // A field left open for the previous band must never write it (it may have been removed).
  forgetEntry();
  session.hovered = Part::None;
  session.band = model.selected;
  session.flipped = false;
  session.anchored = false;
  menu->close();
  if (session.band < 0) {
    Hide(true);
    SetDirty(false);
    g.SetAllControlsDirty();
  }
}

// Returns the side to use, keeping an anchored side as long as the node stands exactly where it
// stood when the anchor was set; any movement drops the anchor. After that the user's preferred
// side applies unless panelFlips objects: preferring the top while flipped gives the bottom.
bool Panel::chooseSide(const PanelSpots& spots, float width, float height) {
  const NodePoint node = session.geometry.nodeCentre(session.band);
  if (session.anchored && node.x == session.anchor.x && node.y == session.anchor.y) {
    session.flipped = false;
    return session.anchorTop;
  }
  session.anchored = false;
  const bool preferred = view() && view()->panelTop.load();
  session.flipped = panelFlips(spots, width, height, node, preferred, session.flipped);
  return preferred != session.flipped;
}

// Moves the top edge over kSlideMs with a smooth start and stop. From 100 to 300, after 80 ms p is
// 0.25, the eased share 0.15625 and the edge at 131.25. A new target starts from the edge's
// present position, so reversing midway does not jump. A relayout goes straight to the target.
float Panel::slideTowards(float target, bool relayout, double dt) {
  if (relayout) {
    slideFrom = slideTo = target;
    slideTime = kSlideMs;
  } else if (target != slideTo) {
    slideFrom = session.layout.rects[panelrect::kBody].y;
    slideTo = target;
    slideTime = 0.f;
  }
  // A frame counts for at most a thirtieth of a second, so a stall, or the first tick with its
  // large dt, cannot skip the slide. At the end slideTo is returned exactly, which lets place find
  // the layout unchanged by plain comparison.
  slideTime = std::min(slideTime + float(std::min(dt, 1000.0 / 30.0)), kSlideMs);
  if (slideTime >= kSlideMs) return slideTo;
  const float p = slideTime / kSlideMs;
  return slideFrom + (slideTo - slideFrom) * p * p * (3.f - 2.f * p);
}

void Panel::place(IGraphics& g, const BandParams& b, double dt) {
  const float W = float(g.Width()), H = float(g.Height());
  PanelLayout& layout = session.layout;
  const float s = panelScale(W, H);
  const bool hasDynamics = isDynamicsType(b.type);
  const bool mini = view() && view()->panelMini.load();
  const float width = s * panelUnitsWide(hasDynamics);
  const float height = s * panelUnitsHigh(mini);
  // A resized window, a change of mini mode or a hidden panel places it at once; only a change of
  // side or spot in an otherwise steady layout slides.
  const bool relayout = W != lastWidth || H != lastHeight || mini != layout.mini || IsHidden();
  lastWidth = W;
  lastHeight = H;

  const PanelSpots spots = panelSpots(stored.graph, session.geometry.notes(), width, height);
  const bool side = chooseSide(spots, width, height);
  if (side != session.shownTop) SetDirty(false);
  session.shownTop = side;
  const float top = slideTowards(side ? spots.topY : spots.bottomY, relayout, dt);

  const Rect& whole = layout.rects[panelrect::kBody];
  const bool same = !IsHidden() && whole.x == spots.x && whole.y == top && whole.w == width &&
                    whole.h == height && layout.scale == s && layout.hasDynamics == hasDynamics &&
                    layout.mini == mini;
  if (same) return;
  layout = panelLayout(s, hasDynamics, mini, spots.x, top);
  SetTargetAndDrawRECTs(layout.rects[panelrect::kBody].toIRECT());
  SetMouseIsOver(false);
  OnResize();
  if (IsHidden()) Hide(false);
  SetDirty(false);
  g.SetAllControlsDirty();
}

// Any change of the band's fourteen parameters redraws. Compared in place, so that a steady
// band costs no allocation per frame.
void Panel::noticeValues() {
  // The ids are compared along with the values, so selecting another band redraws even when its
  // settings are identical. On the first call the list is empty and counts as different.
  bool same = shownValues.size() == size_t(kBandFieldCount);
  for (int k = 0; same && k < kBandFieldCount; ++k) {
    const int id = paramOf(session.band, k);
    same =
        shownValues[size_t(k)].first == id && shownValues[size_t(k)].second == access().value(id);
  }
  if (same) return;
  shownValues.clear();
  for (int k = 0; k < kBandFieldCount; ++k) {
    const int id = paramOf(session.band, k);
    shownValues.emplace_back(id, access().value(id));
  }
  SetDirty(false);
}

// The missing-sidechain warning: kWarnAfterMs of External without signal.
void Panel::noticeSidechainWarning(const BandParams& b, double now) {
  const EditorModel& model = session.model;
  const bool waiting = session.layout.hasDynamics && model.sidechainAvailable && b.dynamics &&
                       b.active && b.sidechain == 1 && !model.sidechainSeen;
  // One tick with a condition unmet resets the start, so the wait has to be unbroken. Begun at
  // 10000 ms, the warning appears at 13000; interrupted at 12000, it starts counting again from
  // zero.
  if (!waiting)
    warnSince = -1.0;
  else if (warnSince < 0.0)
    warnSince = now;
  const bool warn = warnSince >= 0.0 && now - warnSince >= kWarnAfterMs;
  if (model.sidechainAvailable != sidechainShown || warn != warnShown) {
    sidechainShown = model.sidechainAvailable;
    warnShown = warn;
    SetDirty(false);
  }
}

void Panel::noticeGainChange(const BandParams& b) {
  if (!session.layout.hasDynamics) return;
  const bool up = b.range > 0.0;
  float current = 0.f, held = 0.f;
  if (b.dynamics) {
    const float c = gainChanges.current[session.band].load(std::memory_order_relaxed);
    const float h = gainChanges.held[session.band].load(std::memory_order_relaxed);
    // Only a change in the direction of the band's range is shown, the other sign counting as
    // zero. A range of exactly 0 is treated as downward.
    auto agrees = [up](float v) { return up ? v > 0.f : v <= 0.f; };
    // Rounding to steps of 0.05 and 0.1 keeps tiny fluctuations from redrawing the panel every
    // frame.
    if (agrees(c)) current = std::round(std::fabs(c) * 20.f) / 20.f;
    if (agrees(h)) held = std::round(std::fabs(h) * 10.f) / 10.f;
  }
  // The scale grows in steps of 3 and never falls below 3. A held 3.0 gives 2.95/3, rounded up to
  // 1, so it stays at 3; a held 3.1 gives 3.05/3, rounded up to 2, so it becomes 6.
  const float scale = 3.f * std::max(1.f, std::ceil((std::max(held, current) - 0.05f) / 3.f));
  if (up != meterUp || current != grCurrent || held != grHeld || scale != meterScale) {
    meterUp = up;
    grCurrent = current;
    grHeld = held;
    meterScale = scale;
    SetDirty(false);
  }
}

void Panel::openDueEntry(const BandParams& b, double now) {
  if (!entry.due(now)) return;
  const PartRow& row = partInfo(entryPart);
  // Checked again because the host may have changed the band's type or dynamics between the click
  // and this tick.
  if (!row.look || !knobEnabled(entryPart, b)) return;
  const int id = idOf(row);
  const text::Shown shown = text::shownValue(row.unit, access().value(id));
  entryParam = id;
  entryUnit = row.unit;
  entryRect = valueBox(row);
  entry.openField(*this, 14.f * kTextFactor * session.layout.scale, kFontBold, entryRect.toIRECT(),
                  shown.edit);
  SetDirty(false);
}

// ---- Drawing: what the panel shows now, handed to the painter --------------------------------

void Panel::Draw(IGraphics& g) {
  // Parameter values are read afresh here, while the meter, warning and listening state are the
  // copies the tick last stored. Anything newly drawn therefore needs something that marks the
  // panel dirty when it changes.
  if (session.band < 0) return;
  PanelFace face;
  face.layout = &session.layout;
  face.band = session.band;
  face.params = band();
  for (const PartRow& row : kParts) {
    if (!row.look) continue;
    KnobFace& k = face.knobs[int(row.part)];
    const int id = idOf(row);
    k.value = access().value(id);
    k.normalized = access().toNormalized(id, k.value);
    k.enabled = knobEnabled(row.part, face.params);
  }
  face.slopeIndex = int(access().value(paramOf(session.band, BandField::Slope)));
  const auto label = [this](int field, int index) {
    const iplug::IParam* p = paramObject(*this, paramOf(session.band, field));
    return p && index >= 0 && index < p->NDisplayTexts() ? std::string(p->GetDisplayText(index))
                                                         : std::string();
  };
  face.typeLabel = label(BandField::Type, face.params.type);
  face.placementLabel = label(BandField::Placement, face.params.placement);
  face.hovered = session.hovered;
  face.shownTop = session.shownTop;
  face.listenMode = listenMode;
  face.listenBand = listenBand;
  face.meterUp = meterUp;
  face.grCurrent = grCurrent;
  face.grHeld = grHeld;
  face.meterScale = meterScale;
  face.sidechainShown = sidechainShown;
  face.warnShown = warnShown;
  if (entryParam >= 0) {
    face.entryPart = entryPart;
    face.entryRect = entryRect;
  }
  drawPanel(g, face);
}

}  // namespace

std::function<void()> attachBandPanel(IGraphics& graphics, EditorModel& model,
                                      const NodeGeometry& geometry, const StoredLayout& layout,
                                      GainChanges& gainChanges) {
  auto* menu = new PopupList();
  auto* panel = new Panel(model, geometry, *menu, layout, gainChanges);
  auto* readout = new BandReadout(model, geometry, panel);
  // The graphics object owns the controls from here on. Later controls lie above earlier ones, so
  // the menu has to be attached last to cover the panel and the readout.
  graphics.AttachControl(panel);
  graphics.AttachControl(readout);
  graphics.AttachControl(menu);
  model.beforeRemove = [panel] { panel->endDrag(); };
  for (IControl* c : {static_cast<IControl*>(panel), static_cast<IControl*>(readout),
                      static_cast<IControl*>(menu)}) {
    c->Hide(true);
    c->SetDirty(false);
  }
  // The graphics object deletes the controls only after it has dropped this callback.
  return [panel, readout] {
    // The panel goes first, so the readout avoids the place the panel takes in this frame and not
    // the one before.
    panel->tick();
    readout->tick();
  };
}

}  // namespace orvane::ui
