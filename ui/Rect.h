#pragma once
// A rectangle in editor pixels (origin top left, y down), as the layout hands it around.

#include "framework/graphics/IGraphicsStructs.h"

namespace orvane::ui {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  iplug::igraphics::IRECT toIRECT() const { return iplug::igraphics::IRECT(x, y, x + w, y + h); }
  static Rect of(const iplug::igraphics::IRECT& r) { return Rect{r.L, r.T, r.W(), r.H()}; }
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

}  // namespace orvane::ui
