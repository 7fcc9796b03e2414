/*
 * Checks the texts shown for parameter values on two levels: format turns a unit and a number into
 * text, while paramText takes a parameter id, its IParam and a value and also covers the entries
 * of switches and lists. Expected texts come from tables of literals and, for a large seeded set
 * of numbers, from snprintf, so rounding and layout are both pinned. Tests that need real
 * parameters build a Table first; the others call format or unitOf directly. The locale test
 * changes state of the whole process, so its guard must put the C locale back before another test
 * compares with snprintf.
 */
#include "plugin/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/IParam.h"
#include "plugin/Params.h"

namespace {

using orvane::paramOf;
using orvane::text::format;
using orvane::text::paramText;
using orvane::text::Unit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The last hex escape ends at the colon because that is no hex digit; a digit or a letter from a
// to f right after it would be read as part of the escape.
const std::string kInfinityRatio = "\xE2\x88\x9E:1";

// One IParam per parameter id, with the index equal to the id. The vector gets its full size first
// because initParam fills the elements in place.
struct Table {
  Table() : params(orvane::ParamIndex::Count) {
    for (int id = 0; id < orvane::ParamIndex::Count; ++id) orvane::initParam(id, params[id]);
  }
  std::vector<iplug::IParam> params;
};

// Pins the id layout as plain numbers: 5 globals, then 16 bands of 14 fields, then id 229.
// Inserting a field or a global shifts the ids behind it and fails here.
TEST(Text, UnitOfEveryParameter) {
  // Band fields in order: Active, Type, Frequency, Gain, Q, Slope, Placement, Dynamics,
  // Threshold, Range, Ratio, Attack, Release, Sidechain.
  const Unit bandUnits[14] = {Unit::Plain, Unit::Plain, Unit::Hz,    Unit::Db,   Unit::Plain,
                              Unit::Plain, Unit::Plain, Unit::Plain, Unit::Db,   Unit::Db,
                              Unit::Ratio, Unit::Ms,    Unit::Ms,    Unit::Plain};
  const Unit globalUnits[5] = {Unit::Db, Unit::Plain, Unit::Plain, Unit::Plain, Unit::Percent};
  for (int id = 0; id < 5; ++id) EXPECT_EQ(orvane::text::unitOf(id), globalUnits[id]) << id;
  // Band 2, field 10 is id 5 + 28 + 10 = 43 and must be a ratio; the last band id is 5 + 14 * 15 +
  // 13 = 228.
  for (int b = 0; b < 16; ++b) {
    for (int k = 0; k < 14; ++k) {
      EXPECT_EQ(orvane::text::unitOf(5 + 14 * b + k), bandUnits[k]) << b << " " << k;
    }
  }
  EXPECT_EQ(orvane::text::unitOf(229), Unit::Percent);
  EXPECT_EQ(static_cast<int>(Unit::Plain), 0);
  EXPECT_EQ(static_cast<int>(Unit::Ratio), 5);
}

TEST(Text, FormatHostTexts) {
  const struct {
    Unit unit;
    double value;
    std::string text;
  } cases[] = {
      {Unit::Db, -6.0, "-6.0 dB"},
      {Unit::Db, 12.25, "12.2 dB"},  // exact tie: to even, as printf
      {Unit::Percent, 100.0, "100 %"},
      {Unit::Percent, 2.5, "2 %"},
      {Unit::Percent, 0.0, "0 %"},
      {Unit::Hz, 1000.0, "1000"},
      {Unit::Hz, 99.9, "99.9"},
      {Unit::Hz, 99.95, "100"},
      {Unit::Hz, 99.94, "99.9"},
      {Unit::Hz, 15.0, "15.0"},
      {Unit::Hz, 30000.0, "30000"},
      {Unit::Hz, 1234.5, "1234"},
      {Unit::Ms, 10.0, "10.0 ms"},
      {Unit::Ms, 100.0, "100 ms"},
      {Unit::Ms, 99.95, "100 ms"},
      {Unit::Ms, 0.1, "0.1 ms"},
      {Unit::Ratio, 4.0, "4.0:1"},
      {Unit::Ratio, 99.94, "99.9:1"},
      {Unit::Ratio, 99.95, kInfinityRatio},
      {Unit::Ratio, 100.0, kInfinityRatio},
      {Unit::Plain, 0.707, "0.71"},
      {Unit::Plain, 0.125, "0.12"},
      {Unit::Plain, 40.0, "40.00"},
      {static_cast<Unit>(9), 1.5, "1.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.unit, c.value), c.text) << static_cast<int>(c.unit) << " " << c.value;
  }
}

// The sign goes when the rounded digits are all zero, whatever the value was. So -0.05 keeps its
// sign in Plain, which has two decimals, and -0.4 loses it in Percent, which has none.
TEST(Text, SignOfZeroIsDropped) {
  const struct {
    Unit unit;
    double value;
    std::string text;
  } cases[] = {
      {Unit::Db, -0.04, "0.0 dB"},   {Unit::Db, -0.0, "0.0 dB"},
      {Unit::Db, -0.05, "-0.1 dB"},  // -0.05 is stored a little below -0.05
      {Unit::Plain, -0.05, "-0.05"}, {Unit::Plain, -0.004, "0.00"},
      {Unit::Percent, -0.4, "0 %"},  {Unit::Percent, -0.6, "-1 %"},
      {Unit::Hz, -0.01, "0.0"},      {Unit::Ms, -0.0, "0.0 ms"},
      {Unit::Ratio, -0.04, "0.0:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.unit, c.value), c.text) << static_cast<int>(c.unit) << " " << c.value;
  }
}

// A negative infinity lies below the ratio's limit, so it keeps the ":1" form. Negating NaN flips
// its sign bit, and that sign is printed.
TEST(Text, NonFiniteValues) {
  const struct {
    Unit unit;
    double value;
    std::string text;
  } cases[] = {
      // NaN compares false both ways: whole numbers for Hz and ms, no infinity sign for ratio.
      {Unit::Hz, kNaN, "nan"},
      {Unit::Ms, kNaN, "nan ms"},
      {Unit::Ratio, kNaN, "nan:1"},
      {Unit::Db, kNaN, "nan dB"},
      {Unit::Percent, kNaN, "nan %"},
      {Unit::Plain, kNaN, "nan"},
      {Unit::Db, -kNaN, "-nan dB"},
      {Unit::Hz, kInf, "inf"},
      {Unit::Ratio, kInf, kInfinityRatio},
      {Unit::Ratio, -kInf, "-inf:1"},
      {Unit::Db, -kInf, "-inf dB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.unit, c.value), c.text) << static_cast<int>(c.unit) << " " << c.value;
  }
}

// The texts are those of printf in the C locale (the locale of a test process), cut to a
// 32-byte buffer; away from zero no sign is dropped, so they must agree exactly.
TEST(Text, AgreesWithPrintfInTheCLocale) {
  // At most 31 characters fit before the terminator, so 1e300 comes out as its first 31 digits
  // with the unit cut off.
  const auto printed = [](const char* fmt, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, fmt, value);
    return std::string(buffer);
  };
  std::vector<double> values = {1.25,  -1.25, 2.5,    0.375, 1.45,     99.949999, 99.95,
                                1.005, 1e300, -1e300, 1e22,  123456.5, -7.75,     kNaN};
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> exponent(0.0, 6.0);
  std::uniform_int_distribution<int> sign(0, 1);
  for (int i = 0; i < 20000; ++i) {
    // An even exponent from 0 to 6 spreads the magnitudes over the decades from 1 to a million
    // instead of crowding them near the top.
    const double v = std::pow(10.0, exponent(random)) * (sign(random) ? 1.0 : -1.0);
    values.push_back(v);
    values.push_back(std::round(v * 1000.0) / 1000.0);  // near the ties of the step
  }
  for (double v : values) {
    // NaN compares false here and is therefore still tested, while 0.375 from the list above is
    // skipped.
    if (std::abs(v) < 1.0) continue;  // the sign rule never touches these
    SCOPED_TRACE(v);
    EXPECT_EQ(format(Unit::Db, v), printed("%.1f dB", v));
    EXPECT_EQ(format(Unit::Percent, v), printed("%.0f %%", v));
    EXPECT_EQ(format(Unit::Hz, v), printed(v < 99.95 ? "%.1f" : "%.0f", v));
    EXPECT_EQ(format(Unit::Ms, v), printed(v < 99.95 ? "%.1f ms" : "%.0f ms", v));
    EXPECT_EQ(format(Unit::Plain, v), printed("%.2f", v));
    // Written as a negation so that NaN gets in and is compared as "nan:1"; v < 99.95 would leave
    // it out.
    if (!(v >= 99.95)) {
      EXPECT_EQ(format(Unit::Ratio, v), printed("%.1f:1", v));
    }
  }
}

TEST(Text, ParamTextOfRealsSwitchesAndLists) {
  const Table table;
  // The id picks both the unit and the IParam, so the two cannot be mismatched in the checks
  // below.
  const auto text = [&](int id, double value) { return paramText(id, table.params[id], value); };
  const int type = paramOf(0, orvane::BandField::Type);
  const int slope = paramOf(4, orvane::BandField::Slope);
  const int sidechain = paramOf(15, orvane::BandField::Sidechain);
  const int active = paramOf(2, orvane::BandField::Active);

  EXPECT_EQ(text(orvane::ParamIndex::OutputGain, -6.0), "-6.0 dB");
  EXPECT_EQ(text(orvane::ParamIndex::OutputGain, -0.04), "0.0 dB");
  EXPECT_EQ(text(orvane::ParamIndex::Wet, 100.0), "100 %");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Frequency), 1000.0), "1000");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Frequency), 99.9), "99.9");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Attack), 10.0), "10.0 ms");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Release), 100.0), "100 ms");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Ratio), 4.0), "4.0:1");
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Ratio), 100.0), kInfinityRatio);
  EXPECT_EQ(text(paramOf(5, orvane::BandField::Q), 0.707), "0.71");

  EXPECT_EQ(text(orvane::ParamIndex::PhaseMode, 1.0), "Natural Phase");
  EXPECT_EQ(text(orvane::ParamIndex::PhaseMode, 0.0), "Zero Latency");
  EXPECT_EQ(text(type, table.params[type].FromNormalized(1.0)), "Tilt");
  EXPECT_EQ(text(slope, 1.0), "12 dB/oct");
  EXPECT_EQ(text(slope, 8.0), "96 dB/oct");
  EXPECT_EQ(text(sidechain, 1.0), "External");
  EXPECT_EQ(text(orvane::ParamIndex::Bypass, 1.0), "On");

  // Rounded half away from zero to the entry's value.
  EXPECT_EQ(text(active, 0.5), "On");
  // 0.49 rounds to entry 0. In the list below, 2.5 rounds to entry 3 and 6.6 to entry 7, the last
  // one, which is why 8 finds nothing.
  EXPECT_EQ(text(active, 0.49), "Off");
  EXPECT_EQ(text(type, 2.5), "Low Cut");
  EXPECT_EQ(text(type, 6.6), "Tilt");
  // No entry: empty.
  EXPECT_EQ(text(type, 8.0), "");
  // Half away from zero takes -0.5 to -1, not to 0, so it must not read "Off".
  EXPECT_EQ(text(active, -0.5), "");
  EXPECT_EQ(text(active, kNaN), "");
}

