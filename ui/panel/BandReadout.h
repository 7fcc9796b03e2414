#pragma once
// The box beside the node of the band being pressed or hovered: type, placement, power, the
// frequency with its note, and gain, Q and slope as the type uses them. Deaf to the mouse.

#include <array>
#include <string>

#include "framework/graphics/IControl.h"
#include "records/ParamRecords.h"
#include "ui/EditorModel.h"
#include "ui/NodeGeometry.h"
#include "ui/NodePoint.h"
#include "ui/Rect.h"

namespace orvane::ui {

class BandReadout : public iplug::igraphics::IControl {
 public:
  static constexpr float kWidth = 172.0f;
  static constexpr float kHeight = 54.0f;

  // panel is the control the box keeps clear of while it is shown; it may be null.
  BandReadout(const EditorModel& model, const NodeGeometry& geometry,
              const iplug::igraphics::IControl* panel);
  ~BandReadout() override;

  // Once per frame: which band, where, and what it says; redraws only on a change.
  void tick();
  void Draw(iplug::igraphics::IGraphics& g) override;

  const EditorModel& model;
  const NodeGeometry& geometry;
  const iplug::igraphics::IControl* panel;
  int band = -1;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  BandParams params;
  const char* typeLabel = "";
  const char* placementLabel = "";
  std::array<std::string, 2> lines;
};

// Where the box goes for a node: above it, else right, else left of it, inside graph and clear
// of panel (an empty panel is none); else the first that fits; else above, clamped into graph.
Rect readoutBox(NodePoint node, const Rect& graph, const Rect& panel);

}  // namespace orvane::ui
