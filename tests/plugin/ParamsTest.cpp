/*
 * Checks the parameter table and the conversions between parameters and the snapshot the audio
 * code reads. The expected table is spelled out by hand and compared with what initParam builds.
 * paramsFrom and bandFrom take any callable from id to value, so the tests feed them real
 * parameters, constants or a recording function. valuesOf goes the other way, from a band to pairs
 * of id and value, and a round trip ties the two directions together.
 */
#include "plugin/Params.h"

#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "framework/IParam.h"
#include "plugin/Text.h"

// Counts heap allocations, so that the audio-thread snapshot can be shown to make none.
using orvane::test::gAllocations;

namespace {

using orvane::BandParams;
using orvane::paramOf;
using orvane::Params;

// Selects the checks for a row: a Real must not be stepped, while a Switch and a List must have a
// step of 1 and a text for each value.
enum class Kind { Real, Switch, List };
// How a normalised value maps to a plain one. None is for switches and lists, which are mapped
// linearly and then rounded to a whole index.
enum class Curve { None, Linear, Exp };

// One row of the table. For a List, max is the last index, so texts holds max + 1 entries; a Real
// leaves it empty.
struct Expected {
  std::string name;
  Kind kind;
  double min, max, def;
  Curve curve;
  std::vector<std::string> texts;
};

const std::vector<std::string> kOffOn = {"Off", "On"};

// The parameter table written out independently of the code under test.
std::vector<Expected> expectedTable() {
  // Ids 0 to 4 are global, 5 to 228 are sixteen bands of fourteen fields, and 229 is Gain Scale,
  // placed after the bands.
  std::vector<Expected> t(230);
  t[0] = {"Output Gain", Kind::Real, -30, 30, 0, Curve::Linear, {}};
  t[1] = {"Auto Gain", Kind::Switch, 0, 1, 0, Curve::None, kOffOn};
  t[2] = {"Bypass", Kind::Switch, 0, 1, 0, Curve::None, kOffOn};
  t[3] = {"Phase Mode", Kind::List, 0, 1, 0, Curve::None, {"Zero Latency", "Natural Phase"}};
  t[4] = {"Wet", Kind::Real, 0, 100, 100, Curve::Linear, {}};
  t[229] = {"Gain Scale", Kind::Real, 0, 200, 100, Curve::Linear, {}};
  // Rounded to two decimals, which is why the comparison for frequencies allows 0.005 instead of
  // asking for equality.
  const double freqs[16] = {30.00,  45.40,   68.70,   103.97,  157.34,  238.11,  360.34,  545.31,
                            825.22, 1248.83, 1889.88, 2860.00, 4328.10, 6549.81, 9911.97, 15000.00};
  for (int b = 0; b < 16; ++b) {
    const std::string band = "Band " + std::to_string(b + 1) + " ";
    // Band index b starts at 5 + 14 * b: the second band at 19, the last at 215. The offsets added
    // below are the field numbers of BandField.
    const int id = 5 + 14 * b;
    t[id + 0] = {band + "Active", Kind::Switch, 0, 1, 0, Curve::None, kOffOn};
    t[id + 1] = {
        band + "Type",
        Kind::List,
        0,
        7,
        0,
        Curve::None,
        {"Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt"}};
    t[id + 2] = {band + "Frequency", Kind::Real, 15, 30000, freqs[b], Curve::Exp, {}};
    t[id + 3] = {band + "Gain", Kind::Real, -30, 30, 0, Curve::Linear, {}};
    t[id + 4] = {band + "Q", Kind::Real, 0.025, 40, 1, Curve::Exp, {}};
    // Min, max and default are list indices, not dB: the default 1 is 12 dB/oct.
    t[id + 5] = {band + "Slope",
                 Kind::List,
                 0,
                 8,
                 1,
                 Curve::None,
                 {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "30 dB/oct", "36 dB/oct",
                  "48 dB/oct", "72 dB/oct", "96 dB/oct"}};
    t[id + 6] = {band + "Placement",
                 Kind::List,
                 0,
                 4,
                 0,
                 Curve::None,
                 {"Stereo", "Left", "Right", "Mid", "Side"}};
    t[id + 7] = {band + "Dynamics", Kind::Switch, 0, 1, 0, Curve::None, kOffOn};
    t[id + 8] = {band + "Threshold", Kind::Real, -60, 0, -20, Curve::Linear, {}};
    t[id + 9] = {band + "Range", Kind::Real, -30, 30, -6, Curve::Linear, {}};
    t[id + 10] = {band + "Ratio", Kind::Real, 1, 100, 100, Curve::Exp, {}};
    t[id + 11] = {band + "Attack", Kind::Real, 0.1, 500, 10, Curve::Exp, {}};
    t[id + 12] = {band + "Release", Kind::Real, 1, 5000, 100, Curve::Exp, {}};
    t[id + 13] = {band + "Sidechain", Kind::List, 0, 1, 0, Curve::None, {"Band Input", "External"}};
  }
  return t;
}

// The plug-in's parameters, initialised in id order as the plug-in does.
struct Table {
  // The vector gets its full size first and initParam then fills each entry in place, so id and
  // index are the same number.
  Table() : params(orvane::ParamIndex::Count) {
    for (int id = 0; id < orvane::ParamIndex::Count; ++id) orvane::initParam(id, params[id]);
  }
  double value(int id) const { return params[id].Value(); }
  std::vector<iplug::IParam> params;
};

// Compares exactly, without a tolerance. A field added to BandParams must be added here too, or
// the default and round-trip tests will not notice when it is lost.
void expectSameBand(const BandParams& a, const BandParams& b) {
  EXPECT_EQ(a.active, b.active);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.freq, b.freq);
  EXPECT_EQ(a.gain, b.gain);
  EXPECT_EQ(a.q, b.q);
  EXPECT_EQ(a.slope, b.slope);
  EXPECT_EQ(a.placement, b.placement);
  EXPECT_EQ(a.dynamics, b.dynamics);
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.range, b.range);
  EXPECT_EQ(a.ratio, b.ratio);
  EXPECT_EQ(a.attack, b.attack);
  EXPECT_EQ(a.release, b.release);
  EXPECT_EQ(a.sidechain, b.sidechain);
  EXPECT_EQ(a.gainScale, b.gainScale);
}

