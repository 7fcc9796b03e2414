#pragma once
// Our own VST3 host for tests: loads the built bundle with dlopen and drives it through the
// VST3 interfaces the way a Linux host does. Everything a host supplies to a plug-in lives
// here (host context, run loop, component handler, parameter queues, process buffers), so
// later host tests reuse it instead of growing their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace orvane::host {

using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::uint32;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

// ---- Strings -------------------------------------------------------------------------------

std::string toUtf8(const Steinberg::char16* text, size_t maxUnits = 128);
std::u16string toUtf16(const std::string& utf8);

// ---- The bundle ----------------------------------------------------------------------------

// The .so under test: $ORVANE_BUNDLE_SO, else the path the build configured.
std::string bundlePath();

// Every object a host hands to a plug-in must outlive it; these do not count references.
template <class I>
class Unowned : public I {
 public:
  uint32 PLUGIN_API addRef() override { return 1000; }
  uint32 PLUGIN_API release() override { return 1000; }
};

// A Linux run loop whose timers fire only when the test says so. Registrations are
// recorded so tests can tell what the plug-in asked for and when it let go.
class FakeRunLoop : public Unowned<Steinberg::Linux::IRunLoop> {
 public:
  struct Timer {
    Steinberg::Linux::ITimerHandler* handler;
    Steinberg::Linux::TimerInterval interval;
  };
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                          Steinberg::Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                   Steinberg::Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Fires every registered timer once, as the host's loop would after their interval.
  void tick(int times = 1);
  std::vector<Timer> timers() const;
  int registrations() const;
  int unregistrations() const;
  int eventHandlers() const;

 private:
  mutable std::mutex mMutex;
  std::vector<Timer> mTimers;
  std::vector<Steinberg::Linux::IEventHandler*> mHandlers;
  int mRegistrations = 0;
  int mUnregistrations = 0;
};

// A host's frame around an editor view that offers its run loop (a Linux::IRunLoop), as Linux
// hosts do; resizing is the frame's own affair.
template <class Loop = FakeRunLoop>
class RunLoopFrame : public Unowned<Steinberg::IPlugFrame> {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    using Steinberg::FUnknownPrivate::iidEqual;
    if (iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(&loop);
      return Steinberg::kResultOk;
    }
    if (iidEqual(iid, Steinberg::IPlugFrame::iid) || iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = static_cast<Steinberg::IPlugFrame*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }

  Loop loop;
};

// IHostApplication that also hands out a run loop when the plug-in asks for IRunLoop.
class HostContext : public Steinberg::Vst::HostApplication {
 public:
  explicit HostContext(Steinberg::Linux::IRunLoop* runLoop = nullptr) : mRunLoop(runLoop) {}
  void offerRunLoop(Steinberg::Linux::IRunLoop* runLoop) { mRunLoop = runLoop; }
  tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  int runLoopQueries() const { return mRunLoopQueries.load(); }

 private:
  std::atomic<Steinberg::Linux::IRunLoop*> mRunLoop;
  std::atomic<int> mRunLoopQueries{0};
};

// The loaded bundle. One per process: hosts load a module once and keep it.
class Module {
 public:
  using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();
  using EntryProc = bool (*)(void*);
  using ExitProc = bool (*)();
  using FramesProc = uint64_t (*)();

  // Loads and enters the module on first use; a test that cannot load it fails here.
  static Module& get();

  void* handle() const { return mHandle; }
  void* symbol(const char* name) const;
  const std::string& error() const { return mError; }
  bool loaded() const { return mHandle != nullptr && mGetFactory != nullptr; }

  // A new reference to the process-wide factory (GetPluginFactory adds one each call).
  Steinberg::IPtr<Steinberg::IPluginFactory> factory() const;
  GetFactoryProc getFactoryProc() const { return mGetFactory; }
  EntryProc entryProc() const { return mEntry; }
  ExitProc exitProc() const { return mExit; }
  FramesProc framesProc() const { return mFrames; }

  // What this host gives IPluginFactory3::setHostContext; tests may make it offer a run loop.
  HostContext& factoryContext() { return mFactoryContext; }
  FakeRunLoop& factoryRunLoop() { return mFactoryRunLoop; }

 private:
  Module();
  void* mHandle = nullptr;
  GetFactoryProc mGetFactory = nullptr;
  EntryProc mEntry = nullptr;
  ExitProc mExit = nullptr;
  FramesProc mFrames = nullptr;
  std::string mError;
  FakeRunLoop mFactoryRunLoop;
  HostContext mFactoryContext;
};

