// The graphics layer's NanoVG renderer against NanoVG's stock GL3 back end: every kind of call
// the layer makes draws the same pixels through both; a GL scissor set around the frame bounds
// what is drawn; areas down to a baseline look as the paths they replace.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "tests/support/DrawOnce.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gfxtest {
namespace {

const IColor kBack(255, 12, 13, 16);
const char* kFont = "Test-Inter-Regular";

struct Difference {
  int pixels = 0;
  int largest = 0;  // the largest difference of one channel
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int m = 0;
    for (size_t k = 0; k < 4; ++k) m = std::max(m, std::abs(int(a[i + k]) - int(b[i + k])));
    if (m > 0) ++d.pixels;
    d.largest = std::max(d.largest, m);
  }
  return d;
}

int differsFromBack(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    n += px[i] != kBack.R || px[i + 1] != kBack.G || px[i + 2] != kBack.B ? 1 : 0;
  return n;
}

// A 6 x 4 RGBA image with translucent and transparent texels, as PNG.
std::vector<unsigned char> testPng() {
  std::vector<unsigned char> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      rgba.insert(rgba.end(),
                  {static_cast<unsigned char>(40 * x), static_cast<unsigned char>(60 * y), 200,
                   static_cast<unsigned char>(x == 0 ? 0 : 255 - 40 * y)});
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba.data(), 6 * 4, 6, 4, 4, &len);
  std::vector<unsigned char> out(png, png + (png ? len : 0));
  std::free(png);
  return out;
}

struct Scene {
  const char* name;
  std::function<void(IGraphics&)> draw;
  // The largest difference of one channel allowed. Only linear gradients have one: their blend
  // is a ramp worked out without the stock shader's rounding of its large box coordinates, and
  // may land one level to either side of it.
  int tolerance = 0;
};

