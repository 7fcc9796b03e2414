// Setup and processing as hosts drive them: state transitions, sample sizes, rates, block
// sizes, sidechain presentations, parameter changes in process() and threads. The real-time
// binary compiles this file too, so every process() call here also runs under its guard.

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestHost.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Used for trace text and as a suffix of generated test names, so both strings must keep to
// letters, digits and underscores, the characters GoogleTest accepts there. A value other than
// kSample64 reads as 32bit.
const char* sizeName(int32 size) { return size == kSample64 ? "64bit" : "32bit"; }

TEST(Process, BothSampleSizesAreSupported) {
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  EXPECT_EQ(p.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p.processor->canProcessSampleSize(kSample64), kResultTrue);
  // 7 is neither of the two symbolic sample sizes. The check is for "not kResultTrue" rather than
  // for one particular code, so it leaves the choice of refusal code open.
  EXPECT_NE(p.processor->canProcessSampleSize(7), kResultTrue);
}

// Hosts go round the states many times, changing rate and precision between rounds.
TEST(Process, StateTransitionsRepeatInBothPrecisions) {
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  const struct {
    double rate;
    int block;
    int32 size;
  } rounds[] = {{44100, 512, kSample32}, {48000, 256, kSample64},   {96000, 1024, kSample32},
                {44100, 64, kSample64},  {192000, 2048, kSample64}, {22050, 333, kSample32}};
  for (int repeat = 0; repeat < 2; ++repeat) {
    for (const auto& r : rounds) {
      SCOPED_TRACE(std::to_string(r.rate) + " Hz, " + std::to_string(r.block) + ", " +
                   sizeName(r.size));
      ASSERT_TRUE(p.start(r.rate, r.block, r.size));
      AudioBuffers b(r.size, r.block);
      EXPECT_TRUE(p.runAndCheck(b, r.block * 4, r.block));
      // Processing off and on again without deactivating, as hosts do on transport stops.
      ASSERT_EQ(p.setProcessing(false), kResultOk);
      ASSERT_EQ(p.setProcessing(true), kResultOk);
      EXPECT_TRUE(p.runAndCheck(b, r.block * 2, r.block));
      ASSERT_TRUE(p.stop());
    }
  }
  ASSERT_EQ(p.terminate(), kResultOk);
}

// Offline rendering and prefetch are process modes a host may set up with.
TEST(Process, OfflineModeProcessesLikeRealtime) {
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  // One instance goes through all three modes. Realtime comes last, so the test also covers the
  // way back from an offline render.
  for (int32 mode : {kOffline, kPrefetch, kRealtime}) {
    // VST 3 allows a new setup only while the component is inactive, hence the order setup,
    // activate, start processing, and the stop() at the end of each pass before the next mode is
    // set.
    ASSERT_EQ(p.setup(48000, 512, kSample64, mode), kResultOk);
    ASSERT_EQ(p.setActive(true), kResultOk);
    ASSERT_EQ(p.setProcessing(true), kResultOk);
    AudioBuffers b(kSample64, 512);
    EXPECT_TRUE(p.runAndCheck(b, 2048, 512)) << "mode " << mode;
    ASSERT_TRUE(p.stop());
  }
}

using RateCase = std::tuple<double, int32>;
class Rates : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rates, PassAudioAndReportNoLatency) {
  const auto [rate, size] = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(rate, 512, size));
  EXPECT_EQ(p.processor->getLatencySamples(), 0u) << "Zero Latency is the default mode";
  const uint32 tail = p.processor->getTailSamples();
  EXPECT_NE(tail, kInfiniteTail);
  // The bound is five seconds of samples, rounded up so that fractional rates are not cut short:
  // 1234.5678 Hz gives 6172.839, so a tail of up to 6173 passes.
  EXPECT_LE(tail, static_cast<uint32>(std::ceil(rate * 5.0)));
  AudioBuffers b(size, 512);
  b.setTransport(true, rate);
  EXPECT_TRUE(p.runAndCheck(b, 512 * 16, 512));
}

INSTANTIATE_TEST_SUITE_P(All, Rates,
                         ::testing::Combine(::testing::Values(22050.0, 44100.0, 48000.0, 88200.0,
                                                              96000.0, 192000.0, 384000.0,
                                                              1234.5678, 123456.78),
                                            ::testing::Values(kSample32, kSample64)),
                         [](const auto& info) {
                           std::string r = std::to_string(std::get<0>(info.param));
                           for (char& c : r)
                             if (c == '.') c = '_';
                           return "Rate" + r + "_" + sizeName(std::get<1>(info.param));
                         });

