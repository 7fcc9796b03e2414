// The parameter scan a host does after initialize, and the controller calls it makes on them.

#include <cmath>
#include <limits>
#include <string>

#include "TestHost.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Compares what the controller reports about its parameters with two reference tables,
// expectedParams() for ids 0 to 229 and factoryPresetNames() for the Preset parameter, which the
// first table leaves out and which therefore has its own checks. GoogleTest builds a new fixture
// for each test, so values one test sets do not reach the next. The early tests pin down count,
// order, flags and program list; the later ones set, convert, print and parse values. Loops put
// the parameter id in their messages, because one failing entry does not stop the others.
class Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, and the check comes before
    // initialize() so that a bundle that did not load is reported with the module's own error.
    ASSERT_TRUE(p.valid()) << Module::get().error();
    ASSERT_EQ(p.initialize(), kResultOk);
  }
  // Takes a position in the controller's list, not an id. A fatal assertion cannot be used in a
  // function that returns a value, so a refused index records a failure and hands back the zeroed
  // struct.
  ParameterInfo info(int32 index) {
    ParameterInfo i{};
    EXPECT_EQ(p.controller->getParameterInfo(index, i), kResultOk) << "index " << index;
    return i;
  }
  Plugin p;
};

// Indices run from 0 to 230, so 231 is the first one past the end and -1 the one before the start;
// both must be refused.
TEST_F(Parameters, AreThe230PlusThePresetParameter) {
  EXPECT_EQ(p.parameterCount(), 231);
  ParameterInfo none{};
  EXPECT_NE(p.controller->getParameterInfo(231, none), kResultOk);
  EXPECT_NE(p.controller->getParameterInfo(-1, none), kResultOk);
}

TEST_F(Parameters, MatchTheTableInIdOrder) {
  // The loop uses each id as an index, so a shorter list has to stop the test here.
  ASSERT_GE(p.parameterCount(), 230);
  for (const ExpectedParam& want : expectedParams()) {
    SCOPED_TRACE("parameter " + std::to_string(want.id) + " \"" + want.title + "\"");
    const ParameterInfo got = info(static_cast<int32>(want.id));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(toUtf8(got.title), want.title);
    EXPECT_EQ(toUtf8(got.units), "");
    EXPECT_EQ(got.stepCount, want.stepCount());
    EXPECT_NEAR(got.defaultNormalizedValue, want.defaultNormalized(), 1e-12);
    EXPECT_TRUE(got.flags & ParameterInfo::kCanAutomate) << "hosts cannot automate it";
    EXPECT_FALSE(got.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden |
                              ParameterInfo::kIsProgramChange));
    // The mask result is turned into a bool first, so this demands the flag on the bypass and its
    // absence on every other table entry.
    EXPECT_EQ((got.flags & ParameterInfo::kIsBypass) != 0, want.id == kBypassParam);
  }
}

// Walks the controller's own list rather than the table, so an extra parameter would be seen too.
// Flag and title are counted separately: a second bypass that had lost only its flag would still
// show up by its title.
TEST_F(Parameters, OnlyParameter2IsTheBypass) {
  int bypassFlags = 0;
  int titledBypass = 0;
  for (int32 i = 0; i < p.parameterCount(); ++i) {
    const ParameterInfo got = info(i);
    if (got.flags & ParameterInfo::kIsBypass) {
      ++bypassFlags;
      EXPECT_EQ(got.id, kBypassParam);
    }
    // The framework's own bypass parameter must be gone.
    if (toUtf8(got.title) == "Bypass") {
      ++titledBypass;
      EXPECT_EQ(got.id, kBypassParam);
    }
  }
  EXPECT_EQ(bypassFlags, 1);
  EXPECT_EQ(titledBypass, 1);
}

