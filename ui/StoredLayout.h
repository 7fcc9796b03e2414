#pragma once
// Where everything sits in a window of a given size.

#include "ui/Rect.h"

namespace orvane::ui {

// Items of the top bar, right to left in placement, by index.
namespace topitem {
inline constexpr int kPrevPreset = 0;
inline constexpr int kPresetName = 1;
inline constexpr int kNextPreset = 2;
inline constexpr int kABToggle = 3;
inline constexpr int kABCopy = 4;
inline constexpr int kPhaseMenu = 5;
inline constexpr int kAnalyzerMenu = 6;
inline constexpr int kOptionsMenu = 7;
inline constexpr int kHelpButton = 8;
inline constexpr int kCount = 9;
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
inline constexpr int kTaggedControls = 19;
namespace tag {
inline constexpr int kBackground = 0;
inline constexpr int kGraph = 1;
inline constexpr int kLogo = 2;
inline constexpr int kPresetBrowser = 3;
inline constexpr int kABToggle = 4;
inline constexpr int kABCopy = 5;
inline constexpr int kPhaseMenu = 6;
inline constexpr int kAnalyzerMenu = 7;
inline constexpr int kOptionsMenu = 8;
inline constexpr int kHelpButton = 9;
inline constexpr int kWet = 10;
inline constexpr int kGainScale = 11;
inline constexpr int kMeter = 12;
inline constexpr int kOutput = 13;
inline constexpr int kAutoGain = 14;
inline constexpr int kBypass = 15;
inline constexpr int kWarpSlider = 16;
inline constexpr int kRangeSlider = 17;
inline constexpr int kNodeLayer = 18;
}  // namespace tag

// The rectangle of tagged control t (0 to 18) in a window of width x height laid out as layout;
// an empty rectangle for any other t.
Rect controlRect(const StoredLayout& layout, int t, float width, float height);

}  // namespace orvane::ui
