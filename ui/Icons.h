#pragma once
// The editor's small symbols as vector paths scaled by one factor u (so they stay sharp at any
// size), and the top bar's logo control.

#include <cstdint>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Params.h"

namespace orvane::ui {

using iplug::igraphics::IBitmap;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

// The band-type curve; (x, y) is the top left, the drawing spans 1..23 u across, 2..13 u down.
void drawTypeIcon(IGraphics& g, orvane::BandType type, float x, float y, float u,
                  const IColor& colour);
// The two channel circles and what the placement fills; (x, y) is the top left, the drawing
// spans 3.5..20.5 u across and 1.5..12.5 u down. hole is 0xRRGGBB, the backdrop behind it.
void drawPlacementIcon(IGraphics& g, orvane::Placement placement, float x, float y, float u,
                       uint32_t hole);
// Centred on (cx, cy).
void drawPowerIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour);
void drawHeadphoneIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour);
void drawDeltaIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour);
// A V pointing down, or up when up is true.
void drawChevron(IGraphics& g, float cx, float cy, float halfWidth, float halfHeight, bool up,
                 const IColor& colour, float thickness);

// "Orvane EQ", "by" and the maker's logo, left to right in the top bar; ignores the mouse.
class Logo : public iplug::igraphics::IControl {
 public:
  explicit Logo(const IRECT& bounds);
  ~Logo() override;
  void Draw(IGraphics& g) override;

  // Loaded on the first draw and kept; empty until then, and while loading fails.
  IBitmap bitmap;
};

}  // namespace orvane::ui
