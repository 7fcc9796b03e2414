#pragma once
// The band panel's geometry: its rectangles in editor pixels for a scale, a kind (with or
// without dynamics, full or one-row) and a top-left corner, and the hit test over them.

#include "ui/PanelPart.h"
#include "ui/Rect.h"

namespace orvane::ui {

// The panel's rectangles, by what each holds.
namespace panelrect {
enum Id : int {
  kBody,
  kPowerButton,
  kRemoveButton,
  kChevronButton,
  kFreqKnob,
  kGainKnob,
  kQKnob,
  kTypeField,
  kPlaceField,
  kSoloButton,
  kDeltaButton,
  kSlopeSelector,
  kNumberTab,
  kDynamicsDivider,
  kDynButton,
  kDynLabel,
  kRangeKnob,
  kRatioKnob,
  kThresholdKnob,
  kAttackKnob,
  kReleaseKnob,
  kRangeCaption,
  kRatioCaption,
  kAttackCaption,
  kReleaseCaption,
  kSidechainSwitch,
  kSidechainWarning,
  kMeterBox,  // the one-row panel's meter; the full panel draws it round the THRESH knob
  kCount,
  kNone = -1,
};
}  // namespace panelrect

struct PanelLayout {
  static constexpr int kRects = panelrect::kCount;
  float scale = 1.f;
  bool hasDynamics = false;
  bool mini = false;
  Rect rects[kRects];
};

// Panel width and height in units.
inline float panelUnitsWide(bool hasDynamics) { return hasDynamics ? 990.f : 512.f; }
inline float panelUnitsHigh(bool mini) { return mini ? 78.f : 213.f; }

PanelLayout panelLayout(float scale, bool hasDynamics, bool mini, float x, float y);

// The first part of kParts under the point; None for the body or outside.
Part partAt(const PanelLayout& layout, float x, float y);

}  // namespace orvane::ui