// The numbers are written as literals so that moving a field or adding one in the middle shows up
// here. The last band field is 5 + 14 * 15 + 13 = 228, directly before Gain Scale.
TEST(Params, IdsAndBandFields) {
  EXPECT_EQ(paramOf(0, orvane::BandField::Active), orvane::ParamIndex::FirstBand);
  EXPECT_EQ(paramOf(0, orvane::BandField::Active), 5);
  EXPECT_EQ(paramOf(1, orvane::BandField::Active), 19);
  EXPECT_EQ(paramOf(15, orvane::BandField::Sidechain), 228);
  EXPECT_EQ(paramOf(15, orvane::BandField::Sidechain) + 1, orvane::ParamIndex::GainScale);
  EXPECT_EQ(orvane::ParamIndex::GainScale, 229);
  EXPECT_EQ(orvane::ParamIndex::Count, 230);
  EXPECT_EQ(orvane::kBandCount, 16);
  EXPECT_EQ(orvane::BandField::Slope, 5);
  EXPECT_EQ(orvane::BandField::Sidechain, 13);
  EXPECT_EQ(orvane::BandType::Tilt, 7);
  EXPECT_EQ(orvane::Placement::Side, 4);
  const int slopes[9] = {6, 12, 18, 24, 30, 36, 48, 72, 96};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(orvane::kSlopesDbPerOct[i], slopes[i]);
}

