// The texts under each knob of the band panel and the SLOPE bar's scale per band type.

#include <gtest/gtest.h>

#include "records/ParamRecords.h"
#include "ui/panel/KnobLook.h"
#include "ui/panel/SlopeScale.h"

namespace {

using namespace orvane::ui;
using orvane::BandType;
using orvane::text::Unit;

// Checks plain lookups by table, with nothing drawn: the strings and boxes of a knob's two texts,
// and the stops, labels and flags of the slope bar. Knob rows give look and unit separately,
// because the look sets offsets and sizes while the unit and value set the strings. Slope rows
// fetch a type's scale first and pass it on to the label and position functions, which depend on
// its number of stops.
TEST(KnobTexts, ValueAndUnitOfEveryKnobKindSitWhereItsLookPutsThem) {
  struct Case {
    const char* knob;
    const KnobLook& look;
    Unit unit;
    double value;
    const char* number;
    const char* unitText;
    float valueOffset;  // units below the knob centre
    float unitOffset;
    float valueSize;
  };
  // The rows pin the number formats: 1000 Hz turns into kHz with two decimals, 440 has none and
  // 47.25 becomes 47.2. A positive gain carries a plus sign, but zero does not.
  const Case cases[] = {
      {"FREQ", kBigKnobLook, Unit::Hz, 1000.0, "1.00", "kHz", -15, 37, 22},
      {"FREQ", kBigKnobLook, Unit::Hz, 440.0, "440", "Hz", -15, 37, 22},
      {"FREQ", kBigKnobLook, Unit::Hz, 47.25, "47.2", "Hz", -15, 37, 22},
      {"GAIN", kSmallKnobLook, Unit::Db, 0.0, "0.0", "dB", -8.7f, 21.2f, 18},
      {"GAIN", kSmallKnobLook, Unit::Db, 2.5, "+2.5", "dB", -8.7f, 21.2f, 18},
      {"Q", kSmallKnobLook, Unit::Plain, 0.707, "0.71", "", -8.7f, 21.2f, 18},
      {"RANGE", kDynamicsKnobLook, Unit::Db, -6.0, "-6.0", "dB", -4, 14, 18},
      {"RATIO", kDynamicsKnobLook, Unit::Ratio, 4.0, "4.0", ":1", -4, 14, 18},
      {"RATIO", kDynamicsKnobLook, Unit::Ratio, 100.0, "\xE2\x88\x9E", ":1", -4, 14, 18},
      {"THRESH", kBigKnobLook, Unit::Db, -20.0, "-20.0", "dB", -15, 37, 22},
      {"ATTACK", kDynamicsKnobLook, Unit::Ms, 10.0, "10.0", "ms", -4, 14, 18},
      {"RELEASE", kDynamicsKnobLook, Unit::Ms, 250.0, "250", "ms", -4, 14, 18},
      {"mini FREQ", kMiniFieldLook, Unit::Hz, 12000.0, "12.00", "kHz", -5, 11, 16},
      {"mini RATIO", kMiniFieldLook, Unit::Ratio, 2.0, "2.0", ":1", -5, 11, 16},
  };
  // A knob at panel scale 0.8: offsets and sizes scale, the box keeps the knob's width.
  const float s = 0.8f;
  const Rect knob{100.0f, 50.0f, 84.0f * s, 84.0f * s};
  // The centre is 50 + 33.6 = 83.6, so an offset of -15 puts the FREQ value's centre at 83.6 - 12
  // = 71.6.
  const float cy = knob.y + knob.h / 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knob);
    const KnobTexts t = knobTexts(c.look, knob, s, c.unit, c.value);
    EXPECT_EQ(t.value.text, c.number);
    EXPECT_EQ(t.unit.text, c.unitText);
    EXPECT_FLOAT_EQ(t.value.box.y + t.value.box.h / 2.0f, cy + c.valueOffset * s);
    EXPECT_FLOAT_EQ(t.unit.box.y + t.unit.box.h / 2.0f, cy + c.unitOffset * s);
    EXPECT_FLOAT_EQ(t.value.box.x, knob.x);
    EXPECT_FLOAT_EQ(t.value.box.w, knob.w);
    // The text size carries a factor of 1.21 besides the panel scale, so size 22 gives 22 * 1.21 *
    // 0.8, about 21.3 pixels.
    EXPECT_FLOAT_EQ(t.value.pixels, c.valueSize * 1.21f * s);
  }
}

TEST(SlopeScale, PositionsAndLabelsFollowTheBandType) {
  struct Case {
    int type;
    int positions;
    // False for types without a slope, which still report nine stops.
    bool applies;
    bool badge;
    // Shorter rows leave null pointers at the end.
    const char* labels[9];
  };
  const Case cases[] = {
      {BandType::LowCut, 9, true, true, {"6", "", "", "", "", "", "", "", "96"}},
      {BandType::HighCut, 9, true, true, {"6", "", "", "", "", "", "", "", "96"}},
      {BandType::LowShelf, 4, true, false, {"6", "12", "18", "24"}},
      {BandType::HighShelf, 4, true, false, {"6", "12", "18", "24"}},
      {BandType::Tilt, 2, true, false, {"6", "12"}},
      {BandType::Bell, 9, false, false, {"6", "", "", "", "", "", "", "", "96"}},
      {BandType::Notch, 9, false, false, {"6", "", "", "", "", "", "", "", "96"}},
      {BandType::BandPass, 9, false, false, {"6", "", "", "", "", "", "", "", "96"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const SlopeScale scale = slopeScaleOf(c.type);
    EXPECT_EQ(scale.positions, c.positions);
    EXPECT_EQ(scale.applies, c.applies);
    EXPECT_EQ(scale.badge, c.badge);
    // Stopping at the type's own count keeps those null entries out of the comparison.
    for (int i = 0; i < c.positions; ++i) EXPECT_EQ(slopeLabel(scale, i), c.labels[i]) << i;
    // One past the last stop and one before the first both give an empty label.
    EXPECT_EQ(slopeLabel(scale, c.positions), "");
    EXPECT_EQ(slopeLabel(scale, -1), "");
    // An index beyond what the type offers shows at its last position.
    EXPECT_EQ(slopePosition(scale, 8.0), c.positions - 1);
    // Fractions are cut off, not rounded: 1.9 gives 1, which is still a valid stop on the two-stop
    // Tilt scale.
    EXPECT_EQ(slopePosition(scale, 1.9), 1);
    EXPECT_EQ(slopePosition(scale, 0.0), 0);
  }
}

}  // namespace
