#pragma once
// The proportions of the band panel's knobs, in panel units.

namespace orvane::ui {

struct KnobLook {
  float valueSize, captionSize, unitSize;
  float valueOffset, captionOffset, unitOffset;  // text centres below the knob centre
  float arcRadius, arcWidth, bodyRadius;
  float pointerInner, pointerOuter, pointerWidth;
};

inline constexpr KnobLook kBigKnobLook{22, 20, 14, -15, 15, 37, 67.7f, 5.6f, 61.7f, 50.4f, 59.5f, 4.9f};
inline constexpr KnobLook kSmallKnobLook{18, 11.5f, 9, -8.7f, 8.7f, 21.2f, 39, 3.25f, 35.5f, 29, 34.2f, 2.8f};
inline constexpr KnobLook kDynamicsKnobLook{18, 11.5f, 9, -4, 0, 14, 39, 3.25f, 35.5f, 29, 34.2f, 2.8f};
// Every knob of the one-row panel.
inline constexpr KnobLook kMiniFieldLook{16, 10, 10, -5, 0, 11, 0, 0, 0, 0, 0, 0};

}  // namespace orvane::ui