// The parameter is the precision alone; block sizes and rates are chosen inside each test.
class Sizes : public ::testing::TestWithParam<int32> {};

TEST_P(Sizes, EveryBlockSizeUpToTheMaximum) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 512, size));
  AudioBuffers b(size, 512);
  // The order matters as much as the sizes: one instance sees blocks grow, shrink and stop at zero
  // samples between 512 and 2, so anything carried from block to block must survive each change.
  // No entry may exceed the 512 that the buffers hold.
  for (int block : {1, 37, 333, 512, 0, 2, 511, 256, 1}) {
    SCOPED_TRACE("block of " + std::to_string(block));
    EXPECT_TRUE(p.runAndCheck(b, block == 0 ? 0 : block * 3, block));
  }
}

TEST_P(Sizes, BlocksLargerThanTheSetupMaximumAreProcessedWhole) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(44100, 64, size));
  // Chosen around multiples of the maximum of 64: 65 is one sample over, 1000 is 15 full pieces
  // and 40 samples, and 4097 is 64 full pieces and a single sample. A dropped or misplaced
  // remainder would show in the output.
  for (int block : {65, 1000, 4097}) {
    SCOPED_TRACE("block of " + std::to_string(block) + " after a maximum of 64");
    AudioBuffers b(size, block);
    EXPECT_TRUE(p.runAndCheck(b, block * 2, block));
  }
}

TEST_P(Sizes, InPlaceBuffersAreProcessedCorrectly) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 256, size));
  AudioBuffers b(size, 256);
  b.setInPlace(true);
  EXPECT_TRUE(p.runAndCheck(b, 256 * 8, 256));
  // The second run uses blocks shorter than the buffers, 300 samples in steps of 100, on the same
  // instance and still in place.
  EXPECT_TRUE(p.runAndCheck(b, 100 * 3, 100));
}

TEST_P(Sizes, SilenceInGivesSilenceOut) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 256, size));
  AudioBuffers b(size, 256);
  // Some signal first, so silence afterwards also shows nothing lingers.
  EXPECT_TRUE(p.runAndCheck(b, 256 * 4, 256));
  // Forty blocks of 256 are 10240 samples, about 213 ms at 48 kHz. Input and output are prepared
  // anew in each pass, so every block is judged by itself and the trace names the first one that
  // is not silent.
  for (int i = 0; i < 40; ++i) {
    b.fillSilence();
    b.poisonOutputs();
    ASSERT_EQ(p.process(b.data(256)), kResultOk);
    ASSERT_TRUE(outputIsSilent(b, 256)) << "block " << i;
  }
}

// A 32-bit host gets a float it can use for every sample: output louder than a float can hold
// saturates at the largest float, with its sign, instead of becoming infinite.
TEST(Process, A32BitHostNeverReceivesAnInfiniteSample) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  const ParamValue loudest = p.controller->plainParamToNormalized(0, 30.0);  // Output +30 dB
  ASSERT_EQ(p.controller->setParamNormalized(0, loudest), kResultOk);
  ASSERT_TRUE(p.start(48000, 256, kSample32));
  AudioBuffers b(kSample32, 256);
  const double biggest = std::numeric_limits<float>::max();
  for (int block = 0; block < 8; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    // Full-scale blocks of either sign, then a storm of every level up to 3e38.
    b.fillNoise(static_cast<uint32_t>(block), 256);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 256; ++i) {
        const double storm = 3e38 * b.input(0, c, i);
        b.setInput(0, c, i, block < 4 ? ((i + c + block) % 2 ? 3e38 : -3e38) : storm);
      }
    b.poisonOutputs();
    ASSERT_EQ(p.process(b.data(256)), kResultOk);
    ASSERT_TRUE(outputIsFinite(b, 256));
    if (block == 3) {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
          ASSERT_EQ(b.output(c, i), b.reference(c, i) > 0 ? biggest : -biggest) << c << " " << i;
    }
  }
}

