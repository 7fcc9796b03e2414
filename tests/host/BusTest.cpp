// Bus scan, arrangements and activation, as a host negotiates them before processing.

#include <string>
#include <vector>

#include "TestHost.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Checks the plug-in's buses from the host's side: what the scan reports, which speaker
// arrangements are taken, and how activation and routing queries answer. The fixture gives each
// test its own initialised plug-in, so a bus activated or rearranged in one test does not reach
// the next, and a fatal failure in SetUp keeps the test body from running. The parameterised
// arrangement cases create their own instance instead. Several tests end by starting the plug-in
// and running audio, to show that it still works after the negotiation.
class Buses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.valid()) << Module::get().error();
    ASSERT_EQ(p.initialize(), kResultOk);
  }
  // A failed query is recorded as a test failure but does not stop the caller, so the comparison
  // that follows still runs.
  SpeakerArrangement arrangement(BusDirection dir, int32 index) {
    SpeakerArrangement a = 0;
    EXPECT_EQ(p.processor->getBusArrangement(dir, index, a), kResultOk);
    return a;
  }
  Plugin p;
};

TEST_F(Buses, AreMainAuxAndOutputWithNoEventBuses) {
  EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 2);
  EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(p.component->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(p.component->getBusCount(kEvent, kOutput), 0);

  struct Want {
    BusDirection dir;
    int32 index;
    const char* name;
    BusType type;
    // Only the sidechain starts inactive, so a host that wants it must activate it first.
    bool defaultActive;
  };
  const Want buses[] = {{kInput, 0, "Main", kMain, true},
                        {kInput, 1, "Aux", kAux, false},
                        {kOutput, 0, "Output", kMain, true}};
  for (const Want& w : buses) {
    SCOPED_TRACE(w.name);
    BusInfo info{};
    ASSERT_EQ(p.component->getBusInfo(kAudio, w.dir, w.index, info), kResultOk);
    EXPECT_EQ(toUtf8(info.name), w.name);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, w.dir);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, w.type);
    EXPECT_EQ((info.flags & BusInfo::kDefaultActive) != 0, w.defaultActive);
    EXPECT_EQ(arrangement(w.dir, w.index), SpeakerArr::kStereo);
  }
  // Indices one past the last bus, and any event bus, must be refused.
  BusInfo none{};
  EXPECT_NE(p.component->getBusInfo(kAudio, kInput, 2, none), kResultOk);
  EXPECT_NE(p.component->getBusInfo(kAudio, kOutput, 1, none), kResultOk);
  EXPECT_NE(p.component->getBusInfo(kEvent, kInput, 0, none), kResultOk);
}

// One request and its expected outcome. The name becomes the test's suffix, so it must be unique
// and made of letters, digits or underscores. An accepted case needs two inputs and one output at
// least, because the test reads ins[0], ins[1] and outs[0].
struct ArrangementCase {
  const char* name;
  std::vector<SpeakerArrangement> ins;
  std::vector<SpeakerArrangement> outs;
  bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the struct would appear as raw bytes.
void PrintTo(const ArrangementCase& c, std::ostream* os) { *os << c.name; }

class Arrangements : public ::testing::TestWithParam<ArrangementCase> {};

TEST_P(Arrangements, AreAcceptedOrLeaveTheBusesAsTheyWere) {
  const ArrangementCase& c = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  // Taken before the request, so a refusal can be checked against the actual earlier state and not
  // an assumed default.
  SpeakerArrangement before[3] = {};
  p.processor->getBusArrangement(kInput, 0, before[0]);
  p.processor->getBusArrangement(kInput, 1, before[1]);
  p.processor->getBusArrangement(kOutput, 0, before[2]);

  // Copies, because the parameter is const and setBusArrangements takes non-const pointers.
  auto ins = c.ins;
  auto outs = c.outs;
  const tresult r = p.processor->setBusArrangements(ins.data(), static_cast<int32>(ins.size()),
                                                    outs.data(), static_cast<int32>(outs.size()));
  SpeakerArrangement after[3] = {};
  p.processor->getBusArrangement(kInput, 0, after[0]);
  p.processor->getBusArrangement(kInput, 1, after[1]);
  p.processor->getBusArrangement(kOutput, 0, after[2]);
  if (c.accepted) {
    EXPECT_EQ(r, kResultTrue);
    EXPECT_EQ(after[0], ins[0]);
    EXPECT_EQ(after[1], ins[1]);
    EXPECT_EQ(after[2], outs[0]);
  } else {
    EXPECT_NE(r, kResultTrue);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]) << "bus " << i << " changed";
  }
  // Whatever was negotiated, the instance still sets up and runs.
  ASSERT_TRUE(p.start(44100, 256, kSample32));
  // The aux buffers follow what the plug-in reports now, not what was asked for. After
  // StereoMonoToStereo the sidechain gets one channel; after the refused SurroundSidechain it
  // keeps its earlier layout.
  AudioBuffers b(kSample32, 256,
                 after[1] == SpeakerArr::kMono ? AuxBuffers::Mono : AuxBuffers::Stereo);
  EXPECT_TRUE(p.runAndCheck(b, 1024, 256));
}