TEST(Params, WholeTableMatches) {
  const Table table;
  const std::vector<Expected> expected = expectedTable();
  for (int id = 0; id < orvane::ParamIndex::Count; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    const iplug::IParam& p = table.params[id];
    const Expected& e = expected[id];
    EXPECT_STREQ(p.GetName(), e.name.c_str());
    EXPECT_EQ(p.GetMin(), e.min);
    EXPECT_EQ(p.GetMax(), e.max);
    // Only the band frequencies have a rounded expected default; all other defaults must match
    // exactly.
    if (e.name.find("Frequency") != std::string::npos) {
      EXPECT_NEAR(p.GetDefault(), e.def, 0.005);
    } else {
      EXPECT_EQ(p.GetDefault(), e.def);
    }
    // A parameter that has just been initialised must already hold its default, without a separate
    // reset.
    EXPECT_EQ(p.Value(), p.GetDefault());
    switch (e.kind) {
      case Kind::Real:
        EXPECT_EQ(p.Type(), iplug::IParam::kTypeDouble);
        EXPECT_FALSE(p.GetStepped());
        EXPECT_EQ(p.GetStep(), 0.001);
        break;
      case Kind::Switch:
        EXPECT_EQ(p.Type(), iplug::IParam::kTypeBool);
        break;
      case Kind::List:
        EXPECT_EQ(p.Type(), iplug::IParam::kTypeEnum);
        break;
    }
    if (e.kind != Kind::Real) {
      EXPECT_TRUE(p.GetStepped());
      EXPECT_EQ(p.GetStep(), 1.0);
    }
    // An ASSERT, because the loop below indexes the expected texts by the parameter's own count
    // and would run past the end if that count were larger.
    ASSERT_EQ(p.NDisplayTexts(), static_cast<int>(e.texts.size()));
    for (int i = 0; i < p.NDisplayTexts(); ++i) {
      EXPECT_EQ(p.GetDisplayText(i), e.texts[i]);
      EXPECT_EQ(p.GetDisplayTextValue(i), i);
    }
    // The end points and three inner points are enough to tell the curves apart. For Q at n = 0.5
    // the exponential curve gives 0.025 * sqrt(1600) = 1, where a linear one would give about 20.
    for (double n : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      double want = 0.0;
      switch (e.curve) {
        case Curve::Linear:
          want = e.min + n * (e.max - e.min);
          break;
        case Curve::Exp:
          want = e.min * std::pow(e.max / e.min, n);
          break;
        case Curve::None:
          // Halves round away from zero: Type at n = 0.5 is 3.5 and becomes index 4, and a switch
          // at 0.5 is on.
          want = std::round(e.min + n * (e.max - e.min));
          break;
      }
      // The tolerance grows with the parameter's range, since rounding errors do: 1e-12 * 5000 =
      // 5e-9 for Release, but 3e-11 for a gain.
      EXPECT_NEAR(p.FromNormalized(n), want, 1e-12 * std::max(std::abs(e.min), std::abs(e.max)))
          << "n " << n;
    }
  }
}

TEST(Params, RealParametersDisplayTheirHostText) {
  Table table;
  const struct {
    int id;
    double value;
    const char* text;
  } cases[] = {
      {orvane::ParamIndex::OutputGain, -6.0, "-6.0 dB"},
      {orvane::ParamIndex::Wet, 100.0, "100 %"},
      {orvane::ParamIndex::GainScale, 150.0, "150 %"},
      {paramOf(0, orvane::BandField::Frequency), 1000.0, "1000"},
      {paramOf(3, orvane::BandField::Q), 0.707, "0.71"},
      {paramOf(15, orvane::BandField::Ratio), 100.0, "\xE2\x88\x9E:1"},
      {paramOf(7, orvane::BandField::Attack), 10.0, "10.0 ms"},
      {paramOf(7, orvane::BandField::Release), 100.0, "100 ms"},
      {paramOf(9, orvane::BandField::Threshold), -20.0, "-20.0 dB"},
  };
  for (const auto& c : cases) {
    std::string text;
    // The text is made for the value passed in; the parameter itself stays at its default.
    table.params[c.id].GetDisplay(c.value, text);
    EXPECT_EQ(text, c.text) << c.id;
  }
}

