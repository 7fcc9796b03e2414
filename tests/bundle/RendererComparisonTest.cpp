// The whole editor through the graphics layer's renderer and through NanoVG's stock GL3 back
// end: with the analyser showing noise, six bands and a band's panel open, the two frames are
// the same outside the graph, and inside it differ only where the spectra's and the bands' areas
// are anti-aliased along their curves.
//
// Ours strokes a curve across the columns in one pass, so the stock back end strokes in one pass
// too. With its stencil strokes a band's outline lost stretches of pixels (up to 194 of 255 in a
// channel, about a hundred pixels at 800 x 450) that a single pass draws; the scene's other
// strokes never cross themselves, where the stencil would matter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/graphics/IGraphicsOffscreen.h"
#include "bundle/OrvaneEQ.h"
#include "plugin/Params.h"
#include "tests/support/Noise.h"
#include "ui/Background.h"

namespace {

using iplug::igraphics::ERenderer;
using iplug::igraphics::IGraphicsOffscreen;

// A low cut, a low shelf, two bells (one with dynamics) and a high shelf, band 3 selected.
void setBands(OrvaneEQ& plug) {
  struct Setting {
    int band, field;
    double value;
  } settings[] = {
      {0, 0, 1},   {0, 1, 3}, {0, 2, 40}, {0, 5, 3},    {1, 0, 1},  {1, 1, 1},
      {1, 2, 120}, {1, 3, 2}, {2, 0, 1},  {2, 2, 1000}, {2, 3, 4},  {2, 7, 1},
      {2, 9, -6},  {3, 0, 1}, {3, 1, 2},  {3, 2, 8000}, {3, 3, -2},
  };
  for (const Setting& s : settings) plug.GetParam(orvane::paramOf(s.band, s.field))->Set(s.value);
}

struct Frame {
  std::vector<uint8_t> pixels;
  bool valid = false;
};

Frame render(ERenderer renderer, int width, int height, bool analyser) {
  setenv("ORVANE_PRESET_DIR", "", 1);
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  setBands(*plug);
  Frame frame;
  {
    IGraphicsOffscreen graphics(plug, width, height, renderer);
    if (graphics.IsValid()) {
      plug->OnReset();
      plug->layoutEditorIn(graphics);
      plug->OnUIOpen();
      graphics.StepFrame();
      // A second of noise, a frame's worth of samples between frames, the same on every run.
      orvane::test::Noise noise(7);
      const int block = 735;
      std::vector<double> in[4], out[2];
      for (auto& c : in) c.assign(block, 0.0);
      for (auto& c : out) c.assign(block, 0.0);
      double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
      double* outputs[2] = {out[0].data(), out[1].data()};
      for (int f = 0; f < (analyser ? 60 : 0); ++f) {
        for (int i = 0; i < block; ++i) in[0][size_t(i)] = in[1][size_t(i)] = 0.3 * noise.bipolar();
        plug->ProcessBlock(inputs, outputs, block);
        graphics.StepFrame();
      }
      if (auto* ground = dynamic_cast<orvane::ui::Background*>(graphics.GetControlWithTag(0)))
        ground->state().model.selected = 2;
      // The panel slides to its place.
      for (int f = 0; f < 30; ++f) graphics.StepFrame();
      graphics.SetAllControlsDirty();
      frame.valid = graphics.StepFrame();
      frame.pixels = graphics.ReadPixels();
    }
  }
  plug->release();
  return frame;
}

TEST(RendererComparison, TheEditorDiffersFromTheStockRendererOnlyAlongTheAreasCurves) {
  struct Case {
    int width, height;
    bool analyser;
  } cases[] = {{1280, 720, true}, {800, 450, true}, {1280, 720, false}};
  for (const Case& c : cases) {
    const Frame own = render(ERenderer::Own, c.width, c.height, c.analyser);
    const Frame stock = render(ERenderer::StockGL3OnePass, c.width, c.height, c.analyser);
    ASSERT_TRUE(own.valid && stock.valid);
    ASSERT_EQ(own.pixels.size(), stock.pixels.size());
    // The graph: (0, 32) to (width - 94, height).
    const int graphRight = c.width - 94;
    int inGraph = 0, outside = 0, largest = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const size_t i = (size_t(y) * size_t(c.width) + size_t(x)) * 4u;
        int m = 0;
        for (size_t k = 0; k < 4; ++k)
          m = std::max(m, std::abs(int(own.pixels[i + k]) - int(stock.pixels[i + k])));
        if (!m) continue;
        largest = std::max(largest, m);
        if (x < graphRight && y >= 32)
          ++inGraph;
        else
          ++outside;
      }
    }
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height
                                      << (c.analyser ? " with the analyser" : " without it"));
    EXPECT_EQ(outside, 0);
    // The tolerance where anti-aliasing differs: under 1 % of the window's pixels, by at most
    // 40 of 255 in a channel (a faint area's edge at a peak one column wide).
    EXPECT_LT(inGraph, c.width * c.height / 100);
    EXPECT_LE(largest, 40);
  }
}

}  // namespace
