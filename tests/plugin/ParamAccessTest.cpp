#include "plugin/ParamAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/IEditorDelegate.h"
#include "plugin/Params.h"

namespace {

using orvane::BandField;
using orvane::ParamIndex;
using orvane::paramOf;
using orvane::ui::BandEdits;
using orvane::ui::DelegateAccess;
using orvane::ui::Pairs;

// The plug-in's 230 parameters with a host that records every call in order.
class RecordingDelegate : public iplug::IEditorDelegate {
 public:
  RecordingDelegate() {
    for (int id = 0; id < ParamIndex::Count; ++id) orvane::initParam(id, params[id]);
  }
  iplug::IParam* GetParam(int i) override { return &params[i]; }
  const iplug::IParam* GetParam(int i) const override { return &params[i]; }
  void BeginInformHostOfParamChangeFromUI(int i) override {
    calls.push_back("begin " + std::to_string(i));
  }
  // Stores the value before logging it, so that a later read through the access object sees the
  // edit, as with a live plug-in.
  void SendParameterValueFromUI(int i, double n) override {
    params[i].SetNormalized(n);
    calls.push_back("send " + std::to_string(i));
    sent.push_back(n);
  }
  void EndInformHostOfParamChangeFromUI(int i) override {
    calls.push_back("end " + std::to_string(i));
  }
  void SendArbitraryMsgFromUI(int, int, int, const void*) override {}