TEST(Params, DefaultsComeFromTheDefaultSnapshot) {
  const Params d;
  EXPECT_EQ(d.outputGain, 0.0);
  EXPECT_FALSE(d.autoGain);
  EXPECT_FALSE(d.bypass);
  EXPECT_EQ(d.phaseMode, 0);
  EXPECT_EQ(d.wet, 100.0);
  EXPECT_EQ(d.gainScale, 100.0);
  for (int b = 0; b < 16; ++b) {
    const BandParams& band = d.bands[b];
    // Sixteen frequencies evenly spaced on a logarithmic scale from 30 Hz to 15 kHz, a factor of
    // 500 over 15 steps. Equality is exact, so the code under test must compute them with the same
    // rounding as this expression.
    EXPECT_EQ(band.freq, 30.0 * std::pow(500.0, b / 15.0)) << b;
    EXPECT_FALSE(band.active);
    EXPECT_EQ(band.type, orvane::BandType::Bell);
    EXPECT_EQ(band.slope, 12);
    EXPECT_EQ(band.placement, orvane::Placement::Stereo);
    EXPECT_EQ(band.sidechain, 0);
    EXPECT_EQ(band.gainScale, 1.0);
  }
  EXPECT_EQ(d.bands[0].freq, 30.0);
  EXPECT_EQ(d.bands[15].freq, 15000.0);
  EXPECT_NEAR(d.bands[8].freq, 825.22, 0.005);

  // The initialised parameters, read back, give exactly the default snapshot.
  const Table table;
  // If this differed from a default-constructed Params, a fresh plug-in would not match the state
  // the rest of the code takes as the default.
  const Params read = orvane::paramsFrom([&](int id) { return table.value(id); });
  EXPECT_EQ(read.outputGain, d.outputGain);
  EXPECT_EQ(read.autoGain, d.autoGain);
  EXPECT_EQ(read.bypass, d.bypass);
  EXPECT_EQ(read.phaseMode, d.phaseMode);
  EXPECT_EQ(read.wet, d.wet);
  EXPECT_EQ(read.gainScale, d.gainScale);
  for (int b = 0; b < 16; ++b) expectSameBand(read.bands[b], d.bands[b]);
  // The parameter stores index 1 where the snapshot holds 12, so the two are equal only after
  // conversion.
  EXPECT_EQ(table.value(paramOf(4, orvane::BandField::Slope)), 1.0);
}

// A switch is on from 0.5 upwards. A list value is cut towards zero, not rounded: 2.9 gives 2 and
// -0.9 gives 0. The index is not limited to the list's length either, as 7.0 gives 7 for Placement
// too.
TEST(Params, SwitchesListsAndSlopesConvert) {
  const struct {
    double value;
    bool on;
  } switches[] = {{0.5, true}, {0.499, false}, {1.0, true}, {0.0, false}, {0.75, true}};
  const struct {
    double value;
    int index;
  } lists[] = {{2.0, 2}, {2.9, 2}, {0.99, 0}, {-0.9, 0}, {7.0, 7}};
  for (const auto& s : switches) {
    for (const auto& l : lists) {
      // Answers by the kind of parameter, so that one snapshot tests every switch and list field
      // in all bands at once.
      const auto value = [&](int id) -> double {
        if (id < orvane::ParamIndex::FirstBand || id == orvane::ParamIndex::GainScale) {
          if (id == orvane::ParamIndex::AutoGain || id == orvane::ParamIndex::Bypass)
            return s.value;
          if (id == orvane::ParamIndex::PhaseMode) return l.value;
          return 0.0;
        }
        // Removing the five global ids and taking the rest modulo 14 yields the field number in
        // any band: id 19 gives 0, Active.
        switch ((id - 5) % 14) {
          case orvane::BandField::Active:
          case orvane::BandField::Dynamics:
            return s.value;
          case orvane::BandField::Type:
          case orvane::BandField::Placement:
          case orvane::BandField::Sidechain:
            return l.value;
          case orvane::BandField::Slope:
            // Fixed, because the snapshot holds a slope in dB/oct rather than the index, so the
            // list cases could not share one expectation. Index 3 reads as 24.
            return 3.0;
          default:
            return 0.0;
        }
      };
      SCOPED_TRACE(std::to_string(s.value) + " " + std::to_string(l.value));
      const Params p = orvane::paramsFrom(value);
      EXPECT_EQ(p.autoGain, s.on);
      EXPECT_EQ(p.bypass, s.on);
      EXPECT_EQ(p.phaseMode, l.index);
      for (const BandParams& band : p.bands) {
        EXPECT_EQ(band.active, s.on);
        EXPECT_EQ(band.dynamics, s.on);
        EXPECT_EQ(band.type, l.index);
        EXPECT_EQ(band.placement, l.index);
        EXPECT_EQ(band.sidechain, l.index);
        EXPECT_EQ(band.slope, 24);
      }
    }
  }
  // The added 0.7 proves that the slope index is cut, not rounded: 2.7 must pick entry 2, which is
  // 18, and not entry 3.
  for (int i = 0; i < 9; ++i) {
    const BandParams band = orvane::bandFrom(
        [&](int id) { return id == paramOf(2, orvane::BandField::Slope) ? i + 0.7 : 0.0; }, 2);
    EXPECT_EQ(band.slope, orvane::kSlopesDbPerOct[i]);
  }
}

