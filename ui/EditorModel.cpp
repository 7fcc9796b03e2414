/*
 * Refreshes the shared band state from the plug-in; removal ends with the same refresh, which is
 * what clears the selection.
 */
#include "ui/EditorModel.h"

namespace orvane::ui {

void EditorModel::poll() {
  if (params) {
    ParamSnapshot now = params();
    snapshot = now.params;
    sampleRate = now.sampleRate;
  }
  for (int b = 0; b < kBandCount; ++b) inUse[b] = edits && edits->inUse(b);
  if (selected >= 0 && (selected >= kBandCount || !inUse[selected])) selected = -1;
}

bool EditorModel::removeSelected() {
  // Read before poll(), which may reset selected to -1.
  const bool wasSelected = selected >= 0;
  if (wasSelected && !gestureBegun) {
    if (beforeRemove) beforeRemove();
    pressed = -1;
    if (edits && selected < kBandCount) edits->removeBand(selected);
    poll();
  }
  return wasSelected;
}

}  // namespace orvane::ui
