/*
 * Draws the EQ graph and turns pointer input into parameter edits. The pointer handlers hit-test
 * through gestures, write through its access or edits, and then refresh(), which polls the model
 * and lets read() copy settings and snapshot into inputs and display. A change found there marks
 * the control dirty, and Draw later computes the curves from inputs and paints them back to front.
 * Selection, hover and the pressed band live in the model, which gestures works on too.
 */
#include "ui/graph/Graph.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "dsp/BandDesign.h"
#include "dsp/Pi.h"
#include "framework/graphics/IGraphics.h"
#include "records/GainScale.h"
#include "ui/ControlAccess.h"
#include "ui/Palette.h"
#include "ui/TraceCurve.h"

namespace orvane::ui {

using iplug::IMouseMod;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IPattern;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {

// How far, in pixels, a clamped curve may run outside the area. Draw clips to the bounds, so the
// flat part of a curve that left the range stays out of sight instead of lying along the edge.
constexpr float kCurveMargin = 10.0f;

// Gives -1 when every band is in use. The double click and the ghost both ask here, so the ghost
// previews the very band a double click would fill.
int lowestFreeBand(const EditorModel& model) {
  for (int b = 0; b < kBandCount; ++b)
    if (!model.inUse[b]) return b;
  return -1;
}

// Pitch class with C = 0 of the semitone s counted from A 440; below A the remainder of a
// plain % would be negative.
int pitchClass(int s) { return ((s + 9) % 12 + 12) % 12; }

}  // namespace

Graph::Graph(const IRECT& bounds, EditorModel& model, ViewSettings& settings,
             GainChanges& gainChanges, AnalyzerView& analyzer)
    : IControl(bounds),
      model(model),
      settings(settings),
      gainChanges(gainChanges),
      analyzer(analyzer) {
  gestures.model = &model;
  gestures.edits = model.edits;
  gestures.access = model.edits ? model.edits->access : nullptr;
  // gestures.edit() calls this after its write, so the snapshot is polled again before the handler
  // goes on.
  gestures.refresh = [this] { refresh(); };
  // Loaded here as well as in read(), so that view() has real values before the first read.
  warp = settings.warp.load();
  dbRange = settings.dbRange.load();
}

Graph::~Graph() { gestures.release(); }

// Warp and range are the copies taken by read(), so hit tests use the same axes as the curve
// inputs; the notes flag is loaded afresh.
GraphView Graph::view() const {
  return GraphView{Rect::of(mRECT), warp, dbRange, settings.notes.load()};
}

bool Graph::notes() const { return settings.notes.load(); }

NodePoint Graph::nodeCentre(int band) const { return gestures.nodeCentre(band, view()); }

// Polling comes first because read() fills display and inputs from the snapshot.
void Graph::OnAttached() {
  model.poll();
  read();
}

void Graph::refresh() {
  model.poll();
  // The pressed band can drop out of use during a drag. The poll above makes inUse current, and
  // the release ends the host gesture before anything else is sent for that band.
  if (model.pressed >= 0 && !model.inUse[model.pressed]) gestures.release();
  // With ticked false, read() keeps the gain changes of the last tick, so pointer events do not
  // resample them.
  follow(false, false);
}

void Graph::follow(bool changed, bool ticked) {
  analyserTicked = ticked;
  const int solo = model.soloBand;
  // Called on its own line because inside the || below it would be skipped whenever changed is
  // true, leaving display and inputs stale.
  const bool readChanged = read();
  // The soloed band is compared here because Display does not hold it, yet it decides which bands
  // are faded.
  if (changed || readChanged || solo != lastSolo) SetDirty(false);
  lastSolo = solo;
}

bool Graph::read() {
  bool changed = false;
  const double newRange = settings.dbRange.load();
  const bool newNotes = settings.notes.load();
  const bool newShowAll = settings.showAllRanges.load();
  if (newRange != dbRange || newNotes != notesShown || newShowAll != showAllRanges) changed = true;
  dbRange = newRange;
  notesShown = newNotes;
  showAllRanges = newShowAll;
  // Not compared above; the new warp goes into inputs and so reaches curves.set() below.
  warp = settings.warp.load();

  const Params& p = model.snapshot;
  // The curves get the parameters after withGainScale, while display and the node positions keep
  // each band's own gain.
  inputs.params = withGainScale(p);
  inputs.sampleRate = model.sampleRate;
  inputs.area = Rect::of(mRECT);
  inputs.warp = warp;
  inputs.natural = p.phaseMode == 1;
  // Percent to fraction: 50 becomes 0.5.
  inputs.wet = p.wet / 100.0;

  for (int b = 0; b < kBandCount; ++b) {
    const BandParams& band = p.bands[b];
    const bool shown = band.dynamics && isDynamicsType(band.type);
    // Stays 0 for a band that is inactive or shows no dynamics, which also clears a value left
    // from before.
    double dyn = 0.0;
    if (band.active && shown) {
      // Rounded to hundredths of a dB, so jitter below that does not count as a change: 1.2345 and
      // 1.2312 both give 1.23. Between ticks the previous value is carried over.
      dyn =
          analyserTicked
              ? std::round(double(gainChanges.current[b].load(std::memory_order_relaxed)) * 100.0) /
                    100.0
              : inputs.dynGain[b];
    }
    inputs.dynGain[b] = dyn;
    const Display d{model.inUse[b], band.active, band.type,  band.freq, band.gain,
                    band.placement, shown,       band.range, dyn};
    if (!(d == display[b])) {
      display[b] = d;
      changed = true;
    }
  }
  if (curves.set(inputs)) changed = true;
  if (model.selected != lastSelected || model.hovered != lastHovered) changed = true;
  lastSelected = model.selected;
  // A node may have moved under a resting pointer, so the last pointer position is tested again. A
  // hover of -1 is left alone, since the pointer may be outside the graph.
  if (model.hovered >= 0 && changed) {
    const int h = gestures.nodeAt(hoverX, hoverY, view());
    if (h != model.hovered) model.hovered = h;
  }
  lastHovered = model.hovered;
  return changed;
}

// ---- Pointer -----------------------------------------------------------------------------------

void Graph::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // The ghost goes and any earlier gesture ends before the button is looked at, so a right press
  // ends a drag too.
  ghostAt(false, 0.0f, 0.0f);
  gestures.release();
  if (!mod.L) return;
  // Brings node positions up to date before the hit tests below.
  refresh();
  const int before = model.selected;
  const GraphView v = view();
  ParamAccess& access = *gestures.access;
  bool onNode = true;
  // Tested before the nodes because the handle may lie within a node's hit radius; onRangeHandle()
  // itself yields when the node's centre is as near or nearer.
  if (gestures.onRangeHandle(x, y, v)) {
    model.pressed = model.selected;
    gestures.mode = NodeGestures::Mode::Range;
    gestures.startValue = access.value(paramOf(model.selected, BandField::Range));
  } else if (const int b = gestures.nodeAt(x, y, v); b >= 0 && mod.A) {
    // Alt-click toggles the band. pressed stays -1, so moving the mouse afterwards drags nothing.
    const int id = paramOf(b, BandField::Active);
    gestures.edit({{id, access.value(id) >= 0.5 ? 0.0 : 1.0}});
  } else if (b >= 0) {
    model.selected = model.inUse[b] ? b : -1;
    model.pressed = b;
    // Start values of the drag. OnMouseDrag adds each movement to them and stores the result back,
    // so they follow the drag from step to step.
    gestures.startFreq = access.value(paramOf(b, BandField::Frequency));
    gestures.startValue = access.value(paramOf(b, BandField::Gain));
  } else {
    model.selected = -1;
    onNode = false;
  }
  // On a node the second press of a double click arrives as another OnMouseDown, so quick clicks
  // keep working there. On empty ground it reaches OnMouseDblClick, which makes a band.
  SetDblAsSingleClick(onNode);
  if (model.selected != before) SetDirty(false);
}

