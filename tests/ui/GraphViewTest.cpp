#include "ui/GraphView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orvane::ui;

// Reference positions: the fraction of the width at which each frequency sits.
TEST(GraphView, FrequenciesSitWhereTheWarpPutsThem) {
  struct Case {
    double warp, hz, p;
  } cases[] = {
      {0, 100, 0.2496},  {0, 1000, 0.5525},  {0, 10000, 0.8555},
      {1, 100, 0.0740},  {1, 1000, 0.2687},  {1, 10000, 0.7189},
      {-1, 100, 0.4577}, {-1, 1000, 0.7613}, {-1, 10000, 0.9169},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(warped(axisPosition(c.hz), c.warp), c.p, 5e-5) << c.hz << " Hz at warp " << c.warp;
  for (double warp : {-1.0, -0.3, 0.0, 0.5, 1.0}) {
    EXPECT_NEAR(warped(axisPosition(15), warp), 0.0, 1e-12) << warp;
    EXPECT_NEAR(warped(axisPosition(20000), warp), 0.9466556622366402, 1e-12) << warp;
    EXPECT_NEAR(warped(axisPosition(30000), warp), 1.0, 1e-12) << warp;
  }
  // The middle of the width.
  struct Middle {
    double warp, hz;
  } middles[] = {{0, 670.8}, {1, 4119.4}, {-1, 127.4}};
  for (const Middle& m : middles)
    EXPECT_NEAR(axisFrequency(unwarped(0.5, m.warp)), m.hz, 0.05) << m.warp;
}

TEST(GraphView, PixelsAndFrequenciesRoundTripWithinAHundredthOfAPixel) {
  for (double warp : {-1.0, 0.0, 0.5, 1.0}) {
    const GraphView view{Rect{0, 32, 1186, 688}, warp, 12.0, false};
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.07) {
      const double x = xOfFrequency(view, hz);
      EXPECT_NEAR(xOfFrequency(view, frequencyAtX(view, x)), x, 0.01) << hz << " Hz, warp " << warp;
      EXPECT_NEAR(frequencyAtX(view, x) / hz, 1.0, 1e-9);
    }
    // Beyond the area the frequency stays on the axis.
    EXPECT_DOUBLE_EQ(frequencyAtX(view, -50.0), 15.0);
    EXPECT_NEAR(frequencyAtX(view, 5000.0), 30000.0, 1e-6);
  }
}

TEST(GraphView, LevelsMapToRowsAroundTheCentre) {
  const GraphView view{Rect{0, 32, 1186, 688}, 0.0, 12.0, false};
  EXPECT_DOUBLE_EQ(yOfLevel(view, 0.0), 32 + 344);
  EXPECT_DOUBLE_EQ(yOfLevel(view, 12.0), 32 + 0.05 * 688);
  EXPECT_DOUBLE_EQ(yOfLevel(view, -12.0), 32 + 0.95 * 688);
  EXPECT_NEAR(levelAtY(view, yOfLevel(view, 7.25)), 7.25, 1e-12);
  // A pointer moving up by 0.45 of the height raises the level by the whole range.
  EXPECT_NEAR(levelChangeOf(view, -0.45 * 688), 12.0, 1e-12);
}

}  // namespace