TEST(Params, SnapshotCopiesRealsAndReadsEveryId) {
  // Every id gets a distinct value, so a field read from the wrong id shows up.
  const auto value = [](int id) { return 1000.0 + id + 0.25; };
  const Params p = orvane::paramsFrom(value);
  EXPECT_EQ(p.outputGain, value(0));
  // The values are exact in a double, so equality is a fair test for reals that are only copied.
  EXPECT_EQ(p.wet, value(4));
  EXPECT_EQ(p.gainScale, value(229));
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    const BandParams& band = p.bands[b];
    const int id = 5 + 14 * b;
    EXPECT_EQ(band.freq, value(id + 2));
    EXPECT_EQ(band.gain, value(id + 3));
    EXPECT_EQ(band.q, value(id + 4));
    EXPECT_EQ(band.threshold, value(id + 8));
    EXPECT_EQ(band.range, value(id + 9));
    EXPECT_EQ(band.ratio, value(id + 10));
    EXPECT_EQ(band.attack, value(id + 11));
    EXPECT_EQ(band.release, value(id + 12));
    // A band's own gainScale is a factor that stays 1 in a snapshot, even though parameter 229 has
    // another value here.
    EXPECT_EQ(band.gainScale, 1.0);
  }
}

// Each field is asked for once, in ascending id order. For band index 6 that means ids 89 to 102.
TEST(Params, BandFromAsksForTheBandsIdsInFieldOrder) {
  std::vector<int> asked;
  orvane::bandFrom(
      [&](int id) {
        asked.push_back(id);
        return 0.0;
      },
      6);
  ASSERT_EQ(asked.size(), 14u);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(asked[k], 5 + 14 * 6 + k);
}

TEST(Params, SnapshotAllocatesNothing) {
  const Table table;
  // Capturing a plain pointer keeps the lambda small and free of copies of the table, so that any
  // allocation counted comes from the snapshot.
  const iplug::IParam* params = table.params.data();
  // Read after the table is built, since building it allocates.
  const long before = gAllocations;
  const Params p = orvane::paramsFrom([params](int id) { return params[id].Value(); });
  EXPECT_EQ(gAllocations, before);
  EXPECT_EQ(p.bands[15].freq, 15000.0);
  // The counter does see allocations.
  EXPECT_EQ(orvane::valuesOf(p.bands[0], 0).size(), 14u);
  EXPECT_GT(gAllocations, before);
}