// What the editor draws, kind by kind: convex and stencil fills, gradients, strokes of every
// width (stencil strokes crossing themselves), text upright and turned, bitmaps, clips on whole
// pixels and between them, weights.
std::vector<Scene> scenes() {
  const IColor ink(255, 214, 170, 85), cyan(160, 63, 200, 224), white(90, 255, 255, 255);
  return {
      {"convex fills and outlines",
       [=](IGraphics& g) {
         g.FillRect(ink, IRECT(10, 10, 90, 60));
         g.FillRect(cyan, IRECT(40.3f, 30.7f, 130.2f, 80.6f));
         g.FillRoundRect(ink, IRECT(150, 10, 260, 70), 10.f);
         g.FillCircle(cyan, 320.f, 50.f, 33.3f);
         g.DrawRect(white, IRECT(10.5f, 100.5f, 120.5f, 160.5f));
         g.DrawRoundRect(ink, IRECT(150.5f, 100.5f, 259.5f, 159.5f), 8.f, nullptr, 3.f);
         g.DrawCircle(cyan, 320.f, 130.f, 25.f, nullptr, 1.5f);
         g.FillArc(ink, 420.f, 60.f, 40.f, 30.f, 250.f);
       }},
      {"gradients",
       [=](IGraphics& g) {
         g.PathRect(IRECT(10, 10, 300, 200));
         g.PathFill(IPattern::CreateLinearGradient(
             10, 10, 10, 200, {IColorStop(cyan, 0.f), IColorStop(IColor(0, 63, 200, 224), 1.f)}));
         g.PathRoundRect(IRECT(320, 20, 460, 180), 12.f);
         g.PathFill(IPattern::CreateLinearGradient(
             320, 20, 460, 180, {IColorStop(ink, 0.2f), IColorStop(white, 0.8f)}));
         g.PathMoveTo(30, 260);
         g.PathLineTo(300, 230);
         g.PathLineTo(200, 290);
         g.PathStroke(IPattern::CreateLinearGradient(30, 0, 300, 0,
                                                     {IColorStop(ink, 0.f), IColorStop(cyan, 1.f)}),
                      4.f);
       },
       1},
      {"stencil fills",
       [=](IGraphics& g) {
         // A star crossing itself, filled by non-zero winding, and a ring with a hole.
         for (int i = 0; i < 5; ++i) {
           const float a = float(i) * 4.f * 3.14159265f / 5.f;
           const float x = 120.f + 90.f * std::sin(a), y = 120.f - 90.f * std::cos(a);
           if (i == 0)
             g.PathMoveTo(x, y);
           else
             g.PathLineTo(x, y);
         }
         g.PathClose();
         g.PathFill(cyan);
         g.PathCircle(340.f, 120.f, 80.f);
         g.PathMoveTo(340.f, 80.f);
         g.PathArc(340.f, 120.f, 40.f, 0.f, 360.f, EWinding::CCW);
         g.PathClose();
         g.PathFill(ink);
         // A wiggle down to a baseline and back along a second wiggle.
         g.PathMoveTo(20.f, 300.f);
         for (int x = 0; x <= 400; x += 3)
           g.PathLineTo(20.f + float(x),
                        300.f - 40.f * std::sin(float(x) * 0.07f) * std::sin(float(x) * 0.013f));
         g.PathLineTo(420.f, 330.f);
         g.PathLineTo(20.f, 330.f);
         g.PathClose();
         g.PathFill(white);
       }},
      {"strokes",
       [=](IGraphics& g) {
         // Translucent and crossing itself: each pixel covered once.
         g.PathMoveTo(20, 20);
         g.PathLineTo(200, 180);
         g.PathLineTo(220, 30);
         g.PathLineTo(30, 170);
         g.PathStroke(cyan, 9.f);
         g.DrawArc(ink, 320.f, 100.f, 50.f, -135.f, 135.f, nullptr, 3.f);
         g.DrawArc(white, 320.f, 100.f, 40.f, 325.f, 395.f, nullptr, 2.f);
         g.DrawLine(ink, 20.5f, 220.5f, 440.5f, 220.5f);
         g.DrawLine(white, 20.f, 240.f, 440.f, 300.f, nullptr, 0.4f);
         g.DrawDottedLine(cyan, 20.f, 260.f, 440.f, 260.f);
         IStrokeOptions round;
         round.mLineJoin = ELineJoin::Round;
         round.mLineCap = ELineCap::Round;
         g.PathMoveTo(40, 320);
         g.PathLineTo(120, 280);
         g.PathLineTo(200, 330);
         g.PathStroke(ink, 6.f, round);
       }},
      {"text",
       [=](IGraphics& g) {
         g.DrawText(IText(12.1f, ink, kFont, EAlign::Near), "Orvane EQ 1.00 kHz",
                    IRECT(10, 10, 300, 30));
         g.DrawText(IText(24.2f, cyan, kFont, EAlign::Center), "-20.0 dB \xe2\x80\xa6",
                    IRECT(10, 40, 300, 80));
         IText turned(14.52f, white, kFont, EAlign::Center);
         turned.mAngle = -90.f;
         g.DrawText(turned, "DYNAMICS", IRECT(320, 10, 360, 200));
         const IBlend half(0.5f);
         g.DrawText(IText(16.94f, ink, kFont, EAlign::Far), "Release", IRECT(10, 90, 300, 120),
                    &half);
       }},
      {"bitmaps",
       [=](IGraphics& g) {
         static const std::vector<unsigned char> png = testPng();
         const IBitmap b = g.LoadBitmap("test-image", png.data(), int(png.size()));
         g.DrawBitmap(b, IRECT(10, 10, 16, 14));
         g.DrawBitmap(b, IRECT(30.5f, 10.25f, 40, 20), 2, 1);
         g.DrawFittedBitmap(b, IRECT(60, 10, 300, 170));
         const IBlend weight(0.4f);
         g.DrawFittedBitmap(b, IRECT(200.3f, 100.6f, 420.1f, 260.2f), &weight);
       }},
      {"clips",
       [=](IGraphics& g) {
         // On whole pixels, between them, and a turned drawing under a clip.
         g.PathClipRegion(IRECT(20, 20, 200, 120));
         g.FillCircle(ink, 110.f, 70.f, 80.f);
         g.PathClipRegion(IRECT(220.4f, 20.6f, 400.3f, 119.5f));
         g.FillCircle(cyan, 310.f, 70.f, 80.f);
         g.DrawLine(white, 210.f, 20.f, 420.f, 130.f, nullptr, 3.f);
         g.PathClipRegion(IRECT(20, 150, 420, 300));
         IText turned(20.f, white, kFont, EAlign::Center);
         turned.mAngle = -30.f;
         g.DrawText(turned, "clipped and turned", IRECT(20, 150, 420, 300));
         g.PathClipRegion();
         g.FillRect(IColor(70, 255, 0, 0), IRECT(0, 290, 440, 340));
       }},
  };
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(own.IsValid());
    ASSERT_TRUE(stock.IsValid());
    ASSERT_FALSE(interRegular().empty()) << "fonts-inter is needed";
    ASSERT_TRUE(own.LoadFont(kFont, interRegular().data(), int(interRegular().size())));
    ASSERT_TRUE(stock.LoadFont(kFont, interRegular().data(), int(interRegular().size())));
  }
  std::vector<uint8_t> render(IGraphicsOffscreen& g, std::function<void(IGraphics&)> draw) {
    EXPECT_TRUE(orvane::test::drawOnce(g, std::move(draw), kBack));
    return g.ReadPixels();
  }

  IGraphicsOffscreen own{nullptr, 460, 340, ERenderer::Own};
  IGraphicsOffscreen stock{nullptr, 460, 340, ERenderer::StockGL3};
};