TEST_F(Parameters, PresetIsAProgramChangeListOverTheFactoryPrograms) {
  ASSERT_EQ(p.parameterCount(), 231);
  const ParameterInfo got = info(230);
  EXPECT_EQ(got.id, kPresetParam);
  EXPECT_EQ(toUtf8(got.title), "Preset");
  EXPECT_TRUE(got.flags & ParameterInfo::kIsProgramChange);
  EXPECT_TRUE(got.flags & ParameterInfo::kIsList);
  EXPECT_FALSE(got.flags & ParameterInfo::kIsBypass);
  // Thirteen programs have twelve steps between them, so program k sits at k/12: program 3 is
  // 0.25.
  EXPECT_EQ(got.stepCount, 12);

  FUnknownPtr<IUnitInfo> units(p.controller);
  ASSERT_TRUE(units);
  // The unit the parameter belongs to carries the program list (how hosts pair them).
  bool found = false;
  for (int32 u = 0; u < units->getUnitCount(); ++u) {
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(u, unit), kResultOk);
    // The pairing goes from the parameter's unitId to the unit, and from that unit's programListId
    // to the list.
    if (unit.id != got.unitId) continue;
    found = true;
    ProgramListInfo list{};
    bool listFound = false;
    for (int32 l = 0; l < units->getProgramListCount(); ++l) {
      ASSERT_EQ(units->getProgramListInfo(l, list), kResultOk);
      if (list.id == unit.programListId) {
        listFound = true;
        break;
      }
    }
    EXPECT_TRUE(listFound) << "the Preset parameter's unit names no program list";
    // Without a match, list still holds the last one queried, and its name would say nothing about
    // this unit.
    if (listFound) {
      EXPECT_EQ(toUtf8(list.name), "Factory Presets");
    }
  }
  EXPECT_TRUE(found) << "no unit with id " << got.unitId;
}

// Finds the list by name instead of through the unit, and requires exactly one of that name. Index
// 13 is one past the last program and must be refused.
TEST_F(Parameters, ProgramListHoldsTheThirteenFactoryPresets) {
  FUnknownPtr<IUnitInfo> units(p.controller);
  ASSERT_TRUE(units);
  ASSERT_GE(units->getProgramListCount(), 1);
  int lists = 0;
  for (int32 l = 0; l < units->getProgramListCount(); ++l) {
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(l, list), kResultOk);
    if (toUtf8(list.name) != "Factory Presets") continue;
    ++lists;
    ASSERT_EQ(list.programCount, 13);
    for (int32 k = 0; k < 13; ++k) {
      String128 name{};
      ASSERT_EQ(units->getProgramName(list.id, k, name), kResultOk);
      EXPECT_EQ(toUtf8(name), factoryPresetNames()[k]) << "program " << k;
    }
    String128 name{};
    EXPECT_NE(units->getProgramName(list.id, 13, name), kResultOk);
  }
  EXPECT_EQ(lists, 1);
}

TEST_F(Parameters, StartAtTheirDefaults) {
  for (const ExpectedParam& want : expectedParams())
    EXPECT_NEAR(p.normalized(want.id), want.defaultNormalized(), 1e-12)
        << "parameter " << want.id << " \"" << want.title << "\"";
  EXPECT_EQ(p.normalized(kPresetParam), 0.0) << "\"Default\" is the current program";
}

// The tolerance grows with the value: at 15000 it is 1.5e-5, while below 1 it stays at 1e-9. Only
// real parameters must return to the n they started from. Stepped ones return to their nearest
// step's value as the table gives it; a switch has just 0 and 1, so 0.25 cannot come back as 0.25.
TEST_F(Parameters, PlainAndNormalisedFollowEachShape) {
  for (const ExpectedParam& want : expectedParams()) {
    SCOPED_TRACE("parameter " + std::to_string(want.id) + " \"" + want.title + "\"");
    for (double n : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
      const double plain = p.controller->normalizedParamToPlain(want.id, n);
      const double expected = want.toPlain(n);
      EXPECT_NEAR(plain, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << "n = " << n;
      const double back = p.controller->plainParamToNormalized(want.id, plain);
      if (want.kind == ExpectedParam::Real)
        EXPECT_NEAR(back, n, 1e-9) << "round trip of n = " << n;
      else
        EXPECT_NEAR(back, want.toNormalized(expected), 1e-12) << "round trip of n = " << n;
    }
  }
  for (int k = 0; k <= 12; ++k) {
    const double n = k / 12.0;
    const double plain = p.controller->normalizedParamToPlain(kPresetParam, n);
    EXPECT_NEAR(p.controller->plainParamToNormalized(kPresetParam, plain), n, 1e-12);
  }
}

TEST_F(Parameters, HoldWhatTheHostSets) {
  // Reals get values spread by id: id 0 gives 0.137, and a real at id 7 would give 1.096, wrapped
  // to 0.096. Stepped parameters get a step from 1 to stepCount, so a one-step switch is set to 1.
  for (const ExpectedParam& want : expectedParams()) {
    // A value on the step for switches and lists; an arbitrary one for reals.
    const double n = want.kind == ExpectedParam::Real
                         ? std::fmod(0.137 * (want.id + 1), 1.0)
                         : static_cast<double>((want.id % want.stepCount()) + 1) / want.stepCount();
    EXPECT_EQ(p.controller->setParamNormalized(want.id, n), kResultOk);
    EXPECT_NEAR(p.normalized(want.id), n, 1e-12) << "parameter " << want.id;
  }
}

TEST_F(Parameters, RefuseNonFiniteValues) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (ParamID id = 0; id <= kPresetParam; ++id) {
    const double before = p.normalized(id);
    for (double v : bad) {
      EXPECT_NE(p.controller->setParamNormalized(id, v), kResultOk)
          << "parameter " << id << " accepted " << v;
      const double after = p.normalized(id);
      // Exact comparison is intended: a refused value must leave no trace, and a stored NaN fails
      // as well because it equals nothing.
      EXPECT_TRUE(after == before) << "parameter " << id << " changed to " << after << " by " << v;
    }
  }
}

