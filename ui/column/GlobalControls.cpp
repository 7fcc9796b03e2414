/*
 * Turns clicks, drags and typed text into writes through BandEdits, and refreshes by polling:
 * IsDirty compares what should be shown with what was shown last and marks the control dirty on a
 * difference. In the knobs that poll also opens a waiting text field, and in the meter it takes
 * the peaks and moves the bars, so both rely on regular calls. The output knob replaces only the
 * source of the shown value and the list of parameters written along with an edit. The controls
 * keep plain pointers to the BandEdits or PeakMeter they are given, which must outlive them.
 */
#include "ui/column/GlobalControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dsp/AutoGain.h"
#include "dsp/Pi.h"
#include "framework/graphics/IGraphics.h"
#include "records/GainScale.h"
#include "ui/KnobDrag.h"
#include "ui/Palette.h"
#include "ui/ControlAccess.h"
#include "ui/ValueEntry.h"

namespace orvane::ui {

using iplug::IMouseMod;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IText;

std::string knobText(const char* format, double value) {
  // "%.<precision>f" and a suffix ("%%" for a percent sign): every format the editor's knobs
  // use, printed as the C locale prints it whatever locale the host has set.
  int precision = 0;
  // sscanf does not count %n in its result, so a format without the f still returns 1 but leaves
  // used at 0, and is rejected by that. For "%.1f%%" precision is 1, used is 4 and the suffix
  // becomes a single percent sign.
  int used = 0;
  if (!format || std::sscanf(format, "%%.%df%n", &precision, &used) != 1 || used == 0) return {};
  std::string suffix;
  for (const char* p = format + used; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') ++p;
    suffix += *p;
  }
  return text::number(value, precision, suffix.c_str());
}

namespace {

constexpr float kTextScale = kTextFactor;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// A rotary knob for one parameter. A press that moves becomes a drag; one released on the value
// text without moving arms the text field, and a double click restores the default.
class Knob : public IControl {
 public:
  Knob(const IRECT& bounds, int param, BandEdits& edits, const char* label, const char* caption,
       text::Unit unit, const char* valueFormat, bool boldCaption)
      : IControl(bounds),
        param(param),
        edits(&edits),
        label(label),
        caption(caption),
        unit(unit),
        valueFormat(valueFormat),
        boldCaption(boldCaption) {
    drag.edits = &edits;
    drag.access = edits.access;
  }

  // The editor may close mid-drag: the host must not be left inside the gesture.
  ~Knob() override { drag.cancel(); }

  // What the knob displays and where a drag starts from; a subclass may show something other than
  // the parameter.
  virtual double shown() { return edits->access ? edits->access->value(param) : 0.0; }
  // Parameters that an edit of this knob sets to 0 in the same write.
  virtual std::vector<int32_t> others() { return {}; }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    // Runs before the button is checked, so a press of another button also ends a drag and
    // withdraws a field that is waiting to open.
    drag.cancel();
    entry.pending = false;
    if (!mod.L) return;
    drag.press(param, shown(), valueBox().Contains(x, y), others(), false);
  }

  void OnMouseDrag(float, float, float, float dY, const IMouseMod& mod) override {
    drag.move(dY, mod.S);
    if (drag.dragging) SetDirty(false);
  }

  void OnMouseUp(float, float, const IMouseMod&) override {
    // Only a press that did not turn into a drag counts as a click.
    if (!drag.pressed || drag.dragging) {
      drag.cancel();
      return;
    }
    const bool onValue = drag.deadZone;
    drag.cancel();
    if (onValue) {
      entry.arm(nowMs(*this));
    }
  }

  void OnMouseDblClick(float, float, const IMouseMod& mod) override {
    if (!mod.L) return;
    // The release of the first click armed the field; without this it would open over the restored
    // default.
    entry.pending = false;
    if (const iplug::IParam* p = paramObject(*this, param)) edit(p->GetDefault());
  }

  void OnTextEntryCompletion(const char* str, int) override {
    const iplug::IParam* p = paramObject(*this, param);
    const std::optional<double> v =
        p ? entry.value(str ? str : "", unit, p->GetMin(), p->GetMax()) : std::nullopt;
    // entry.value closes the entry itself, but it is not called when the parameter object is
    // missing.
    entry.open = false;
    SetDirty(false);
    // v holds a value only if p was not null, so p can be dereferenced here.
    if (v) edit(legal(*p, *v));
  }

