/*
 * Turns a window size into the rectangles of the editor's parts, and maps each control tag to one
 * of them. computeLayout() depends on nothing but width and height, so the same size gives the
 * same layout. The side column hangs on the right edge, and the graph takes the rest below the top
 * bar.
 */
#include "ui/StoredLayout.h"

namespace orvane::ui {

StoredLayout computeLayout(float width, float height) {
  const float W = width;
  const float H = height;
  StoredLayout l;
  const bool c = W < kCompactBelowWidth;
  l.compact = c;

  l.topBar = {0.0f, 0.0f, W, 32.0f};
  const float m = c ? 6.0f : 8.0f;
  l.logo = {m, 0.0f, c ? 184.0f : 216.0f, 31.0f};

  const float widths[topitem::kCount] = {22.0f,
                                         c ? 82.0f : 150.0f,
                                         22.0f,
                                         c ? 40.0f : 44.0f,
                                         c ? 44.0f : 48.0f,
                                         c ? 96.0f : 112.0f,
                                         c ? 70.0f : 74.0f,
                                         c ? 46.0f : 50.0f,
                                         24.0f};
  const float g = c ? 5.0f : 8.0f;
  float x = W - m;
  // Placed from the right edge inwards, so x is the right side of the next item. At W = 1000 the
  // last item spans 968 to 992, and after the 8 px gap the one before it spans 910 to 960.
  for (int i = topitem::kCount - 1; i >= 0; --i) {
    const float w = widths[i];
    l.topItems[i] = {x - w, 3.5f, w, 24.0f};
    // The A/B pair and the arrows around the name sit 2 px apart.
    const bool tight =
        i == topitem::kABCopy || i == topitem::kNextPreset || i == topitem::kPresetName;
    x -= w + (tight ? 2.0f : g);
  }

  l.side = {W - 94.0f, 32.0f, 94.0f, H - 32.0f};
  const float X = W - 88.0f;
  l.wet = {X, 38.0f, 82.0f, 76.0f};
  l.gainScale = {X, 118.0f, 82.0f, 76.0f};
  // The only part of the column that stretches: at H = 600 it ends at 458, 4 px above the output
  // control.
  l.meter = {X, 198.0f, 82.0f, H - 340.0f};
  l.output = {X, H - 138.0f, 82.0f, 76.0f};
  l.autoGain = {X, H - 58.0f, 82.0f, 24.0f};
  l.bypass = {X, H - 30.0f, 82.0f, 24.0f};

  l.graph = {0.0f, 32.0f, W - 94.0f, H - 32.0f};

  const float s = c ? 156.0f : 192.0f;
  // Centred over the graph, without the side column: at W = 1000 it starts at 357.
  l.warpSlider = {(W - 94.0f - s) / 2.0f, 36.0f, s, 24.0f};
  const float o = c ? 96.0f : 112.0f;
  // Its lower end at the graph's vertical centre.
  l.rangeSlider = {4.0f, (H - 32.0f) / 2.0f + 32.0f - o, 24.0f, o};
  return l;
}

Rect controlRect(const StoredLayout& l, int t, float width, float height) {
  switch (t) {
    case tag::kBackground:
      return {0.0f, 0.0f, width, height};
    case tag::kGraph:
      return l.graph;
    case tag::kLogo:
      return l.logo;
    case tag::kPresetBrowser: {
      const Rect& first = l.topItems[topitem::kPrevPreset];
      const Rect& last = l.topItems[topitem::kNextPreset];
      // Covers both arrows, the name and the 2 px gaps: 198 px wide, or 130 in the compact layout.
      return {first.x, first.y, last.right() - first.x, first.h};
    }
    case tag::kWet:
      return l.wet;
    case tag::kGainScale:
      return l.gainScale;
    case tag::kMeter:
      return l.meter;
    case tag::kOutput:
      return l.output;
    case tag::kAutoGain:
      return l.autoGain;
    case tag::kBypass:
      return l.bypass;
    case tag::kWarpSlider:
      return l.warpSlider;
    case tag::kRangeSlider:
      return l.rangeSlider;
    case tag::kNodeLayer:
      return l.graph;
    default:
      if (t >= tag::kTopItems && t < tag::kWet) return l.topItems[tag::topItemOf(t)];
      return {};
  }
}

}  // namespace orvane::ui