// The order matters: 1.7 leaves the parameter at 1, so the -3 that follows must visibly move it to
// 0, whatever the default was.
TEST_F(Parameters, ClampOutOfRangeValues) {
  for (const ExpectedParam& want : expectedParams()) {
    EXPECT_EQ(p.controller->setParamNormalized(want.id, 1.7), kResultOk);
    EXPECT_EQ(p.normalized(want.id), 1.0) << "parameter " << want.id << " after 1.7";
    EXPECT_EQ(p.controller->setParamNormalized(want.id, -3.0), kResultOk);
    EXPECT_EQ(p.normalized(want.id), 0.0) << "parameter " << want.id << " after -3";
  }
}

TEST_F(Parameters, EveryValueHasAText) {
  for (ParamID id = 0; id <= kPresetParam; ++id) {
    for (double n : {0.0, 0.3, 0.5, 1.0, p.normalized(id)}) {
      // Starts as a failure, so a call that leaves the result unwritten is not taken for a
      // success.
      tresult r = kResultFalse;
      const std::string text = p.paramString(id, n, &r);
      EXPECT_EQ(r, kResultOk) << "parameter " << id << " at " << n;
      EXPECT_FALSE(text.empty()) << "parameter " << id << " at " << n;
    }
  }
}

// Hosts ask about ids they got from elsewhere (old projects, other plug-ins).
TEST_F(Parameters, UnknownIdsAreRefused) {
  // 231 is the first id after Preset, and 0xFFFFFFFF becomes -1 if it is converted to a signed
  // 32-bit index.
  for (ParamID id : {ParamID{231}, ParamID{5000}, ParamID{0xFFFFFFFF}}) {
    SCOPED_TRACE("id " + std::to_string(id));
    String128 text{};
    EXPECT_NE(p.controller->getParamStringByValue(id, 0.5, text), kResultOk);
    // A plain number, so that a refusal comes from the id and not from unreadable text.
    std::u16string t16 = u"1";
    ParamValue n = 0;
    EXPECT_NE(p.controller->getParamValueByString(id, reinterpret_cast<TChar*>(t16.data()), n),
              kResultOk);
    // The three calls after this one have no expected result; they only have to return for an id
    // that does not exist.
    EXPECT_NE(p.controller->setParamNormalized(id, 0.5), kResultOk);
    (void)p.controller->getParamNormalized(id);
    (void)p.controller->normalizedParamToPlain(id, 0.5);
    (void)p.controller->plainParamToNormalized(id, 0.5);
  }
}

TEST_F(Parameters, PresetTextsAreTheProgramNames) {
  for (int k = 0; k <= 12; ++k)
    EXPECT_EQ(p.paramString(kPresetParam, k / 12.0), factoryPresetNames()[k]) << "program " << k;
}

// Host value texts of typical values (the plain value goes through the parameter's shape).
struct TextCase {
  // Also the index into expectedParams() when the plain value is converted, so the Preset
  // parameter cannot be listed here.
  ParamID id;
  double plain;
  // UTF-8, compared exactly; the three escaped bytes in the ratio case are the infinity sign.
  const char* text;
};