void Graph::OnMouseUp(float x, float y, const IMouseMod&) {
  // Clears pressed and closes the host gesture first, so the refresh and the hover test see the
  // finished state.
  gestures.release();
  refresh();
  hoverAt(x, y);
}

void Graph::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  const int b = model.pressed;
  if (b < 0) return;
  ParamAccess& access = *gestures.access;
  const double k = mod.S ? 0.1 : 1.0;
  const GraphView v = view();
  const double h = v.area.h;
  // The scale matches ys(): dbRange spans 0.45 of the height, and y grows downwards, hence the
  // minus. With 12 dB over 400 px, 180 px are 12 dB, so 15 px upwards add 1 dB.
  const double levelChange = -v.dbRange * (double(dY) * k / h) / 0.45;
  if (gestures.mode == NodeGestures::Mode::Range) {
    const int id = paramOf(b, BandField::Range);
    // The host gesture opens at the first movement, so a plain click on the handle opens none. The
    // flag tells release() that there is a drag to end.
    if (!model.gestureBegun) {
      model.gestureBegun = true;
      gestures.edits->beginDrag({id});
    }
    // The constrained value becomes the base of the next step, so whatever constrain() cuts off is
    // not carried along.
    gestures.startValue = access.constrain(id, gestures.startValue + levelChange);
    access.send(id, access.toNormalized(id, gestures.startValue));
  } else {
    const int freqId = paramOf(b, BandField::Frequency);
    const int gainId = paramOf(b, BandField::Gain);
    if (!model.gestureBegun) {
      model.gestureBegun = true;
      // Decided once per drag, so the parameters sent below stay the ones announced to beginDrag
      // even if the type changes meanwhile.
      gestures.withGain = isGainType(model.snapshot.bands[b].type);
      if (gestures.withGain)
        gestures.edits->beginDrag({freqId, gainId});
      else
        gestures.edits->beginDrag({freqId});
    }
    // The node's pixel position is derived from the frequency again at each step, through the axis
    // and the warp, because equal pixel steps are not equal frequency steps.
    const float xNode =
        float(v.area.x + warped(axisPosition(gestures.startFreq), v.warp) * v.area.w);
    // Back to a fraction of the width, held within 0 to 1: on a 1000 px area a node at 0.30 moved
    // by 10 px gives 0.31, or 0.301 with Shift.
    const double p = std::clamp((double(xNode) + double(dX) * k - v.area.x) / v.area.w, 0.0, 1.0);
    gestures.startFreq = access.constrain(freqId, axisFrequency(unwarped(p, v.warp)));
    // Only the sent value is snapped to a note. startFreq keeps the free position; if the snapped
    // one were stored, small movements would fall back to the same note and never leave it.
    const double sent = v.notes ? noteSnapped(gestures.startFreq) : gestures.startFreq;
    access.send(freqId, access.toNormalized(freqId, sent));
    if (gestures.withGain) {
      gestures.startValue = access.constrain(gainId, gestures.startValue + levelChange);
      access.send(gainId, access.toNormalized(gainId, gestures.startValue));
    }
  }
  refresh();
}