// The one class the bundle offers.
extern const Steinberg::TUID kOrvaneClassId;

// ---- Component handler ---------------------------------------------------------------------

// Records every call a plug-in makes on its component handler, lock-free, so calls from an
// audio thread are recorded too (and can be found and blamed) without the host itself
// allocating or locking there. It offers IComponentHandler3 (the host's context menus) only
// when a test asks for it, as many hosts offer none.
class RecordingHandler : public Unowned<Steinberg::Vst::IComponentHandler>,
                         public Steinberg::Vst::IComponentHandler2,
                         public Steinberg::Vst::IComponentHandler3 {
 public:
  // ContextMenu: id is the parameter asked for (kNoParamId for none). MenuPopup: value is x
  // and flags y, in the view's coordinates.
  enum class Kind {
    Begin,
    Perform,
    End,
    Restart,
    Dirty,
    RequestOpenEditor,
    StartGroup,
    FinishGroup,
    ContextMenu,
    MenuPopup
  };
  struct Call {
    Kind kind;
    ParamID id;
    ParamValue value;
    int32 flags;
    std::thread::id thread;
  };

  RecordingHandler();
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1000; }
  uint32 PLUGIN_API release() override { return 1000; }
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
  tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
  tresult PLUGIN_API startGroupEdit() override;
  tresult PLUGIN_API finishGroupEdit() override;
  Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(Steinberg::IPlugView* view,
                                                             const ParamID* paramId) override;

  void offerContextMenus(bool offer) { mOffersMenus = offer; }
  // The view the last context menu was made for, and the references the plug-in still holds
  // on the menus it was given (0 once it released each).
  Steinberg::IPlugView* lastMenuView() const { return mMenuView; }
  int menuReferences() const { return mMenu.references(); }

  // Hosts may answer a query for their Linux run loop here too, some only later on.
  void offerRunLoop(Steinberg::Linux::IRunLoop* runLoop) { mRunLoop = runLoop; }
  int runLoopQueries() const { return mRunLoopQueries.load(); }

  std::vector<Call> calls() const;
  int count(Kind kind) const;
  // Calls made on any thread but the given one.
  int callsOffThread(std::thread::id thread) const;
  void clear();

 private:
  void record(Kind kind, ParamID id, ParamValue value, int32 flags);

  // The host's menu: no items of its own; popping it up is recorded and returns at once.
  class Menu : public Steinberg::Vst::IContextMenu {
   public:
    explicit Menu(RecordingHandler& owner) : mOwner(owner) {}
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++mRefs); }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(--mRefs); }
    int32 PLUGIN_API getItemCount() override { return 0; }
    tresult PLUGIN_API getItem(int32, Item&, Steinberg::Vst::IContextMenuTarget**) override;
    tresult PLUGIN_API addItem(const Item&, Steinberg::Vst::IContextMenuTarget*) override;
    tresult PLUGIN_API removeItem(const Item&, Steinberg::Vst::IContextMenuTarget*) override;
    tresult PLUGIN_API popup(Steinberg::UCoord x, Steinberg::UCoord y) override;
    int references() const { return mRefs.load(); }

   private:
    RecordingHandler& mOwner;
    std::atomic<int> mRefs{0};
  };

  std::atomic<bool> mOffersMenus{false};
  std::atomic<Steinberg::IPlugView*> mMenuView{nullptr};
  Menu mMenu{*this};
  static constexpr size_t kCapacity = 1 << 16;
  std::unique_ptr<Call[]> mCalls;
  std::atomic<size_t> mCount{0};
  std::atomic<Steinberg::Linux::IRunLoop*> mRunLoop{nullptr};
  std::atomic<int> mRunLoopQueries{0};
};

// ---- Parameter changes ---------------------------------------------------------------------

// Capacity is fixed up front: a plug-in reads (and may add to) these on the audio thread.
class ParamQueue : public Unowned<Steinberg::Vst::IParamValueQueue> {
 public:
  explicit ParamQueue(int capacity = 1024);
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return mCount; }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  void reset(ParamID id) {
    mId = id;
    mCount = 0;
  }

 private:
  struct Point {
    int32 offset;
    ParamValue value;
  };
  ParamID mId = 0;
  int32 mCount = 0;
  std::vector<Point> mPoints;
};

