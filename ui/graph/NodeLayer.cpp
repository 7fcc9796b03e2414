/*
 * Draws the graph's nodes inside its own clip region, the unselected bands first and the selected
 * one last, so that overlapping nodes never cover the selected one.
 */
#include "ui/graph/NodeLayer.h"

#include "framework/graphics/IGraphics.h"
#include "ui/graph/Graph.h"

namespace orvane::ui {

NodeLayer::NodeLayer(const iplug::igraphics::IRECT& bounds, const Graph& graph)
    : IControl(bounds), graph(graph) {
  SetIgnoreMouse(true);
}

void NodeLayer::Draw(iplug::igraphics::IGraphics& g) {
  g.PathClipRegion(mRECT);
  const int selected = graph.model.selected;
  for (int b = 0; b < kBandCount; ++b)
    if (b != selected) graph.drawNode(g, b);
  if (selected >= 0) graph.drawNode(g, selected);
  g.PathClipRegion();
}

}  // namespace orvane::ui
