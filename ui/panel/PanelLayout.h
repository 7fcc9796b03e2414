#pragma once
// The band panel's geometry: its scale in a window, its place over the graph, its rectangles
// in editor pixels for a scale, a kind (with or without dynamics, full or one-row) and a
// top-left corner, and the hit test over them.

#include "ui/NodePoint.h"
#include "ui/panel/PanelPart.h"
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

namespace panelplace {
// The scale grows with the window's fit in the reference window, from kSmallestScale at
// kSmallestFit by kScaleGrowth per unit of fit up to kLargestFit.
inline constexpr float kReferenceWidth = 1280.f, kReferenceHeight = 720.f;
inline constexpr float kSmallestFit = 0.7f, kLargestFit = 1.2f;
inline constexpr float kSmallestScale = 0.63f;
inline constexpr float kScaleGrowth = 2.f * 0.33f;
// Pixels between the panel and the graph's top or bottom edge (the note strip's top when shown).
inline constexpr float kBelowGraphTop = 29.f;
inline constexpr float kAboveGraphBottom = 18.f;
// A node within kNodeMargin of the panel moves it to the other side; once moved, it stays
// there until the node is kFlippedNodeMargin away, so that it does not flicker. It does not move
// when the other side would be within kOtherSideMargin of the node as well.
inline constexpr float kNodeMargin = 24.f;
inline constexpr float kFlippedNodeMargin = 40.f;
inline constexpr float kOtherSideMargin = 8.f;
}  // namespace panelplace

// The panel's scale in a window of width x height.
float panelScale(float windowWidth, float windowHeight);

// The two places of a panel of width x height over the graph: centred across it, near its top
// (topY) or its bottom (bottomY).
struct PanelSpots {
  float x = 0.f, topY = 0.f, bottomY = 0.f;
};
PanelSpots panelSpots(const Rect& graph, bool notes, float width, float height);

// Whether the panel leaves its preferred side for the other to uncover the node; flipped says
// whether it had.
bool panelFlips(const PanelSpots& spots, float width, float height, NodePoint node, bool preferTop,
                bool flipped);

PanelLayout panelLayout(float scale, bool hasDynamics, bool mini, float x, float y);

// The first part of kParts under the point; None for the body or outside.
Part partAt(const PanelLayout& layout, float x, float y);

}  // namespace orvane::ui
