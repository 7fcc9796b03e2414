#pragma once
// Tag 18: the graph's nodes, above the sliders; deaf to the mouse, redrawn with the graph.

#include "framework/graphics/IControl.h"

namespace orvane::ui {

class Graph;

class NodeLayer : public iplug::igraphics::IControl {
 public:
  NodeLayer(const iplug::igraphics::IRECT& bounds, const Graph& graph);
  void Draw(iplug::igraphics::IGraphics& g) override;

 private:
  const Graph& graph;
};

}  // namespace orvane::ui
