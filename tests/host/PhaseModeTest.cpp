// Phase Mode through the bundle: the latency a host is told at setup and on every switch, and
// the handshake between the audio blocks and the 20 ms idle timer.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "TestHost.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::host::AudioBuffers;
using orvane::host::HostOptions;
using orvane::host::Plugin;
using orvane::host::RecordingHandler;
using orvane::host::RunLoopAt;
using Steinberg::Vst::IEditController;

constexpr ParamID kBypass = 2;
constexpr ParamID kPhaseMode = 3;

int latencyRestarts(Plugin& p) {
  int n = 0;
  for (const auto& call : p.handler().calls())
    if (call.kind == RecordingHandler::Kind::Restart && (call.flags & kLatencyChanged)) ++n;
  return n;
}

void runBlocks(Plugin& p, AudioBuffers& buffers, int blocks, int frames = 256) {
  for (int b = 0; b < blocks; ++b) {
    buffers.fillNoise(static_cast<uint32_t>(b + 1), frames);
    ASSERT_EQ(p.process(buffers.data(frames)), kResultOk);
  }
}

TEST(PhaseMode, SetupReportsTheLatencyOfTheModeAtItsRate) {
  struct Case {
    double rate;
    uint32 latency;
  };
  for (const Case& c : {Case{44100, 32}, Case{63999, 32}, Case{96000, 64}, Case{127999, 64},
                        Case{192000, 128}, Case{384000, 128}}) {
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.controller->setParamNormalized(kPhaseMode, 1.0), kResultOk);
    ASSERT_EQ(p.setup(c.rate, 256, kSample32), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.rate;
    EXPECT_EQ(latencyRestarts(p), 1) << c.rate;
    p.handler().clear();
    ASSERT_EQ(p.setup(c.rate, 256, kSample32), kResultOk);
    EXPECT_EQ(latencyRestarts(p), 0) << "the same latency is not reported again";
  }
  Plugin zero;
  ASSERT_EQ(zero.initialize(), kResultOk);
  ASSERT_EQ(zero.setup(192000, 256, kSample32), kResultOk);
  EXPECT_EQ(zero.processor->getLatencySamples(), 0u);
  EXPECT_EQ(latencyRestarts(zero), 0);
}

TEST(PhaseMode, AnAutomatedSwitchFadesOutThenTheIdleTimerReportsTheLatency) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_TRUE(p.start(48000, 256, kSample64));
  AudioBuffers buffers(kSample64, 256);
  runBlocks(p, buffers, 4);
  p.controller->setParamNormalized(kPhaseMode, 1.0);
  p.handler().clear();
  p.runLoop().tick();
  EXPECT_EQ(latencyRestarts(p), 0) << "the output has not faded out yet";
  runBlocks(p, buffers, 3);  // 768 samples: more than the 480-sample fade
  p.runLoop().tick();
  EXPECT_EQ(latencyRestarts(p), 1);
  EXPECT_EQ(p.processor->getLatencySamples(), 32u);
  EXPECT_EQ(p.handler().callsOffThread(std::this_thread::get_id()), 0);
}

TEST(PhaseMode, FifteenIdleTicksWithoutAudioApplyAPendingSwitch) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_TRUE(p.start(96000, 256, kSample32));
  AudioBuffers buffers(kSample32, 256);
  runBlocks(p, buffers, 2);
  p.controller->setParamNormalized(kPhaseMode, 1.0);
  p.handler().clear();
  p.runLoop().tick(15);
  EXPECT_EQ(latencyRestarts(p), 0) << "the first tick still saw the audio of before";
  p.runLoop().tick();
  EXPECT_EQ(latencyRestarts(p), 1);
  EXPECT_EQ(p.processor->getLatencySamples(), 64u);
}

TEST(PhaseMode, BypassHoldsAPendingSwitch) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_TRUE(p.start(48000, 256, kSample32));
  p.controller->setParamNormalized(kBypass, 1.0);
  p.controller->setParamNormalized(kPhaseMode, 1.0);
  p.handler().clear();
  p.runLoop().tick(40);
  EXPECT_EQ(latencyRestarts(p), 0);
  EXPECT_EQ(p.processor->getLatencySamples(), 0u);
  p.controller->setParamNormalized(kBypass, 0.0);
  p.runLoop().tick(20);
  EXPECT_EQ(latencyRestarts(p), 1);
  EXPECT_EQ(p.processor->getLatencySamples(), 32u);
}

// A host that offers no run loop until its editor window exists reopens a project saved in
// Natural Phase: the latency it reads right after setState, before any idle tick, is the mode's.
TEST(PhaseMode, ARestoredNaturalPhaseReportsItsLatencyWithoutARunLoop) {
  Plugin saver;
  ASSERT_EQ(saver.initialize(), kResultOk);
  ASSERT_EQ(saver.controller->setParamNormalized(kPhaseMode, 1.0), kResultOk);
  const std::vector<uint8_t> project = saver.saveState();
  ASSERT_FALSE(project.empty());
  struct Case {
    double rate;
    uint32 latency;
  };
  for (const Case& c : {Case{44100, 32}, Case{96000, 64}, Case{192000, 128}}) {
    Plugin p(HostOptions{RunLoopAt::Nowhere});
    ASSERT_EQ(p.initialize(), kResultOk);
    ASSERT_EQ(p.setup(c.rate, 256, kSample32), kResultOk);
    ASSERT_EQ(p.setActive(true), kResultOk);
    p.handler().clear();
    ASSERT_EQ(p.loadState(project), kResultOk);
    EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.rate;
    EXPECT_EQ(latencyRestarts(p), 1) << c.rate;
    // Processing starts in the mode at once, without a fade to wait for.
    ASSERT_EQ(p.setProcessing(true), kResultOk);
    AudioBuffers buffers(kSample32, 256);
    runBlocks(p, buffers, 2);
    EXPECT_EQ(p.processor->getLatencySamples(), c.latency);
  }
}