// A slope that is not in the list goes to the closest entry, and a tie goes to the lower index: 60
// lies 12 from both 48 and 72 and gives index 6. Values outside the list end at index 0 or 8. The
// two int limits require the distance to be computed without overflowing an int.
TEST(Params, ValuesOfFindsTheNearestSlopeIndex) {
  const struct {
    int slope, index;
  } cases[] = {
      {24, 3},
      {15, 1},  // 15 is as far from 12 as from 18: the lower index
      {100, 8},
      {6, 0},
      {0, 0},
      {-40, 0},
      {9, 0},
      {60, 6},
      {84, 7},
      {85, 8},
      {96, 8},
      {2147483647, 8},
      {-2147483647 - 1, 0},
  };
  for (const auto& c : cases) {
    BandParams band;
    band.slope = c.slope;
    EXPECT_EQ(orvane::valuesOf(band, 0)[orvane::BandField::Slope].second, c.index) << c.slope;
  }
}

// Each field gets a value other than its default, so one that is dropped on the way cannot pass by
// falling back to it.
TEST(Params, ValuesOfThenBandFromRoundTrips) {
  BandParams band;
  band.active = true;
  band.type = orvane::BandType::HighShelf;
  band.freq = 1234.5678;
  band.gain = -7.25;
  band.q = 0.707;
  band.slope = 48;
  band.placement = orvane::Placement::Side;
  band.dynamics = true;
  band.threshold = -33.3;
  band.range = 4.5;
  band.ratio = 2.5;
  band.attack = 0.35;
  band.release = 1234.0;
  band.sidechain = 1;
  band.gainScale = 0.5;

  for (int b : {0, 7, 15}) {
    SCOPED_TRACE(b);
    const auto values = orvane::valuesOf(band, b);
    ASSERT_EQ(values.size(), 14u);
    // The pairs come in field order, which is what allows the tests to index them by BandField.
    // The first ids for the three bands are 5, 103 and 215.
    for (int k = 0; k < 14; ++k) EXPECT_EQ(values[k].first, 5 + 14 * b + k);
    EXPECT_EQ(values[orvane::BandField::Active].second, 1.0);
    EXPECT_EQ(values[orvane::BandField::Type].second, 2.0);
    // The slope travels as its list index: 48 dB/oct is entry 6.
    EXPECT_EQ(values[orvane::BandField::Slope].second, 6.0);
    EXPECT_EQ(values[orvane::BandField::Placement].second, 4.0);
    EXPECT_EQ(values[orvane::BandField::Sidechain].second, 1.0);

    const BandParams back = orvane::bandFrom(
        [&](int id) {
          for (const auto& v : values)
            if (v.first == id) return v.second;
          // A request for an id that was not among the pairs fails the test instead of passing
          // unnoticed as 0.
          ADD_FAILURE() << "asked for id " << id;
          return 0.0;
        },
        b);
    BandParams want = band;
    // There is no band parameter for gainScale, so the 0.5 set above is not carried over and reads
    // back as 1.
    want.gainScale = 1.0;
    expectSameBand(back, want);
  }

  // Switches that are off must still be sent, as 0, or writing a band over an active one would
  // leave it on.
  BandParams off;
  off.active = false;
  off.dynamics = false;
  const auto values = orvane::valuesOf(off, 3);
  EXPECT_EQ(values[orvane::BandField::Active].second, 0.0);
  EXPECT_EQ(values[orvane::BandField::Dynamics].second, 0.0);
}

TEST(Params, LastIdsAreBand16SidechainAndGainScale) {
  const Table table;
  EXPECT_STREQ(table.params[228].GetName(), "Band 16 Sidechain");
  EXPECT_STREQ(table.params[229].GetName(), "Gain Scale");
  EXPECT_EQ(table.params[229].GetMax(), 200.0);
  EXPECT_EQ(table.params[229].GetDefault(), 100.0);
  EXPECT_EQ(orvane::text::unitOf(229), orvane::text::Unit::Percent);
  // Gain Scale is not read as a band field.
  const Params p = orvane::paramsFrom([](int id) { return id == 229 ? 50.0 : 0.0; });
  EXPECT_EQ(p.gainScale, 50.0);
  for (const BandParams& band : p.bands) EXPECT_EQ(band.gain, 0.0);
}

}  // namespace
