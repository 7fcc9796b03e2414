#pragma once
// The vertical drag of one parameter: 200 px cover its whole range (1000 px with Shift), the
// host gestures open with the first step and close with cancel. Plain state, one per knob; it
// knows nothing of controls, so any control that drags a value can hold one.

#include <cstdint>
#include <vector>

#include "plugin/ParamAccess.h"

namespace orvane::ui {

struct KnobDrag {
  // Arms a drag of id from the plain value. With deadZone the drag starts only after 3 px of
  // travel (the press was on the value text, which a click opens for typing). others are ids
  // forced to 0 while the drag moves; with notes sent frequencies snap to semitones.
  void press(int id, double value, bool deadZone, std::vector<int32_t> others, bool notes);
  // One step of dy pixels, positive downwards; fine is Shift.
  void move(float dy, bool fine);
  // Ends every open gesture of the drag; nothing is armed afterwards.
  void cancel();

  BandEdits* edits = nullptr;
  ParamAccess* access = nullptr;
  std::vector<int32_t> others;
  double normalized = 0.0;  // never snapped, so the pointer travels continuously
  float travel = 0.0f;
  int param = -1;
  bool pressed = false;
  bool dragging = false;
  bool deadZone = false;
  bool notes = false;
};

}  // namespace orvane::ui
