/*
 * Sends slope indexes while the pointer moves along the bar and closes whatever a press left open.
 * dragSlope opens the host gesture at the first changed index, and endDrag must follow to end it.
 */
#include "ui/panel/PanelSession.h"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

int maxSlopeIndex(int type) {
  switch (type) {
    case BandType::LowShelf:
    case BandType::HighShelf:
      return 3;
    case BandType::LowCut:
    case BandType::HighCut:
      return 8;
    case BandType::Tilt:
      return 1;
    default:
      return -1;
  }
}

void PanelSession::edit(int id, double value) { edits.write({{id, value}}); }

void PanelSession::endDrag() {
  drag.cancel();
  if (slopeGesture) edits.endDrag();
  slopeDrag = false;
  slopeGesture = false;
  bodyDrag = false;
}

void PanelSession::dragSlope(float x, float y) {
  if (band < 0 || !edits.access) return;
  const BandParams b = edits.band(band);
  const int max = maxSlopeIndex(b.type);
  if (max < 0) return;
  const Rect& r = layout.rects[panelrect::kSlopeSelector];
  const float pad = 9.f * layout.scale;
  // The full panel's bar counts from the bottom up. For a low cut (max 8) with 160 px between the
  // pads a step is 20 px, so 50 px above the lower pad gives 2.5, rounded to 3.
  const float position = layout.mini ? (x - (r.x + pad)) / ((r.w - 2 * pad) / float(max))
                                     : (r.y + r.h - pad - y) / ((r.h - 2 * pad) / float(max));
  const int index = std::clamp(int(std::round(position)), 0, max);
  const int id = paramOf(band, BandField::Slope);
  if (index == int(edits.access->value(id))) return;
  if (!slopeGesture) {
    edits.beginDrag({id});
    slopeGesture = true;
  }
  edits.access->send(id, edits.access->toNormalized(id, double(index)));
}

}  // namespace orvane::ui