// Restores the C locale however the test ends.
struct LocaleGuard {
  // A skip or a failed ASSERT returns from the test body early; a destructor still runs then, a
  // call at the end of the body would not.
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

TEST(Text, IndependentOfADecimalCommaLocale) {
  LocaleGuard guard;
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                           "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"}) {
    // setlocale returns null for a locale that is not installed and leaves the current one in
    // place. The separator is asked for as well, since the name alone does not prove a comma.
    if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
      comma = true;
      break;
    }
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";

  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", -6.0);
  ASSERT_STREQ(buffer, "-6,0");  // the locale is really in effect

  EXPECT_EQ(format(Unit::Db, -6.0), "-6.0 dB");
  EXPECT_EQ(format(Unit::Hz, 99.94), "99.9");
  EXPECT_EQ(format(Unit::Plain, 0.707), "0.71");
  const Table table;
  std::string text;
  // Asks the IParam itself for its text, a second route beside paramText that must keep the
  // decimal point too.
  table.params[orvane::ParamIndex::OutputGain].GetDisplay(-6.0, text);
  EXPECT_EQ(text, "-6.0 dB");
  EXPECT_EQ(paramText(paramOf(0, orvane::BandField::Attack),
                      table.params[paramOf(0, orvane::BandField::Attack)], 2.5),
            "2.5 ms");
}

}  // namespace
