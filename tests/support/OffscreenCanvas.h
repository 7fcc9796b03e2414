#pragma once
// One offscreen editor with a single full-window control whose drawing the test replaces,
// and the pixel queries the resource tests make.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/graphics/IGraphicsOffscreen.h"
#include "tests/support/DrawOnce.h"

namespace restest {

using namespace iplug::igraphics;

struct Offscreen {
  IGraphicsOffscreen g;
  std::vector<uint8_t> px;

  explicit Offscreen(int w = 800, int h = 450) : g(nullptr, w, h) {}
  // Draws one frame with draw and keeps its pixels.
  bool render(std::function<void(IGraphics&)> draw) {
    if (!orvane::test::drawOnce(g, std::move(draw))) return false;
    px = g.ReadPixels();
    return true;
  }
  const uint8_t* at(int x, int y) const {
    return &px[(size_t(y) * size_t(g.Width()) + size_t(x)) * 4];
  }
  bool lit(int x, int y) const {
    const uint8_t* p = at(x, y);
    return p[0] + p[1] + p[2] > 60;
  }
  // The bounding box of lit pixels over the whole frame; empty when nothing is lit.
  IRECT litBox() const {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x)
        if (lit(x, y)) {
          l = std::min(l, x);
          t = std::min(t, y);
          r = std::max(r, x + 1);
          b = std::max(b, y + 1);
        }
    return r < 0 ? IRECT() : IRECT(float(l), float(t), float(r), float(b));
  }
  int litCount() const {
    int n = 0;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x) n += lit(x, y) ? 1 : 0;
    return n;
  }
};

inline bool within(const IRECT& inner, const IRECT& outer) {
  return inner.L >= outer.L && inner.T >= outer.T && inner.R <= outer.R && inner.B <= outer.B;
}

}  // namespace restest
