#pragma once
// One offscreen frame of a drawing under test: a full-window control paints the backdrop, then
// calls draw. The first call attaches the control, later ones give it the next drawing.

#include <functional>

#include "framework/graphics/IGraphicsOffscreen.h"

namespace orvane::test {

class Canvas : public iplug::igraphics::IControl {
 public:
  Canvas(const iplug::igraphics::IRECT& r, const iplug::igraphics::IColor& backdrop)
      : IControl(r), backdrop(backdrop) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    g.FillRect(backdrop, g.GetBounds());
    if (draw) draw(g);
  }
  iplug::igraphics::IColor backdrop;
  std::function<void(iplug::igraphics::IGraphics&)> draw;
};

// False when no frame was drawn (no GL context, or nothing dirty).
inline bool drawOnce(iplug::igraphics::IGraphicsOffscreen& g,
                     std::function<void(iplug::igraphics::IGraphics&)> draw,
                     const iplug::igraphics::IColor& backdrop = {255, 0, 0, 0}) {
  Canvas* canvas =
      g.NControls() > 0 ? dynamic_cast<Canvas*>(g.GetControl(g.NControls() - 1)) : nullptr;
  if (!canvas) canvas = static_cast<Canvas*>(g.AttachControl(new Canvas(g.GetBounds(), backdrop)));
  canvas->backdrop = backdrop;
  canvas->draw = std::move(draw);
  canvas->SetRECT(g.GetBounds());  // also marks it dirty
  return g.StepFrame();
}

}  // namespace orvane::test
