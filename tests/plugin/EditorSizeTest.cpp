/*
 * Checks how host pixels become whole points: fitHostSize rewrites a width and height in place and
 * is compared with a table, while fitPoints is checked by its defining property over many sizes
 * and scales.
 */
#include "plugin/EditorSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(EditorSize, HostSizesSnapToWholePointsWithinTheLimits) {
  struct Case {
    int w, h;
    double scale;
    int wantW, wantH;
  };
  const Case cases[] = {
      {700, 400, 1.0, 800, 450},
      {20000, 20000, 1.0, 16384, 16384},
      {1000, 600, 1.0, 1000, 600},
      {1601, 900, 2.0, 1600, 900},    // 800 points
      {1599, 899, 2.0, 1600, 900},    // below the minimum: 800 × 450 points
      {3001, 1400, 3.0, 3000, 1398},  // 1000 × 466 points
      {0, -5, 1.0, 800, 450},
      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 1.0, 16384, 16384},
      {1000, 600, 0.0, 1000, 600},  // a scale that is no usable number counts as 1
      {1000, 600, std::nan(""), 1000, 600},
  };
  for (const Case& c : cases) {
    int w = c.w;
    int h = c.h;
    orvane::fitHostSize(w, h, c.scale);
    EXPECT_EQ(w, c.wantW) << c.w << " × " << c.h << " at " << c.scale;
    EXPECT_EQ(h, c.wantH) << c.w << " × " << c.h << " at " << c.scale;
  }
}

TEST(EditorSize, FitPointsIsTheLargestThatFits) {
  for (double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    for (int px = 0; px < 3000; px += 7) {
      // Rounding px / scale down is not enough, since the points' pixel size is truncated too: 7
      // px at 1.5 gives 5 points, as 7.5 truncates to 7, though 7 / 1.5 is only 4.67.
      const int n = orvane::fitPoints(px, scale);
      EXPECT_LE(std::trunc(n * scale), px);
      EXPECT_GT(std::trunc((n + 1) * scale), px);
    }
  }
}

}  // namespace