// A host may skip whatever follows a channel the plug-in marks silent: only an output that is
// exactly zero is marked, whatever the host left in the flags.
TEST_P(Sizes, OutputSilenceFlagsMarkExactlySilentChannels) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.start(48000, 256, size));
  AudioBuffers b(size, 256);
  struct Case {
    const char* what;
    bool left, right;  // the input channel carries sound
    uint64 flags;
  };
  // Bit 0 stands for the left channel and bit 1 for the right, and a set bit means silent. Sound
  // on the left only therefore expects 2. The closing sound case shows that bits set for earlier
  // blocks are cleared again.
  for (const Case& c : {Case{"sound", true, true, 0}, Case{"silence", false, false, 3},
                        Case{"left only", true, false, 2}, Case{"right only", false, true, 1},
                        Case{"sound again", true, true, 0}}) {
    SCOPED_TRACE(c.what);
    b.fillSilence();
    for (int i = 0; i < 256; ++i) {
      // The phase offset of 0.3 keeps the first sample away from zero: it is 0.25 * sin(0.3),
      // about 0.074.
      const double v = 0.25 * std::sin(0.05 * i + 0.3);
      if (c.left) b.setInput(0, 0, i, v);
      if (c.right) b.setInput(0, 1, i, v);
    }
    b.poisonOutputs();
    ProcessData& d = b.data(256);
    // Flipping both bits presets the opposite of the expected answer: where 2 is expected, the
    // host leaves 1. A plug-in that does not write the flags, or only adds bits to them, fails.
    d.outputs[0].silenceFlags = c.flags ^ 3;
    ASSERT_EQ(p.process(d), kResultOk);
    EXPECT_EQ(d.outputs[0].silenceFlags, c.flags);
  }
}

// The host is asked for the transport state, which the plug-in reads in every block.
TEST(Process, TheProcessContextItNeedsIsTheTransportState) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  FUnknownPtr<IProcessContextRequirements> requirements(p.component);
  ASSERT_TRUE(requirements) << "the component offers no IProcessContextRequirements";
  EXPECT_EQ(requirements->getProcessContextRequirements(),
            uint32(IProcessContextRequirements::kNeedTransportState));
  FUnknownPtr<IProcessContextRequirements> viaProcessor(p.processor);
  EXPECT_TRUE(viaProcessor);
}

TEST_P(Sizes, RunsWithoutAProcessContext) {
  const int32 size = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 256, size));
  AudioBuffers b(size, 256);
  b.setContext(false);
  EXPECT_TRUE(p.runAndCheck(b, 256 * 4, 256));
  // The same instance goes on from no context to a playing and then a stopped transport, so the
  // moves between these states are exercised as well as the states.
  b.setContext(true);
  b.setTransport(true, 48000);
  EXPECT_TRUE(p.runAndCheck(b, 256 * 4, 256));
  b.setTransport(false, 48000);
  EXPECT_TRUE(p.runAndCheck(b, 256 * 4, 256));
}

// Covers every TEST_P on Sizes in this file; a new one gets both precisions without being listed
// here.
INSTANTIATE_TEST_SUITE_P(Precision, Sizes, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return std::string(sizeName(info.param)); });

