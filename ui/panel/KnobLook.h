#pragma once
// How a band-panel knob is drawn: text sizes and offsets, arc, body and pointer, in panel
// units (text sizes in points of kTextFactor px); and the value and unit texts under a knob.

#include <string>

#include "plugin/Text.h"
#include "ui/Palette.h"
#include "ui/Rect.h"

namespace orvane::ui {

struct KnobLook {
  float valueSize;
  float captionSize;
  float unitSize;
  float valueOffset;  // text centres below the knob centre
  float captionOffset;
  float unitOffset;
  float arcRadius;
  float arcWidth;
  float bodyRadius;
  float pointerInner;
  float pointerOuter;
  float pointerWidth;
};

inline constexpr KnobLook kBigKnobLook{22,    20,   14,    -15,   15,    37,
                                       67.7f, 5.6f, 61.7f, 50.4f, 59.5f, 4.9f};
inline constexpr KnobLook kSmallKnobLook{18, 11.5f, 9,     -8.7f, 8.7f,  21.2f,
                                         39, 3.25f, 35.5f, 29,    34.2f, 2.8f};
inline constexpr KnobLook kDynamicsKnobLook{18, 11.5f, 9,     -4, 0,     14,
                                            39, 3.25f, 35.5f, 29, 34.2f, 2.8f};
// Every knob of the one-row panel: a field with value and unit, no arc.
inline constexpr KnobLook kMiniFieldLook{16, 10, 10, -5, 0, 11, 0, 0, 0, 0, 0, 0};

inline float textPixels(float size, float scale) { return size * kTextFactor * scale; }

// A text centred in box.
struct KnobText {
  std::string text;
  Rect box;
  float pixels = 0.0f;  // font size
};

struct KnobTexts {
  KnobText value;  // bold, value text colour
  KnobText unit;   // label grey; empty text when the unit has none
};

// The value and unit texts of a knob over knob (editor pixels) at panel scale s showing value
// in unit.
KnobTexts knobTexts(const KnobLook& look, const Rect& knob, float s, text::Unit unit, double value);

}  // namespace orvane::ui
