// The real-time guard: this binary links RealtimeSanitizer's runtime, and every process()
// call made through Plugin runs inside a real-time section. An allocation, free, lock or
// other blocking call there (in the plug-in, the C++ runtime it calls, or our host) ends the
// process with a report, which fails the test. Setup calls stay outside the sections.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "TestHost.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tests/support/Noise.h"

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Installed before any test runs, including those of ProcessTest.cpp linked into this binary.
const bool kGuardInstalled = [] {
  setRealtimeHooks({&__rtsan_realtime_enter, &__rtsan_realtime_exit});
  return true;
}();

// ---- The guard itself ----------------------------------------------------------------------

class RealtimeGuard : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RealtimeGuard, IsInstalled) {
  EXPECT_TRUE(kGuardInstalled && realtimeHooks().enter != nullptr);
}

TEST_F(RealtimeGuard, LetsAllocationsOutsideARealtimeSectionPass) {
  void* volatile p = std::malloc(64);
  std::free(p);
  __rtsan_realtime_enter();
  __rtsan_realtime_exit();
  void* volatile q = std::malloc(64);
  std::free(q);
}

TEST_F(RealtimeGuard, CatchesAnAllocationInTheHost) {
  EXPECT_DEATH(
      {
        __rtsan_realtime_enter();
        void* volatile p = std::malloc(64);
        std::free(p);
        __rtsan_realtime_exit();
      },
      "Real-time violation.*malloc");
}

TEST_F(RealtimeGuard, CatchesALockInTheHost) {
  EXPECT_DEATH(
      {
        std::mutex m;
        __rtsan_realtime_enter();
        m.lock();
        m.unlock();
        __rtsan_realtime_exit();
      },
      "Real-time violation.*pthread_mutex_lock");
}

// The point of the guard: its interceptors see what the dlopen'ed bundle does. Creating an
// instance takes the construction lock and allocates inside the bundle; the host does
// nothing in the section but make the call. (The rt.Guard.* CTests show the same for whole
// runs, for a lock and for an allocation.)
TEST_F(RealtimeGuard, SeesIntoTheBundle) {
  auto factory = Module::get().factory();
  ASSERT_TRUE(factory) << Module::get().error();
  EXPECT_DEATH(
      {
        void* obj = nullptr;
        __rtsan_realtime_enter();
        factory->createInstance(kOrvaneClassId, IComponent::iid, &obj);
        __rtsan_realtime_exit();
      },
      "Real-time "
      "violation.*(malloc|calloc|realloc|posix_memalign|aligned_alloc|pthread_mutex_lock)");
}

// ---- Parameter storms ----------------------------------------------------------------------

// Every one of the 230 parameters changes every 32 samples, with values that flip switches,
// walk lists end to end and sweep reals, plus program changes and flush calls.
void fillStorm(ParamChanges& changes, int frames, orvane::test::Noise& noise, bool programChange) {
  changes.clear();
  uint32_t word = 0;
  for (ParamID id = 0; id < kParamCount; ++id) {
    for (int32 offset = 0; offset < std::max(frames, 1); offset += 32) {
      word = noise.word();
      // Over 2^24 - 1, so that the top of every range is reached too.
      const double v = static_cast<double>(word >> 8) / 16777215.0;
      changes.add(id, offset, v);
    }
  }
  if (programChange) changes.add(kPresetParam, 0, static_cast<double>(word % 13) / 12.0);
}

enum class Aux { Off, Mono, Stereo };

using StormCase = std::tuple<int32, Aux>;
class Storm : public ::testing::TestWithParam<StormCase> {};

