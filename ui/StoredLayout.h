#pragma once
// Where everything sits in a window of a given size.

#include "ui/Rect.h"

namespace orvane::ui {

// Items of the top bar, right to left in placement, by index.
namespace topitem {
enum Id : int {
  kPrevPreset,
  kPresetName,
  kNextPreset,
  kABToggle,
  kABCopy,
  kPhaseMenu,
  kAnalyzerMenu,
  kOptionsMenu,
  kHelpButton,
  kCount,
};
}  // namespace topitem

struct StoredLayout {
  bool compact = false;
  Rect topBar;
  Rect logo;
  Rect topItems[topitem::kCount];
  Rect side;
  Rect wet;
  Rect gainScale;
  Rect meter;
  Rect output;
  Rect autoGain;
  Rect bypass;
  Rect graph;
  Rect warpSlider;
  Rect rangeSlider;
};

// Narrower than this, the editor uses its compact sizes.
inline constexpr float kCompactBelowWidth = 990.0f;

StoredLayout computeLayout(float width, float height);

// The editor's tagged controls: tag t is attached with rectangle controlRect(layout, t, ...).
// The top bar's items after the preset bar have their tags in topitem order, from kTopItems on.
namespace tag {
enum Id : int {
  kBackground,
  kGraph,
  kLogo,
  kPresetBrowser,  // the three preset items of the top bar in one control
  kTopItems,
  kWet = kTopItems + topitem::kCount - topitem::kABToggle,
  kGainScale,
  kMeter,
  kOutput,
  kAutoGain,
  kBypass,
  kWarpSlider,
  kRangeSlider,
  kNodeLayer,
  kCount,
};

// The tag of top-bar item i, and the item of a tag from kTopItems to before kWet.
inline constexpr int of(int i) {
  return i < topitem::kABToggle ? kPresetBrowser : kTopItems + i - topitem::kABToggle;
}
inline constexpr int topItemOf(int t) { return t - kTopItems + topitem::kABToggle; }
}  // namespace tag

inline constexpr int kTaggedControls = tag::kCount;

// The rectangle of tagged control t (0 to 18) in a window of width x height laid out as layout;
// an empty rectangle for any other t.
Rect controlRect(const StoredLayout& layout, int t, float width, float height);

}  // namespace orvane::ui
