/*
 * Pins down how a parameter turns plain values and normalised positions into what it stores:
 * rounding for stepped types, clamping to the range, the default for non-finite input, and the
 * linear and exponential mappings. The tests build their own parameters, some through the two
 * helpers below, so no state passes between them. A parameter is initialised first and queried or
 * set after that. Results that must be exact use EXPECT_EQ; round trips through a shape get a
 * small tolerance instead.
 */
#include "framework/IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Five entries make the range 0 to 4, which the clamping cases rely on: 9.0 must come back as 4.0.
void initList(iplug::IParam& p, int defaultIndex = 1) {
  p.InitEnum("List", defaultIndex, {"a", "b", "c", "d", "e"});
}

// The default comes before the limits in the argument order. The step is fixed at 0.001, so tests
// can show that it is reported but not applied.
void initReal(iplug::IParam& p, double def, double lo, double hi, const iplug::Shape& shape) {
  p.InitDouble("Real", def, lo, hi, 0.001, "", iplug::IParam::kFlagsNone, "", shape);
}

TEST(IParam, SteppedValuesRoundHalfAwayFromZero) {
  iplug::IParam list;
  initList(list);
  const struct {
    double in, out;
  } cases[] = {
      {0.5, 1.0},  {1.5, 2.0},    {2.5, 3.0},  {3.5, 4.0},                // ties go up, not to even
      {0.49, 0.0}, {2.4999, 2.0}, {2.51, 3.0}, {-0.4, 0.0}, {-0.5, 0.0},  // -1, clamped
      {9.0, 4.0},  {-3.0, 0.0},
  };
  // The comparison is exact, yet a result of -0.0 would still pass for 0.0, since the two compare
  // equal.
  for (const auto& c : cases) EXPECT_EQ(list.Constrain(c.in), c.out) << c.in;

  iplug::IParam sw;
  sw.InitBool("Switch", false, "", iplug::IParam::kFlagsNone, "", "Off", "On");
  EXPECT_EQ(sw.Constrain(0.5), 1.0);
  EXPECT_EQ(sw.Constrain(0.4999), 0.0);
  sw.Set(0.5);
  EXPECT_EQ(sw.Value(), 1.0);
  EXPECT_TRUE(sw.GetStepped());
  EXPECT_EQ(sw.GetStep(), 1.0);
}

TEST(IParam, RealValuesAreNeverRoundedToTheStep) {
  iplug::IParam p;
  initReal(p, 0.0, -30.0, 30.0, iplug::ShapeLinear());
  EXPECT_FALSE(p.GetStepped());
  EXPECT_EQ(p.GetStep(), 0.001);
  // These values lie off the 0.001 grid, so snapping would show: -6.00049 would turn into -6.0 and
  // 1e-9 into 0.
  for (double v : {0.12345, -6.00049, 1e-9, 29.9999999}) {
    EXPECT_EQ(p.Constrain(v), v);
    p.Set(v);
    EXPECT_EQ(p.Value(), v);
  }
  // The expected value is about -22.592593; rounding to the step would give -22.593 and fail.
  const double n = 0.123456789;
  EXPECT_DOUBLE_EQ(p.FromNormalized(n), -30.0 + 60.0 * n);
}

TEST(IParam, ValuesAreClampedToTheRange) {
  iplug::IParam p;
  initReal(p, 10.0, 1.0, 100.0, iplug::ShapeExp());
  p.Set(1e9);
  EXPECT_EQ(p.Value(), 100.0);
  p.Set(-5.0);
  EXPECT_EQ(p.Value(), 1.0);
  // Positions are clamped as well as values. Unclamped, 1.5 on this 1 to 100 exponential range
  // would give 100^1.5 = 1000.
  EXPECT_EQ(p.FromNormalized(1.5), 100.0);
  EXPECT_EQ(p.FromNormalized(-0.5), 1.0);
  EXPECT_EQ(p.ToNormalized(1e9), 1.0);
  EXPECT_EQ(p.ToNormalized(0.5), 0.0);
}

