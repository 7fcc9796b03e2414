// The 20 ms idle timer on the host's Linux run loop: where the plug-in finds the loop, and
// that the timer is gone before the host may release the instance.

#include <atomic>
#include <thread>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

int timersOf(const FakeRunLoop& loop) { return static_cast<int>(loop.timers().size()); }

TEST(IdleTimer, RegistersA20msTimerOnTheInitializeContextsRunLoop) {
  Plugin p({RunLoopAt::Initialize});
  ASSERT_TRUE(p.valid());
  EXPECT_EQ(timersOf(p.runLoop()), 0) << "no timer before initialize";
  ASSERT_EQ(p.initialize(), kResultOk);
  auto timers = p.runLoop().timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].interval, 20u);
  p.runLoop().tick(50);
  ASSERT_EQ(p.terminate(), kResultOk);
  EXPECT_EQ(timersOf(p.runLoop()), 0) << "the timer must be unregistered by terminate";
  EXPECT_EQ(p.runLoop().unregistrations(), p.runLoop().registrations());
}

TEST(IdleTimer, PrefersTheFactoryContextsRunLoop) {
  FakeRunLoop& shared = Module::get().factoryRunLoop();
  const int before = timersOf(shared);
  {
    Plugin p({RunLoopAt::Both});
    ASSERT_TRUE(p.valid());
    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_EQ(timersOf(shared), before + 1);
    EXPECT_EQ(timersOf(p.runLoop()), 0) << "one timer per instance, on the factory's loop";
    for (const auto& t : shared.timers()) EXPECT_EQ(t.interval, 20u);
    shared.tick(10);
    ASSERT_EQ(p.terminate(), kResultOk);
    EXPECT_EQ(timersOf(shared), before);
  }
  EXPECT_EQ(timersOf(shared), before);
}

TEST(IdleTimer, UsesTheFactoryContextAlone) {
  FakeRunLoop& shared = Module::get().factoryRunLoop();
  const int before = timersOf(shared);
  Plugin p({RunLoopAt::Factory});
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(p.initialize(), kResultOk);
  EXPECT_EQ(timersOf(shared), before + 1);
  shared.tick(5);
  ASSERT_EQ(p.terminate(), kResultOk);
  EXPECT_EQ(timersOf(shared), before);
}

TEST(IdleTimer, EveryInstanceHasItsOwnTimer) {
  FakeRunLoop& shared = Module::get().factoryRunLoop();
  const int before = timersOf(shared);
  auto a = std::make_unique<Plugin>(HostOptions{RunLoopAt::Factory});
  auto b = std::make_unique<Plugin>(HostOptions{RunLoopAt::Factory});
  ASSERT_EQ(a->initialize(), kResultOk);
  ASSERT_EQ(b->initialize(), kResultOk);
  EXPECT_EQ(timersOf(shared), before + 2);
  a.reset();
  EXPECT_EQ(timersOf(shared), before + 1);
  shared.tick(5);  // b's timer still fires, a's is gone
  b.reset();
  EXPECT_EQ(timersOf(shared), before);
}

TEST(IdleTimer, WorksWithoutAnyRunLoop) {
  Plugin p({RunLoopAt::Nowhere});
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(p.start(48000, 128, kSample64));
  AudioBuffers b(kSample64, 128);
  EXPECT_TRUE(p.runAndCheck(b, 128 * 10, 128));
  EXPECT_EQ(timersOf(p.runLoop()), 0);
}

// A host frame for the editor view that offers its own run loop.
class Frame : public RunLoopFrame<> {
 public:
  tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

// Some hosts answer for their run loop only at the component handler, and only once their
// editor code has run: the timer goes there and stays when the editor's frame goes away.
TEST(IdleTimer, MovesToTheHandlersRunLoopAndNeverRunsTwice) {
  Plugin p({RunLoopAt::Nowhere});
  ASSERT_EQ(p.initialize(), kResultOk);
  FakeRunLoop handlerLoop;
  Frame frame;
  auto total = [&] { return timersOf(handlerLoop) + timersOf(frame.loop) + timersOf(p.runLoop()); };
  EXPECT_EQ(total(), 0);
  {
    IPtr<IPlugView> view = owned(p.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    view->setFrame(&frame);
    EXPECT_EQ(timersOf(frame.loop), 1);
    // The host's editor code ran: from now on its handler answers.
    p.handler().offerRunLoop(&handlerLoop);
    frame.loop.tick(3);
    view->setFrame(nullptr);
    EXPECT_EQ(timersOf(handlerLoop), 1) << "the idle timer stopped with the frame";
    EXPECT_EQ(total(), 1);
    // A frame that comes back does not take the timer from a loop that lasts.
    view->setFrame(&frame);
    EXPECT_EQ(timersOf(handlerLoop), 1);
    EXPECT_EQ(total(), 1);
  }
  handlerLoop.tick(3);
  EXPECT_EQ(total(), 1);
  ASSERT_EQ(p.terminate(), kResultOk);
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(handlerLoop.registrations(), handlerLoop.unregistrations());
  EXPECT_EQ(frame.loop.registrations(), frame.loop.unregistrations());
}

TEST(IdleTimer, TakesTheHandlersRunLoopWhenNothingBetterIsOffered) {
  struct Case {
    RunLoopAt context;
    bool onHandler;
  };
  for (const Case& c : {Case{RunLoopAt::Nowhere, true}, Case{RunLoopAt::Initialize, false}}) {
    FakeRunLoop handlerLoop;
    Plugin p({c.context});
    p.handler().offerRunLoop(&handlerLoop);
    ASSERT_EQ(p.initialize(), kResultOk);
    EXPECT_EQ(timersOf(handlerLoop), c.onHandler ? 1 : 0);
    EXPECT_EQ(timersOf(p.runLoop()), c.onHandler ? 0 : 1);
    ASSERT_EQ(p.terminate(), kResultOk);
    EXPECT_EQ(timersOf(handlerLoop), 0);
  }
}

// Idle work on the main thread (including a phase-mode request it may act on) while the
// audio thread runs; neither side may call the host from the wrong thread.
TEST(IdleTimer, TicksWhileAudioRuns) {
  Plugin p({RunLoopAt::Initialize});
  ASSERT_TRUE(p.start(48000, 256, kSample32));
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  ::testing::AssertionResult audio = ::testing::AssertionSuccess();
  std::thread t([&] {
    AudioBuffers b(kSample32, 256);
    for (int i = 0; i < 200 && audio; ++i) audio = p.run(b, 256, 256, i);
    done = true;
  });
  int ticks = 0;
  while (!done) {
    p.runLoop().tick();
    if (++ticks == 20) p.controller->setParamNormalized(kPhaseModeParam, 1.0);
    if (ticks == 60) p.controller->setParamNormalized(kPhaseModeParam, 0.0);
    std::this_thread::yield();
  }
  t.join();
  p.runLoop().tick(30);
  EXPECT_TRUE(audio);
  EXPECT_EQ(p.handler().callsOffThread(mainThread), 0)
      << "the plug-in called its component handler from the audio thread";
}

}  // namespace
}  // namespace orvane::host