// How the host presents the sidechain in ProcessData, and whether it activated the bus and
// with which arrangement. The output is the main input whatever arrives on the aux bus.
struct SidechainCase {
  // Becomes part of the generated test name, so it must be unique in the list and contain no
  // spaces or punctuation.
  const char* name;
  // Independent of the buffers field: a host may activate the bus and still pass no channels, or
  // leave it off and pass them anyway.
  bool activate;
  SpeakerArrangement arrangement;
  AuxBuffers buffers;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// SidechainCase; otherwise failures print the struct as raw bytes.
void PrintTo(const SidechainCase& c, std::ostream* os) { *os << c.name; }

class Sidechain : public ::testing::TestWithParam<std::tuple<SidechainCase, int32>> {};

TEST_P(Sidechain, NeverLeaksIntoTheOutput) {
  const auto& [c, size] = GetParam();
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  // Index 0 is the main input and index 1 the sidechain. Arrangement and activation are both
  // settled before start(), while the component is still inactive.
  SpeakerArrangement ins[] = {SpeakerArr::kStereo, c.arrangement};
  SpeakerArrangement outs[] = {SpeakerArr::kStereo};
  ASSERT_EQ(p.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
  ASSERT_EQ(p.component->activateBus(kAudio, kInput, 1, c.activate), kResultTrue);
  ASSERT_TRUE(p.start(48000, 256, size));
  AudioBuffers b(size, 256, c.buffers);
  EXPECT_TRUE(p.runAndCheck(b, 256 * 8, 256));
  AudioBuffers large(size, 1000, c.buffers);  // larger than the maximum: in pieces
  EXPECT_TRUE(p.runAndCheck(large, 2000, 1000));
}

INSTANTIATE_TEST_SUITE_P(
    Presentations, Sidechain,
    ::testing::Combine(
        ::testing::Values(
            SidechainCase{"ActiveStereo", true, SpeakerArr::kStereo, AuxBuffers::Stereo},
            SidechainCase{"ActiveMono", true, SpeakerArr::kMono, AuxBuffers::Mono},
            SidechainCase{"Off", false, SpeakerArr::kStereo, AuxBuffers::Stereo},
            SidechainCase{"OffNoChannels", false, SpeakerArr::kStereo, AuxBuffers::NoChannels},
            SidechainCase{"OffOmitted", false, SpeakerArr::kStereo, AuxBuffers::Omitted},
            SidechainCase{"ActiveButNoChannels", true, SpeakerArr::kStereo, AuxBuffers::NoChannels},
            SidechainCase{"ActiveButOmitted", true, SpeakerArr::kStereo, AuxBuffers::Omitted}),
        ::testing::Values(kSample32, kSample64)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + sizeName(std::get<1>(info.param));
    });

// ---- Parameter changes through process() ---------------------------------------------------

class Changes : public ::testing::TestWithParam<int32> {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests below use p without
  // checking it again. Each test has its own fixture object and so its own plug-in instance.
  void SetUp() override {
    ASSERT_TRUE(p.valid()) << Module::get().error();
    ASSERT_TRUE(p.start(48000, 256, GetParam()));
  }
  Plugin p;
};

// A flush: no audio at all, only parameter changes (hosts send these while stopped).
TEST_P(Changes, FlushWithoutBuffersDeliversParameters) {
  ParamChanges changes(16, 8);
  changes.add(0, 0, 0.25);
  changes.add(0, 0, 0.75);  // the same offset again: the later point wins
  changes.add(bandParam(3, 2), 0, 0.6);
  changes.add(kBypassParam, 0, 1.0);
  // A default ProcessData has no buses and null buffer pointers, so only the fields set below are
  // present.
  ProcessData d;
  d.processMode = kRealtime;
  d.symbolicSampleSize = GetParam();
  d.numSamples = 0;
  d.inputParameterChanges = &changes;
  EXPECT_EQ(p.process(d), kResultOk);
  EXPECT_NEAR(p.normalized(0), 0.75, 1e-12);
  EXPECT_NEAR(p.normalized(bandParam(3, 2)), 0.6, 1e-12);
  EXPECT_EQ(p.normalized(kBypassParam), 1.0);

  // Zero samples with buffers present.
  AudioBuffers b(GetParam(), 16);
  changes.clear();
  changes.add(4, 0, 0.2);
  EXPECT_EQ(p.process(b.data(0, &changes)), kResultOk);
  EXPECT_NEAR(p.normalized(4), 0.2, 1e-12);

  // Buses announced but no channel pointers.
  changes.clear();
  changes.add(4, 0, 0.3);
  // Default bus buffers have zero channels and null channel pointers. The bus counts below are
  // still 2 and 1, so code that takes an announced bus as proof of a channel would follow a null
  // pointer.
  AudioBusBuffers noIn[2];
  AudioBusBuffers noOut[1];
  ProcessData e;
  e.symbolicSampleSize = GetParam();
  e.numSamples = 0;
  e.numInputs = 2;
  e.numOutputs = 1;
  e.inputs = noIn;
  e.outputs = noOut;
  e.inputParameterChanges = &changes;
  EXPECT_EQ(p.process(e), kResultOk);
  EXPECT_NEAR(p.normalized(4), 0.3, 1e-12);
  // Audio still runs afterwards.
  AudioBuffers c(GetParam(), 256);
  EXPECT_TRUE(p.runAndCheck(c, 256 * 2, 256));
}

// Point k of parameter id: anywhere for reals, on a step for switches and lists (whose
// host-side value is then unambiguous).
double pointValue(const ExpectedParam& p, int k) {
  if (p.kind == ExpectedParam::Real) return std::fmod(0.11 * (p.id + 1) + 0.05 * k, 1.0);
  return static_cast<double>((p.id + static_cast<ParamID>(k)) % (p.stepCount() + 1)) /
         p.stepCount();
}

TEST_P(Changes, TheLastPointOfEachQueueReachesTheController) {
  AudioBuffers b(GetParam(), 256);
  ParamChanges changes(300, 16);
  // Offsets run from 0 to 224, inside the block of 256. For real parameters the eight values
  // differ from each other, so stopping at an earlier point than the last is noticed.
  for (const ExpectedParam& want : expectedParams())
    for (int32 k = 0; k < 8; ++k) changes.add(want.id, k * 32, pointValue(want, k));
  b.fillNoise(3, 256);
  ASSERT_EQ(p.process(b.data(256, &changes)), kResultOk);
  for (const ExpectedParam& want : expectedParams())
    EXPECT_NEAR(p.normalized(want.id), pointValue(want, 7), 1e-12) << "parameter " << want.id;
}

TEST_P(Changes, NonFiniteAndOutOfRangePointsAreSanitised) {
  AudioBuffers b(GetParam(), 64);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ParamID gain = bandParam(0, 3);
  const ParamID slope = bandParam(0, 5);
  ParamChanges changes(16, 8);
  // Read before the block is sent, because the two kinds of bad value are treated differently: NaN
  // and infinity leave the old value standing, while finite values outside the range are clamped,
  // 1.7 to 1 and -3 to 0.
  const double outBefore = p.normalized(0);
  const double wetBefore = p.normalized(4);
  changes.add(0, 10, nan);
  changes.add(4, 0, inf);
  changes.add(gain, 0, 1.7);
  changes.add(slope, 0, -3.0);
  b.fillNoise(1, 64);
  ASSERT_EQ(p.process(b.data(64, &changes)), kResultOk);
  EXPECT_TRUE(outputIsFinite(b, 64));
  EXPECT_EQ(p.normalized(0), outBefore) << "a NaN point must be ignored";
  EXPECT_EQ(p.normalized(4), wetBefore) << "an infinite point must be ignored";
  EXPECT_EQ(p.normalized(gain), 1.0);
  EXPECT_EQ(p.normalized(slope), 0.0);
  // Unknown ids are ignored.
  changes.clear();
  changes.add(5000, 0, 0.5);
  changes.add(kParamCount + 1, 0, 0.5);
  EXPECT_EQ(p.process(b.data(64, &changes)), kResultOk);
}

TEST_P(Changes, BypassAutomationKeepsTheAudioFlowing) {
  AudioBuffers b(GetParam(), 128);
  ParamChanges changes(4, 4);
  for (int i = 0; i < 40; ++i) {
    changes.clear();
    // Bypass is off for blocks 0 to 9, on for 10 to 19, and so on. It switches at blocks 10, 20
    // and 30, each time at sample 64, halfway through the block.
    changes.add(kBypassParam, 64, (i / 10) % 2 ? 1.0 : 0.0);
    EXPECT_TRUE(p.run(b, 128, 128, static_cast<uint32_t>(i), &changes));
  }
}

// A program change is a main-thread affair: arriving in process() it changes no parameter.
TEST_P(Changes, ProgramChangesInProcessAreNotAppliedThere) {
  ASSERT_EQ(p.controller->setParamNormalized(0, 0.9), kResultOk);
  ASSERT_EQ(p.controller->setParamNormalized(bandParam(2, 0), 1.0), kResultOk);
  const auto before = p.allNormalized();
  const auto mainThread = std::this_thread::get_id();
  AudioBuffers b(GetParam(), 256);
  ParamChanges changes(4, 4);
  onOtherThread([&] {
    for (int k = 1; k <= 12; ++k) {
      changes.clear();
      changes.add(kPresetParam, 0, k / 12.0);
      b.fillNoise(static_cast<uint32_t>(k), 256);
      EXPECT_EQ(p.process(b.data(256, &changes)), kResultOk);
    }
  });
  const auto after = p.allNormalized();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < kParamCount; ++i)
    EXPECT_EQ(after[i], before[i])
        << "parameter " << i << " changed by a program change in process()";
  EXPECT_EQ(p.handler().callsOffThread(mainThread), 0);
}

TEST_P(Changes, ProgramChangesOnTheMainThreadAreAccepted) {
  AudioBuffers b(GetParam(), 256);
  for (int k = 0; k <= 12; ++k) {
    EXPECT_EQ(p.controller->setParamNormalized(kPresetParam, k / 12.0), kResultOk)
        << "program " << k;
    EXPECT_EQ(p.normalized(kPresetParam), k / 12.0);
    EXPECT_EQ(p.normalized(kBypassParam), 0.0) << "a program never changes Bypass";
    EXPECT_TRUE(p.run(b, 256, 256, static_cast<uint32_t>(k)));
  }
  // Bypass on survives program changes.
  ASSERT_EQ(p.controller->setParamNormalized(kBypassParam, 1.0), kResultOk);
  EXPECT_EQ(p.controller->setParamNormalized(kPresetParam, 5 / 12.0), kResultOk);
  EXPECT_EQ(p.normalized(kBypassParam), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Precision, Changes, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return std::string(sizeName(info.param)); });

// ---- Threads -------------------------------------------------------------------------------

TEST(Threads, ProcessingRunsOnAThreadOtherThanTheSetupThread) {
  for (int32 size : {kSample32, kSample64}) {
    Plugin p;
    ASSERT_TRUE(p.valid());
    ASSERT_TRUE(p.start(44100, 512, size));
    const auto mainThread = std::this_thread::get_id();
    ::testing::AssertionResult ok = ::testing::AssertionSuccess();
    // The outcome is carried out in ok and checked on the main thread, since an ASSERT inside the
    // lambda would leave only the lambda and not the test.
    onOtherThread([&] {
      AudioBuffers b(size, 512);
      ok = p.runAndCheck(b, 512 * 20, 512);
    });
    EXPECT_TRUE(ok) << sizeName(size);
    // Main-thread work between audio runs (an inactive band's frequency, which leaves the
    // audio as it is), then a different audio thread.
    EXPECT_EQ(p.controller->setParamNormalized(7, 0.6), kResultOk);
    onOtherThread([&] {
      AudioBuffers b(size, 512);
      ok = p.runAndCheck(b, 512 * 5, 512);
    });
    EXPECT_TRUE(ok) << sizeName(size);
    EXPECT_EQ(p.handler().callsOffThread(mainThread), 0)
        << "the component handler was called from the audio thread";
  }
}

// Some hosts stop processing from the audio thread; nothing there may call the host.
TEST(Threads, ProcessingStopsFromTheAudioThread) {
  Plugin p;
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 256, kSample64));
  const auto mainThread = std::this_thread::get_id();
  ASSERT_EQ(p.controller->setParamNormalized(kPhaseModeParam, 1.0), kResultOk);
  for (int round = 0; round < 3; ++round) {
    // Starts as a failure, so the check below cannot pass unless the lambda got as far as
    // setProcessing().
    tresult stopped = kResultFalse;
    ::testing::AssertionResult ok = ::testing::AssertionSuccess();
    onOtherThread([&] {
      AudioBuffers b(kSample64, 256);
      ok = p.run(b, 256 * 10, 256);
      stopped = p.processor->setProcessing(false);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(stopped, kResultOk);
    // Turned on the main thread between stop and restart, where work put off by the audio thread
    // may call the host without being counted as off-thread.
    p.runLoop().tick(5);
    ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
  }
  EXPECT_EQ(p.handler().callsOffThread(mainThread), 0)
      << "setProcessing(false) on the audio thread called the host from there";
  p.runLoop().tick(20);
}

// Two instances processing at once on their own threads do not disturb each other.
TEST(Threads, InstancesProcessIndependently) {
  Plugin a, b;
  ASSERT_TRUE(a.valid() && b.valid());
  ASSERT_TRUE(a.start(48000, 256, kSample32));
  ASSERT_TRUE(b.start(96000, 128, kSample64));
  ::testing::AssertionResult okA = ::testing::AssertionSuccess();
  ::testing::AssertionResult okB = ::testing::AssertionSuccess();
  // Both threads process 51200 samples, but rate, block size, precision and the last argument, 11
  // or 99, all differ, so state shared between the instances would spoil at least one output.
  std::thread ta([&] {
    AudioBuffers buf(kSample32, 256);
    okA = a.runAndCheck(buf, 256 * 200, 256, 11);
  });
  std::thread tb([&] {
    AudioBuffers buf(kSample64, 128);
    okB = b.runAndCheck(buf, 128 * 400, 128, 99);
  });
  // Both joins come before the results are read. No ASSERT may be placed between starting the
  // threads and this point: returning early would destroy a joinable std::thread, which ends the
  // whole process.
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

}  // namespace
}  // namespace orvane::host