TEST(IParam, NonFiniteInputsGiveTheDefault) {
  iplug::IParam real;
  initReal(real, 10.0, 1.0, 100.0, iplug::ShapeExp());
  iplug::IParam list;
  initList(list, 3);
  // Both defaults, 10 and 3, lie strictly inside their ranges, so a result clamped to an end
  // cannot pass as the default. An infinity therefore differs from a huge finite value such as
  // 1e9, which goes to the maximum.
  for (const iplug::IParam* p : {&real, &list}) {
    const double def = p->GetDefault();
    for (double v : {kNaN, kInf, -kInf}) {
      EXPECT_EQ(p->Constrain(v), def) << v;
      EXPECT_EQ(p->FromNormalized(v), def) << v;
      EXPECT_EQ(p->ToNormalized(v), p->ToNormalized(def)) << v;
    }
  }
  // Moving off the default first proves that NaN actively restores 10 and does not merely leave
  // the old value alone.
  real.Set(50.0);
  real.Set(kNaN);
  EXPECT_EQ(real.Value(), 10.0);
  real.SetNormalized(kNaN);
  EXPECT_EQ(real.Value(), 10.0);
}

TEST(IParam, LinearShapeMapsAndRoundTrips) {
  iplug::IParam p;
  initReal(p, 0.0, -30.0, 30.0, iplug::ShapeLinear());
  EXPECT_EQ(p.FromNormalized(0.0), -30.0);
  EXPECT_EQ(p.FromNormalized(0.5), 0.0);
  EXPECT_EQ(p.FromNormalized(1.0), 30.0);
  // (-15 + 30) / 60 = 0.25, exact in binary, so no tolerance is needed.
  EXPECT_EQ(p.ToNormalized(-15.0), 0.25);
  for (double v : {-30.0, -29.99, -6.0, 0.0, 0.001, 17.3, 30.0}) {
    EXPECT_NEAR(p.FromNormalized(p.ToNormalized(v)), v, 1e-12) << v;
  }
  for (double n : {0.0, 0.1, 0.333, 0.5, 0.9999, 1.0}) {
    EXPECT_NEAR(p.ToNormalized(p.FromNormalized(n)), n, 1e-15) << n;
  }
}

TEST(IParam, ExponentialShapeMapsAndRoundTrips) {
  const struct {
    double lo, hi;
  } ranges[] = {{15.0, 30000.0}, {0.025, 40.0}, {1.0, 100.0}, {0.1, 500.0}, {1.0, 5000.0}};
  for (const auto& r : ranges) {
    iplug::IParam p;
    initReal(p, r.lo, r.lo, r.hi, iplug::ShapeExp());
    // The ends are hit exactly, so the extremes stay reachable from the host.
    EXPECT_EQ(p.FromNormalized(0.0), r.lo);
    EXPECT_EQ(p.FromNormalized(1.0), r.hi);
    EXPECT_EQ(p.ToNormalized(r.lo), 0.0);
    EXPECT_EQ(p.ToNormalized(r.hi), 1.0);
    // Halfway along an exponential range is the geometric mean of its ends: 10 for 1 to 100.
    EXPECT_NEAR(p.FromNormalized(0.5), std::sqrt(r.lo * r.hi), 1e-12 * r.hi);
    EXPECT_NEAR(p.FromNormalized(0.25), r.lo * std::pow(r.hi / r.lo, 0.25), 1e-12 * r.hi);
    for (double n : {0.0, 0.01, 0.25, 0.5, 0.75, 0.999, 1.0}) {
      const double v = p.FromNormalized(n);
      EXPECT_NEAR(p.ToNormalized(v), n, 1e-14) << r.lo << " " << n;
      // The tolerance scales with the value itself, so the low end of a range such as 0.025 to 40
      // is held to the same relative accuracy as the top.
      EXPECT_NEAR(p.FromNormalized(p.ToNormalized(v)), v, 1e-12 * v) << r.lo << " " << n;
    }
  }
}