void Graph::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  refresh();
  if (!mod.L) return;
  const int before = model.selected;
  const GraphView v = view();
  // Free ground only: a node under the pointer means there is nothing to create.
  if (gestures.nodeAt(x, y, v) >= 0) return;
  const int b = lowestFreeBand(model);
  if (b < 0) return;
  const BandParams band = gestures.newBand(b, x, y, v);
  const Pairs values = valuesOf(band, b);
  // Frequency and Active always go along, Type only if it is not Bell, and Gain only for types
  // that have one. One write carries them all.
  Pairs batch = {values[BandField::Frequency], values[BandField::Active]};
  if (band.type != BandType::Bell) batch.push_back(values[BandField::Type]);
  if (isGainType(band.type)) batch.push_back(values[BandField::Gain]);
  gestures.edits->write(batch);
  refresh();
  // inUse is current only after the refresh, so the new band is selected just when the write took
  // effect.
  model.selected = model.inUse[b] ? b : -1;
  if (model.selected != before) SetDirty(false);
  hoverAt(x, y);
}

void Graph::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  if (pointerHeldElsewhere(*this)) return;
  refresh();
  int b = gestures.nodeAt(x, y, view());
  // Away from any node the wheel works on the selected band.
  if (b < 0) b = model.selected;
  // An open drag blocks the wheel, so no separate edit falls inside its host gesture.
  if (d == 0.0f || b < 0 || model.gestureBegun) return;
  ParamAccess& access = *gestures.access;
  const int type = model.snapshot.bands[b].type;
  const bool cut = type == BandType::LowCut || type == BandType::HighCut;
  const int id = paramOf(b, cut ? BandField::Slope : BandField::Q);
  const double current = access.value(id);
  // Cuts move one slope step per event, whatever the size of d. Other types scale Q by 2^(d/6), so
  // d = 6 doubles it, 1 to 2, and d = -6 halves it.
  const double next = access.constrain(
      id, cut ? current + (d > 0.0f ? 1.0 : -1.0) : current * std::exp2(double(d) / 6.0));
  // At the end of the range the constrained value equals the current one, and no edit is written.
  if (next != current) gestures.edit({{id, next}});
}

