// Phase Mode through the bundle: the latency a host is told at setup and on every switch, and
// the handshake between the audio blocks and the 20 ms idle timer.

#include <gtest/gtest.h>

#include "TestHost.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::host::AudioBuffers;
using orvane::host::Plugin;
using orvane::host::RecordingHandler;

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

}  // namespace
