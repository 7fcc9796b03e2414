// The vector icons and the logo control, probed offscreen: each draws its own shape inside the
// area it claims and nothing outside it.

#include <cmath>
#include <string>

#include "resources/Assets.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/StoredLayout.h"
#include "tests/support/OffscreenCanvas.h"

namespace restest {
namespace {

using namespace orvane::ui;

const IColor kInk(255, 255, 255, 255);
constexpr float kU = 3.f;  // large enough that every stroke has solid pixels at its centre
constexpr float kX = 200.f, kY = 150.f;

struct Pt {
  float a, b;
};

// Pixel of icon point (a, b) drawn at (kX, kY).
int px(float a) { return int(std::floor(kX + a * kU)); }
int py(float b) { return int(std::floor(kY + b * kU)); }

struct IconCase {
  std::string name;
  std::function<void(IGraphics&)> draw;
  IRECT bounds;  // in icon units around (kX, kY), strokes included
  std::vector<Pt> ink;
  std::vector<Pt> blank;
};

void expectIcon(Offscreen& o, const IconCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(o.render(c.draw));
  // One pixel of antialiasing beyond the geometry.
  const IRECT allowed(kX + c.bounds.L * kU - 1, kY + c.bounds.T * kU - 1, kX + c.bounds.R * kU + 1,
                      kY + c.bounds.B * kU + 1);
  const IRECT lit = o.litBox();
  ASSERT_FALSE(lit.Empty());
  EXPECT_TRUE(within(lit, allowed))
      << "lit " << lit.L << "," << lit.T << " .. " << lit.R << "," << lit.B << " allowed "
      << allowed.L << "," << allowed.T << " .. " << allowed.R << "," << allowed.B;
  for (const Pt& p : c.ink) EXPECT_TRUE(o.lit(px(p.a), py(p.b))) << "ink at " << p.a << "," << p.b;
  for (const Pt& p : c.blank)
    EXPECT_FALSE(o.lit(px(p.a), py(p.b))) << "blank at " << p.a << "," << p.b;
}

// Lit pixels in column x (between top and bottom): the thickness of a horizontal stroke crossing
// it.
float litRun(const Offscreen& o, int x, int top = 0, int bottom = 1 << 30) {
  int n = 0;
  for (int y = top; y < std::min(bottom, o.g.Height()); ++y) n += o.lit(x, y) ? 1 : 0;
  return float(n);
}

std::function<void(IGraphics&)> typeIcon(int type) {
  return [type](IGraphics& g) {
    drawTypeIcon(g, static_cast<orvane::BandType>(type), kX, kY, kU, kInk);
  };
}

TEST(IconsTest, EachBandTypeDrawsItsOwnCurveInsideItsBox) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  // Path extents 1..23 by 2..13 u, widened by half the 1.8 u stroke.
  const IRECT box(0.1f, 1.1f, 23.9f, 13.9f);
  const IconCase cases[] = {
      {"Bell",
       typeIcon(orvane::BandType::Bell),
       box,
       {{12, 2}, {1.5f, 11}, {22.5f, 11}},
       {{12, 11}, {2, 3}}},
      {"LowShelf",
       typeIcon(orvane::BandType::LowShelf),
       box,
       {{3, 3}, {20, 11}},
       {{3, 11}, {20, 3}}},
      {"HighShelf",
       typeIcon(orvane::BandType::HighShelf),
       box,
       {{3, 11}, {20, 3}},
       {{3, 3}, {20, 11}}},
      {"LowCut",
       typeIcon(orvane::BandType::LowCut),
       box,
       {{20, 3}, {3.2f, 12.5f}},
       {{20, 11}, {1.5f, 3}}},
      {"HighCut",
       typeIcon(orvane::BandType::HighCut),
       box,
       {{4, 3}, {20.8f, 12.5f}},
       {{4, 11}, {22.5f, 3}}},
      {"Notch",
       typeIcon(orvane::BandType::Notch),
       box,
       {{4, 3}, {12, 12.8f}, {20, 3}},
       {{5, 11}, {19, 11}}},
      {"BandPass",
       typeIcon(orvane::BandType::BandPass),
       box,
       {{12, 3}, {3.3f, 12.8f}},
       {{12, 12}, {1.5f, 3}}},
      {"Tilt", typeIcon(orvane::BandType::Tilt), box, {{12, 7}, {2, 10.6f}}, {{2, 3}, {22, 11}}},
  };
  for (const IconCase& c : cases) expectIcon(o, c);

  // The curves are 1.8 u thick: measured across the Low Shelf's flat top.
  ASSERT_TRUE(o.render(typeIcon(orvane::BandType::LowShelf)));
  EXPECT_NEAR(litRun(o, px(4)), 1.8f * kU, 1.f);

