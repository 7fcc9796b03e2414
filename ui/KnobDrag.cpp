/*
 * Turns vertical pointer movement on a knob into parameter changes. press only records the start;
 * the host gestures begin in move, once the dead zone is left, and cancel ends them. A press
 * without a drag therefore sends nothing.
 */
#include "ui/KnobDrag.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphView.h"

namespace orvane::ui {

void KnobDrag::press(int id, double value, bool withDeadZone, std::vector<int32_t> otherIds,
                     bool snapNotes) {
  // A drag still open from an earlier press is ended before its state is overwritten.
  cancel();
  param = id;
  normalized = access ? access->toNormalized(id, value) : 0.0;
  deadZone = withDeadZone;
  others = std::move(otherIds);
  notes = snapNotes;
  travel = 0.0f;
  pressed = true;
}

void KnobDrag::move(float dy, bool fine) {
  if (dy == 0.0f || !pressed || !access) return;
  float movement = dy;
  if (!dragging) {
    travel += dy;
    if (deadZone && std::fabs(travel) < 3.0f) return;
    dragging = true;
    std::vector<int32_t> ids{param};
    ids.insert(ids.end(), others.begin(), others.end());
    if (edits) edits->beginDrag(ids);
    // With steps of -1, -1 and -1 the third one starts the drag and applies all 3 pixels.
    movement = travel;  // the dead zone's travel is applied at once
  }
  // Upwards is negative and raises the value: 200 pixels cover the whole range, or 1000 when fine.
  normalized = std::clamp(normalized - double(movement / (fine ? 1000.0f : 200.0f)), 0.0, 1.0);
  double sent = normalized;
  if (notes) {
    // Only the sent value is snapped. normalized stays unsnapped, so small movements add up until
    // they reach the next note.
    sent = access->toNormalized(param, noteSnapped(access->fromNormalized(param, normalized)));
  }
  access->send(param, sent);
  for (int32_t id : others) {
    // The other parameters are driven to zero, and skipped once there so that nothing is sent
    // again.
    if (access->value(id) != 0.0) access->send(id, access->toNormalized(id, 0.0));
  }
}

void KnobDrag::cancel() {
  if (dragging && edits) {
    for (int32_t id : edits->dragging) {
      if (edits->access) edits->access->end(id);
    }
    // Emptied so that a second cancel cannot end the same gestures twice.
    edits->dragging.clear();
  }
  pressed = false;
  dragging = false;
}

}  // namespace orvane::ui
