// Reading values back from texts: typed text, host text and the editor's display form.

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/IParam.h"
#include "plugin/Params.h"
#include "plugin/Text.h"

namespace {

using orvane::paramOf;
using orvane::text::parseValue;
using orvane::text::Unit;

// No case expects this number, so finding it still in the output after a call shows that the
// parser wrote nothing there.
constexpr double kSentinel = -12345.678;
// The UTF-8 bytes of U+221E, spelled as escapes so that the value does not depend on how the
// compiler reads the source file.
const std::string kInfinity = "\xE2\x88\x9E";

// The last entry is a value beyond the named units. The tables below expect it to act like a unit
// without a suffix: "1.5" parses and "1 dB" fails.
const Unit kAllUnits[] = {Unit::Plain, Unit::Db,    Unit::Percent,       Unit::Hz,
                          Unit::Ms,    Unit::Ratio, static_cast<Unit>(9)};

// The plugin's real parameters, indexed by id, so the tests meet the same ranges and names that
// initParam sets up.
struct Table {
  Table() : params(orvane::ParamIndex::Count) {
    // initParam fills an element that already exists, which is why the vector gets its full size
    // in the initialiser list first.
    for (int id = 0; id < orvane::ParamIndex::Count; ++id) orvane::initParam(id, params[id]);
  }
  std::vector<iplug::IParam> params;
};

// One call of parseValue with its expected outcome. Failing rows carry 0 as the value only to fill
// the field; it is never compared.
struct ParseCase {
  std::string text;
  Unit unit;
  double minimum;
  double maximum;
  bool ok;
  double value;  // when ok
};

// Checks the return value and the output together. It uses EXPECT rather than ASSERT, so one bad
// row does not hide the rows after it.
void expectParse(const ParseCase& c) {
  // All rows of a table fail at the same source line, so the trace names the text and unit to tell
  // them apart.
  SCOPED_TRACE("\"" + c.text + "\" unit " + std::to_string(static_cast<int>(c.unit)));
  double value = kSentinel;
  EXPECT_EQ(parseValue(c.text.c_str(), c.unit, c.minimum, c.maximum, value), c.ok);
  if (c.ok) {
    EXPECT_DOUBLE_EQ(value, c.value);
  } else {
    EXPECT_EQ(value, kSentinel);  // a failed parse leaves the output alone
  }
}

// The number is read first, then the rest is compared as a whole suffix without white space or
// case. "2.5 K H Z" leaves "khz", so 2.5 becomes 2500, while "2.5 kh" matches nothing and fails.
// White space is not forgiven inside the number itself, hence "- 3" fails.
TEST(TextParse, NumbersWithUnitSuffixes) {
  const ParseCase cases[] = {
      // Hz: kilohertz by "k" or "khz", in any case and spacing.
      {"  2.5 kHz", Unit::Hz, 15, 30000, true, 2500},
      {"2.5k", Unit::Hz, 15, 30000, true, 2500},
      {"2500 Hz", Unit::Hz, 15, 30000, true, 2500},
      {"2.5 K H Z", Unit::Hz, 15, 30000, true, 2500},
      {"1e3", Unit::Hz, 15, 30000, true, 1000},
      {"\t\n\v\f\r440hz \t", Unit::Hz, 15, 30000, true, 440},
      {"2.5 kh", Unit::Hz, 15, 30000, false, 0},
      {"2.5 kilohertz", Unit::Hz, 15, 30000, false, 0},
      {"2.5 khz!", Unit::Hz, 15, 30000, false, 0},
      {"5 ms", Unit::Hz, 15, 30000, false, 0},
      // dB: white space is removed inside the suffix too.
      {"-3 d B", Unit::Db, -30, 30, true, -3},
      {"+6dB", Unit::Db, -30, 30, true, 6},
      {"6dB/oct", Unit::Db, -30, 30, false, 0},
      {"dB", Unit::Db, -30, 30, false, 0},
      {"- 3", Unit::Db, -30, 30, false, 0},
      // Percent, ms, plain.
      {"40 %", Unit::Percent, 0, 100, true, 40},
      {"40%%", Unit::Percent, 0, 100, false, 0},
      {"10 MS", Unit::Ms, 0.1, 500, true, 10},
      {"0.707", Unit::Plain, 0.025, 40, true, 0.707},
      {"0.707 q", Unit::Plain, 0.025, 40, false, 0},
      {"1", Unit::Plain, 0, 1, true, 1},
      {"1 dB", static_cast<Unit>(9), -30, 30, false, 0},
      {"1.5", static_cast<Unit>(9), -30, 30, true, 1.5},
      // Ratio: x:1, "∞" and "inf" with or without ":1".
      {"4:1", Unit::Ratio, 1, 100, true, 4},
      {"4 : 1", Unit::Ratio, 1, 100, true, 4},
      {"4:2", Unit::Ratio, 1, 100, false, 0},
      {"4:", Unit::Ratio, 1, 100, false, 0},
      {kInfinity, Unit::Ratio, 1, 100, true, 100},
      {" " + kInfinity + ":1", Unit::Ratio, 1, 100, true, 100},
      {kInfinity + "x", Unit::Ratio, 1, 100, false, 0},
      {"inf", Unit::Ratio, 1, 100, true, 100},
      {"INFINITY : 1", Unit::Ratio, 1, 100, true, 100},
      {"1e999", Unit::Ratio, 1, 100, true, 100},  // overflows to infinity, fine for a ratio
      {"-inf", Unit::Ratio, 1, 100, true, 1},
      // "∞" means infinity only for a ratio.
      {kInfinity, Unit::Db, -30, 30, false, 0},
      {kInfinity, Unit::Plain, 0, 100, false, 0},
  };
  for (const auto& c : cases) expectParse(c);
}

// Hexadecimal digits and binary exponents count as numbers: "0X1p4" is 1 × 2^4 = 16 and "-0x1.8p1"
// is -(1.5 × 2) = -3. An incomplete exponent is not an error in itself; the characters left over
// fail as an unknown suffix.
TEST(TextParse, NumbersAsStrtodReadsThemInTheCLocale) {
  const ParseCase cases[] = {
      {"0x10", Unit::Hz, 15, 30000, true, 16},
      {"0X1p4 hz", Unit::Hz, 15, 30000, true, 16},
      {"-0x1.8p1 dB", Unit::Db, -30, 30, true, -3},
      {"0x", Unit::Plain, -30, 30, false, 0},  // reads "0" and leaves "x"
      {"+.5", Unit::Plain, 0, 1, true, 0.5},
      {"5.", Unit::Plain, 0, 10, true, 5},
      {"1E-1", Unit::Plain, 0, 1, true, 0.1},
      {"1e", Unit::Plain, 0, 10, false, 0},  // reads "1" and leaves "e"
      {"1e+", Unit::Plain, 0, 10, false, 0},
      {"1e-400", Unit::Plain, -1, 1, true, 0},  // underflow is a number
      {".", Unit::Plain, 0, 1, false, 0},
      {"+", Unit::Plain, 0, 1, false, 0},
      {"--1", Unit::Plain, -5, 5, false, 0},
  };
  for (const auto& c : cases) expectParse(c);
}

// A value out of range is pulled to the nearest limit and still succeeds. The limit applies after
// the kilo factor: "1 khz" gives 1000, whereas clamping the 1 to 15 first would give 15000.
// "1e306k" passes because 1e306 is finite when read; a number already infinite at that point fails
// for Hz, as "1e400" does below.
TEST(TextParse, ClampsToTheRange) {
  const ParseCase cases[] = {
      {"5000 ms", Unit::Ms, 0.1, 500, true, 500},
      {"0.01 ms", Unit::Ms, 0.1, 500, true, 0.1},
      {"150%", Unit::Percent, 0, 100, true, 100},
      {"-5", Unit::Percent, 0, 100, true, 0},
      {"40k", Unit::Hz, 15, 30000, true, 30000},
      {"1e306k", Unit::Hz, 15, 30000, true, 30000},  // the product overflows, then clamps
      {"1 khz", Unit::Hz, 15, 30000, true, 1000},
  };
  for (const auto& c : cases) expectParse(c);
}

TEST(TextParse, TextsThatFailForEveryUnit) {
  // A decimal comma must fail rather than read as the digits before it, so "12,5" never becomes
  // 12. The last literal is split because a hex escape takes every hex digit that follows, and the
  // "1" would otherwise join \xA0.
  const std::string texts[] = {"",
                               "   ",
                               "12,5",
                               "nan",
                               "NaN dB",
                               "-nan",
                               "nan(1)",
                               "abc",
                               ",5",
                               "1,0 %",
                               "\xC2\xA0"
                               "1"};
  for (Unit unit : kAllUnits) {
    for (const auto& text : texts) expectParse({text, unit, -1e9, 1e9, false, 0});
  }
  // Null needs its own check, since the std::string in ParseCase cannot be built from a null
  // pointer.
  double value = kSentinel;
  EXPECT_FALSE(parseValue(nullptr, Unit::Db, -30, 30, value));
  EXPECT_EQ(value, kSentinel);
}

TEST(TextParse, InfinityFailsForEveryUnitButRatio) {
  for (Unit unit : kAllUnits) {
    // An infinite ratio is clamped like other numbers, so it ends at one of the two limits, chosen
    // by its sign.
    const bool ok = unit == Unit::Ratio;
    for (const char* text : {"inf", "-inf", "Infinity", "1e400"}) {
      expectParse({text, unit, -1e9, 1e9, ok, text[0] == '-' ? -1e9 : 1e9});
    }
  }
}

// Texts that end inside the infinity sign, in buffers of exactly their size, so that a read
// past the end shows under the address sanitiser.
TEST(TextParse, TruncatedInfinitySign) {
  // The whole sign is the three bytes E2 88 9E; these texts stop before it, after one byte or
  // after two.
  for (const std::string text : {"", " ", "\xE2", "\xE2\x88", " \xE2\x88"}) {
    // A vector keeps its bytes on the heap. A short std::string may hold them inside the object,
    // where a read past the end could go unnoticed.
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back(0);
    // push_back may leave spare capacity behind the zero, and a read too far could land there
    // unseen.
    exact.shrink_to_fit();
    double value = kSentinel;
    EXPECT_FALSE(parseValue(exact.data(), Unit::Ratio, 1, 100, value)) << text.size();
    EXPECT_EQ(value, kSentinel);
  }
}

// What the editor puts into a text entry reads back as the value it shows.
TEST(TextParse, EditTextsReadBack) {
  // The expected value is the rounded one on display, not the one put in: 42.25 shows as "42.2"
  // and reads back as 42.2.
  const struct {
    Unit unit;
    double value;
    double minimum;
    double maximum;
    double expected;
  } cases[] = {
      {Unit::Db, -3.04, -30, 30, -3.0},   {Unit::Db, 0.04, -30, 30, 0.0},
      {Unit::Db, 12.0, -30, 30, 12.0},    {Unit::Hz, 999.4, 15, 30000, 999.0},
      {Unit::Hz, 999.5, 15, 30000, 1000}, {Unit::Hz, 15000, 15, 30000, 15000},
      {Unit::Hz, 42.25, 15, 30000, 42.2}, {Unit::Ms, 2.5, 0.1, 500, 2.5},
      {Unit::Ratio, 100, 1, 100, 100},    {Unit::Ratio, 4, 1, 100, 4},
      {Unit::Percent, 50, 0, 100, 50},    {Unit::Plain, 0.707, 0.025, 40, 0.71},
  };
  for (const auto& c : cases) {
    const auto shown = orvane::text::shownValue(c.unit, c.value);
    SCOPED_TRACE(shown.edit);
    double value = kSentinel;
    // ASSERT stops here on failure, because the value would still be the sentinel and the next
    // comparison would say nothing.
    ASSERT_TRUE(parseValue(shown.edit.c_str(), c.unit, c.minimum, c.maximum, value));
    EXPECT_DOUBLE_EQ(value, c.expected);
  }
}

// The form depends on the rounded value, so the rows sit on both sides of each step. 999.4 Hz
// shows "999", but 999.5 would round to 1000 and moves to "1.00" kHz. Likewise 0.04 dB rounds to
// zero and gets no sign, while 0.06 shows "+0.1". The edit text stays in the base unit, "1000"
// rather than "1.00", because it carries no suffix.
TEST(TextParse, ShownValues) {
  const struct {
    Unit unit;
    double value;
    // The underscore keeps the expected unit text apart from the enum member named unit.
    std::string number, unit_, edit;
  } cases[] = {
      {Unit::Db, 0.04, "0.0", "dB", "0.0"},          {Unit::Db, -0.04, "0.0", "dB", "0.0"},
      {Unit::Db, 3.0, "+3.0", "dB", "+3.0"},         {Unit::Db, -3.0, "-3.0", "dB", "-3.0"},
      {Unit::Db, 0.06, "+0.1", "dB", "+0.1"},        {Unit::Hz, 999.4, "999", "Hz", "999"},
      {Unit::Hz, 999.5, "1.00", "kHz", "1000"},      {Unit::Hz, 15000, "15.00", "kHz", "15000"},
      {Unit::Hz, 99.94, "99.9", "Hz", "99.9"},       {Unit::Hz, 99.95, "100", "Hz", "100"},
      {Unit::Ms, 10, "10.0", "ms", "10.0"},          {Unit::Ms, 250, "250", "ms", "250"},
      {Unit::Ratio, 100, kInfinity, ":1", "inf"},    {Unit::Ratio, 99.95, kInfinity, ":1", "inf"},
      {Unit::Ratio, 4, "4.0", ":1", "4.0"},          {Unit::Ratio, 99.94, "99.9", ":1", "99.9"},
      {Unit::Percent, 50, "50.00", "", "50.00"},     {Unit::Plain, 0.707, "0.71", "", "0.71"},
      {Unit::Plain, -0.001, "-0.00", "", "-0.00"},  // no zero-sign rule here
      {static_cast<Unit>(9), 1, "1.00", "", "1.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.unit)) + " " + std::to_string(c.value));
    const auto shown = orvane::text::shownValue(c.unit, c.value);
    EXPECT_EQ(shown.number, c.number);
    EXPECT_EQ(shown.unit, c.unit_);
    EXPECT_EQ(shown.edit, c.edit);
  }
}

// Parameters with named values match the whole name in any case and yield its index, so "TILT"
// gives 7. Numeric ones follow the parsing rules above with the parameter's own range: "1 Hz" is
// raised to 15. Results are plain values, not normalized ones.
TEST(TextParse, ParamFromText) {
  const Table table;
  const int active = paramOf(0, orvane::BandField::Active);
  const int type = paramOf(3, orvane::BandField::Type);
  const int slope = paramOf(3, orvane::BandField::Slope);
  const int frequency = paramOf(7, orvane::BandField::Frequency);
  const int ratio = paramOf(15, orvane::BandField::Ratio);
  const int attack = paramOf(15, orvane::BandField::Attack);
  const int q = paramOf(1, orvane::BandField::Q);
  const struct {
    int id;
    std::string text;
    bool ok;
    double value;
  } cases[] = {
      {orvane::ParamIndex::PhaseMode, " Natural phase", true, 1},
      {orvane::ParamIndex::PhaseMode, "ZERO LATENCY", true, 0},
      {orvane::ParamIndex::PhaseMode, "natural", false, 0},
      {orvane::ParamIndex::PhaseMode, "Natural Phase x", false, 0},
      {orvane::ParamIndex::PhaseMode, "\tNatural Phase", false, 0},  // only spaces are skipped
      {orvane::ParamIndex::Bypass, "OFF", true, 0},
      {active, "on", true, 1},
      {active, "ON", true, 1},
      {active, "On", true, 1},
      {active, "on ", false, 0},
      {active, "1", false, 0},  // switches are named, not numbered
      {active, "", false, 0},
      {type, "low shelf", true, 1},
      {type, "TILT", true, 7},
      {type, "lowshelf", false, 0},
      {slope, "24 db/OCT", true, 3},
      {frequency, "  2.5k", true, 2500},
      {frequency, "2.5 kh", false, 0},
      {frequency, "1 Hz", true, 15},
      {ratio, kInfinity + ":1", true, 100},
      {ratio, "inf", true, 100},
      {ratio, "0.5:1", true, 1},
      {attack, "5000 ms", true, 500},
      {q, "100", true, 40},
      {orvane::ParamIndex::OutputGain, "-6.0 dB", true, -6},
      {orvane::ParamIndex::OutputGain, "12,5", false, 0},
      {orvane::ParamIndex::Wet, "100 %", true, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\"");
    double value = kSentinel;
    EXPECT_EQ(orvane::text::paramFromText(c.id, table.params[c.id], c.text.c_str(), value), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
    } else {
      EXPECT_EQ(value, kSentinel);
    }
  }
  double value = kSentinel;
  EXPECT_FALSE(orvane::text::paramFromText(active, table.params[active], nullptr, value));
  EXPECT_EQ(value, kSentinel);
}

// Every host text of a value reads back as that value (to the text's precision).
TEST(TextParse, HostTextsReadBack) {
  const Table table;
  for (int id = 0; id < orvane::ParamIndex::Count; ++id) {
    const iplug::IParam& param = table.params[id];
    // 0 and 1 reach both ends of the range; 0.137 and 0.861 tend to give values that the text has
    // to round.
    for (double n : {0.0, 0.137, 0.5, 0.861, 1.0}) {
      const double plain = param.FromNormalized(n);
      const std::string text = orvane::text::paramText(id, param, plain);
      SCOPED_TRACE(std::to_string(id) + " \"" + text + "\"");
      double value = kSentinel;
      ASSERT_TRUE(orvane::text::paramFromText(id, param, text.c_str(), value));
      if (param.Type() != iplug::IParam::kTypeDouble) {
        // Parameters that are not doubles are shown by name, so nothing is lost to rounding and
        // the match must be exact.
        EXPECT_EQ(value, plain);
      } else if (orvane::text::unitOf(id) == Unit::Ratio && plain >= 99.95) {
        // From 99.95 up a ratio is shown as the infinity sign, which reads back as the maximum:
        // 99.97 returns as 100.
        EXPECT_EQ(value, param.GetMax());
      } else {
        // The coarsest text rounds to whole numbers.
        EXPECT_NEAR(value, plain, 0.5 + 1e-9);
      }
    }
  }
}

std::string narrowed(const char16_t* text) {
  // The string copies the characters before the temporary buffer returned by narrowHostText is
  // destroyed at the end of the statement.
  return std::string(orvane::text::narrowHostText(text).data());
}

// ASCII up to U+007F passes through, the infinity sign grows to its three UTF-8 bytes, and every
// other unit here becomes one '?'. A null pointer gives an empty text.
TEST(TextParse, NarrowsHostTexts) {
  const struct {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"2.5 kHz", "2.5 kHz"},    {u"\u221E:1", kInfinity + ":1"},
      {u"\u00E9x", "?x"},         {u"\U0001F600", "??"},  // each surrogate alone
      {u"\u007F\u0080", "\x7F?"}, {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(narrowed(c.text.c_str()), c.utf8);
  EXPECT_EQ(narrowed(nullptr), "");
}

TEST(TextParse, NarrowingReadsAtMost128UnitsWithoutATerminator) {
  // Exactly 128 units and no zero after them: nothing beyond may be read.
  std::array<char16_t, orvane::text::kHostTextUnits> infinities;
  // The infinity sign is the widest output per unit, so filling the array with it also tests the
  // largest result the buffer must hold.
  infinities.fill(u'\u221E');
  const auto wide = orvane::text::narrowHostText(infinities.data());
  std::string expected;
  for (int i = 0; i < 128; ++i) expected += kInfinity;
  ASSERT_EQ(std::string(wide.data()), expected);
  // 128 signs of 3 bytes plus the closing zero make 385 bytes.
  EXPECT_EQ(expected.size() + 1, wide.size());  // every byte used, the last one the zero

  // Longer input is cut after 128 units and still ends in a zero.
  std::vector<char16_t> longer(300, u'7');
  longer.push_back(0);
  EXPECT_EQ(narrowed(longer.data()), std::string(128, '7'));
}

// The chain a host's text-to-value request takes: "∞:1" for a ratio is the top.
TEST(TextParse, HostInfinityRatioIsTheTop) {
  const Table table;
  const int ratio = paramOf(2, orvane::BandField::Ratio);
  double value = kSentinel;
  // The narrowed buffer is a temporary that lives until the full expression ends, so its pointer
  // stays valid during the call.
  ASSERT_TRUE(orvane::text::paramFromText(ratio, table.params[ratio],
                                          orvane::text::narrowHostText(u"\u221E:1").data(), value));
  EXPECT_EQ(table.params[ratio].ToNormalized(value), 1.0);
  // Other non-ASCII text fails as its '?' does.
  value = kSentinel;
  // The no-break space narrows to '?', so the parser sees "4?:1", whose rest is not a ratio
  // suffix.
  EXPECT_FALSE(orvane::text::paramFromText(
      ratio, table.params[ratio], orvane::text::narrowHostText(u"4\u00A0:1").data(), value));
  EXPECT_EQ(value, kSentinel);
}

// The locale belongs to the whole process. Restoring it in a destructor also covers the early
// returns of GTEST_SKIP and a failed ASSERT, so later tests are not affected.
struct LocaleGuard {
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

TEST(TextParse, IndependentOfADecimalCommaLocale) {
  LocaleGuard guard;
  // setlocale returns null and changes nothing when the locale is not installed.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
  // Without a real decimal comma the checks below would pass without proving anything, so the test
  // stops here.
  ASSERT_STREQ(buffer, "2,5");  // the locale is really in effect

  // A reader that followed the locale would stop at the point and leave ".5k", or accept "12,5" in
  // the next lines.
  expectParse({"2.5k", Unit::Hz, 15, 30000, true, 2500});
  expectParse({"12,5", Unit::Db, -30, 30, false, 0});
  expectParse({"12,5", Unit::Plain, -30, 30, false, 0});
  expectParse({"0x1.8p1", Unit::Plain, -30, 30, true, 3});
  // Formatting has to keep the point as well, or the shown text could not be read back.
  const auto shown = orvane::text::shownValue(Unit::Hz, 2500);
  EXPECT_EQ(shown.number, "2.50");
  EXPECT_EQ(orvane::text::shownValue(Unit::Db, -6).number, "-6.0");

  const Table table;
  double value = kSentinel;
  EXPECT_TRUE(orvane::text::paramFromText(orvane::ParamIndex::OutputGain,
                                          table.params[orvane::ParamIndex::OutputGain], "-6.5 dB",
                                          value));
  // -6.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(value, -6.5);
}

}  // namespace
