#pragma once
// One object that is the VST3 component, audio processor and edit controller of a plug-in.
// A plug-in derives from it and overrides the On… hooks; everything the host calls lands here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/IByteChunk.h"
#include "framework/IEditorDelegate.h"
#include "framework/IParam.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace iplug {

using sample = double;

struct InstanceInfo {};

struct Config {
  int nParams = 0;
  int nPresets = 0;
  const char* channelIOStr = "2-2";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;
  int uniqueID = 0;
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  int plugType = 0;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
  const char* appGroupID = "";
};

enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kUnknown };
enum ERoute { kInput, kOutput };

class IPlugVST3 : public Steinberg::Vst::EditControllerEx1,
                  public Steinberg::Vst::IComponent,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public IEditorDelegate,
                  public igraphics::IGEditorDelegate {
 public:
  using tresult = Steinberg::tresult;
  using int32 = Steinberg::int32;
  using uint32 = Steinberg::uint32;
  // Makes the editor's graphics for the delegate at (width, height), frames per second and
  // draw scale; called each time the host attaches the view.
  using MakeGraphicsFunc = std::function<std::unique_ptr<igraphics::IGraphics>(
      igraphics::IGEditorDelegate& delegate, int width, int height, int fps, float scale)>;
  // Builds the editor in the graphics, and re-lays it out after every resize.
  using LayoutFunc = std::function<void(igraphics::IGraphics* graphics)>;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  // ---- Hooks for the plug-in -----------------------------------------------------------------
  // Host setupProcessing (after storing rate and block size) and setProcessing(false).
  virtual void OnReset() {}
  // Every 20 ms on the main thread, from the host's run loop.
  virtual void OnIdle() {}
  virtual void OnParamChange(int /*paramIdx*/) {}
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/) {}
  // Four input channels (main L/R, sidechain L/R) and two outputs, never more than the
  // prepared block size.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  virtual bool OnMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*pData*/) {
    return false;
  }
  // The default state is every parameter's plain value as a double.
  virtual bool SerializeState(IByteChunk& chunk) const;
  // Returns the position after what was read, or -1 (and changes nothing) when rejected.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  // After a restore: push values to the editor, mirror them host-side, tell the host.
  virtual void OnRestoreState();
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  virtual void OnParentWindowResize(int /*width*/, int /*height*/) {}
  bool EditorResize(int /*width*/, int /*height*/) override { return true; }

  // ---- Services for the plug-in --------------------------------------------------------------
  IParam* GetParam(int idx) override {
    return idx >= 0 && idx < NParams() ? &mParams[idx] : nullptr;
  }
  const IParam* GetParam(int idx) const override {
    return idx >= 0 && idx < NParams() ? &mParams[idx] : nullptr;
  }
  int NParams() const { return static_cast<int>(mParams.size()); }
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  // Stores the latency before telling the host, which may read it back inside the restart.
  void SetLatency(int samples);
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  void SetTailSize(int samples) { mTailSize.store(samples, std::memory_order_relaxed); }
  int GetTailSize() const { return mTailSize.load(std::memory_order_relaxed); }
  // Input channels 0, 1: main; 2, 3: sidechain. Valid inside ProcessBlock.
  bool IsChannelConnected(ERoute direction, int chIdx) const;
  bool GetTransportIsRunning() const { return mTransportRunning; }
  const std::string& GetHostName() const { return mHostName; }
  bool HostIsWaveLab() const;
  bool OnMainThread() const { return std::this_thread::get_id() == mMainThread; }
  // Between the host's setProcessing(true) and setProcessing(false).
  bool IsProcessing() const { return mProcessing.load(std::memory_order_relaxed); }

  // The editor size the framework remembers for the next opening: int32 width | int32 height |
  // float32 draw scale, little-endian.
  void SerializeEditorSize(IByteChunk& chunk) const;
  // Takes a size record; an open editor would be resized to it.
  bool UnserializeEditorSize(const IByteChunk& chunk);
  void SetEditorSize(int width, int height) {
    mEditorWidth = width;
    mEditorHeight = height;
  }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  bool HasGraphics() const { return mGraphics != nullptr; }
  // The open editor's graphics, or null.
  igraphics::IGraphics* GetUI() const { return mGraphics.get(); }

  // The editor: installed by the plug-in's constructor, used by the view.
  void SetMakeGraphicsFunc(MakeGraphicsFunc func) { mMakeGraphicsFunc = std::move(func); }
  void SetLayoutFunc(LayoutFunc func) { mLayoutFunc = std::move(func); }
  // The view was attached to the host's X11 window: graphics at the Config's default size
  // within its limits, 60 fps, draw scale 1, resized to the remembered size, laid out,
  // OnUIOpen, then the frame timer on runLoop. False (nothing open) when an editor is already
  // open or the window fails.
  bool OpenEditor(void* parent, Steinberg::Linux::IRunLoop* runLoop);
  // The view the open editor lives in, which the host's context menus are made for; the view
  // sets it once the editor is open, and closing the editor forgets it.
  void SetEditorView(Steinberg::IPlugView* view) { mEditorView = view; }
  // OnUIClose, the size remembered, the timer and events stopped, the graphics destroyed with
  // every control, and any host gesture the editor left open ended. Nothing when none is open.
  void CloseEditor();

  // A key the host passed to the view (VST3 key, virtual key code and modifiers): true when
  // the open editor took it.
  bool OnHostKey(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers,
                 bool isUp);

  // Factory presets, offered to the host as the program list "Factory Presets".
  bool MakePresetFromChunk(const char* name, const IByteChunk& chunk);
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  // Loads preset idx (main thread only); false, and nothing changed, when it cannot.
  bool RestorePreset(int idx);
  // The program-change parameter names preset idx; true when its value changed. The host
  // learns of it with the next kParamValuesChanged restart.
  bool SetCurrentPresetIndex(int idx);

  // Editor delegate: edits from the editor, synchronous (the parameter holds the value on return).
  // Gestures are counted per parameter, so an editor closed mid-drag can end its own.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  double GetParamDefaultNormalized(int paramIdx) const override;
  // Bound controls follow the stored value every frame: automation stored on the audio thread
  // reaches them through the parameter's atomic, without a lock or a hand-over queue.
  bool GetParamNormalized(int paramIdx, double& normalized) const override;
  IEditorDelegate* GetEditorDelegate() override { return this; }
  // The host's own menu for the parameter (IComponentHandler3), at view coordinates; nothing
  // when the host offers none or no editor view is attached.
  void PopupHostContextMenuForParam(int paramIdx, float x, float y) override;
  void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0,
                              const void* pData = nullptr) override;
  // Pushes every value to the open editor's bound controls at once (main thread only).
  void SendCurrentParamValuesFromDelegate();
  void OnParamReset(EParamSource source);
  // Copies every parameter's normalised value to the host-side parameter objects.
  void UpdateParams();
  // Tells the host its project is modified.
  void SetDirtyFlag();
  void RestartComponent(int32 flags);

  // ---- FUnknown ------------------------------------------------------------------------------
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return EditControllerEx1::addRef(); }
  uint32 PLUGIN_API release() override { return EditControllerEx1::release(); }

  // ---- IPluginBase ---------------------------------------------------------------------------
  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  // ---- IComponent ----------------------------------------------------------------------------
  tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                               Steinberg::Vst::BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                int32 index, Steinberg::Vst::BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                    Steinberg::Vst::RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                 int32 index, Steinberg::TBool state) override;
  tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  // One object serves component and controller, so one state serves both.
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // ---- IAudioProcessor -----------------------------------------------------------------------
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                                       Steinberg::Vst::SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override;

  // ---- IProcessContextRequirements -----------------------------------------------------------
  // The framework reads the transport state and nothing else of the process context.
  uint32 PLUGIN_API getProcessContextRequirements() override;

  // ---- IEditController -----------------------------------------------------------------------
  tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  // The handler may offer the host's run loop, now or once the host is further along.
  tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex,
                                      Steinberg::Vst::ParameterInfo& info) override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                        Steinberg::Vst::ParamValue value) override;
  tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                           Steinberg::Vst::ParamValue valueNormalized,
                                           Steinberg::Vst::String128 string) override;
  tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag,
                                           Steinberg::Vst::TChar* string,
                                           Steinberg::Vst::ParamValue& valueNormalized) override;

  // The program-change parameter's id: the first after the plug-in's own.
  Steinberg::Vst::ParamID PresetParamId() const {
    return static_cast<Steinberg::Vst::ParamID>(NParams());
  }

  // Where the idle timer can run, best first: the factory's host context, initialize's
  // context, the component handler, the editor views' frames (the first still set). The timer
  // sits on the best one available, and moves (never registered twice) when that one goes or
  // a better one comes.
  enum class RunLoopSource { Factory, Initialize, Handler, Frame };
  void OfferRunLoop(RunLoopSource source, Steinberg::Linux::IRunLoop* runLoop);
  // The source no longer offers this loop (another may have taken its place since). Each
  // view's frame offers and withdraws its own loop.
  void WithdrawRunLoop(RunLoopSource source, Steinberg::Linux::IRunLoop* runLoop);
  // Asks the component handler again: some hosts answer only once their editor code ran.
  void LookForRunLoop();
  bool HasRunLoop() const { return mRunLoop != nullptr; }
  Steinberg::Linux::IRunLoop* GetRunLoop() const { return mRunLoop.get(); }
  // The platform window's scale; 1 without an editor.
  double GetPlatformWindowScale() const {
    return mGraphics ? double(mGraphics->GetPlatformWindowScale()) : 1.0;
  }

 protected:
  const Config mConfig;

 private:
  struct Preset {
    std::string name;
    IByteChunk chunk;
  };

  void ProcessPieces(Steinberg::Vst::ProcessData& data, int sidechainChannels);
  void ResizeScratch(int frames);
  void ApplyInputParameterChanges(Steinberg::Vst::IParameterChanges* changes);
  void TimerTick();
  void MoveIdleTimer();
  void StopIdleTimer();
  tresult SetParamNormalizedFromHost(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value);

  std::vector<IParam> mParams;
  std::vector<Preset> mPresets;
  Steinberg::Vst::BusList mAudioInputs;
  Steinberg::Vst::BusList mAudioOutputs;
  std::thread::id mMainThread;
  std::string mHostName;

  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  int mSampleSize = Steinberg::Vst::kSample32;
  bool mActive = false;
  std::atomic<bool> mProcessing{false};
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  float mEditorScale = 1.0f;
  std::atomic<int> mLatency{0};
  std::atomic<int> mTailSize{0};
  // Written on the main thread, read on the audio thread.
  std::atomic<bool> mAuxActive{false};
  std::atomic<int> mAuxChannels{2};
  // Valid only inside ProcessBlock.
  int mSidechainChannels = 0;
  bool mTransportRunning = false;

  // Host-sized conversion and silence buffers, sized outside the audio thread.
  int mScratchFrames = 0;
  std::vector<double> mScratch;

  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  std::unique_ptr<igraphics::IGraphics> mGraphics;
  Steinberg::IPlugView* mEditorView = nullptr;  // not owned
  bool mOpeningEditor = false;
  bool mClosingEditor = false;
  // Open host gestures begun from the editor, per parameter.
  std::vector<int> mUIGestures;

  // A restart asked for while the host handles one waits for it to return.
  bool mRestarting = false;
  int32 mPendingRestart = 0;

  std::unique_ptr<igraphics::IEventLoop::IRegistration> mIdleTimer;
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoop;
  // One slot per source before the frames; the frames' loops in the order they were offered.
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoops[static_cast<int>(RunLoopSource::Frame)];
  std::vector<Steinberg::IPtr<Steinberg::Linux::IRunLoop>> mFrameRunLoops;
  bool mInTimer = false;
};

}  // namespace iplug