  ASSERT_TRUE(o.render(typeIcon(8)));
  EXPECT_EQ(o.litCount(), 0) << "a type outside the enumeration draws nothing";
}

// Circles of 5.5 u at (9, 7) and (15, 7): their outer parts and the lens where they overlap.
constexpr Pt kLeftOuter{6, 7}, kLens{12, 7}, kRightOuter{18, 7};
constexpr uint32_t kHole = 0x2040A0;

enum class Fill { Clear, Amber, Hole, Outline };

Fill fillAt(const Offscreen& o, Pt p) {
  const uint8_t* c = o.at(px(p.a), py(p.b));
  auto near = [&](int r, int g, int b) {
    return std::abs(c[0] - r) <= 6 && std::abs(c[1] - g) <= 6 && std::abs(c[2] - b) <= 6;
  };
  if (near(214, 170, 85)) return Fill::Amber;
  if (near(0x20, 0x40, 0xA0)) return Fill::Hole;
  if (near(240, 217, 168)) return Fill::Outline;
  if (near(0, 0, 0)) return Fill::Clear;
  return Fill(-1);
}

TEST(IconsTest, EachPlacementFillsItsPartOfTheTwoCircles) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  struct Case {
    const char* name;
    int placement;
    Fill left, lens, right;
  };
  const Case cases[] = {
      {"Stereo", orvane::Placement::Stereo, Fill::Clear, Fill::Clear, Fill::Clear},
      {"Left", orvane::Placement::Left, Fill::Amber, Fill::Amber, Fill::Clear},
      {"Right", orvane::Placement::Right, Fill::Clear, Fill::Amber, Fill::Amber},
      {"Mid", orvane::Placement::Mid, Fill::Clear, Fill::Amber, Fill::Clear},
      {"Side", orvane::Placement::Side, Fill::Amber, Fill::Hole, Fill::Amber},
      {"unknown", 5, Fill::Clear, Fill::Clear, Fill::Clear},
  };
  // Both circles, widened by half the 0.9 u outline.
  const IRECT box(3.05f, 1.05f, 20.95f, 12.95f);
  std::vector<uint8_t> stereo;
  for (const Case& c : cases) {
    expectIcon(o, {c.name,
                   [&](IGraphics& g) {
                     drawPlacementIcon(g, static_cast<orvane::Placement>(c.placement), kX, kY, kU,
                                       kHole);
                   },
                   box,
                   {{3.5f, 7}, {20.5f, 7}, {9, 1.5f}, {15, 12.5f}},  // the outlines
                   {}});
    // Outlines 0.9 u wide in their own colour, over the top of each circle.
    EXPECT_TRUE(fillAt(o, {3.5f, 7}) == Fill::Outline) << c.name;
    if (c.left == Fill::Clear) {  // crossing the left circle's top at x = 7 u, 21 degrees off flat
      EXPECT_NEAR(litRun(o, px(7), py(0), py(3.5f)), 0.9f * kU / std::cos(0.37f), 1.f) << c.name;
    }
    EXPECT_EQ(fillAt(o, kLeftOuter), c.left) << c.name;
    EXPECT_EQ(fillAt(o, kLens), c.lens) << c.name;
    EXPECT_EQ(fillAt(o, kRightOuter), c.right) << c.name;
    if (c.placement == orvane::Placement::Stereo) stereo = o.px;
    if (c.placement == 5) {
      EXPECT_TRUE(o.px == stereo) << "unknown differs from Stereo";
    }
  }
}

TEST(IconsTest, CentredIconsAndChevronsDrawTheirShapeAroundTheCentre) {
  Offscreen o;
  ASSERT_TRUE(o.g.IsValid());
  const float t = 2.f * kU;        // chevron thickness in pixels
  const float hw = 6.f, hh = 3.f;  // chevron half sizes in units (drawn in pixels below)
  const IconCase cases[] = {
      // Bar to y = -1, arc of 8 u open at the top, 2.4 u strokes.
      {"power",
       [](IGraphics& g) { drawPowerIcon(g, kX, kY, kU, kInk); },
       IRECT(-9.2f, -9.f, 9.2f, 9.4f),
       {{0, -5}, {8, 0.2f}, {0, 8.2f}, {-8, 0.2f}},
       {{4, -6.7f}, {-4, -6.7f}, {0, 1}}},
      // A 7 u band over the top, ear cups from y 1 to 8.
      {"headphone",
       [](IGraphics& g) { drawHeadphoneIcon(g, kX, kY, kU, kInk); },
       IRECT(-8.5f, -7.9f, 8.5f, 8.f),
       {{0, -7}, {-7, -0.5f}, {-6.5f, 5}, {6.5f, 5}},
       {{0, 0}, {0, 5}, {0, 7.5f}}},
      // Equilateral, so the mitred corners reach 1.8 u beyond each vertex.
      {"delta",
       [](IGraphics& g) { drawDeltaIcon(g, kX, kY, kU, kInk); },
       IRECT(-9.2f, -8.9f, 9.2f, 7.f),
       {{0, 6}, {-3.75f, -0.5f}, {3.75f, -0.5f}, {0, -6.5f}},
       {{0, 1}, {0, -9.5f}}},
      {"chevron down",
       [&](IGraphics& g) { drawChevron(g, kX, kY, hw * kU, hh * kU, false, kInk, t); },
       IRECT(-hw - 1.f, -hh - 1.f, hw + 1.f, hh + 2.f),
       {{0, 2.5f}, {-5.5f, -2.5f}, {5.5f, -2.5f}},
       {{0, -2.5f}}},
      {"chevron up",
       [&](IGraphics& g) { drawChevron(g, kX, kY, hw * kU, hh * kU, true, kInk, t); },
       IRECT(-hw - 1.f, -hh - 2.f, hw + 1.f, hh + 1.f),
       {{0, -2.5f}, {-5.5f, 2.5f}, {5.5f, 2.5f}},
       {{0, 2.5f}}},
  };
  for (const IconCase& c : cases) expectIcon(o, c);
}