  bool IsDirty() override {
    const double value = shown();
    if (value != lastShown) {
      lastShown = value;
      SetDirty(false);
    }
    if (entry.lost(*this)) SetDirty(false);
    if (entry.due(nowMs(*this))) {
      // The offered text is the rounded display, and entry.value ignores an answer equal to it: a
      // stored 12.34 offered as 12.3 stays 12.34 when confirmed unchanged.
      entry.openField(*this, 14.f * kTextScale, kFontBold, valueBox(),
                      knobText(valueFormat.c_str(), value));
      SetDirty(false);
    }
    return IControl::IsDirty();
  }

  void Draw(IGraphics& g) override {
    const float cx = mRECT.MW(), cy = mRECT.MH();
    const float r = std::min(mRECT.W(), mRECT.H()) / 2.f - 3.f;
    const double value = shown();
    g.FillCircle(kControlColour, cx, cy, r - 5.f);
    g.DrawCircle(kKnobEdgeColour, cx, cy, r - 5.f);
    g.DrawArc(kTrackColour, cx, cy, r, -135.f, 135.f, nullptr, 3.f);
    if (const iplug::IParam* p = paramObject(*this, param)) {
      // The pointer is held within the parameter's range, while the text below prints the value as
      // it is; the two can differ when the shown value does not come from the parameter.
      const float n = float(std::clamp(p->ToNormalized(legal(*p, value)), 0.0, 1.0));
      const float c = -135.f + 270.f * n;
      // The amber arc runs from the default to the value: with the default in the middle and n at
      // 0.75 it spans 0 to 67.5 degrees. A default at the maximum would leave a full knob without
      // an arc, so the arc then starts at the left end.
      const float a = p->GetDefault() >= p->GetMax()
                          ? -135.f
                          : -135.f + 270.f * float(p->ToNormalized(p->GetDefault()));
      if (c != a) g.DrawArc(kAmberColour, cx, cy, r, std::min(a, c), std::max(a, c), nullptr, 3.f);
      // Arc angles count from the top, cos and sin from the right, hence the 90 degrees: c = 0
      // points straight up.
      const float rad = (c - 90.f) * float(kPi) / 180.f;
      g.DrawLine(kAmberColour, cx + (r - 11.f) * std::cos(rad), cy + (r - 11.f) * std::sin(rad),
                 cx + (r - 5.f) * std::cos(rad), cy + (r - 5.f) * std::sin(rad), nullptr, 2.f);
    }
    const std::string text = knobText(valueFormat.c_str(), value);
    g.DrawText(IText(13.f * kTextScale, kValueTextColour, kFontBold), text.c_str(),
               IRECT(mRECT.L, cy - 20.f, mRECT.R, cy - 4.f));
    if (!label.empty())
      g.DrawText(IText(10.f * kTextScale, kLabelGreyColour, kFontBold), label.c_str(),
                 IRECT(mRECT.L, cy - 5.f, mRECT.R, cy + 9.f));
    if (!caption.empty()) {
      const IText style = boldCaption ? IText(10.f * kTextScale, kLabelGreyColour, kFontBold)
                                      : IText(9.f * kTextScale, kLabelGreyColour, kFontRegular);
      g.DrawText(style, caption.c_str(), IRECT(mRECT.L, cy + 8.f, mRECT.R, cy + 20.f));
    }
    if (entry.open) g.DrawRect(kAmberColour, valueBox().GetPadded(1.5f));
  }

 protected:
  // The value text's box, which a click opens for typing.
  IRECT valueBox() const {
    const float cx = mRECT.MW(), cy = mRECT.MH();
    return IRECT(cx - 33.f, cy - 23.f, cx + 33.f, cy - 1.f);
  }

  // As the parameter itself makes a value legal: step, then range.
  static double legal(const iplug::IParam& p, double v) {
    // Clamping comes second because rounding can pass the end of the range: with a step of 0.75
    // and a maximum of 2, the value 2 rounds to 2.25 and is brought back.
    if (p.GetStepped() && p.GetStep() > 0.0) v = std::round(v / p.GetStep()) * p.GetStep();
    return std::clamp(v, p.GetMin(), p.GetMax());
  }

  void edit(double value) {
    // The value and the parameters it switches off go out in one write; others() is asked first,
    // while their old state still stands.
    Pairs pairs{{param, value}};
    for (int32_t id : others()) pairs.emplace_back(id, 0.0);
    edits->write(pairs);
    SetDirty(false);
  }

  int param;
  BandEdits* edits;
  KnobDrag drag;
  std::string label;
  std::string caption;
  text::Unit unit;
  std::string valueFormat;
  bool boldCaption;
  ValueEntry entry;
  double lastShown = 0.0;
};

// The output gain knob, which shows a computed gain while Auto Gain is on.
class OutputKnob : public Knob {
 public:
  OutputKnob(const IRECT& bounds, ParamsFunc params, BandEdits& edits)
      : Knob(bounds, ParamIndex::OutputGain, edits, "OUTPUT", "dB", text::Unit::Db, "%.1f", false),
        params(std::move(params)) {}

