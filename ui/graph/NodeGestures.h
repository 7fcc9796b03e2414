#pragma once
// Where the bands' nodes and the selected band's range handle sit in a view, which of them the
// pointer is on, and the host gestures a node or range drag holds open until release.

#include <functional>

#include "plugin/ParamAccess.h"
#include "plugin/Params.h"
#include "ui/BandTraits.h"
#include "ui/EditorModel.h"
#include "ui/GraphView.h"
#include "ui/NodePoint.h"

namespace orvane::ui {

// Nodes keep this far inside the graph, and are hit from this far.
inline constexpr float kNodeInset = 8.0f;
inline constexpr float kNodeHitRadius = 10.0f;

struct NodeGestures {
  enum class Mode { Node, Range };

  // From the model's snapshot, at the band's gain as set (Gain Scale not applied).
  NodePoint nodeCentre(int band, const GraphView& view) const;
  // The band in use whose node is within reach: the selected one first, else the nearest,
  // the later band on a tie; -1 for none.
  int nodeAt(float x, float y, const GraphView& view) const;
  // The selected band's range handle: at its node's x, at gain + Range.
  float rangeHandleY(const GraphView& view) const;
  bool onRangeHandle(float x, float y, const GraphView& view) const;
  // The band a double click at (x, y) creates: its type follows the frequency.
  BandParams newBand(int band, float x, float y, const GraphView& view) const;
  // One gesture batch, then the refresh.
  void edit(const Pairs& pairs);
  // Ends the open drag's host gestures, if it began any, and goes idle.
  void release();

  EditorModel* model = nullptr;
  BandEdits* edits = nullptr;
  ParamAccess* access = nullptr;
  std::function<void()> refresh;
  Mode mode = Mode::Node;
  double startFreq = 0.0;
  double startValue = 0.0;
  // A node drag moves Gain too: decided at its first move from the band's type then, and kept
  // to its release, so that a host changing the type mid-drag sends nothing outside the
  // gestures the drag began.
  bool withGain = false;
};

}  // namespace orvane::ui
