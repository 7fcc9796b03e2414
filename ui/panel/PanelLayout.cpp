/*
 * Works out where the band panel and its parts sit, and which part lies under a point. panelScale,
 * panelSpots and panelFlips settle the size and the place within the graph; panelLayout then turns
 * a set of unit rectangles, full or one-row, into editor pixels, and partAt searches the result.
 * The kParts table links each part to its rectangle, unit and look, and the painter reads it
 * through partInfo. The functions keep no changing state, so equal arguments give equal results.
 */
#include "ui/panel/PanelLayout.h"

#include <algorithm>
#include <cmath>

#include "dsp/Pi.h"
#include "ui/GraphView.h"

namespace orvane::ui {

using text::Unit;
namespace R = panelrect;

// partAt takes the first match, so the order matters: Meter must stay before Threshold. A point 60
// units right of and 60 below the THRESH centre is inside the knob's square, but at radius 85 and
// 135 degrees it belongs to the meter ring.
const PartRow kParts[kPartRows] = {
    {Part::Power, R::kPowerButton, 0, Unit::Plain, nullptr, false},
    {Part::Remove, R::kRemoveButton, -1, Unit::Plain, nullptr, false},
    {Part::Chevron, R::kChevronButton, -1, Unit::Plain, nullptr, false},
    {Part::Freq, R::kFreqKnob, 2, Unit::Hz, &kBigKnobLook, false},
    {Part::Gain, R::kGainKnob, 3, Unit::Db, &kSmallKnobLook, false},
    {Part::Q, R::kQKnob, 4, Unit::Plain, &kSmallKnobLook, false},
    {Part::Type, R::kTypeField, 1, Unit::Plain, nullptr, false},
    {Part::Place, R::kPlaceField, 6, Unit::Plain, nullptr, false},
    {Part::Solo, R::kSoloButton, -1, Unit::Plain, nullptr, false},
    {Part::Delta, R::kDeltaButton, -1, Unit::Plain, nullptr, false},
    {Part::Slope, R::kSlopeSelector, 5, Unit::Plain, nullptr, false},
    {Part::Meter, R::kNone, -1, Unit::Plain, nullptr, true},
    {Part::Dyn, R::kDynButton, 7, Unit::Plain, nullptr, true},
    {Part::Range, R::kRangeKnob, 9, Unit::Db, &kDynamicsKnobLook, true},
    {Part::Ratio, R::kRatioKnob, 10, Unit::Ratio, &kDynamicsKnobLook, true},
    {Part::Threshold, R::kThresholdKnob, 8, Unit::Db, &kBigKnobLook, true},
    {Part::Attack, R::kAttackKnob, 11, Unit::Ms, &kDynamicsKnobLook, true},
    {Part::Release, R::kReleaseKnob, 12, Unit::Ms, &kDynamicsKnobLook, true},
    {Part::Sidechain, R::kSidechainSwitch, 13, Unit::Plain, nullptr, true},
};

const PartRow& partInfo(Part part) {
  // Returned for a part not in the table, so the reference stays valid; callers must check rect
  // and look before using them.
  static const PartRow kNone{Part::None, R::kNone, -1, Unit::Plain, nullptr, false};
  for (const PartRow& row : kParts) {
    if (row.part == part) return row;
  }
  return kNone;
}

namespace {

// Rectangles in units from the panel's corner.
void fullUnits(Rect* u, bool dyn) {
  // Only the body and the two buttons at the right edge follow the width; the other parts stand at
  // fixed units.
  const float W = panelUnitsWide(dyn);
  u[R::kBody] = {0, 0, W, 213};
  u[R::kPowerButton] = {9, 10, 30, 30};
  u[R::kRemoveButton] = {W - 39, 10, 30, 30};
  u[R::kChevronButton] = {W - 39, 174, 30, 30};
  u[R::kFreqKnob] = {20, 34, 146, 146};
  u[R::kGainKnob] = {173, 13, 84, 84};
  u[R::kQKnob] = {173, 117, 84, 84};
  u[R::kTypeField] = {271, 25, 108, 28};
  u[R::kPlaceField] = {271, 63, 108, 28};
  u[R::kSoloButton] = {271, 101, 108, 28};
  u[R::kDeltaButton] = {271, 139, 108, 28};
  u[R::kSlopeSelector] = {396, 25, 56, 142};
  // With dynamics the tab's centre is 420 + 42 = 462, which is also the centre of the divider.
  u[R::kNumberTab] = {dyn ? 420.f : 214.f, 193, 84, 20};
  if (!dyn) return;
  u[R::kDynamicsDivider] = {458, 10, 8, 183};
  u[R::kDynButton] = {472, 10, 30, 30};
  u[R::kDynLabel] = {472, 52, 30, 140};
  u[R::kRangeKnob] = {560, 13, 84, 84};
  u[R::kRatioKnob] = {560, 117, 84, 84};
  u[R::kThresholdKnob] = {652, 34, 146, 146};
  u[R::kAttackKnob] = {836, 13, 84, 84};
  u[R::kReleaseKnob] = {836, 117, 84, 84};
  u[R::kRangeCaption] = {508, 67, 48, 16};
  u[R::kRatioCaption] = {508, 171, 48, 16};
  u[R::kAttackCaption] = {924, 67, 48, 16};
  u[R::kReleaseCaption] = {924, 131, 48, 16};
  u[R::kSidechainSwitch] = {689, 185, 72, 22};
  u[R::kSidechainWarning] = {771, 185, 42, 22};
}

// One row with equal gaps between the parts.
void miniUnits(Rect* u, bool dyn) {
  const float W = panelUnitsWide(dyn);
  // Shares out what the fixed widths leave. 428 is 38 up to the power button's right edge, three
  // knobs of 50, four fields of 28, the 96 slope bar and 32 at the right, with 9 gaps. Dynamics
  // add 24 + 5 * 50 + 72 + 28 = 374 and 8 more gaps. A part added or resized here must change
  // these sums too.
  const float g = (W - 428.f - (dyn ? 374.f : 0.f)) / (dyn ? 17.f : 9.f);
  u[R::kBody] = {0, 0, W, 78};
  u[R::kPowerButton] = {14, 12, 24, 24};
  u[R::kRemoveButton] = {W - 32, 12, 24, 24};
  u[R::kChevronButton] = {W - 32, 45, 24, 24};
  const float x4 = 38 + g;
  // Counts on Freq, Gain and Q having consecutive rectangle indices in this order; the loops for
  // the fields and for Range, Ratio and Threshold rely on the same.
  for (int i = 0; i < 3; ++i) u[R::kFreqKnob + i] = {x4 + float(i) * (50 + g), 13, 50, 38};
  const float x7 = x4 + 3 * (50 + g);
  for (int i = 0; i < 4; ++i) u[R::kTypeField + i] = {x7 + float(i) * (28 + g), 19, 28, 28};
  const float x11 = x7 + 4 * (28 + g);
  u[R::kSlopeSelector] = {x11, 22, 96, 33};
  u[R::kNumberTab] = {2, 59, 48, 19};
  if (!dyn) return;
  const float x14 = x11 + 96 + g;
  // Centres the 8 wide divider in the gap before the dynamics button.
  u[R::kDynamicsDivider] = {x14 - g / 2 - 4, 12, 8, 56};
  u[R::kDynButton] = {x14, 12, 24, 24};
  u[R::kDynLabel] = {x14, 40, 24, 30};
  const float x16 = x14 + 24 + g;
  for (int i = 0; i < 3; ++i) u[R::kRangeKnob + i] = {x16 + float(i) * (50 + g), 13, 50, 38};
  const float x27 = u[R::kThresholdKnob].x + 50 + g;
  u[R::kMeterBox] = {x27, 14, 72, 40};
  const float x19 = x27 + 72 + g;
  u[R::kAttackKnob] = {x19, 13, 50, 38};
  u[R::kReleaseKnob] = {x19 + 50 + g, 13, 50, 38};
  const float x25 = u[R::kReleaseKnob].x + 50 + g;
  u[R::kSidechainSwitch] = {x25, 10, 28, 36};
  u[R::kSidechainWarning] = {x25, 49, 28, 12};
}

bool inside(const Rect& r, float x, float y) {
  // Left and top edges count, right and bottom don't, so touching parts never share a point and an
  // empty rectangle holds none.
  return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
}

// The gain-reduction meter: in the one-row panel its box, edges included; in the full panel
// its readout box above the THRESH knob or the ring around it.
bool onMeter(const PanelLayout& l, float x, float y) {
  const float s = l.scale;
  if (l.mini) {
    const Rect& r = l.rects[R::kMeterBox];
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
  }
  const Rect& k = l.rects[R::kThresholdKnob];
  const float cx = k.x + k.w / 2, cy = k.y + k.h / 2;
  if (x >= cx - 6 * s && x <= cx + 38 * s && y >= cy - 93 * s && y <= cy - 77 * s) return true;
  // Back to panel units, so the ring's limits below hold at every scale.
  const float dx = (x - cx) / s, dy = (y - cy) / s;
  const float radius = std::hypot(dx, dy);
  // Clockwise from 12 o'clock, as the painter measures angles: a point straight right of the
  // centre gives 90.
  const float angle = std::atan2(dx, -dy) * 180.f / float(kPi);
  // Wider than the drawn arc: 4 degrees past each end, and outwards over the scale labels, which
  // begin at radius 89.
  return radius >= 75 && radius <= 107 && angle >= 32 && angle <= 148;
}

}  // namespace

float panelScale(float W, float H) {
  using namespace panelplace;
  // The tighter of the two directions decides, within the limits. The scale then grows in a
  // straight line from kSmallestScale, which is reached at kSmallestFit and below.
  const float fit =
      std::clamp(std::min(W / kReferenceWidth, H / kReferenceHeight), kSmallestFit, kLargestFit);
  return kSmallestScale + kScaleGrowth * (fit - kSmallestFit);
}

PanelSpots panelSpots(const Rect& graph, bool notes, float width, float height) {
  using namespace panelplace;
  // The note strip takes its height from the bottom of the graph, so it moves only the lower spot
  // up. Width and height are the panel's size in pixels, already scaled.
  const float graphH = graph.h - (notes ? kNoteStripHeight : 0.f);
  return {graph.x + (graph.w - width) / 2.f, graph.y + kBelowGraphTop,
          graph.y + graphH - height - kAboveGraphBottom};
}

bool panelFlips(const PanelSpots& spots, float width, float height, NodePoint node, bool preferTop,
                bool flipped) {
  using namespace panelplace;
  // Tests the panel at height y, grown by m on all sides. A node exactly on the grown edge isn't
  // covered.
  const auto covers = [&](float y, float m) {
    return spots.x - m < node.x && node.x < spots.x + width + m && y - m < node.y &&
           node.y < y + height + m;
  };
  const float y = preferTop ? spots.topY : spots.bottomY;
  // The answer is where to sit now, not a toggle; flipped only picks the margin. With two margins
  // the points of leaving and returning can differ, so a node near the edge need not make the
  // panel jump to and fro.
  if (!covers(y, flipped ? kFlippedNodeMargin : kNodeMargin)) return false;
  // Moves only if the other spot is clear; when both would cover the node, the panel stays on its
  // preferred side.
  return !covers(preferTop ? spots.bottomY : spots.topY, kOtherSideMargin);
}

PanelLayout panelLayout(float scale, bool hasDynamics, bool mini, float x, float y) {
  PanelLayout l;
  l.scale = scale;
  l.hasDynamics = hasDynamics;
  l.mini = mini;
  Rect units[PanelLayout::kRects];
  if (mini)
    miniUnits(units, hasDynamics);
  else
    fullUnits(units, hasDynamics);
  for (int i = 0; i < PanelLayout::kRects; ++i) {
    const Rect& u = units[i];
    if (u.w == 0 && u.h == 0 && u.x == 0 && u.y == 0) continue;  // a part this kind lacks
    // Only the units are scaled; x and y are the panel's corner in pixels. At scale 0.5 with x =
    // 100, the full panel's FREQ knob starts at 110 and is 73 wide.
    l.rects[i] = {x + u.x * scale, y + u.y * scale, u.w * scale, u.h * scale};
  }
  return l;
}

Part partAt(const PanelLayout& l, float x, float y) {
  for (const PartRow& row : kParts) {
    // The dynamics rectangles aren't placed in a layout without that section, so its rows are
    // passed over.
    if (row.dynamics && !l.hasDynamics) continue;
    if (row.part == Part::Meter) {
      if (onMeter(l, x, y)) return row.part;
      continue;
    }
    if (row.rect >= 0 && inside(l.rects[row.rect], x, y)) return row.part;
  }
  // Bare panel between the parts gives the same answer as a point outside the panel.
  return Part::None;
}

}  // namespace orvane::ui