  double shown() override {
    if (!autoGainOn() || !params) return Knob::shown();
    const auto [values, sampleRate] = params();
    // The automatic gain is worked out from band gains that already include Gain Scale.
    const Params snapshot = withGainScale(values);
    return autoGain.db(snapshot.bands, sampleRate);
  }

  std::vector<int32_t> others() override {
    // A drag or edit takes over from the computed gain, so Auto Gain has to go to 0 with it.
    if (autoGainOn()) return {ParamIndex::AutoGain};
    return {};
  }

 private:
  bool autoGainOn() const {
    return edits->access && edits->access->value(ParamIndex::AutoGain) >= 0.5;
  }

  ParamsFunc params;
  AutoGain autoGain{};
};

class Meter : public IControl {
 public:
  Meter(const IRECT& bounds, PeakMeter& peaks) : IControl(bounds), peaks(&peaks) {
    // While the spectra move, the bars move with their frames rather than with frames of their
    // own, each of which costs a software renderer what a small frame costs.
    SetWaitsForOthers(true);
  }

  void OnAttached() override {
    // Drops the peaks gathered before the meter was attached, and the clock starts here so that
    // the first poll does not measure from zero.
    peaks->left.exchange(0.0f);
    peaks->right.exchange(0.0f);
    lastTime = GetUI() ? GetUI()->GetTimeNs() : 0;
  }

  void OnMouseDown(float, float y, const IMouseMod& mod) override { resetAt(y, mod); }
  void OnMouseDblClick(float, float y, const IMouseMod& mod) override { resetAt(y, mod); }

  bool IsDirty() override {
    const int64_t now = GetUI() ? GetUI()->GetTimeNs() : lastTime;
    // exchange takes the peak and leaves 0 for the next interval, so a second reader of the same
    // PeakMeter would take peaks away from this one.
    const float taken[2] = {peaks->left.exchange(0.0f), peaks->right.exchange(0.0f)};
    const double dt = double(now - lastTime) / 1e9;
    // The bars fall 20 dB per second whatever the polling rate: 1 dB for a poll after 50 ms.
    const double fall = 20.0 * dt;
    for (int c = 0; c < 2; ++c) {
      const double fresh = taken[c] > 0.0f ? 20.0 * std::log10(double(taken[c])) : kMinusInfinity;
      level[c] = std::max(level[c] - fall, fresh);
      if (fresh >= hold[c]) {
        hold[c] = fresh;
        holdAge[c] = 0.0;
      } else {
        holdAge[c] += dt;
        // After two seconds the hold mark falls at the same rate as the bar, but not below it.
        if (holdAge[c] > 2.0) hold[c] = std::max(hold[c] - fall, level[c]);
      }
      maxDb = std::max(maxDb, fresh);
    }
    lastTime = now;
    // Compared as whole pixel rows, so a change too small to see costs no redraw; the readout is
    // compared in tenths of a dB for the same reason.
    const int pixels[4] = {int(rowOf(level[0])), int(rowOf(level[1])), int(rowOf(hold[0])),
                           int(rowOf(hold[1]))};
    const double readout = maxDb == kMinusInfinity ? kMinusInfinity : std::round(10.0 * maxDb);
    if (!std::equal(pixels, pixels + 4, lastPixels) || readout != lastReadout) {
      std::copy(pixels, pixels + 4, lastPixels);
      lastReadout = readout;
      SetDirty(false);
    }
    return IControl::IsDirty();
  }

  void Draw(IGraphics& g) override {
    const std::string readout =
        maxDb == kMinusInfinity ? std::string("-\xE2\x88\x9E dB") : text::number(maxDb, 1, " dB");
    g.DrawText(IText(13.f * kTextScale, maxDb > 0.0 ? kAmberColour : kTextColour, kFontBold),
               readout.c_str(), IRECT(mRECT.L, mRECT.T, mRECT.R, mRECT.T + 18.f));
    const float top = barTop(), bottom = barBottom();
    // Two 11 px bars with 2 px between them take 24 px, and the scale numbers start 5 px to their
    // right.
    const float x0 = mRECT.MW() - 17.f;
    for (int c = 0; c < 2; ++c) {
      const float l = x0 + 13.f * float(c);
      g.FillRect(IColor(255, 33, 34, 38), IRECT(l, top, l + 11.f, bottom));
      const float levelRow = rowOf(std::clamp(level[c], -60.0, 6.0));
      if (levelRow < bottom) g.FillRect(kCyanColour, IRECT(l, levelRow, l + 11.f, bottom));
      const float holdRow = rowOf(hold[c]);
      if (holdRow < bottom) g.FillRect(kTextColour, IRECT(l, holdRow, l + 11.f, holdRow + 2.f));
    }
    for (int db : {0, -12, -24, -36, -48}) {
      const float row = rowOf(db);
      g.DrawText(IText(9.f * kTextScale, kLabelGreyColour, kFontRegular, EAlign::Near),
                 std::to_string(db).c_str(), IRECT(x0 + 29.f, row - 6.f, mRECT.R, row + 6.f));
    }
  }