// The cyan title, and the logo to its right, within the layout's logo rectangle.
TEST(LogoTest, DrawsTitleByAndBitmapInsideItsRectangleAtBothSizes) {
  struct Case {
    int w, h;
    float bitmapHeight, titleGap, logoGap;
  };
  int titleHeight[2] = {0, 0};
  int i = 0;
  for (const Case& c : {Case{1280, 720, 15.f, 8.f, 5.f}, Case{800, 450, 12.f, 4.f, 4.f}}) {
    SCOPED_TRACE(c.w);
    IGraphicsOffscreen g(nullptr, c.w, c.h);
    ASSERT_TRUE(g.IsValid());
    using namespace orvane::assets;
    ASSERT_TRUE(g.LoadFont(kFontRegular, kInterRegular, int(kInterRegularSize)));
    ASSERT_TRUE(g.LoadFont(kFontBold, kInterBold, int(kInterBoldSize)));
    const Rect lr = computeLayout(float(c.w), float(c.h)).logo;
    const IRECT r = IRECT::MakeXYWH(lr.x, lr.y, lr.w, lr.h);
    auto* canvas = new orvane::test::Canvas(g.GetBounds(), IColor(255, 0, 0, 0));
    g.AttachControl(canvas);
    auto* logo = static_cast<Logo*>(g.AttachControl(new Logo(r), tag::kLogo));
    EXPECT_TRUE(logo->GetIgnoreMouse());
    EXPECT_FALSE(logo->bitmap.IsValid());
    ASSERT_TRUE(g.StepFrame());
    ASSERT_TRUE(logo->bitmap.IsValid());
    EXPECT_EQ(logo->bitmap.W(), 158);

    const std::vector<uint8_t> px = g.ReadPixels();
    int cyanT = 1 << 30, cyanB = -1, cyanR = -1, amberL = 1 << 30, amberT = 1 << 30, amberB = -1;
    int greyL = 1 << 30, greyR = -1;
    bool outside = false;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* p = &px[(size_t(y) * size_t(c.w) + size_t(x)) * 4];
        if (p[0] + p[1] + p[2] > 60 && !r.Contains(float(x) + 0.5f, float(y) + 0.5f))
          outside = true;
        if (p[2] > 150 && p[1] > 120 && p[0] < 110) {  // the title's cyan
          cyanT = std::min(cyanT, y);
          cyanB = std::max(cyanB, y + 1);
          cyanR = std::max(cyanR, x + 1);
        }
        if (p[0] > 150 && p[0] - p[2] > 80) {  // the anvil's amber
          amberL = std::min(amberL, x);
          amberT = std::min(amberT, y);
          amberB = std::max(amberB, y + 1);
        }
      }
    }
    // "by" in dim grey, left of the bitmap (whose own name is grey too).
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < std::min(amberL, c.w); ++x) {
        const uint8_t* p = &px[(size_t(y) * size_t(c.w) + size_t(x)) * 4];
        if (p[0] > 60 && p[0] < 140 && std::abs(p[0] - p[1]) < 16 && p[2] > p[0]) {
          greyL = std::min(greyL, x);
          greyR = std::max(greyR, x + 1);
        }
      }
    }
    EXPECT_FALSE(outside);
    ASSERT_GT(cyanB, 0);
    ASSERT_GT(amberB, 0);
    titleHeight[i++] = cyanB - cyanT;
    // "by" sits between the title and the bitmap, at the gaps for this size (side bearings
    // and the anvil's tapered horn take a pixel or three).
    ASSERT_GT(greyR, 0);
    EXPECT_NEAR(float(greyL - cyanR), c.titleGap + 2.f, 0.75f);
    EXPECT_NEAR(float(amberL - greyR), c.logoGap + 0.2f * c.bitmapHeight, 0.75f);
    // The anvil fills 15 of the bitmap's 22 rows, centred on the rectangle.
    EXPECT_NEAR(float(amberB - amberT), c.bitmapHeight * 15.f / 22.f, 1.f);
    EXPECT_NEAR(0.5f * float(amberT + amberB), r.MH(), 1.5f);
  }
  EXPECT_GT(titleHeight[0], titleHeight[1]) << "the compact title is not smaller";
}

}  // namespace
}  // namespace restest
