#include "records/GainScale.h"

#include <gtest/gtest.h>

namespace {

using namespace orvane;

TEST(GainScale, ScalesEveryBandAndKeepsTheRest) {
  Params p;
  p.gainScale = 50.0;
  p.bands[0].gain = 6.0;
  p.bands[15].gain = -12.0;
  p.bands[15].range = -6.0;
  const Params s = withGainScale(p);
  EXPECT_EQ(s.bands[0].gain, 3.0);
  EXPECT_EQ(s.bands[15].gain, -6.0);
  for (const BandParams& band : s.bands) EXPECT_EQ(band.gainScale, 0.5);
  // The range stays as set: the dynamics scale it by the band's factor themselves.
  EXPECT_EQ(s.bands[15].range, -6.0);
  EXPECT_EQ(s.gainScale, 50.0);
  EXPECT_EQ(s.bands[7].freq, p.bands[7].freq);
}

}  // namespace
