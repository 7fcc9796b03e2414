#pragma once
// Band node centres from the view's axes: the warped frequency axis and the linear gain axis
// over the graph's area. What the panel and readout stay clear of until the graph control
// offers its own geometry.

#include "plugin/ViewSettings.h"
#include "ui/EditorModel.h"
#include "ui/NodeGeometry.h"
#include "ui/StoredLayout.h"

namespace orvane::ui {

// The fraction of the graph's width at which freq sits for a warp of -1 to 1: 15 Hz at 0,
// 30 kHz at 1, and 20 kHz at the same place for every warp.
double warpedPosition(double freq, double warp);

class ViewNodes final : public NodeGeometry {
 public:
  ViewNodes(const EditorModel& model, const ViewSettings& view, const StoredLayout& layout)
      : model(model), view(view), layout(layout) {}

  // From the model's snapshot (gains as set), 8 px inside the graph's area.
  NodePoint nodeCentre(int band) const override;
  bool notes() const override { return view.notes.load(); }

 private:
  const EditorModel& model;
  const ViewSettings& view;
  const StoredLayout& layout;
};

}  // namespace orvane::ui