  // Tests set these directly to prepare a state; that bypasses the delegate calls and leaves the
  // log empty.
  iplug::IParam params[ParamIndex::Count];
  std::vector<std::string> calls;
  std::vector<double> sent;
};

// The members point at one another, so their order matters: host must be built before access, and
// access before edits. Each test gets a fresh set with every parameter at its default.
struct BandEditsTest : ::testing::Test {
  RecordingDelegate host;
  DelegateAccess access{&host};
  BandEdits edits{&access};
};

// A write of several values opens all gestures first, then sends all values, then closes all
// gestures, so the edits overlap as one group. Band index 2's Gain is 5 + 14 * 2 + 3 = 36. An
// empty list makes no calls at all.
TEST_F(BandEditsTest, WriteGroupsBeginsValuesAndEnds) {
  edits.write({{0, 3.0}, {4, 50.0}, {paramOf(2, BandField::Gain), -6.0}});
  const std::vector<std::string> expected = {"begin 0", "begin 4", "begin 36", "send 0", "send 4",
                                             "send 36", "end 0",   "end 4",    "end 36"};
  EXPECT_EQ(host.calls, expected);
  EXPECT_DOUBLE_EQ(access.value(0), 3.0);
  EXPECT_DOUBLE_EQ(access.value(4), 50.0);
  EXPECT_DOUBLE_EQ(access.value(36), -6.0);
  edits.write({});
  EXPECT_EQ(host.calls.size(), expected.size());
}

// The comparison is made after the value has been brought into the parameter's range and steps,
// not on the raw input: Q 500 becomes 40, and 0.4 on a switch becomes 0. When nothing is left to
// change, set returns false and the host hears nothing.
TEST_F(BandEditsTest, SetSkipsWhatWouldNotChange) {
  const int q = paramOf(0, BandField::Q);
  host.params[q].Set(40.0);
  struct Case {
    Pairs pairs;
    bool written;
  };
  const Case cases[] = {
      {{{0, 0.0}, {4, 100.0}}, false},         // equal to the current values
      {{{ParamIndex::AutoGain, 0.4}}, false},  // a switch that is off stays off
      {{{paramOf(0, BandField::Type), 0.4}}, false},
      {{{q, 500.0}}, false},         // Q already at its maximum
      {{{0, std::nan("")}}, false},  // a value that is no number means the default
  };
  // The cases share one host, which works because none of them may write: each finds the same
  // state as the first.
  for (const Case& c : cases) {
    host.calls.clear();
    EXPECT_EQ(edits.set(c.pairs), c.written);
    EXPECT_EQ(host.calls.empty(), !c.written);
  }
  // With Type at 1, a request for 1.2 rounds to 1 and is dropped.
  host.params[paramOf(0, BandField::Type)].Set(1.0);
  host.calls.clear();
  EXPECT_FALSE(edits.set({{paramOf(0, BandField::Type), 1.2}}));
  EXPECT_TRUE(host.calls.empty());

  // Not-a-number stands for the default, so it is a real change once Output Gain has left 0.
  host.params[0].Set(3.0);
  EXPECT_TRUE(edits.set({{0, std::nan("")}}));
  EXPECT_EQ(access.value(0), 0.0);

  host.params[q].Set(10.0);
  host.sent.clear();
  EXPECT_TRUE(edits.set({{q, 500.0}}));
  ASSERT_EQ(host.sent.size(), 1u);
  // The host gets normalised values: the clamped maximum of 40 goes out as exactly 1.0.
  EXPECT_EQ(host.sent[0], 1.0);
  EXPECT_EQ(access.value(q), 40.0);
}

TEST_F(BandEditsTest, SetInScopeNeverWritesBypass) {
  std::vector<double> values(ParamIndex::Count);
  for (int id = 0; id < ParamIndex::Count; ++id) values[id] = access.defaultOf(id);
  values[ParamIndex::Bypass] = 1.0;
  values[ParamIndex::Wet] = 25.0;
  EXPECT_TRUE(edits.setInScope(values));
  EXPECT_EQ(access.value(ParamIndex::Bypass), 0.0);
  EXPECT_EQ(access.value(ParamIndex::Wet), 25.0);
  // The search text also matches ids 20 to 29 and 200 to 229. That holds here because those values
  // equal the current ones and are not sent; giving one of them a new value above would break this
  // check.
  for (const std::string& call : host.calls) EXPECT_EQ(call.find(" 2"), std::string::npos) << call;
}

TEST_F(BandEditsTest, RemoveBandWritesAllFourteenAsOneBatch) {
  host.params[paramOf(3, BandField::Gain)].Set(9.0);
  edits.removeBand(3);
  // Unlike set, this also sends the fields already at their default. The 42 calls fall into three
  // runs of 14: begins from index 0, sends from 14, ends from 28.
  ASSERT_EQ(host.calls.size(), 3u * 14u);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(host.calls[k], "begin " + std::to_string(paramOf(3, k)));
    EXPECT_EQ(host.calls[14 + k], "send " + std::to_string(paramOf(3, k)));
    EXPECT_EQ(host.calls[28 + k], "end " + std::to_string(paramOf(3, k)));
  }
  EXPECT_EQ(access.value(paramOf(3, BandField::Gain)), 0.0);
}

TEST_F(BandEditsTest, InUseToleratesTinyOffsets) {
  const int freq = paramOf(5, BandField::Frequency);
  // Half a thousandth of a hertz is taken as rounding, not as an edit by the user.
  host.params[freq].Set(access.defaultOf(freq) + 0.0005);
  EXPECT_FALSE(edits.inUse(5));
  host.params[paramOf(5, BandField::Active)].Set(1.0);
  EXPECT_TRUE(edits.inUse(5));
  EXPECT_FALSE(edits.inUse(6));
}

// What a host that keeps normalised values as 32-bit floats hands back for a plain value.
double echoed(const DelegateAccess& access, int id, double plain) {
  // The cast to float is the step that loses precision; both conversions around it work in double.
  return access.fromNormalized(id, static_cast<float>(access.toNormalized(id, plain)));
}