void Graph::OnMouseOver(float x, float y, const IMouseMod& mod) {
  IControl::OnMouseOver(x, y, mod);
  refresh();
  hoverAt(x, y);
  ghostAt(true, x, y);
}

void Graph::OnMouseOut() {
  IControl::OnMouseOut();
  if (model.hovered != -1) {
    model.hovered = -1;
    SetDirty(false);
  }
  ghostAt(false, 0.0f, 0.0f);
}

// Keeps the position as well as the hit, because read() tests the same point again when the graph
// changes.
void Graph::hoverAt(float x, float y) {
  hoverX = x;
  hoverY = y;
  const int b = gestures.nodeAt(x, y, view());
  if (b != model.hovered) {
    model.hovered = b;
    SetDirty(false);
  }
}

void Graph::ghostAt(bool visible, float x, float y) {
  if (visible == ghostVisible && x == ghostX && y == ghostY) return;
  // Strength at the old position. A redraw is needed if the ghost was visible before or is visible
  // now; checking only the new state would leave a vanished ghost on screen.
  const float before = ghostStrength();
  ghostVisible = visible;
  ghostX = x;
  ghostY = y;
  if (before > 0.0f || ghostStrength() > 0.0f) SetDirty(false);
}

// Opacity of the ghost from 0 to 1, by distance to the nearest node in use: 0 up to 40 px, 0.5 at
// 130 px and 1 from 220 px, where the search starts. It is 0 when no band is free.
float Graph::ghostStrength() const {
  if (!ghostVisible || lowestFreeBand(model) < 0) return 0.0f;
  const GraphView v = view();
  float d = 220.0f;
  for (int b = 0; b < kBandCount; ++b) {
    if (!model.inUse[b]) continue;
    const NodePoint c = gestures.nodeCentre(b, v);
    d = std::min(d, std::hypot(ghostX - c.x, ghostY - c.y));
  }
  return std::clamp((d - 40.0f) / 180.0f, 0.0f, 1.0f);
}

// ---- Drawing -----------------------------------------------------------------------------------

std::vector<float> Graph::ys(const Rect& area, const std::vector<double>& curve) const {
  std::vector<float> out(curve.size());
  for (size_t i = 0; i < curve.size(); ++i) {
    // 0 dB lies in the middle and plus or minus dbRange at 0.45 of the height from it: on a 400 px
    // area +12 dB of 12 lands 20 px below the top.
    const double y = area.y + (0.5 - 0.45 * curve[i] / dbRange) * area.h;
    out[i] =
        float(std::clamp(y, double(area.y - kCurveMargin), double(area.bottom() + kCurveMargin)));
  }
  return out;
}

