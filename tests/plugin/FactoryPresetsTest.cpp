// The thirteen factory presets: names and order as the host's program list shows them, every
// value a valid value of its parameter, and each preset's setting band by band.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IParam.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"

namespace {

namespace presets = orvane::presets;
using orvane::BandField;
using orvane::paramOf;
using orvane::state::Value;

// Filled by position from the brace lists below, so the member order matters. An entry that stops
// after q gets slope 1 and placement 0.
struct Band {
  int b, type;
  double frequency, gain, q;
  int slope = 1;
  int placement = 0;
};
struct Dynamics {
  double threshold, range, ratio, attack, release;
};
struct Expected {
  const char* name;
  std::vector<Band> bands;
  // While this is false, valuesOf leaves dynamics out altogether instead of adding zeros.
  bool dynamic = false;
  Dynamics dynamics{};
};

// Flattens an expected preset into the id and value pairs the factory list should hold, in the
// same order, because the test compares them index by index. Each band gives seven values and
// dynamics add six more: one band with dynamics makes 7 + 6 = 13.
std::vector<Value> valuesOf(const Expected& e) {
  std::vector<Value> v;
  for (const Band& band : e.bands) {
    // The position in this array is the field number k handed to paramOf, so moving an entry would
    // pair values with the wrong parameters. The leading 1.0 is field 0.
    const double fields[] = {1.0,    double(band.type),  band.frequency,        band.gain,
                             band.q, double(band.slope), double(band.placement)};
    for (int k = 0; k < 7; ++k) v.push_back({paramOf(band.b, k), fields[k]});
  }
  if (e.dynamic) {
    const Dynamics& d = e.dynamics;
    const double fields[] = {1.0, d.threshold, d.range, d.ratio, d.attack, d.release};
    // Dynamics go to band 0 whatever bands the preset lists, and come after the values of all
    // bands.
    for (int k = 0; k < 6; ++k) v.push_back({paramOf(0, BandField::Dynamics + k), fields[k]});
  }
  return v;
}

// Written out separately from presets::factory(), so that a changed name, order or number there
// shows up as a failure. The position in the list is the program number.
const std::vector<Expected>& expected() {
  using namespace orvane::enums;
  static const std::vector<Expected> list = {
      {"Default", {}},
      {"Low Cut 80 Hz", {{0, LowCut, 80, 0, 0.707, 3}}},
      {"Vocal Presence",
       {{0, LowCut, 90, 0, 0.707, 1},
        {1, Bell, 300, -2, 1},
        {2, Bell, 4000, 3, 0.8},
        {3, HighShelf, 11000, 2, 0.707}}},
      {"Vocal De-Ess", {{0, Bell, 6500, 0, 2}}, true, {-30, -8, 4, 1, 60}},
      {"Kick Tighten",
       {{0, LowCut, 30, 0, 0.707, 3},
        {1, Bell, 60, 3, 1.2},
        {2, Bell, 350, -4, 1.4},
        {3, Bell, 3500, 2.5, 1}}},
      {"Bass Clarity",
       {{0, LowCut, 35, 0, 0.707, 1}, {1, Bell, 250, -3, 1.2}, {2, Bell, 900, 2.5, 1}}},
      {"Acoustic Guitar",
       {{0, LowCut, 80, 0, 0.707, 1}, {1, Bell, 200, -2.5, 1}, {2, HighShelf, 8000, 2.5, 0.707}}},
      {"Mix Bus Air", {{0, HighShelf, 12000, 2, 0.6}}},
      {"Mastering Gentle Tilt", {{0, Tilt, 1000, 1, 0.707}}},
      {"De-Mud", {{0, Bell, 300, -3.5, 0.9}}},
      {"Dynamic Low-End Control", {{0, LowShelf, 120, 0, 0.707}}, true, {-24, -6, 3, 15, 150}},
      {"Wider Highs", {{0, HighShelf, 6000, 3, 0.707, 1, Side}}},
      {"Telephone",
       {{0, LowCut, 300, 0, 0.707, 3}, {1, HighCut, 3400, 0, 0.707, 3}, {2, Bell, 1500, 4, 1}}},
  };
  return list;
}

TEST(FactoryPresets, HoldTheThirteenPresetsInProgramOrder) {
  const auto& list = presets::factory();
  ASSERT_EQ(list.size(), 13u);
  ASSERT_EQ(expected().size(), 13u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Expected& e = expected()[i];
    // The sizes were asserted equal above, so the index is valid in both lists.
    EXPECT_EQ(list[i].name, e.name) << i;
    const std::vector<Value> want = valuesOf(e);
    ASSERT_EQ(list[i].values.size(), want.size()) << e.name;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(list[i].values[k].id, want[k].id) << e.name << " #" << k;
      // Compared without a tolerance: a factory value has to be the very same double as the one
      // written above.
      EXPECT_EQ(list[i].values[k].value, want[k].value) << e.name << " #" << k;
    }
  }
  // Counts worked out by hand, independent of valuesOf: no bands, then 4 bands × 7 = 28, then 7 +
  // 6 = 13.
  EXPECT_EQ(list[0].values.size(), 0u);
  EXPECT_EQ(list[2].values.size(), 28u);
  EXPECT_EQ(list[3].values.size(), 13u);
  EXPECT_EQ(&presets::factory(), &list);  // built once
}

