/*
 * Builds the plug-in's built-in presets as lists of parameter id and value pairs, once, on the
 * first call to factory(). Each preset is written as calls to small helpers that append a whole
 * band, or the dynamics of the first band, to that preset's list. Lookup by name walks the same
 * list, so an entry's position is both its program number and the result of findFactory.
 */
#include "plugin/FactoryPresets.h"

#include "plugin/Params.h"

namespace orvane::presets {

namespace {

using state::Value;

// About 1/√2, the Q at which a second-order low or high cut is maximally flat, with no peak at the
// corner.
constexpr double kButterworthQ = 0.707;
constexpr int kSlope12 = 1;  // list index of 12 dB/oct
constexpr int kSlope24 = 3;  // list index of 24 dB/oct

// The seven band values in field order, Active on.
void band(std::vector<Value>& values, int b, int type, double frequency, double gain, double q,
          int slopeIndex = kSlope12, int placement = Placement::Stereo) {
  // The order must match the consecutive ids that start at BandField::Active, since the loop below
  // pairs them by position alone.
  const double fields[] = {1.0,
                           static_cast<double>(type),
                           frequency,
                           gain,
                           q,
                           static_cast<double>(slopeIndex),
                           static_cast<double>(placement)};
  // For example, band(v, 1, BandType::Bell, 300, -2, 1) appends seven pairs for band index 1: 1,
  // Bell, 300, -2, 1, then the defaults kSlope12 and Stereo.
  for (int k = 0; k < 7; ++k) values.push_back({paramOf(b, BandField::Active + k), fields[k]});
}

// Dynamics on with its five values, always on band 1.
void dynamic(std::vector<Value>& values, double threshold, double range, double ratio,
             double attack, double release) {
  const double fields[] = {1.0, threshold, range, ratio, attack, release};
  // Band index 0 is fixed here, so a preset using this must set up its dynamic band as index 0.
  for (int k = 0; k < 6; ++k) values.push_back({paramOf(0, BandField::Dynamics + k), fields[k]});
}

std::vector<Factory> makeFactory() {
  std::vector<Factory> list;
  list.reserve(kFactoryCount);
  // The returned reference points into the list. The reserve above keeps it valid across later
  // adds, as long as there are no more than kFactoryCount presets.
  auto add = [&list](const char* name) -> std::vector<Value>& {
    list.push_back({name, {}});
    return list.back().values;
  };

  // No values at all, so every parameter loads as its default.
  add("Default");
  {
    auto& v = add("Low Cut 80 Hz");
    band(v, 0, BandType::LowCut, 80, 0, kButterworthQ, kSlope24);
  }
  {
    auto& v = add("Vocal Presence");
    band(v, 0, BandType::LowCut, 90, 0, kButterworthQ, kSlope12);
    band(v, 1, BandType::Bell, 300, -2, 1);
    band(v, 2, BandType::Bell, 4000, 3, 0.8);
    band(v, 3, BandType::HighShelf, 11000, 2, kButterworthQ);
  }
  {
    auto& v = add("Vocal De-Ess");
    // Static gain is 0; the -8 range passed to dynamic() below is what sets the gain change.
    band(v, 0, BandType::Bell, 6500, 0, 2);
    dynamic(v, -30, -8, 4, 1, 60);
  }
  {
    auto& v = add("Kick Tighten");
    band(v, 0, BandType::LowCut, 30, 0, kButterworthQ, kSlope24);
    band(v, 1, BandType::Bell, 60, 3, 1.2);
    band(v, 2, BandType::Bell, 350, -4, 1.4);
    band(v, 3, BandType::Bell, 3500, 2.5, 1);
  }
  {
    auto& v = add("Bass Clarity");
    band(v, 0, BandType::LowCut, 35, 0, kButterworthQ, kSlope12);
    band(v, 1, BandType::Bell, 250, -3, 1.2);
    band(v, 2, BandType::Bell, 900, 2.5, 1);
  }
  {
    auto& v = add("Acoustic Guitar");
    band(v, 0, BandType::LowCut, 80, 0, kButterworthQ, kSlope12);
    band(v, 1, BandType::Bell, 200, -2.5, 1);
    band(v, 2, BandType::HighShelf, 8000, 2.5, kButterworthQ);
  }
  {
    auto& v = add("Mix Bus Air");
    band(v, 0, BandType::HighShelf, 12000, 2, 0.6);
  }
  {
    auto& v = add("Mastering Gentle Tilt");
    band(v, 0, BandType::Tilt, 1000, 1, kButterworthQ);
  }
  {
    auto& v = add("De-Mud");
    band(v, 0, BandType::Bell, 300, -3.5, 0.9);
  }
  {
    auto& v = add("Dynamic Low-End Control");
    band(v, 0, BandType::LowShelf, 120, 0, kButterworthQ);
    dynamic(v, -24, -6, 3, 15, 150);
  }
  {
    auto& v = add("Wider Highs");
    // The slope is spelled out only because placement comes after it in the argument list.
    band(v, 0, BandType::HighShelf, 6000, 3, kButterworthQ, kSlope12, Placement::Side);
  }
  {
    auto& v = add("Telephone");
    band(v, 0, BandType::LowCut, 300, 0, kButterworthQ, kSlope24);
    band(v, 1, BandType::HighCut, 3400, 0, kButterworthQ, kSlope24);
    band(v, 2, BandType::Bell, 1500, 4, 1);
  }
  return list;
}

}  // namespace

const std::vector<Factory>& factory() {
  // The first caller pays for the allocations, so later calls only return the reference.
  static const std::vector<Factory> list = makeFactory();
  return list;
}

int32_t findFactory(const std::string& name) {
  const std::vector<Factory>& list = factory();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // "De-Mud" gives 9, while "de-mud" gives -1.
    if (list[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace orvane::presets
