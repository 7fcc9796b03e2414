/*
 * Compares the colour of each band index from 0 to 15, channel by channel, with a fixed table, and
 * checks that the alpha passed in comes back unchanged.
 */
#include <gtest/gtest.h>

#include "ui/Palette.h"

namespace {

using orvane::ui::bandColour;

// HSL (hue 217 + 47 b, saturation 0.75, lightness 0.62) converted by Python's colorsys.
TEST(BandColour, MatchesAnIndependentHslConversionForAllSixteenBands) {
  // Saturation and lightness are the same for all bands, so every row peaks at 0.905 * 255 = 231
  // and bottoms at 0.335 * 255 = 85.
  const int expected[16][3] = {{85, 141, 231}, {144, 85, 231}, {231, 85, 204}, {231, 85, 90},
                               {231, 194, 85}, {153, 231, 85}, {85, 231, 131}, {85, 216, 231},
                               {85, 102, 231}, {182, 85, 231}, {231, 85, 165}, {231, 119, 85},
                               {228, 231, 85}, {114, 231, 85}, {85, 231, 170}, {85, 177, 231}};
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    const auto c = bandColour(b, 77);
    EXPECT_EQ(c.A, 77);
    EXPECT_EQ(c.R, expected[b][0]);
    EXPECT_EQ(c.G, expected[b][1]);
    EXPECT_EQ(c.B, expected[b][2]);
  }
}

}  // namespace