TEST_F(BandEditsTest, AValueDiffersOnlyWhenAFloatHostCouldTellItFromTheReference) {
  const int freq = paramOf(15, BandField::Frequency);  // 15 kHz by default
  const int gain = paramOf(2, BandField::Gain);
  const int q = paramOf(4, BandField::Q);
  const int active = paramOf(5, BandField::Active);
  const double f = access.defaultOf(freq);
  // The next value a float host can hold above 15 kHz: the smallest step it can make.
  const double nextUp = access.fromNormalized(
      freq, std::nextafter(static_cast<float>(access.toNormalized(freq, f)), 2.0f));
  struct Case {
    const char* what;
    int id;
    double value, reference, tolerance;
    bool differs;
  };
  const Case cases[] = {
      {"15 kHz echoed through a float", freq, echoed(access, freq, f), f, 0.001, false},
      {"15 kHz, one float step up", freq, nextUp, f, 0.001, true},
      {"a band's frequency 0.0005 Hz off its default", paramOf(5, BandField::Frequency),
       access.defaultOf(paramOf(5, BandField::Frequency)) + 0.0005,
       access.defaultOf(paramOf(5, BandField::Frequency)), 0.001, false},
      {"gain 0.5 dB up", gain, 3.7 + 0.5, 3.7, 1e-6, true},
      {"gain echoed through a float", gain, echoed(access, gain, 27.31), 27.31, 1e-6, false},
      {"Q echoed through a float", q, echoed(access, q, 23.456), 23.456, 1e-6, false},
      {"Active on", active, 1.0, 0.0, 0.001, true},
      {"the same value", gain, 3.7, 3.7, 1e-6, false},
      {"no number", gain, std::nan(""), 3.7, 1e-6, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvane::ui::differs(access, c.id, c.value, c.reference, c.tolerance), c.differs)
        << c.what;
  }
  // The echoes stand for real host round trips: each moves its value past the tolerance.
  EXPECT_GT(std::fabs(cases[0].value - f), 0.001);
  // Indices 0, 4 and 5 pick the echoed rows of the table above, so they must follow when rows are
  // added or moved.
  EXPECT_GT(std::fabs(cases[4].value - 27.31), 1e-6);
  EXPECT_GT(std::fabs(cases[5].value - 23.456), 1e-6);
}

TEST_F(BandEditsTest, NoBandComesIntoUseWhenAFloatHostEchoesEveryValue) {
  for (int id = 0; id < ParamIndex::Count; ++id)
    host.params[id].Set(echoed(access, id, access.value(id)));
  for (int b = 0; b < orvane::kBandCount; ++b) EXPECT_FALSE(edits.inUse(b)) << "band " << b + 1;
}

TEST_F(BandEditsTest, DragOpensGesturesAndBandReadsBack) {
  // Starting a drag sends only the begins and keeps the ids in dragging; no value or end goes out
  // yet.
  edits.beginDrag({7, 8});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 7", "begin 8"}));
  EXPECT_EQ(edits.dragging, (std::vector<int32_t>{7, 8}));
  host.params[paramOf(0, BandField::Slope)].Set(3.0);
  // The parameter holds a list index while the band holds the slope itself: index 3 is 24 dB/oct.
  EXPECT_EQ(edits.band(0).slope, 24);
  EXPECT_EQ(edits.band(0).gainScale, 1.0);
}

TEST(DelegateAccess, ConversionsAreTheParametersOwn) {
  RecordingDelegate host;
  DelegateAccess access(&host);
  const int q = paramOf(0, BandField::Q);
  for (double n : {0.0, 0.123, 0.5, 0.999, 1.0}) {
    EXPECT_EQ(access.fromNormalized(q, n), host.params[q].FromNormalized(n));
    // Compared with the parameter's own round trip rather than with n, since the round trip need
    // not return n to the last bit.
    EXPECT_EQ(access.toNormalized(q, access.fromNormalized(q, n)),
              host.params[q].ToNormalized(host.params[q].FromNormalized(n)));
  }
  EXPECT_EQ(access.constrain(ParamIndex::PhaseMode, 0.5), 1.0);         // half away from zero
  // Reals are clamped but not snapped to a step, so a value as small as 0.0004 dB passes
  // unchanged.
  EXPECT_EQ(access.constrain(ParamIndex::OutputGain, 0.0004), 0.0004);  // reals keep their value
  EXPECT_EQ(access.constrain(ParamIndex::OutputGain, 99.0), 30.0);
}

}  // namespace