class ParamChanges : public Unowned<Steinberg::Vst::IParameterChanges> {
 public:
  explicit ParamChanges(int maxParams = 512, int maxPointsPerParam = 1024);
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  int32 PLUGIN_API getParameterCount() override { return mUsed; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id,
                                                                int32& index) override;
  // Host side: appends a point to the queue of id, opening the queue if needed.
  void add(ParamID id, int32 sampleOffset, ParamValue value);
  void clear() { mUsed = 0; }

 private:
  std::vector<ParamQueue> mQueues;
  int32 mUsed = 0;
};

// ---- Audio buffers -------------------------------------------------------------------------

// How a host presents the sidechain ("Aux") bus in ProcessData.
enum class AuxBuffers {
  Omitted,     // numInputs = 1
  NoChannels,  // bus present with 0 channels
  Mono,        // 1 channel
  Stereo,      // 2 channels
};

// Host-side buffers for the three audio buses, in either precision, with ProcessData over
// them. Storage is sized once; building ProcessData allocates nothing.
class AudioBuffers {
 public:
  AudioBuffers(int32 symbolicSampleSize, int maxFrames, AuxBuffers aux = AuxBuffers::Stereo);

  int32 sampleSize() const { return mSampleSize; }
  int maxFrames() const { return mMaxFrames; }
  int auxChannels() const;
  // bus 0 main, bus 1 aux.
  int inputChannels(int bus) const { return bus == 0 ? 2 : auxChannels(); }

  // Writes input sample i of a channel; 32-bit buffers store it rounded to float.
  void setInput(int bus, int channel, int frame, double value);
  double input(int bus, int channel, int frame) const;
  double output(int channel, int frame) const;
  // The main input as it was when data() was last built.
  double reference(int channel, int frame) const { return mReference[channel][frame]; }
  // Deterministic noise in [-1, 1], different per bus, channel and seed.
  void fillNoise(uint32_t seed, int frames);
  void fillSilence();
  // Poisons the outputs so a plug-in that writes nothing cannot pass as correct.
  void poisonOutputs();
  // Outputs share the main input's memory (in-place processing).
  void setInPlace(bool inPlace);

  // A process context (transport state, position) goes with every call unless switched off.
  void setTransport(bool playing, double sampleRate);
  void setContext(bool present) { mUseContext = present; }

  // ProcessData for one call of n frames; pointers stay valid until the next call. Keeps a
  // copy of the main input as it is now, which the output is later checked against.
  Steinberg::Vst::ProcessData& data(int frames, Steinberg::Vst::IParameterChanges* in = nullptr,
                                    Steinberg::Vst::IParameterChanges* out = nullptr);

 private:
  void relink();
  int32 mSampleSize;
  int mMaxFrames;
  AuxBuffers mAux;
  bool mInPlace = false;
  std::vector<std::vector<double>> mIn64, mOut64;  // [main L, main R, aux L, aux R], [L, R]
  std::vector<std::vector<float>> mIn32, mOut32;
  std::vector<double*> mInPtr64[2], mOutPtr64;
  std::vector<float*> mInPtr32[2], mOutPtr32;
  Steinberg::Vst::AudioBusBuffers mInputs[2];
  Steinberg::Vst::AudioBusBuffers mOutputs[1];
  std::vector<std::vector<double>> mReference;
  bool mUseContext = true;
  int64_t mPosition = 0;
  Steinberg::Vst::ProcessContext mContext{};
  Steinberg::Vst::ProcessData mData;
};

// What the output must be for the given input, frame by frame. Until the band processing
// lands the plug-in passes the main input through unchanged: bit-exact in 64-bit, and in
// 32-bit exact after float -> double -> float. Relax this one predicate when that changes.
::testing::AssertionResult outputIsExpected(const AudioBuffers& buffers, int frames,
                                            int firstFrame = 0);
::testing::AssertionResult outputIsSilent(const AudioBuffers& buffers, int frames);
::testing::AssertionResult outputIsFinite(const AudioBuffers& buffers, int frames);

// ---- Real-time guard hooks -----------------------------------------------------------------

// The real-time test binary installs these; every process() call made through Plugin runs
// between them. Elsewhere they do nothing.
struct RealtimeHooks {
  void (*enter)() = nullptr;
  void (*exit)() = nullptr;
};
void setRealtimeHooks(RealtimeHooks hooks);
RealtimeHooks realtimeHooks();

// ---- One plug-in instance ------------------------------------------------------------------

// Where the host offers its Linux run loop: the context given to the factory
// (IPluginFactory3::setHostContext), the context given to initialize, both or neither.
enum class RunLoopAt { Nowhere, Factory, Initialize, Both };

struct HostOptions {
  RunLoopAt runLoop = RunLoopAt::Initialize;
  bool componentHandler = true;
};

