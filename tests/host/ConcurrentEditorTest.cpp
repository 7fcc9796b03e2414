// The audio thread and the editor at once, as every host session has them: the built bundle's
// process() runs without pause on a second thread (noise, automation, Phase Mode flips,
// transport starts and stops, the sidechain coming and going) while the main thread works the
// editor in its X window, makes the host's own calls and closes and reopens the editor, for
// ORVANE_CONCURRENT_SECONDS (3 s unless set; a ThreadSanitizer run sets more).

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

// Last: Xlib's macros would break the headers above.
#include "XWindowHost.h"

namespace {

using namespace Steinberg;
using orvane::host::AudioBuffers;
using orvane::host::AuxBuffers;
using orvane::host::bandParam;
using orvane::host::expectedParams;
using orvane::host::ParamChanges;
using orvane::host::Plugin;
using orvane::host::RecordingHandler;
using Kind = RecordingHandler::Kind;

constexpr int kMaxBlock = 512;
constexpr uint64_t kRingFrames = 65536;
constexpr int16 kKeyReturn = 4;
constexpr Vst::ParamID kOutputGain = 0, kAutoGain = 1, kBypass = 2, kPhaseMode = 3, kWet = 4;
constexpr Vst::ParamID kGainScale = 229;

double runSeconds() {
  const char* text = std::getenv("ORVANE_CONCURRENT_SECONDS");
  if (!text) return 3.0;
  char* end = nullptr;
  const double s = std::strtod(text, &end);
  return end != text && std::isfinite(s) && s > 0.0 ? s : 3.0;
}

// One automated parameter: every `every` blocks the host sends the next of `values`.
struct Lane {
  Vst::ParamID id;
  int every;
  std::vector<double> values;  // normalised
};

// Plain values spread evenly from lo to hi, as the parameter's normalised values.
Lane lane(Vst::ParamID id, int every, double lo, double hi, int count) {
  const auto& p = expectedParams()[id];
  Lane l{id, every, {}};
  for (int i = 0; i < count; ++i)
    l.values.push_back(p.toNormalized(lo + (hi - lo) * i / std::max(count - 1, 1)));
  return l;
}

// What the host automates: the phase mode, bypass now and then, Gain Scale, and bands 8 to 15
// through every type, with dynamics and the external sidechain switched on and off. Their
// frequencies stay below 300 Hz, well away from the node the editor drags at 1 kHz.
std::vector<Lane> automation() {
  std::vector<Lane> lanes = {lane(kPhaseMode, 40, 0, 1, 2),
                             Lane{kBypass, 60, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                             lane(kGainScale, 3, 50, 150, 9)};
  for (int b = 8; b < 16; ++b) {
    const double types = double(expectedParams()[bandParam(b, 1)].stepCount());
    lanes.push_back(lane(bandParam(b, 0), 100, 1, 1, 1));
    lanes.push_back(lane(bandParam(b, 1), 50 + b, 0, types, int(types) + 1));
    lanes.push_back(lane(bandParam(b, 2), 2, 20 + 10 * b, 250, 7));
    lanes.push_back(lane(bandParam(b, 3), 3, -12, 12, 5));
    lanes.push_back(lane(bandParam(b, 4), 5, 0.3, 6, 4));
    lanes.push_back(lane(bandParam(b, 7), 70 + b, 0, 1, 2));
    lanes.push_back(lane(bandParam(b, 13), 90 + b, 0, 1, 2));
  }
  return lanes;
}

// The host's audio thread: block after block with no pause, never waiting for the main thread;
// what the main thread learns of it is in atomics. Stopped (and joined) by its destructor.
class AudioThread {
 public:
  AudioThread(Plugin& plugin, std::vector<Lane> lanes) : mPlugin(plugin), mLanes(std::move(lanes)) {
    mThread = std::thread([this] { run(); });
  }
  ~AudioThread() { stop(); }

  void stop() {
    mStop.store(true, std::memory_order_release);
    if (mThread.joinable()) mThread.join();
  }
  void automate(bool on) { mAutomate.store(on, std::memory_order_release); }
  uint64_t blocks() const { return mBlocks.load(std::memory_order_acquire); }
  // Returns once the audio thread has finished `n` more blocks: the main thread may wait for
  // the audio thread, never the other way round.
  void await(uint64_t n) const {
    const uint64_t target = blocks() + n;
    while (blocks() < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  uint64_t failedCalls() const { return mFailed.load(); }
  uint64_t nonFiniteSamples() const { return mNonFinite.load(); }

 private:
  void run() {
    // The sidechain as hosts present it: stereo, mono, a bus without channels, no bus at all.
    AudioBuffers stereo(Vst::kSample64, kMaxBlock, AuxBuffers::Stereo);
    AudioBuffers mono(Vst::kSample64, kMaxBlock, AuxBuffers::Mono);
    AudioBuffers empty(Vst::kSample64, kMaxBlock, AuxBuffers::NoChannels);
    AudioBuffers omitted(Vst::kSample64, kMaxBlock, AuxBuffers::Omitted);
    AudioBuffers* const buffers[] = {&stereo, &mono, &empty, &omitted};
    ParamChanges changes(int(mLanes.size()), 2);
    constexpr int kSizes[] = {256, 64, kMaxBlock, 1, 0, 333, 128, 17};
    for (uint64_t block = 0; !mStop.load(std::memory_order_acquire); ++block) {
      if (block % 150 == 0)
        for (AudioBuffers* b : buffers) b->setTransport((block / 150) % 2 == 0, 48000);
      AudioBuffers& b = *buffers[(block / 97) % 4];
      const int n = kSizes[block % 8];
      b.fillNoise(uint32_t(block), n);
      changes.clear();
      if (mAutomate.load(std::memory_order_acquire)) {
        for (const Lane& l : mLanes)
          if (block % uint64_t(l.every) == 0)
            changes.add(l.id, n / 2, l.values[(block / uint64_t(l.every)) % l.values.size()]);
      }
      if (mPlugin.process(b.data(n, &changes)) != kResultOk) mFailed.fetch_add(1);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
          if (!std::isfinite(b.output(ch, i))) mNonFinite.fetch_add(1);
      mBlocks.fetch_add(1, std::memory_order_release);
    }
  }

  Plugin& mPlugin;
  const std::vector<Lane> mLanes;
  std::atomic<bool> mStop{false}, mAutomate{true};
  std::atomic<uint64_t> mBlocks{0}, mFailed{0}, mNonFinite{0};
  std::thread mThread;
};

// Every gesture the editor began it also ended, each end after its begin.
::testing::AssertionResult gesturesClosed(const std::vector<RecordingHandler::Call>& calls) {
  std::vector<int> open(orvane::host::kParamCount + 1, 0);
  for (const RecordingHandler::Call& c : calls) {
    if (c.kind != Kind::Begin && c.kind != Kind::End) continue;
    if (c.id >= open.size())
      return ::testing::AssertionFailure() << "a gesture of parameter " << c.id;
    if (c.kind == Kind::Begin) {
      ++open[c.id];
    } else if (--open[c.id] < 0) {
      return ::testing::AssertionFailure()
             << "parameter " << c.id << "'s gesture ended before it began";
    }
  }
  for (size_t id = 0; id < open.size(); ++id)
    if (open[id] != 0)
      return ::testing::AssertionFailure() << "parameter " << id << "'s gesture is still open";
  return ::testing::AssertionSuccess();
}

int count(const std::vector<RecordingHandler::Call>& calls, Kind kind, Vst::ParamID id) {
  int n = 0;
  for (const RecordingHandler::Call& c : calls) n += c.kind == kind && c.id == id;
  return n;
}

class ConcurrentEditor : public orvane::host::XWindowTest {
 protected:
  void SetUp() override {
    XWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(plugin.component->activateBus(Vst::kAudio, Vst::kInput, 1, true), kResultTrue);
    ASSERT_TRUE(plugin.start(48000, kMaxBlock, Vst::kSample64));
  }

  // One turn of the host's loop: the editor's descriptors and timers, and the plug-in's idle
  // timer at its 20 ms.
  void service() {
    frame->loop.turn();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastIdle >= std::chrono::milliseconds(20)) {
      plugin.runLoop().tick();
      lastIdle = now;
    }
  }
  // Turns the loop a millisecond apart until done says so; false when it never did. The wait
  // is generous: under ThreadSanitizer every frame takes many times as long.
  template <class Done>
  bool serviceUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void serviceTurns(int n) {
    for (int i = 0; i < n; ++i) service();
  }
  void setPlain(Vst::ParamID id, double plain) {
    plugin.controller->setParamNormalized(id, expectedParams()[id].toNormalized(plain));
  }
  std::vector<RecordingHandler::Call> calls() { return plugin.handler().calls(); }

  void cycle(int i);

  std::chrono::steady_clock::time_point lastIdle{};
  // Stops before the plug-in (a member of the base) goes.
  std::unique_ptr<AudioThread> audio;

  uint64_t fewestBlocksPerOpening = ~uint64_t(0);
};

// How an opening ends: after every drag was released, or with a node or a knob still held.
enum class Closing { Released, MidNodeDrag, MidKnobDrag };

// One opening of the editor, from the host setting band 0 up to the editor's close.
void ConcurrentEditor::cycle(int i) {
  const Closing closing = Closing(i % 3);
  plugin.handler().clear();
  // Band 0 a Bell at 1 kHz and 0 dB, its node at warp 0 and dB range 12 in the 1280 x 720
  // editor, whose graph fills (0, 32) to (1186, 720); WET at 100 %.
  setPlain(bandParam(0, 0), 1);
  setPlain(bandParam(0, 1), 0);
  setPlain(bandParam(0, 2), 1000);
  setPlain(bandParam(0, 3), 0);
  setPlain(kWet, 100);
  const int nodeX = int(std::lround(1186.0 * std::log(1000.0 / 15.0) / std::log(2000.0))),
            nodeY = 32 + 688 / 2;
  // The knobs' centres (column x 1192, 82 wide; WET from y 38, GAIN SCALE from y 118, 76 high).
  const int knobX = 1233, wetY = 76, gainScaleY = 156;

  IPtr<IPlugView> view = owned(plugin.controller->createView(Vst::ViewType::kEditor));
  ASSERT_TRUE(view);
  view->setFrame(frame.get());
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame->window), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  const Window editor = frame->editorWindow();
  ASSERT_NE(editor, 0u);
  const uint64_t blocksAtOpen = audio->blocks();
  const uint64_t framesAtOpen = orvane::host::Module::get().framesProc()();
  ASSERT_TRUE(serviceUntil([&] { return orvane::host::isGrip(frame->pixel(editor, 1277, 717)); }))
      << "opening " << i << " drew no frame";

  // A value typed into WET: a click on its value text opens the field 260 ms later; the host
  // passes the keys through the view, which takes them once the field shows.
  frame->button(editor, true, Button1, knobX, wetY - 12);
  frame->button(editor, false, Button1, knobX, wetY - 12, Button1Mask);
  ASSERT_TRUE(serviceUntil([&] { return view->onKeyDown('5', 0, 0) == kResultTrue; }))
      << "no field opened";
  EXPECT_EQ(view->onKeyDown('0', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kKeyReturn, 0), kResultTrue);
  EXPECT_EQ(plugin.normalized(kWet), 0.5);
  EXPECT_EQ(count(calls(), Kind::Perform, kWet), 1);

  // The phase menu opened and a mode picked (the pick writes only when the mode shown
  // differs, which the audio thread's automation decides).
  frame->button(editor, true, Button1, 1044, 15);
  frame->button(editor, false, Button1, 1044, 15, Button1Mask);
  serviceTurns(1);
  const int row = 43 + 18 * (i % 2);
  frame->button(editor, true, Button1, 1044, row);
  frame->button(editor, false, Button1, 1044, row, Button1Mask);
  serviceTurns(1);

  // The host's own calls while the editor shows: values, and Auto Gain on every other
  // opening, which makes the OUTPUT knob design bands on this thread as the audio thread does.
  setPlain(bandParam(1, 0), 1);
  setPlain(bandParam(1, 2), 3000 + 500 * (i % 7));
  setPlain(bandParam(1, 3), -6 + i % 13);
  setPlain(kOutputGain, -3 + i % 7);
  setPlain(kAutoGain, i % 2);
  setPlain(kPhaseMode, (i / 2) % 2);
  serviceTurns(1);

  // The state the host saves while the audio thread automates is one it can restore: once
  // the automation is held, restoring it and saving again gives the same bytes.
  tresult saved = kResultFalse;
  const std::vector<uint8_t> during = plugin.saveState(&saved);
  ASSERT_EQ(saved, kResultOk);
  if (i % 2) {
    EXPECT_EQ(plugin.loadState(during), kResultOk) << "restored while automated";
  }
  audio->automate(false);
  audio->await(2);
  EXPECT_EQ(plugin.loadState(during), kResultOk);
  EXPECT_EQ(plugin.saveState(), during) << "opening " << i;
  audio->automate(true);
  serviceTurns(1);

  // The GAIN SCALE knob dragged 40 px up from below its value text, as the host automates it.
  frame->button(editor, true, Button1, knobX, gainScaleY + 14);
  frame->motion(editor, knobX, gainScaleY - 6, Button1Mask);
  frame->motion(editor, knobX, gainScaleY - 26, Button1Mask);
  ASSERT_TRUE(serviceUntil([&] { return count(calls(), Kind::Perform, kGainScale) > 0; }));
  if (closing != Closing::MidKnobDrag) {
    frame->button(editor, false, Button1, knobX, gainScaleY - 26, Button1Mask);
    ASSERT_TRUE(serviceUntil([&] { return count(calls(), Kind::End, kGainScale) == 1; }));

    // Band 0's node dragged by (60, -20).
    frame->button(editor, true, Button1, nodeX, nodeY);
    frame->motion(editor, nodeX + 30, nodeY - 10, Button1Mask);
    frame->motion(editor, nodeX + 60, nodeY - 20, Button1Mask);
    const Vst::ParamID freq = bandParam(0, 2), gain = bandParam(0, 3);
    ASSERT_TRUE(serviceUntil([&] { return count(calls(), Kind::Perform, freq) > 0; }))
        << "the node did not move";
    if (closing != Closing::MidNodeDrag) {
      frame->button(editor, false, Button1, nodeX + 60, nodeY - 20, Button1Mask);
      ASSERT_TRUE(serviceUntil([&] {
        const std::vector<RecordingHandler::Call> c = calls();
        return count(c, Kind::End, freq) == 1 && count(c, Kind::End, gain) == 1;
      }));
      // The pressed band's panel opened below the graph (a Bell's, 990 x 213 units at scale
      // 0.828, centred over the graph, 18 px above its bottom): SOLO (271, 101, 108, 28) pressed
      // makes the audio thread listen to band 0 until the editor closes. The button's face
      // (42, 45, 51) shows 5 units inside its left edge.
      const auto panelX = [](double u) {
        return int(std::lround((1186.0 - 990.0 * 0.828) / 2 + u * 0.828));
      };
      const int soloX = panelX(271 + 54), faceX = panelX(271 + 5);
      const int soloY = int(std::lround(720.0 - 18.0 - 213.0 * 0.828 + (101 + 14) * 0.828));
      ASSERT_TRUE(serviceUntil([&] { return frame->pixel(editor, faceX, soloY) == 0x2A2D33u; }))
          << "no panel";
      frame->button(editor, true, Button1, soloX, soloY);
      frame->button(editor, false, Button1, soloX, soloY, Button1Mask);
      serviceTurns(1);
    }
  }

  // The editor read the analyser's frames as the audio thread wrote them: more than the
  // ring holds went through it.
  ASSERT_TRUE(serviceUntil(
      [&] { return orvane::host::Module::get().framesProc()() - framesAtOpen > kRingFrames; }));
  fewestBlocksPerOpening = std::min(fewestBlocksPerOpening, audio->blocks() - blocksAtOpen);

  ASSERT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
  view = nullptr;
  EXPECT_TRUE(frame->children().empty());
  EXPECT_TRUE(frame->loop.timers.empty());
  EXPECT_TRUE(gesturesClosed(calls())) << "opening " << i;
}

TEST_F(ConcurrentEditor, TheAudioThreadRunsOnWhileTheEditorAndTheHostWork) {
  audio = std::make_unique<AudioThread>(plugin, automation());
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(runSeconds());
  // At least one opening for each way of closing, however short the time.
  int openings = 0;
  while (openings < 3 || std::chrono::steady_clock::now() < end) {
    ASSERT_NO_FATAL_FAILURE(cycle(openings));
    ++openings;
  }
  const uint64_t blocks = audio->blocks();
  audio->stop();
  EXPECT_GT(fewestBlocksPerOpening, 0u) << "some opening ran with no audio at all";
  EXPECT_EQ(audio->failedCalls(), 0u);
  EXPECT_EQ(audio->nonFiniteSamples(), 0u);
  // Nothing the host's loop still runs after the last close begins a gesture.
  serviceTurns(3);
  EXPECT_TRUE(gesturesClosed(calls()));
  RecordProperty("openings", openings);
  RecordProperty("blocks", std::to_string(blocks));
}

}  // namespace