// An impulse at frame 10 comes out this many samples later (the largest output sample).
int delayOfAnImpulse(Plugin& p, AudioBuffers& buffers) {
  buffers.fillSilence();
  buffers.setInput(0, 0, 10, 1.0);
  buffers.setInput(0, 1, 10, 1.0);
  buffers.poisonOutputs();
  if (p.process(buffers.data(256)) != kResultOk) return -1;
  int at = 0;
  for (int i = 1; i < 256; ++i)
    if (std::fabs(buffers.output(0, i)) > std::fabs(buffers.output(0, at))) at = i;
  return at - 10;
}

// While the host processes there is a fade to run first, which the idle timer would follow;
// without one the mode is posted to the fade at once and the host told the new latency from
// that main-thread call. A host that then deactivates and reactivates changes nothing of it.
TEST(PhaseMode, WithoutARunLoopAModeChangedWhileProcessingSwitchesAfterTheFade) {
  struct Case {
    const char* how;
    bool byState;
    bool hostResets;
  };
  Plugin saver;
  ASSERT_EQ(saver.initialize(), kResultOk);
  ASSERT_EQ(saver.controller->setParamNormalized(kPhaseMode, 1.0), kResultOk);
  const std::vector<uint8_t> project = saver.saveState();
  for (const Case& c : {Case{"state", true, false}, Case{"parameter", false, false},
                        Case{"parameter, the host resets", false, true}}) {
    SCOPED_TRACE(c.how);
    Plugin p(HostOptions{RunLoopAt::Nowhere});
    ASSERT_TRUE(p.start(48000, 256, kSample64));
    AudioBuffers buffers(kSample64, 256);
    runBlocks(p, buffers, 2);
    EXPECT_EQ(delayOfAnImpulse(p, buffers), 0);
    p.handler().clear();
    if (c.byState)
      ASSERT_EQ(p.loadState(project), kResultOk);
    else
      ASSERT_EQ(p.controller->setParamNormalized(kPhaseMode, 1.0), kResultOk);
    EXPECT_EQ(latencyRestarts(p), 1) << "the host was not told";
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
    EXPECT_EQ(p.handler().callsOffThread(std::this_thread::get_id()), 0);
    if (c.hostResets) {
      ASSERT_TRUE(p.stop());
      ASSERT_EQ(p.setActive(true), kResultOk);
      ASSERT_EQ(p.setProcessing(true), kResultOk);
    }
    // 10 ms out, 100 ms of silence, 10 ms in: 5,760 samples at 48 kHz.
    runBlocks(p, buffers, 24);
    EXPECT_EQ(delayOfAnImpulse(p, buffers), 32) << "the processor did not switch";
    EXPECT_EQ(p.processor->getLatencySamples(), 32u);
  }
  // With a run loop the idle timer follows the fade: nothing is reported before it is done.
  Plugin q;
  ASSERT_TRUE(q.start(48000, 256, kSample64));
  q.handler().clear();
  ASSERT_EQ(q.loadState(project), kResultOk);
  EXPECT_EQ(latencyRestarts(q), 0);
}

// A host that answers a restart by writing the values it reads back into the controller, as
// Ardour does, inside the call: a restart the plug-in needs then must not re-enter the host
// (Ardour holds a lock there), and must still arrive.
class WritingBackHandler : public RecordingHandler {
 public:
  tresult PLUGIN_API restartComponent(int32 flags) override {
    if (++depth > 1) nested = true;
    RecordingHandler::restartComponent(flags);
    if ((flags & kParamValuesChanged) && controller) {
      for (ParamID id = 0; id <= 230; ++id)
        controller->setParamNormalized(id, controller->getParamNormalized(id));
    }
    --depth;
    return kResultOk;
  }
  IEditController* controller = nullptr;
  int depth = 0;
  bool nested = false;
};

TEST(PhaseMode, ARestartIsNeverAskedForInsideTheHostsAnswerToOne) {
  Plugin saver;
  ASSERT_EQ(saver.initialize(), kResultOk);
  ASSERT_EQ(saver.controller->setParamNormalized(kPhaseMode, 1.0), kResultOk);
  const std::vector<uint8_t> project = saver.saveState();

  HostOptions options{RunLoopAt::Nowhere};
  options.componentHandler = false;
  Plugin p(options);
  ASSERT_EQ(p.initialize(), kResultOk);
  WritingBackHandler host;
  host.controller = p.controller;
  ASSERT_EQ(p.controller->setComponentHandler(&host), kResultOk);
  ASSERT_EQ(p.setup(48000, 256, kSample32), kResultOk);
  ASSERT_EQ(p.loadState(project), kResultOk);
  EXPECT_FALSE(host.nested);
  int latency = 0, values = 0;
  for (const auto& c : host.calls()) {
    if (c.kind != RecordingHandler::Kind::Restart) continue;
    latency += (c.flags & kLatencyChanged) != 0;
    values += (c.flags & kParamValuesChanged) != 0;
  }
  EXPECT_EQ(latency, 1);
  EXPECT_EQ(values, 1);
  EXPECT_EQ(p.processor->getLatencySamples(), 32u);
  // The Preset parameter written back is not a program change that reloads "Default".
  EXPECT_EQ(p.normalized(kPhaseMode), 1.0);
  p.controller->setComponentHandler(nullptr);
}

}  // namespace