TEST_F(Parameters, ValueTextsReadAsAHostShowsThem) {
  // Id of band 0's first field. Adding an offset reaches the band's other fields, as bandParam(15,
  // 2) reaches field 2 of band 15.
  const ParamID b1 = bandParam(0, 0);
  const TextCase cases[] = {
      {0, 0.0, "0.0 dB"},
      {0, -6.0, "-6.0 dB"},
      {1, 0, "Off"},
      {2, 1, "On"},
      {3, 0, "Zero Latency"},
      {3, 1, "Natural Phase"},
      {4, 100, "100 %"},
      {229, 100, "100 %"},
      {b1 + 1, 7, "Tilt"},
      {b1 + 2, 30, "30.0"},
      {bandParam(15, 2), 15000, "15000"},
      {b1 + 3, 0, "0.0 dB"},
      {b1 + 4, 1, "1.00"},
      {b1 + 5, 1, "12 dB/oct"},
      {b1 + 5, 8, "96 dB/oct"},
      {b1 + 6, 4, "Side"},
      {b1 + 8, -20, "-20.0 dB"},
      {b1 + 10, 100, "\xE2\x88\x9E:1"},
      {b1 + 10, 4, "4.0:1"},
      {b1 + 11, 10, "10.0 ms"},
      {b1 + 12, 100, "100 ms"},
      {b1 + 13, 1, "External"},
  };
  for (const TextCase& c : cases) {
    const double n = expectedParams()[c.id].toNormalized(c.plain);
    EXPECT_EQ(p.paramString(c.id, n), c.text) << "parameter " << c.id << " at " << c.plain;
  }
}

struct ParseCase {
  ParamID id;
  const char* text;
  double plain;  // NaN: the text must be refused
};

// Covers what users type: missing units, a k suffix, other letter case. A number beyond the range
// is clamped, not refused: "99 dB" becomes 30. For lists the plain value is the entry's position,
// so "24 dB/oct" is 3, not 24.
TEST_F(Parameters, HostTextsParseBack) {
  const ParamID b1 = bandParam(0, 0);
  const double refused = std::numeric_limits<double>::quiet_NaN();
  const ParseCase cases[] = {
      {0, "-6 dB", -6},
      {0, "12", 12},
      {0, "99 dB", 30},
      {0, "loud", refused},
      {2, "on", 1},
      {2, "OFF", 0},
      {2, "maybe", refused},
      {3, "Natural Phase", 1},
      {4, "50 %", 50},
      {b1 + 2, "1 kHz", 1000},
      {b1 + 2, "2.5k", 2500},
      {b1 + 2, "440 Hz", 440},
      {b1 + 10, "inf", 100},
      {b1 + 10, "4:1", 4},
      {b1 + 11, "20 ms", 20},
      {b1 + 1, "band pass", 6},
      {b1 + 5, "24 dB/oct", 3},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("parameter ") + std::to_string(c.id) + " text \"" + c.text + "\"");
    // Kept in a named string because the call takes a pointer to non-const characters that must
    // stay alive until it returns.
    std::u16string text = toUtf16(c.text);
    // Outside 0 to 1, so a call that reports success without writing a value fails the comparison
    // below.
    ParamValue n = -1;
    const tresult r =
        p.controller->getParamValueByString(c.id, reinterpret_cast<TChar*>(text.data()), n);
    // NaN marks a refusal and is unequal even to itself, so it has to be tested with isnan.
    if (std::isnan(c.plain)) {
      EXPECT_NE(r, kResultOk);
    } else if (r != kResultOk) {
      ADD_FAILURE() << "refused (result " << r << ")";
    } else {
      EXPECT_NEAR(n, expectedParams()[c.id].toNormalized(c.plain), 1e-9);
    }
  }
}

// The host's text for a value, parsed back, gives the same value (to the text's precision).
TEST_F(Parameters, TextsRoundTripThroughTheHost) {
  for (const ExpectedParam& want : expectedParams()) {
    for (double n : {0.0, 0.4, 1.0}) {
      const std::string text = p.paramString(want.id, n);
      std::u16string t16 = toUtf16(text);
      ParamValue back = -1;
      if (p.controller->getParamValueByString(want.id, reinterpret_cast<TChar*>(t16.data()),
                                              back) != kResultOk) {
        ADD_FAILURE() << "parameter " << want.id << " refused its own text \"" << text << "\"";
        continue;
      }
      // Texts are compared instead of numbers because printing rounds: if -6.04 prints as "-6.0
      // dB", it parses to -6, which prints the same text again.
      const std::string again = p.paramString(want.id, back);
      EXPECT_EQ(again, text) << "parameter " << want.id;
    }
  }
}

}  // namespace
}  // namespace orvane::host