// One instance, driven like a host does; the destructor walks back whatever state it is in
// (processing off, inactive, terminated, released).
class Plugin {
 public:
  enum class State { Created, Initialized, SetUp, Active, Processing };

  explicit Plugin(HostOptions options = {});
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool valid() const { return component != nullptr; }
  State state() const { return mState; }

  tresult initialize();
  tresult setup(double sampleRate, int maxBlock, int32 symbolicSampleSize,
                int32 processMode = Steinberg::Vst::kRealtime);
  tresult setActive(bool active);
  tresult setProcessing(bool processing);
  tresult terminate();
  // initialize (if needed), setupProcessing, setActive(true), setProcessing(true).
  ::testing::AssertionResult start(double sampleRate, int maxBlock, int32 symbolicSampleSize);
  // setProcessing(false), setActive(false): back to set-up.
  ::testing::AssertionResult stop();

  // process() between the real-time hooks.
  tresult process(Steinberg::Vst::ProcessData& data);
  // Runs `total` frames through in calls of `block` frames, checking each call's output
  // against outputIsExpected; the input is fresh noise per call.
  ::testing::AssertionResult runAndCheck(AudioBuffers& buffers, int total, int block,
                                         uint32_t seed = 1);
  // The same without the output predicate: each call must succeed and leave finite output.
  ::testing::AssertionResult run(AudioBuffers& buffers, int total, int block, uint32_t seed = 1,
                                 Steinberg::Vst::IParameterChanges* changes = nullptr);

  // Host-side conveniences.
  int32 parameterCount() const;
  ParamValue normalized(ParamID id) const;
  std::vector<ParamValue> allNormalized() const;  // ids 0 .. count-1 by index
  // getState into a fresh memory stream; the bytes, or empty on failure.
  std::vector<uint8_t> saveState(tresult* result = nullptr) const;
  tresult loadState(const std::vector<uint8_t>& bytes);
  std::string paramString(ParamID id, ParamValue normalized, tresult* result = nullptr) const;

  Steinberg::IPtr<Steinberg::Vst::IComponent> component;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

  HostContext& context() { return mContext; }
  FakeRunLoop& runLoop() { return mRunLoop; }
  RecordingHandler& handler() { return mHandler; }

 private:
  HostOptions mOptions;
  Steinberg::IPtr<Steinberg::IPluginFactory> mFactory;
  FakeRunLoop mRunLoop;
  HostContext mContext;
  RecordingHandler mHandler;
  State mState = State::Created;
};

// Runs fn on a new thread and waits for it (the "audio thread" of a test).
void onOtherThread(const std::function<void()>& fn);

// ---- Expected parameter table --------------------------------------------------------------

struct ExpectedParam {
  ParamID id;
  std::string title;
  enum Kind { Real, Switch, List } kind;
  double min, max, def;
  bool exponential;
  std::vector<std::string> texts;  // lists and switches
  int32 stepCount() const { return kind == Real ? 0 : static_cast<int32>(texts.size()) - 1; }
  double defaultNormalized() const;
  double toPlain(double normalized) const;
  double toNormalized(double plain) const;
};

// Ids 0 .. 229 in order.
const std::vector<ExpectedParam>& expectedParams();
constexpr ParamID kParamCount = 230;
constexpr ParamID kPresetParam = 230;
constexpr ParamID kBypassParam = 2;
constexpr ParamID kPhaseModeParam = 3;
const std::vector<std::string>& factoryPresetNames();
inline ParamID bandParam(int band, int field) {
  return static_cast<ParamID>(5 + 14 * band + field);
}

// ---- Streams -------------------------------------------------------------------------------

// A memory stream with knobs for host behaviours a plug-in must cope with.
class TestStream : public Unowned<Steinberg::IBStream> {
 public:
  explicit TestStream(std::vector<uint8_t> bytes = {}) : mBytes(std::move(bytes)) {}
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override;
  tresult PLUGIN_API tell(Steinberg::int64* pos) override;

  std::vector<uint8_t>& bytes() { return mBytes; }
  int64_t position() const { return mPos; }
  void setPosition(int64_t pos) { mPos = pos; }
  int maxReadPerCall = 0;   // > 0: reads deliver at most this many bytes
  bool failWrites = false;  // writes report failure and store nothing
  int writeLimit = -1;      // >= 0: total bytes accepted before writes come up short

 private:
  std::vector<uint8_t> mBytes;
  int64_t mPos = 0;
};

}  // namespace orvane::host
