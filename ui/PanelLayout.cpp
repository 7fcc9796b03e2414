/*
 * Places the panel's parts in units and finds the part under a point. panelLayout fills a table of
 * unit rectangles for the full or the one-row panel, then scales and shifts it into editor pixels.
 * partAt walks kParts and tests the point against those pixel rectangles, so the indices used in
 * kParts, fullUnits, miniUnits and onMeter must agree. A new scale, kind or position needs a new
 * panelLayout call.
 */
#include "ui/PanelLayout.h"

#include <cmath>

#include "dsp/Pi.h"

namespace orvane::ui {

using text::Unit;

// Meter has to come before Threshold, because the right-hand corners of that knob's square reach
// into the meter's ring. A point 60 units right of the knob's centre and 60 above it has radius
// 84.9 and angle 45, so it lies in both and goes to the meter.
const PartRow kParts[kPartRows] = {
    {Part::Power, 1, 0, Unit::Plain, nullptr, false},
    {Part::Remove, 2, -1, Unit::Plain, nullptr, false},
    {Part::Chevron, 3, -1, Unit::Plain, nullptr, false},
    {Part::Freq, 4, 2, Unit::Hz, &kBigKnobLook, false},
    {Part::Gain, 5, 3, Unit::Db, &kSmallKnobLook, false},
    {Part::Q, 6, 4, Unit::Plain, &kSmallKnobLook, false},
    {Part::Type, 7, 1, Unit::Plain, nullptr, false},
    {Part::Place, 8, 6, Unit::Plain, nullptr, false},
    {Part::Solo, 9, -1, Unit::Plain, nullptr, false},
    {Part::Delta, 10, -1, Unit::Plain, nullptr, false},
    {Part::Slope, 11, 5, Unit::Plain, nullptr, false},
    {Part::Meter, -1, -1, Unit::Plain, nullptr, true},
    {Part::Dyn, 14, 7, Unit::Plain, nullptr, true},
    {Part::Range, 16, 9, Unit::Db, &kDynamicsKnobLook, true},
    {Part::Ratio, 17, 10, Unit::Ratio, &kDynamicsKnobLook, true},
    {Part::Threshold, 18, 8, Unit::Db, &kBigKnobLook, true},
    {Part::Attack, 19, 11, Unit::Ms, &kDynamicsKnobLook, true},
    {Part::Release, 20, 12, Unit::Ms, &kDynamicsKnobLook, true},
    {Part::Sidechain, 25, 13, Unit::Plain, nullptr, true},
};

const PartRow& partInfo(Part part) {
  // Static because callers receive a reference, which has to outlive the call.
  static const PartRow kNone{Part::None, -1, -1, Unit::Plain, nullptr, false};
  for (const PartRow& row : kParts) {
    if (row.part == part) return row;
  }
  return kNone;
}

namespace {

// Rectangles in units from the panel's corner.
void fullUnits(Rect* u, bool dyn) {
  const float W = panelUnitsWide(dyn);
  u[0] = {0, 0, W, 213};
  u[1] = {9, 10, 30, 30};
  u[2] = {W - 39, 10, 30, 30};
  u[3] = {W - 39, 174, 30, 30};
  u[4] = {20, 34, 146, 146};
  u[5] = {173, 13, 84, 84};
  u[6] = {173, 117, 84, 84};
  u[7] = {271, 25, 108, 28};
  u[8] = {271, 63, 108, 28};
  u[9] = {271, 101, 108, 28};
  u[10] = {271, 139, 108, 28};
  u[11] = {396, 25, 56, 142};
  u[12] = {dyn ? 420.f : 214.f, 193, 84, 20};
  if (!dyn) return;
  u[13] = {458, 10, 8, 183};
  u[14] = {472, 10, 30, 30};
  u[15] = {472, 52, 30, 140};
  u[16] = {560, 13, 84, 84};
  u[17] = {560, 117, 84, 84};
  u[18] = {652, 34, 146, 146};
  u[19] = {836, 13, 84, 84};
  u[20] = {836, 117, 84, 84};
  u[21] = {508, 67, 48, 16};
  u[22] = {508, 171, 48, 16};
  u[23] = {924, 67, 48, 16};
  u[24] = {924, 131, 48, 16};
  u[25] = {689, 185, 72, 22};
  u[26] = {771, 185, 42, 22};
}

// One row with equal gaps between the parts.
void miniUnits(Rect* u, bool dyn) {
  const float W = panelUnitsWide(dyn);
  // The fixed widths are 38 at the left, 3 * 50, 4 * 28, 96 for the bar and 32 at the right, 428
  // in all; dynamics adds 374. The rest is shared by 9 or 17 gaps: 84 / 9 = 9.33 units, or 188 /
  // 17 = 11.06 with dynamics. Adding or resizing a part in the row means changing these numbers
  // too.
  const float g = (W - 428.f - (dyn ? 374.f : 0.f)) / (dyn ? 17.f : 9.f);
  u[0] = {0, 0, W, 78};
  u[1] = {14, 12, 24, 24};
  u[2] = {W - 32, 12, 24, 24};
  u[3] = {W - 32, 45, 24, 24};
  const float x4 = 38 + g;
  for (int i = 0; i < 3; ++i) u[4 + i] = {x4 + float(i) * (50 + g), 13, 50, 38};
  const float x7 = x4 + 3 * (50 + g);
  for (int i = 0; i < 4; ++i) u[7 + i] = {x7 + float(i) * (28 + g), 19, 28, 28};
  const float x11 = x7 + 4 * (28 + g);
  u[11] = {x11, 22, 96, 33};
  u[12] = {2, 59, 48, 19};
  if (!dyn) return;
  const float x14 = x11 + 96 + g;
  // Centred in the gap before x14, so it takes no width of its own in the sum for g.
  u[13] = {x14 - g / 2 - 4, 12, 8, 56};
  u[14] = {x14, 12, 24, 24};
  u[15] = {x14, 40, 24, 30};
  const float x16 = x14 + 24 + g;
  for (int i = 0; i < 3; ++i) u[16 + i] = {x16 + float(i) * (50 + g), 13, 50, 38};
  const float x27 = u[18].x + 50 + g;
  u[27] = {x27, 14, 72, 40};
  const float x19 = x27 + 72 + g;
  u[19] = {x19, 13, 50, 38};
  u[20] = {x19 + 50 + g, 13, 50, 38};
  const float x25 = u[20].x + 50 + g;
  u[25] = {x25, 10, 28, 36};
  u[26] = {x25, 49, 28, 12};
}

// The right and bottom edges are excluded, so rectangles that share an edge never both claim a
// point, and one without size contains nothing.
bool inside(const Rect& r, float x, float y) {
  return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
}

// The gain-reduction meter: in the one-row panel its box, edges included; in the full panel
// its readout box above the THRESH knob or the ring around it.
bool onMeter(const PanelLayout& l, float x, float y) {
  const float s = l.scale;
  if (l.mini) {
    const Rect& r = l.rects[27];
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
  }
  const Rect& k = l.rects[18];
  const float cx = k.x + k.w / 2, cy = k.y + k.h / 2;
  if (x >= cx - 6 * s && x <= cx + 38 * s && y >= cy - 93 * s && y <= cy - 77 * s) return true;
  // Back to units, so the ring's limits hold at every scale; the scale must not be zero.
  const float dx = (x - cx) / s, dy = (y - cy) / s;
  const float radius = std::hypot(dx, dy);
  // Angle 0 points up and grows clockwise: a point straight right of the centre gives 90. The
  // limits 32 and 148 therefore keep the ring to the knob's right side.
  const float angle = std::atan2(dx, -dy) * 180.f / float(kPi);
  return radius >= 75 && radius <= 107 && angle >= 32 && angle <= 148;
}

}  // namespace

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
    l.rects[i] = {x + u.x * scale, y + u.y * scale, u.w * scale, u.h * scale};
  }
  return l;
}

Part partAt(const PanelLayout& l, float x, float y) {
  for (const PartRow& row : kParts) {
    if (row.dynamics && !l.hasDynamics) continue;
    // The full panel's meter is a box plus part of a ring, which no single rectangle describes, so
    // it has its own test.
    if (row.part == Part::Meter) {
      if (onMeter(l, x, y)) return row.part;
      continue;
    }
    if (row.rect >= 0 && inside(l.rects[row.rect], x, y)) return row.part;
  }
  return Part::None;
}

}  // namespace orvane::ui