TEST_F(RendererTest, EveryKindOfDrawingMatchesNanoVGsStockRendererPixelForPixel) {
  for (const Scene& scene : scenes()) {
    const std::vector<uint8_t> a = render(own, scene.draw);
    const std::vector<uint8_t> b = render(stock, scene.draw);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(differsFromBack(b), 500) << scene.name << ": the scene draws something";
    const Difference d = compare(a, b);
    if (scene.tolerance == 0)
      EXPECT_EQ(d.pixels, 0) << scene.name << ": largest difference " << d.largest;
    else
      EXPECT_LE(d.largest, scene.tolerance) << scene.name << ": " << d.pixels << " pixels differ";
  }
}

TEST_F(RendererTest, AScissorTheCallerSetBoundsEverythingDrawnAndStaysSet) {
  // A damaged area of a kept frame: the frame is cleared, then only the area may change. GL's
  // box is in window coordinates, rows counted from the bottom.
  const std::vector<uint8_t> px = render(own, [](IGraphics& g) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(100, 340 - 200, 150, 100);  // x 100..250, y 100..200 from the top
    g.FillRect(IColor(255, 214, 170, 85), IRECT(50, 50, 400, 300));
    g.PathClipRegion(IRECT(200, 150, 300, 250));
    g.FillRect(IColor(255, 63, 200, 224), IRECT(0, 0, 460, 340));
  });
  GLint box[4] = {0, 0, 0, 0};
  const bool on = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_TRUE(on);
  EXPECT_EQ(box[0], 100);
  EXPECT_EQ(box[1], 140);
  EXPECT_EQ(box[2], 150);
  EXPECT_EQ(box[3], 100);
  auto at = [&](int x, int y) {
    const uint8_t* p = &px[(size_t(y) * 460u + size_t(x)) * 4u];
    return IColor(p[3], p[0], p[1], p[2]);
  };
  const IColor cleared(255, 0, 0, 0);
  EXPECT_TRUE(near(at(120, 120), IColor(255, 214, 170, 85), 0)) << str(at(120, 120));
  EXPECT_TRUE(near(at(220, 180), IColor(255, 63, 200, 224), 0)) << str(at(220, 180));
  // Outside the caller's box nothing was drawn, not even the backdrop.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {99, 120}, {250, 120}, {120, 99}, {120, 200}, {260, 220}, {60, 60}})
    EXPECT_TRUE(near(at(x, y), cleared, 0)) << x << "," << y << ": " << str(at(x, y));
}

// ---- Areas down to a baseline ----------------------------------------------------------------

struct Curve {
  std::vector<float> xs, ys;
};

// Peaks and dips of every steepness, one point per column like a spectrum, on one side of the
// baseline.
Curve curve(float x0, int columns, float base, float side) {
  Curve c;
  for (int i = 0; i < columns; ++i) {
    const float x = x0 + float(i);
    const float wave =
        30.f + 25.f * std::sin(float(i) * 0.05f) + 20.f * std::fabs(std::sin(float(i) * 0.31f));
    c.xs.push_back(x);
    c.ys.push_back(base - side * (i % 37 == 0 ? 90.f : wave));
  }
  return c;
}

// The distance from (px, py) to the polyline, near the point's column.
float distanceTo(const Curve& c, float px, float py) {
  float best = 1e9f;
  const int col = int(px - c.xs.front());
  for (int k = std::max(col - 4, 0); k + 1 < int(c.xs.size()) && k <= col + 4; ++k) {
    const float x1 = c.xs[size_t(k)], y1 = c.ys[size_t(k)];
    const float dx = c.xs[size_t(k) + 1] - x1, dy = c.ys[size_t(k) + 1] - y1;
    const float t = std::clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    best = std::min(best, std::hypot(px - x1 - t * dx, py - y1 - t * dy));
  }
  return best;
}