void Graph::Draw(IGraphics& g) {
  // Draws from the inputs of the last read() and does not poll.
  curves.set(inputs);
  curves.compute();
  const GraphView v = view();
  // Holds for all the layers below until the empty call at the end lifts it. Later layers cover
  // earlier ones, so the order here is the stacking order.
  g.PathClipRegion(mRECT);
  drawGrid(g, v);
  analyzer.draw(g, v.area);
  drawSoloShade(g, v);
  drawBands(g, v);
  drawTotals(g, v);
  drawGhost(g, v);
  if (v.notes) drawNoteStrip(g, v);
  g.PathClipRegion();
}

void Graph::drawGrid(IGraphics& g, const GraphView& v) const {
  const Rect& a = v.area;
  for (int n = 1; n <= 4; ++n) {
    const double decade = std::pow(10.0, n);
    for (int k = 1; k <= 9; ++k) {
      const double f = k * decade;
      // The loops run from 10 to 90000 Hz; this trims them to the span of the axis lines.
      if (f < 15.0 || f > 30000.0) continue;
      // Whole pixels keep the 1 px line from blurring over two columns.
      const float x = std::floor(float(xOfFrequency(v, f)));
      g.FillRect(IColor(k == 1 ? 28 : 9, 255, 255, 255), IRECT(x, a.y, x + 1.0f, a.bottom()));
    }
  }

  const IText label(12.1f, kDimTextColour, kFontRegular, EAlign::Near, EVAlign::Middle);
  const int step = dbRange <= 9.0 ? 3 : dbRange <= 24.0 ? 6 : 10;
  // Starts at the lowest multiple of step strictly inside the range. For 12 dB, step 6: 1 - 12 =
  // -11, and -11 % 6 is -5 in C++, giving -6; the lines are -6, 0 and +6. For 30 dB, step 10, they
  // run from -20 to +20.
  int n = 1 - int(std::ceil(dbRange));
  n -= n % step;
  for (; n < dbRange; n += step) {
    const float y = std::floor(float(yOfLevel(v, n)));
    g.FillRect(IColor(n == 0 ? 40 : 11, 255, 255, 255), IRECT(a.x, y, a.right(), y + 1.0f));
    const std::string text = (n > 0 ? "+" : "") + std::to_string(n);
    g.DrawText(label, text.c_str(), IRECT(a.right() - 20.0f, y - 13.0f, a.right(), y - 1.0f));
  }

  struct FrequencyLabel {
    double hz;
    const char* text;
  };
  static constexpr FrequencyLabel kLabels[] = {
      {15, "15"},   {20, "20"},   {50, "50"},   {100, "100"},   {200, "200"},   {500, "500"},
      {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"},
  };
  const float bottom = a.bottom() - (v.notes ? kNoteStripHeight : 0.0f);
  bool first = true;
  float lastRight = 0.0f;
  for (const FrequencyLabel& l : kLabels) {
    const float x = float(xOfFrequency(v, l.hz)) + 3.0f;
    // The first label is dropped only if it starts left of the area, later ones if they come
    // within 3 px of the label before. Where the warp crowds the axis, the lower frequency keeps
    // its label.
    if (first ? x < a.x : x < lastRight + 3.0f) continue;
    IRECT box(x, bottom - 16.0f, x + 28.0f, bottom - 3.0f);
    g.DrawText(label, l.text, box);
    IRECT measured = box;
    g.MeasureText(label, l.text, measured);
    // The measured width counts, not the 28 px box, so short labels can stand closer together.
    lastRight = measured.R;
    first = false;
  }
}

// Darkens the frequencies that a filter matched to the soloed band's type holds back. Tilt bands
// get no shade.
void Graph::drawSoloShade(IGraphics& g, const GraphView& v) const {
  const int s = model.soloBand;
  const double fs = model.sampleRate;
  if (s < 0 || s >= kBandCount || fs <= 0.0) return;
  const BandParams& band = model.snapshot.bands[s];
  if (band.type == BandType::Tilt) return;
  // Mix of a second-order state variable filter: low-pass for LowShelf and LowCut, high-pass for
  // HighShelf and HighCut, otherwise a band-pass of the band's Q with unity gain at its centre.
  double k, m0, m1, m2;
  if (band.type == BandType::LowShelf || band.type == BandType::LowCut) {
    k = std::sqrt(2.0), m0 = 0.0, m1 = 0.0, m2 = 1.0;
  } else if (band.type == BandType::HighShelf || band.type == BandType::HighCut) {
    k = std::sqrt(2.0), m0 = 1.0, m1 = -std::sqrt(2.0), m2 = -1.0;
  } else {
    k = m1 = 1.0 / band.q, m0 = m2 = 0.0;
  }
  // The frequency is held below half the sample rate, where the tangent would run to infinity.
  const double gw = std::tan(kPi * std::min(band.freq, 0.49 * fs) / fs);
  const Rect& a = v.area;
  auto alphaAt = [&](float x) {
    const double f = frequencyAtX(v, x);
    // Relative to the band's frequency, where w is 1.
    const double w = std::tan(kPi * std::min(f, 0.499 * fs) / fs) / gw;
    const std::complex<double> h =
        m0 + (m2 + std::complex<double>(0.0, m1 * w)) / std::complex<double>(1.0 - w * w, k * w);
    // 0 to 12 dB of attenuation become 0 to 1; the floor of 1e-9 keeps the logarithm finite.
    const double att = std::clamp(-20.0 * std::log10(std::max(std::abs(h), 1e-9)) / 12.0, 0.0, 1.0);
    // Quantised to 24 steps, so that neighbouring columns share an alpha and merge into one
    // rectangle. 3 dB gives 0.25, step 6 and alpha 58; 12 dB or more gives 232.
    return int(std::lround(24.0 * att)) * 232 / 24;
  };
  const int end = int(a.w);
  int runStart = 0;
  int runAlpha = alphaAt(a.x);
  for (int i = 1; i <= end; ++i) {
    // The -1 past the last column matches no real alpha, so it flushes the final run.
    const int alpha = i < end ? alphaAt(a.x + float(i)) : -1;
    if (alpha == runAlpha) continue;
    if (runAlpha > 0)
      g.FillRect(kWindowColour.WithAlpha(runAlpha),
                 IRECT(a.x + float(runStart), a.y, a.x + float(i), a.bottom()));
    runStart = i;
    runAlpha = alpha;
  }
}

void Graph::drawBands(IGraphics& g, const GraphView& v) const {
  const Rect& a = v.area;
  // A soloed band takes the emphasis from the selected one.
  const int emphasised = model.soloBand >= 0 ? model.soloBand : model.selected;
  const float zeroY = float(yOfLevel(v, 0.0));
  for (int b = 0; b < kBandCount; ++b) {
    const CurveSet::Band& c = curves.bands[b];
    if (c.staticDb.empty()) continue;
    const bool e = b == emphasised;
    const bool faded = fadedFor(b);
    const std::vector<float> y = ys(a, c.staticDb);
    const int n = int(y.size());

    // A flat line at 0 dB as long as the curve, because fillBetween takes one count for both
    // edges.
    const std::vector<float> zero(size_t(n), zeroY);
    fillBetween(g, a.x, y.data(), zero.data(), n,
                IPattern(bandColour(b, faded ? (e ? 15 : 5) : (e ? 70 : 26))));

    const int lineAlpha = faded ? 56 : 255;
    tracePath(g, a.x, y.data(), n);
    g.PathStroke(IPattern(bandColour(b, lineAlpha)), e ? 1.8f : 1.0f);

    // The sizes must agree, as the fill below walks both curves with the same n.
    if ((e || showAllRanges) && c.rangeDb.size() == c.staticDb.size()) {
      const std::vector<float> r = ys(a, c.rangeDb);
      fillBetween(g, a.x, y.data(), r.data(), n,
                  IPattern(bandColour(b, faded ? (e ? 7 : 3) : (e ? 36 : 18))));
    }

    if (!c.dynamicDb.empty()) {
      const std::vector<float> d = ys(a, c.dynamicDb);
      tracePath(g, a.x, d.data(), int(d.size()));
      g.PathStroke(IPattern(bandColour(b, lineAlpha)), 1.4f);
    }
  }
}

void Graph::drawTotals(IGraphics& g, const GraphView& v) const {
  const Rect& a = v.area;
  const bool soloed = model.soloBand >= 0;
  if (curves.fullWetDb.size() >= 2) {
    const std::vector<float> y = ys(a, curves.fullWetDb);
    const int n = int(y.size());
    // Dashes of 4 px with gaps of 4 px: 0 to 4, 8 to 12 and so on, the last cut at the end of the
    // curve. All of them form one path with a single stroke.
    for (int i = 0; i < n; i += 8) {
      g.PathMoveTo(a.x + float(i), y[size_t(i)]);
      for (int j = i + 1; j <= std::min(i + 4, n - 1); ++j)
        g.PathLineTo(a.x + float(j), y[size_t(j)]);
    }
    g.PathStroke(IPattern(curveColour(soloed ? 24 : 110)), 1.0f);
  }
  if (!curves.totalDb.empty()) {
    const std::vector<float> y = ys(a, curves.totalDb);
    tracePath(g, a.x, y.data(), int(y.size()));
    g.PathStroke(IPattern(curveColour(soloed ? 56 : 255)), 2.2f);
  }
}

void Graph::drawGhost(IGraphics& g, const GraphView& v) const {
  const float strength = ghostStrength();
  if (strength <= 0.0f || model.sampleRate <= 0.0) return;
  const int b = lowestFreeBand(model);
  // Built by the same newBand() call as on a double click, so type, frequency and gain match what
  // would be created.
  BandParams band = gestures.newBand(b, ghostX, ghostY, v);
  // newBand() gives the plain gain, so the scale is applied here: 6 dB at 50 percent draws as 3
  // dB.
  band.gain *= model.snapshot.gainScale / 100.0;
  std::vector<double> db;
  curves.curveOf(band, db);
  const std::vector<float> y = ys(v.area, db);
  tracePath(g, v.area.x, y.data(), int(y.size()));
  g.PathStroke(IPattern(curveColour(int(std::lroundf(65.0f * strength)))), 1.3f);
}

void Graph::drawNoteStrip(IGraphics& g, const GraphView& v) const {
  const Rect& a = v.area;
  const float top = a.bottom() - kNoteStripHeight;
  auto xOf = [&](double hz) { return std::clamp(float(xOfFrequency(v, hz)), a.x, a.right()); };
  // s counts semitones from A 440, from about 14.6 Hz to 31.6 kHz. Each key reaches half a
  // semitone to either side of its note.
  for (int s = -59; s <= 74; ++s) {
    const float left = xOf(440.0 * std::exp2((s - 0.5) / 12.0));
    const float right = xOf(440.0 * std::exp2((s + 0.5) / 12.0));
    // Keys beyond the area are clamped to zero width at its edge and skipped.
    if (right <= left) continue;
    g.FillRect(kNoteKeyColour, IRECT(left, top, right - 0.5f, a.bottom()));
    const int pc = pitchClass(s);
    if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
      g.FillRect(kNoteBlackKeyColour, IRECT(left, top, right - 0.5f, top + 14.4f));
  }
  const IText text(9.f * kTextFactor, kDarkTextColour, kFontBold, EAlign::Center, EVAlign::Middle);
  for (int octave = 0; octave <= 10; ++octave) {
    // Octave 0 starts at C0, and each octave doubles it: octave 4 gives 261.63 Hz.
    const float x = float(xOfFrequency(v, 16.351597831287414 * std::exp2(octave)));
    if (x < a.x || x > a.right()) continue;
    const std::string name = "C" + std::to_string(octave);
    g.DrawText(text, name.c_str(), IRECT(x - 10.0f, a.bottom() - 10.0f, x + 10.0f, a.bottom()));
  }
}

void Graph::drawNode(IGraphics& g, int b) const {
  // State comes from the last read(), the position from the snapshot through gestures.
  const Display& d = display[b];
  if (!d.inUse) return;
  const GraphView v = view();
  const NodePoint c = gestures.nodeCentre(b, v);
  const bool faded = fadedFor(b);
  const int full = faded ? 56 : 255;

  if (d.active && d.dynGain != 0.0) {
    // The moving circle marks the scaled gain plus the live change, while the node sits at the
    // plain gain: 6 dB at 50 percent with a change of -2 dB puts the circle at 1 dB.
    const double g0 = isGainType(d.type) ? d.gain * model.snapshot.gainScale / 100.0 : 0.0;
    const float yd = std::clamp(float(yOfLevel(v, g0 + d.dynGain)), v.area.y + kNodeInset,
                                v.area.bottom() - kNodeInset);
    g.DrawLine(bandColour(b, full), c.x, c.y, c.x, yd, nullptr, 3.0f);
    g.DrawCircle(bandColour(b, full), c.x, yd, 8.0f, nullptr, 1.5f);
  }
  // rangeHandleY() reads the selected band, so it may be called only for that one.
  if (b == model.selected && d.dynamicsShown) {
    const float hy = gestures.rangeHandleY(v);
    g.DrawDottedLine(IColor(faded ? 29 : 136, 255, 255, 255), c.x, c.y, c.x, hy, nullptr, 1.0f,
                     2.0f);
    g.FillRect(IColor(full, 255, 255, 255), IRECT(c.x - 4.0f, hy - 4.0f, c.x + 4.0f, hy + 4.0f));
  }
  const int discAlpha = d.active ? (faded ? 55 : 255) : (faded ? 21 : 100);
  g.FillCircle(bandColour(b, discAlpha), c.x, c.y, 8.0f);

  const IColor arc = curveColour(discAlpha);
  auto arcs = [&](float a1, float a2) { g.DrawArc(arc, c.x, c.y, 13.5f, a1, a2, nullptr, 2.0f); };
  // Angles run clockwise from the top: 270 is left, 90 right. The arc for the top ends at 395
  // rather than 35 so that it passes through 360 without a break.
  switch (d.placement) {
    case Placement::Left:
      arcs(235.0f, 305.0f);
      break;
    case Placement::Right:
      arcs(55.0f, 125.0f);
      break;
    case Placement::Side:
      arcs(235.0f, 305.0f);
      arcs(55.0f, 125.0f);
      break;
    case Placement::Mid:
      arcs(325.0f, 395.0f);
      arcs(145.0f, 215.0f);
      break;
    default:
      break;
  }
  // Selection outranks hover; 0 means no ring.
  const int ring = b == model.selected ? 255 : b == model.hovered ? 140 : 0;
  if (ring > 0)
    g.DrawCircle(IColor(faded ? ring / 2 : ring, 255, 255, 255), c.x, c.y, 9.5f, nullptr, 1.5f);

  const IText number(12.1f, kWindowColour, kFontBold, EAlign::Center, EVAlign::Middle);
  const std::string text = std::to_string(b + 1);
  g.DrawText(number, text.c_str(), IRECT(c.x - 8.0f, c.y - 8.0f, c.x + 8.0f, c.y + 8.0f));
}

}  // namespace orvane::ui
