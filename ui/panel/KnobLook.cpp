#include "ui/panel/KnobLook.h"

namespace orvane::ui {
namespace {

// A box as wide as the knob and two text sizes high, centred offset units below its centre.
Rect band(const Rect& knob, float s, float size, float offset) {
  const float h = size * 2.0f * s;
  return Rect{knob.x, knob.y + knob.h / 2.0f + offset * s - h / 2.0f, knob.w, h};
}

}  // namespace

KnobTexts knobTexts(const KnobLook& look, const Rect& knob, float s, text::Unit unit,
                    double value) {
  const text::Shown shown = text::shownValue(unit, value);
  return {
      {shown.number, band(knob, s, look.valueSize, look.valueOffset),
       textPixels(look.valueSize, s)},
      {shown.unit, band(knob, s, look.unitSize, look.unitOffset), textPixels(look.unitSize, s)}};
}

}  // namespace orvane::ui