// The path closed along the baseline, wound as a solid (along the lower line first): NanoVG
// grows the edge of a path wound the other way outwards.
void pathOf(IGraphics& g, const Curve& c, float base, float side) {
  if (side > 0.f) {
    g.PathMoveTo(c.xs.front(), base);
    g.PathLineTo(c.xs.back(), base);
    for (size_t i = c.xs.size(); i-- > 0;) g.PathLineTo(c.xs[i], c.ys[i]);
  } else {
    g.PathMoveTo(c.xs[0], c.ys[0]);
    for (size_t i = 1; i < c.xs.size(); ++i) g.PathLineTo(c.xs[i], c.ys[i]);
    g.PathLineTo(c.xs.back(), base);
    g.PathLineTo(c.xs.front(), base);
  }
  g.PathClose();
}

TEST_F(RendererTest, AnAreaDownToABaselineLooksAsThePathItReplaces) {
  const IColor colour(90, 53, 230, 255);
  struct Case {
    const char* name;
    float side;  // +1: the area under the curve; -1: over it
    float base;
  } cases[] = {{"under", 1.f, 320.f}, {"over", -1.f, 20.f}};
  for (const Case& k : cases) {
    const Curve c = curve(16.f, 420, k.base, k.side);
    const IPattern fade = IPattern::CreateLinearGradient(
        0, std::min(k.base, k.base - k.side * 120.f), 0, std::max(k.base, k.base - k.side * 120.f),
        {IColorStop(colour, 0.f), IColorStop(colour.WithAlpha(0), 1.f)});
    bool drawn = false;
    const std::vector<uint8_t> area = render(own, [&](IGraphics& g) {
      drawn = g.FillToBaseline(fade, c.xs.data(), c.ys.data(), int(c.xs.size()), k.base);
    });
    EXPECT_TRUE(drawn) << k.name;
    const std::vector<uint8_t> path = render(own, [&](IGraphics& g) {
      pathOf(g, c, k.base, k.side);
      g.PathFill(fade);
    });
    // Only the anti-aliased edge may differ, and only near the curve: farther than 1.5 px from
    // it every pixel is the path's exactly. The edge fades across each segment the same way; at
    // joins and at spikes one column wide, where NanoVG's fringes overlap, it may differ more.
    int edgePixels = 0, far = 0, largest = 0;
    for (int y = 0; y < 340; ++y) {
      for (int x = 0; x < 460; ++x) {
        const size_t i = (size_t(y) * 460u + size_t(x)) * 4u;
        int m = 0;
        for (size_t ch = 0; ch < 4; ++ch)
          m = std::max(m, std::abs(int(area[i + ch]) - int(path[i + ch])));
        if (!m) continue;
        ++edgePixels;
        largest = std::max(largest, m);
        if (distanceTo(c, float(x) + 0.5f, float(y) + 0.5f) > 1.5f) ++far;
      }
    }
    EXPECT_EQ(far, 0) << k.name;
    EXPECT_LE(largest, 80) << k.name;
    EXPECT_LT(edgePixels, 3 * 420) << k.name << ": under three pixels per column";
    EXPECT_GT(differsFromBack(area), 420 * 30) << k.name;
  }
}

TEST_F(RendererTest, AnAreaLeavesOutWhatCrossesTheBaselineAndTheStockRendererDrawsNone) {
  // Above the baseline, then below it: only the first half is an area down to it.
  const std::vector<float> xs = {20.f, 100.f, 200.f, 300.f, 400.f};
  const std::vector<float> ys = {150.f, 100.f, 150.f, 220.f, 260.f};
  const IColor colour(255, 214, 170, 85);
  bool drawn = false;
  const std::vector<uint8_t> px = render(own, [&](IGraphics& g) {
    drawn = g.FillToBaseline(colour, xs.data(), ys.data(), int(xs.size()), 200.f);
  });
  EXPECT_TRUE(drawn);
  auto lit = [&](const std::vector<uint8_t>& p, int x, int y) {
    return p[(size_t(y) * 460u + size_t(x)) * 4u] > 100;
  };
  EXPECT_TRUE(lit(px, 100, 180));
  EXPECT_TRUE(lit(px, 150, 190));
  EXPECT_FALSE(lit(px, 100, 205));  // below the baseline
  EXPECT_FALSE(lit(px, 350, 210));  // the part that crossed
  EXPECT_FALSE(lit(px, 350, 190));

  const std::vector<uint8_t> none = render(stock, [&](IGraphics& g) {
    drawn = g.FillToBaseline(colour, xs.data(), ys.data(), int(xs.size()), 200.f);
  });
  EXPECT_FALSE(drawn);
  EXPECT_EQ(differsFromBack(none), 0);
}

}  // namespace
}  // namespace gfxtest