TEST(FactoryPresets, EveryValueIsAValidValueOfItsParameter) {
  for (const presets::Factory& preset : presets::factory()) {
    for (const Value& v : preset.values) {
      // Ids must lie from FirstBand up to, but not including, GainScale, so a preset sets band
      // parameters only. Asserted before initParam is given the id.
      ASSERT_GE(v.id, orvane::ParamIndex::FirstBand) << preset.name;
      ASSERT_LT(v.id, orvane::ParamIndex::GainScale) << preset.name;
      iplug::IParam param;
      orvane::initParam(v.id, param);
      // Constrain has to hand the value back unchanged; one outside the parameter's range would
      // come back different.
      EXPECT_EQ(param.Constrain(v.value), v.value) << preset.name << " id " << v.id;
    }
  }
}

TEST(FactoryPresets, TravelAsPresetBlobs) {
  for (const presets::Factory& preset : presets::factory()) {
    const std::vector<uint8_t> blob = presets::encode(preset.name, preset.values);
    std::string name;
    std::vector<Value> values;
    // The result must equal the blob's whole length, so decoding has to account for every byte
    // encode wrote. The empty "Default" preset goes through here too.
    ASSERT_EQ(presets::decode(blob.data(), blob.size(), name, values),
              static_cast<int32_t>(blob.size()));
    EXPECT_EQ(name, preset.name);
    ASSERT_EQ(values.size(), preset.values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(values[k].id, preset.values[k].id);
      EXPECT_EQ(values[k].value, preset.values[k].value);
    }
  }
}

TEST(FactoryPresets, FindFactoryMatchesWholeNamesExactly) {
  const struct {
    // A std::string and not a char pointer, so that the last case keeps its embedded zero byte.
    // With the explicit length 8 it differs from "Default", which a comparison stopping at the
    // zero would miss.
    std::string name;
    int32_t index;
  } cases[] = {
      {"Default", 0},
      {"Telephone", 12},
      {"Vocal De-Ess", 3},
      {"Wider Highs", 11},
      {"default", -1},
      {"Default ", -1},
      {"", -1},
      {"Telephon", -1},
      {std::string("Default\0", 8), -1},
  };
  // Indices count from 0, so "Telephone", the last of thirteen, is 12; -1 means no match. Case, a
  // trailing space and a missing letter each prevent one.
  for (const auto& c : cases) EXPECT_EQ(presets::findFactory(c.name), c.index) << c.name;
}

}  // namespace
