#pragma once
// The plug-in: one object that the host sees as component, processor and controller.

#include <atomic>
#include <cstdint>

#include "dsp/Processor.h"
#include "framework/IPlugVST3.h"
#include "framework/IPlugVST3View.h"
#include "plugin/FrameRing.h"
#include "plugin/ListenMessage.h"
#include "plugin/ParamAccess.h"
#include "plugin/Params.h"
#include "plugin/PresetLoad.h"
#include "plugin/State.h"
#include "plugin/ViewSettings.h"

class OrvaneEQ : public iplug::IPlugVST3 {
 public:
  // The host's view of the editor: snaps host sizes to whole points within the limits.
  class View : public iplug::IPlugVST3View<iplug::IPlugVST3> {
   public:
    View(OrvaneEQ& plug);
    ~View() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    OrvaneEQ* owner;
  };

  explicit OrvaneEQ(const iplug::InstanceInfo& info);
  ~OrvaneEQ() override;

  void OnParamChange(int paramIdx) override;
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* pData) override;
  void OnUIOpen() override;
  void OnUIClose() override;
  void OnIdle() override;
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  void OnReset() override;
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API
  getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                        Steinberg::Vst::ParamValue& valueNormalized) override;

  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
  void OnParentWindowResize(int width, int height) override;
  bool EditorResize(int width, int height) override;
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  void OnRestoreState() override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

  int32_t phaseModeParam() const;
  // Stores 230 plain values (stepped and clamped) and reports every parameter as changed.
  void setParams(const std::vector<double>& values);
  // Tells the host its project is modified.
  void stateChanged() { SetDirtyFlag(); }
  orvane::state::View editorView() const;
  void setEditorView(const orvane::state::View& view, const orvane::analyzer::Settings& settings);
  // The editor's layout function: builds the editor in graphics, or re-lays it out.
  void layoutEditorIn(iplug::igraphics::IGraphics& graphics);

 private:
  orvane::Params currentParams() const;
  void updateTail();
  // The Preset parameter names the current preset when it is a factory one; true when its
  // value changed.
  bool followCurrentPreset();
  // Main thread: the host restored a state or set a parameter itself. With a run loop the
  // idle timer keeps up; without one the tail is kept here, and a new Phase Mode is applied at
  // once while the host is not processing, or else posted to the processor's fade with its
  // latency reported (kLatencyChanged) at once.
  void hostChangedParams();
  // What a reset does with the mode: applied, posted, its latency reported when it differs,
  // the tail recomputed.
  void applyMode(int32_t mode);
  // A reset the audio thread ran leaves its mode to the main thread.
  void settleDeferredReset();

  orvane::ui::ViewSettings viewSettings;
  orvane::ui::DelegateAccess access;
  orvane::ui::PresetLoad mPresets;
  View* view = nullptr;  // not owned; cleared when the host releases it
  int hostResizes = 0;   // host resizes of the open editor, so a resize request sees its answer
  orvane::Params tailParams;
  bool tailValid = false;
  orvane::Processor processor;
  orvane::analyzer::FrameRing ring;
  std::atomic<bool> sidechainConnected{false};
  int32_t appliedMode = 0;
  std::atomic<int32_t> processCount{0};
  int32_t lastProcessCount = 0;
  int32_t idleTicks = 0;
  std::atomic<int32_t> paramChanges{1};
  int32_t lastParamChanges = 0;
  int32_t quietBlocks = 0;
  // A reset on the audio thread leaves the mode it posted here for the next idle tick.
  std::atomic<int32_t> resetModeForIdle{-1};
};

// Analyser frames captured by every instance in the process.
extern std::atomic<uint64_t> gAnalyzerFrames;

namespace orvane {

// The host-facing configuration of the plug-in.
iplug::Config pluginConfig();

}  // namespace orvane