using namespace SpeakerArr;
INSTANTIATE_TEST_SUITE_P(
    Cases, Arrangements,
    ::testing::Values(ArrangementCase{"StereoStereoToStereo", {kStereo, kStereo}, {kStereo}, true},
                      ArrangementCase{"StereoMonoToStereo", {kStereo, kMono}, {kStereo}, true},
                      ArrangementCase{"MonoMain", {kMono, kStereo}, {kStereo}, false},
                      ArrangementCase{"MonoOutput", {kStereo, kStereo}, {kMono}, false},
                      ArrangementCase{"SurroundOutput", {kStereo, kStereo}, {k51}, false},
                      ArrangementCase{"SurroundMain", {k51, kStereo}, {kStereo}, false},
                      ArrangementCase{"SurroundSidechain", {kStereo, k51}, {kStereo}, false},
                      ArrangementCase{"TwoOutputs", {kStereo, kStereo}, {kStereo, kStereo}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A rejected request after an accepted one keeps the accepted arrangement.
TEST_F(Buses, RejectionKeepsTheLastAcceptedArrangement) {
  SpeakerArrangement ins[] = {kStereo, kMono};
  SpeakerArrangement outs[] = {kStereo};
  ASSERT_EQ(p.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
  // The inputs alone would be acceptable and would turn the sidechain back to stereo; only the 5.1
  // output is refused. The sidechain staying mono shows that a request is applied whole or not at
  // all.
  SpeakerArrangement badIns[] = {kStereo, kStereo};
  SpeakerArrangement badOuts[] = {k51};
  EXPECT_NE(p.processor->setBusArrangements(badIns, 2, badOuts, 1), kResultTrue);
  EXPECT_EQ(arrangement(kInput, 1), kMono);
  EXPECT_EQ(arrangement(kOutput, 0), kStereo);
}

TEST_F(Buses, TheSidechainCanBeSwitchedOnAndOff) {
  EXPECT_EQ(p.component->activateBus(kAudio, kInput, 1, true), kResultTrue);
  EXPECT_EQ(p.component->activateBus(kAudio, kInput, 1, false), kResultTrue);
  EXPECT_EQ(p.component->activateBus(kAudio, kInput, 1, true), kResultTrue);
  // The main buses can be (re)activated as hosts do before processing.
  EXPECT_EQ(p.component->activateBus(kAudio, kInput, 0, true), kResultTrue);
  EXPECT_EQ(p.component->activateBus(kAudio, kOutput, 0, true), kResultTrue);
  // The plug-in has inputs 0 and 1 and no event buses, so both requests must fail, and the start
  // below must still succeed after them.
  EXPECT_NE(p.component->activateBus(kAudio, kInput, 2, true), kResultTrue);
  EXPECT_NE(p.component->activateBus(kEvent, kInput, 0, true), kResultTrue);
  ASSERT_TRUE(p.start(48000, 128, kSample64));
  AudioBuffers b(kSample64, 128, AuxBuffers::Stereo);
  EXPECT_TRUE(p.runAndCheck(b, 1280, 128));
}

TEST_F(Buses, RoutingInfoNamesTheMainBus) {
  // Channel −1 asks about all channels of the main input at once.
  RoutingInfo in{kAudio, 0, -1};
  RoutingInfo out{};
  // Optional for an effect; when answered it must point at the one output bus.
  if (p.component->getRoutingInfo(in, out) == kResultOk) {
    EXPECT_EQ(out.mediaType, kAudio);
    EXPECT_EQ(out.busIndex, 0);
  }
}

}  // namespace
}  // namespace orvane::host