 private:
  float barTop() const { return mRECT.T + 24.f; }
  float barBottom() const { return mRECT.B - 4.f; }
  // +6 dB at the top, -60 dB at the bottom; anything lower sits at the bottom.
  float rowOf(double db) const {
    const double d = std::min(db, 6.0);
    // The negated test also sends minus infinity and NaN to the bottom, before they can reach the
    // arithmetic. 0 dB lies 6/66, one eleventh of the height, below the top.
    if (!(d > -60.0)) return barBottom();
    return barTop() + float((6.0 - d) / 66.0) * (barBottom() - barTop());
  }
  void resetAt(float y, const IMouseMod& mod) {
    // Only the readout strip, 18 px high as in Draw, responds; the bars and hold marks keep their
    // state.
    if (!mod.L || y > mRECT.T + 18.f) return;
    maxDb = kMinusInfinity;
    SetDirty(false);
  }

  PeakMeter* peaks;
  // Levels in dB, left channel first; minus infinity stands for silence.
  double level[2] = {kMinusInfinity, kMinusInfinity};
  double hold[2] = {kMinusInfinity, kMinusInfinity};
  // Seconds since each hold mark was last raised or matched.
  double holdAge[2] = {0.0, 0.0};
  double maxDb = kMinusInfinity;
  int lastPixels[4] = {0, 0, 0, 0};
  double lastReadout = 0.0;
  int64_t lastTime = 0;
};

class Switch : public IControl {
 public:
  Switch(const IRECT& bounds, int param, const char* label, BandEdits& edits)
      : IControl(bounds), param(param), label(label), edits(&edits) {}

  // Each click of a double click toggles, so a double click ends where it started.
  void OnMouseDown(float, float, const IMouseMod& mod) override { toggle(mod); }
  void OnMouseDblClick(float, float, const IMouseMod& mod) override { toggle(mod); }

  bool IsDirty() override {
    // shownOn changes only in Draw, so a change made elsewhere is reported at each poll until it
    // has been drawn.
    if (on() != shownOn) SetDirty(false);
    return IControl::IsDirty();
  }

  void Draw(IGraphics& g) override {
    shownOn = on();
    g.FillRoundRect(kFieldColour, mRECT, 4.f);
    g.DrawRoundRect(shownOn ? kCyanColour : kFieldBorderColour, mRECT.GetPadded(-0.5f), 4.f);
    g.DrawText(IText(12.f * kTextScale, shownOn ? kCyanColour : kTextColour, kFontRegular),
               label.c_str(), mRECT);
  }

 private:
  bool on() const { return edits->access && edits->access->value(param) >= 0.5; }
  void toggle(const IMouseMod& mod) {
    if (!mod.L) return;
    edits->write({{param, on() ? 0.0 : 1.0}});
    SetDirty(false);
  }

  int param;
  std::string label;
  BandEdits* edits;
  bool shownOn = false;
};

}  // namespace

IControl* makeWetKnob(const IRECT& bounds, BandEdits& edits) {
  return new Knob(bounds, ParamIndex::Wet, edits, "WET", "%", text::Unit::Percent, "%.0f", false);
}

// GAIN and SCALE are two lines of one name, so the caption takes the label's bold style; the other
// knobs use the caption for a unit.
IControl* makeGainScaleKnob(const IRECT& bounds, BandEdits& edits) {
  return new Knob(bounds, ParamIndex::GainScale, edits, "GAIN", "SCALE", text::Unit::Percent,
                  "%.0f", true);
}

IControl* makeMeter(const IRECT& bounds, PeakMeter& peaks) { return new Meter(bounds, peaks); }

IControl* makeOutputKnob(const IRECT& bounds, ParamsFunc params, BandEdits& edits) {
  return new OutputKnob(bounds, std::move(params), edits);
}

IControl* makeSwitch(const IRECT& bounds, int param, const char* label, BandEdits& edits) {
  return new Switch(bounds, param, label, edits);
}

}  // namespace orvane::ui
