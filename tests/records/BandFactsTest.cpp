#include "records/BandFacts.h"

#include <gtest/gtest.h>

namespace {

using namespace orvane;

// Against the lists the signal path and the editor were each written from: Gain shapes Bell,
// the shelves and Tilt; dynamics (and with them the sidechain) act on Bell and the shelves;
// a type outside the table is neither.
TEST(BandFacts, EachTypeOffersWhatItsTableSays) {
  struct Case {
    int type;
    bool gain, dynamics;
  };
  const Case cases[] = {
      {BandType::Bell, true, true},
      {BandType::LowShelf, true, true},
      {BandType::HighShelf, true, true},
      {BandType::LowCut, false, false},
      {BandType::HighCut, false, false},
      {BandType::Notch, false, false},
      {BandType::BandPass, false, false},
      {BandType::Tilt, true, false},
      {-1, false, false},
      {8, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isGainType(c.type), c.gain) << c.type;
    EXPECT_EQ(isDynamicsType(c.type), c.dynamics) << c.type;
  }
}

}  // namespace
