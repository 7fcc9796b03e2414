/*
 * Checks the rectangles the editor's layout arithmetic yields, without building a window or a
 * control. One table of hand-written coordinates pins a wide and a compact window, and further
 * tests pin the width at which the two switch and relations that hold across heights. The last
 * test takes a computed layout and checks which of its rectangles each control tag is given.
 */
#include <gtest/gtest.h>

#include "ui/StoredLayout.h"

namespace {

using orvane::ui::computeLayout;
using orvane::ui::controlRect;
using orvane::ui::Rect;
using orvane::ui::StoredLayout;

// Filled by position in kCases, so the member order here must match the order of the values there.
struct LayoutCase {
  float width, height;
  bool compact;
  Rect logo;
  float itemX[9];
  float itemW[9];
  // The column's controls sit 6 px inside side, 4 px apart. The meter alone takes up changes of
  // height: 720 - 340 = 380 and 450 - 340 = 110.
  Rect side, wet, gainScale, meter, output, autoGain, bypass, graph, warpSlider, rangeSlider;
};

const LayoutCase kCases[] = {
    {1280,
     720,
     false,
     {8, 0, 216, 31},
     {680, 704, 856, 886, 932, 988, 1108, 1190, 1248},
     {22, 150, 22, 44, 48, 112, 74, 50, 24},
     {1186, 32, 94, 688},
     {1192, 38, 82, 76},
     {1192, 118, 82, 76},
     {1192, 198, 82, 380},
     {1192, 582, 82, 76},
     {1192, 662, 82, 24},
     {1192, 690, 82, 24},
     {0, 32, 1186, 688},
     {497, 36, 192, 24},
     {4, 264, 24, 112}},
    {800,
     450,
     true,
     {6, 0, 184, 31},
     {317, 341, 425, 452, 494, 543, 644, 719, 770},
     {22, 82, 22, 40, 44, 96, 70, 46, 24},
     {706, 32, 94, 418},
     {712, 38, 82, 76},
     {712, 118, 82, 76},
     {712, 198, 82, 110},
     {712, 312, 82, 76},
     {712, 392, 82, 24},
     {712, 420, 82, 24},
     {0, 32, 706, 418},
     {275, 36, 156, 24},
     {4, 145, 24, 96}},
};

// A failed expectation reports this helper's line, so the caller's name for the rectangle has to
// say which one differs. The test then carries on with the remaining rectangles.
void expectRect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_EQ(got, want) << what << ": got (" << got.x << ", " << got.y << ", " << got.w << ", "
                       << got.h << "), want (" << want.x << ", " << want.y << ", " << want.w << ", "
                       << want.h << ")";
}

TEST(ComputeLayout, DefaultAndCompactWindows) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const StoredLayout l = computeLayout(c.width, c.height);
    EXPECT_EQ(l.compact, c.compact);
    expectRect(l.topBar, {0, 0, c.width, 32}, "topBar");
    expectRect(l.logo, c.logo, "logo");
    // Items differ only in x and width; both window sizes share the same top and height.
    for (int i = 0; i < 9; ++i)
      expectRect(l.topItems[i], {c.itemX[i], 3.5f, c.itemW[i], 24}, "item");
    expectRect(l.side, c.side, "side");
    expectRect(l.wet, c.wet, "wet");
    expectRect(l.gainScale, c.gainScale, "gainScale");
    expectRect(l.meter, c.meter, "meter");
    expectRect(l.output, c.output, "output");
    expectRect(l.autoGain, c.autoGain, "autoGain");
    expectRect(l.bypass, c.bypass, "bypass");
    expectRect(l.graph, c.graph, "graph");
    expectRect(l.warpSlider, c.warpSlider, "warpSlider");
    expectRect(l.rangeSlider, c.rangeSlider, "rangeSlider");
  }
}

// The switch depends on a strict comparison: 990 itself is already the wide layout.
TEST(ComputeLayout, CompactBelow990Wide) {
  EXPECT_TRUE(computeLayout(989, 600).compact);
  EXPECT_FALSE(computeLayout(990, 600).compact);
}

// At the smallest window the compact bar's items span 317..794, the column ends 6 px above the
// bottom, and the range slider's lower end is the graph's vertical centre at any size.
TEST(ComputeLayout, SmallestWindowFitsAndSliderEndsAtGraphCentre) {
  const StoredLayout l = computeLayout(800, 450);
  EXPECT_EQ(l.topItems[0].x, 317.0f);
  EXPECT_EQ(l.topItems[8].right(), 794.0f);
  EXPECT_EQ(l.meter.h, 110.0f);
  EXPECT_EQ(l.bypass.bottom(), 450.0f - 6.0f);
  // The odd height matters: a graph from y 32 down to 1001 is 969 tall, so its centre is 516.5 and
  // rounding to whole pixels would fail.
  for (const float h : {450.0f, 720.0f, 1001.0f}) {
    const StoredLayout s = computeLayout(1280, h);
    EXPECT_EQ(s.rangeSlider.bottom(), s.graph.y + s.graph.h / 2.0f) << h;
  }
}

TEST(ControlRect, TagsMapToTheirLayoutRectangles) {
  const StoredLayout l = computeLayout(1280, 720);
  // Indexed by tag. Tag 3 joins items 0 to 2, from 680 to 856 + 22 = 878, so tags 4 to 9 map to
  // items 3 to 8. The graph appears twice, for tags 1 and 18.
  const Rect expected[19] = {{0, 0, 1280, 720},
                             l.graph,
                             l.logo,
                             {680, 3.5f, 878 - 680, 24},  // both arrows, covering the name
                             l.topItems[3],
                             l.topItems[4],
                             l.topItems[5],
                             l.topItems[6],
                             l.topItems[7],
                             l.topItems[8],
                             l.wet,
                             l.gainScale,
                             l.meter,
                             l.output,
                             l.autoGain,
                             l.bypass,
                             l.warpSlider,
                             l.rangeSlider,
                             l.graph};
  for (int t = 0; t < 19; ++t)
    expectRect(controlRect(l, t, 1280, 720), expected[t], std::to_string(t).c_str());
  // Tags just past either end give a default Rect.
  expectRect(controlRect(l, 19, 1280, 720), {}, "19");
  expectRect(controlRect(l, -1, 1280, 720), {}, "-1");
}

}  // namespace