TEST_P(Storm, AudioThreadNeverAllocatesOrLocks) {
  // Named values, not a structured binding: C++17 lets no lambda capture those.
  const int32 size = std::get<0>(GetParam());
  const Aux aux = std::get<1>(GetParam());
  Plugin p({RunLoopAt::Both});
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  SpeakerArrangement ins[] = {SpeakerArr::kStereo,
                              aux == Aux::Mono ? SpeakerArr::kMono : SpeakerArr::kStereo};
  SpeakerArrangement outs[] = {SpeakerArr::kStereo};
  ASSERT_EQ(p.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
  ASSERT_EQ(p.component->activateBus(kAudio, kInput, 1, aux != Aux::Off), kResultTrue);
  ASSERT_TRUE(p.start(48000, 512, size));

  const AuxBuffers buffers = aux == Aux::Off    ? AuxBuffers::Stereo
                             : aux == Aux::Mono ? AuxBuffers::Mono
                                                : AuxBuffers::Stereo;
  std::atomic<bool> done{false};
  ::testing::AssertionResult audio = ::testing::AssertionSuccess();
  std::thread audioThread([&] {
    AudioBuffers b(size, 1500, buffers);
    b.setTransport(true, 48000);
    ParamChanges changes(kPresetParam + 1, 64);
    ParamChanges output(kPresetParam + 1, 64);  // room for whatever the plug-in reports
    orvane::test::Noise seed(12345);
    const int blocks[] = {256, 512, 1, 37, 333, 1500 /* above the maximum */, 0, 64};
    for (int i = 0; i < 480 && audio; ++i) {
      const int n = blocks[i % 8];
      fillStorm(changes, n, seed, i % 5 == 0);
      output.clear();
      b.fillNoise(static_cast<uint32_t>(i), n);
      const tresult r = p.process(b.data(n, &changes, &output));
      if (r != kResultOk)
        audio = ::testing::AssertionFailure() << "process returned " << r;
      else
        audio = outputIsFinite(b, n);
      if (i % 10 == 9) {  // a flush: parameters only
        ProcessData flush;
        flush.symbolicSampleSize = size;
        flush.inputParameterChanges = &changes;
        fillStorm(changes, 0, seed, false);
        p.process(flush);
      }
    }
    done = true;
  });
  // Meanwhile the main thread does what a host's main thread does.
  int tick = 0;
  while (!done) {
    p.runLoop().tick();
    Module::get().factoryRunLoop().tick();
    p.controller->setParamNormalized(static_cast<ParamID>(tick % kParamCount), (tick % 7) / 6.0);
    (void)p.processor->getLatencySamples();
    (void)p.processor->getTailSamples();
    ++tick;
    std::this_thread::yield();
  }
  audioThread.join();
  EXPECT_TRUE(audio);
}

std::string stormName(const ::testing::TestParamInfo<StormCase>& info) {
  static const char* const aux[] = {"SidechainOff", "SidechainMono", "SidechainStereo"};
  return std::string(std::get<0>(info.param) == kSample64 ? "64bit_" : "32bit_") +
         aux[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(All, Storm,
                         ::testing::Combine(::testing::Values(kSample32, kSample64),
                                            ::testing::Values(Aux::Off, Aux::Mono, Aux::Stereo)),
                         stormName);

// The sidechain switched on and off between activations, the host swapping precision too,
// with storms in every configuration and processing stopped from the audio thread.
TEST(StormAcrossReconfiguration, AudioThreadNeverAllocatesOrLocks) {
  Plugin p({RunLoopAt::Initialize});
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  orvane::test::Noise seed(99);
  for (int round = 0; round < 8; ++round) {
    const bool sidechain = round % 2 == 1;
    const int32 size = (round / 2) % 2 ? kSample64 : kSample32;
    const double rate = round < 4 ? 44100 : 96000;
    ASSERT_EQ(p.component->activateBus(kAudio, kInput, 1, sidechain), kResultTrue);
    ASSERT_TRUE(p.start(rate, 256, size));
    ::testing::AssertionResult audio = ::testing::AssertionSuccess();
    onOtherThread([&] {
      AudioBuffers b(size, 256, sidechain ? AuxBuffers::Stereo : AuxBuffers::NoChannels);
      ParamChanges changes(kPresetParam + 1, 16);
      for (int i = 0; i < 60 && audio; ++i) {
        fillStorm(changes, 256, seed, i % 7 == 0);
        b.fillNoise(seed.word(), 256);
        if (p.process(b.data(256, &changes)) != kResultOk)
          audio = ::testing::AssertionFailure();
        else
          audio = outputIsFinite(b, 256);
      }
      // A host may stop processing from its audio thread: what runs then must be audio-safe.
      __rtsan_realtime_enter();
      p.processor->setProcessing(false);
      __rtsan_realtime_exit();
    });
    EXPECT_TRUE(audio) << "round " << round;
    p.runLoop().tick(3);
    ASSERT_EQ(p.setActive(false), kResultOk);
  }
}

}  // namespace
}  // namespace orvane::host