TEST(IParam, NormalisedListPositionsRoundToWholeEntries) {
  iplug::IParam p;
  p.InitEnum("Type", 0, {"0", "1", "2", "3", "4", "5", "6", "7"});
  EXPECT_EQ(p.FromNormalized(1.0), 7.0);
  EXPECT_EQ(p.FromNormalized(0.0), 0.0);
  EXPECT_EQ(p.FromNormalized(0.5), 4.0);   // 3.5, half away from zero
  EXPECT_EQ(p.FromNormalized(0.49), 3.0);  // 3.43
  EXPECT_EQ(p.ToNormalized(7.0), 1.0);
  EXPECT_DOUBLE_EQ(p.ToNormalized(2.0), 2.0 / 7.0);
}

TEST(IParam, InitialisationSetsDefaultTextsAndValue) {
  iplug::IParam sw;
  sw.InitBool("Bypass", true, "", iplug::IParam::kFlagsNone, "", "Off", "On");
  EXPECT_EQ(sw.Type(), iplug::IParam::kTypeBool);
  EXPECT_EQ(sw.GetDefault(), 1.0);
  EXPECT_EQ(sw.Value(), 1.0);
  ASSERT_EQ(sw.NDisplayTexts(), 2);
  EXPECT_STREQ(sw.GetDisplayText(0), "Off");
  EXPECT_STREQ(sw.GetDisplayText(1), "On");
  EXPECT_EQ(sw.GetDisplayTextValue(1), 1.0);
  // An index past the last text yields an empty string, not a null pointer.
  EXPECT_STREQ(sw.GetDisplayText(2), "");

  iplug::IParam list;
  initList(list, 2);
  EXPECT_EQ(list.Type(), iplug::IParam::kTypeEnum);
  EXPECT_EQ(list.GetMin(), 0.0);
  EXPECT_EQ(list.GetMax(), 4.0);
  EXPECT_EQ(list.Value(), 2.0);
  for (int i = 0; i < list.NDisplayTexts(); ++i) EXPECT_EQ(list.GetDisplayTextValue(i), i);
  list.Set(4.0);
  list.SetToDefault();
  EXPECT_EQ(list.Value(), 2.0);

  // An out-of-range default is constrained like any other value.
  iplug::IParam real;
  initReal(real, 500.0, -30.0, 30.0, iplug::ShapeLinear());
  EXPECT_EQ(real.GetDefault(), 30.0);
  EXPECT_EQ(real.Value(), 30.0);
  EXPECT_EQ(real.Type(), iplug::IParam::kTypeDouble);
  EXPECT_FALSE(real.HasDisplayTexts());
}

TEST(IParam, NamesFitThirtyTwoBytes) {
  iplug::IParam p;
  p.InitBool("Band 16 Threshold", false);
  EXPECT_STREQ(p.GetName(), "Band 16 Threshold");
  // Of 40 characters 31 survive, leaving the last of the 32 bytes for the terminator.
  const std::string longName(40, 'x');
  p.InitBool(longName.c_str(), false);
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'x'));
}

TEST(IParam, DisplayUsesTheInstalledFunctionElseTheListText) {
  iplug::IParam real;
  real.InitDouble("Gain", 0.0, -30.0, 30.0, 0.001, "", iplug::IParam::kFlagsNone, "",
                  iplug::ShapeLinear(), iplug::IParam::kUnitCustom,
                  [](double v, std::string& text) { text = v < 0 ? "negative" : "other"; });
  std::string text;
  real.GetDisplay(-6.0, text);
  EXPECT_EQ(text, "negative");

  iplug::IParam list;
  initList(list);
  // The value is constrained before its text is looked up: 2.5 rounds to 3, the fourth entry, and
  // 0.2 rounds to 0.
  list.GetDisplay(2.5, text);
  EXPECT_EQ(text, "d");
  list.GetDisplay(0.2, text);
  EXPECT_EQ(text, "a");
}

}  // namespace
