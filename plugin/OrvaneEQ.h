#pragma once
// The plug-in: one object that the host sees as component, processor and controller.

#include <atomic>
#include <cstdint>

#include "dsp/Processor.h"
#include "framework/IPlugVST3.h"
#include "plugin/Params.h"

class OrvaneEQ : public iplug::IPlugVST3 {
 public:
  explicit OrvaneEQ(const iplug::InstanceInfo& info);
  ~OrvaneEQ() override;

  void OnParamChange(int paramIdx) override;
  void OnParamChangeUI(int paramIdx, iplug::EParamSource source) override;
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* pData) override;
  void OnIdle() override;
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  void OnReset() override;
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;

  int32_t phaseModeParam() const;

 private:
  orvane::Params currentParams() const;
  void updateTail();

  orvane::Params tailParams;
  bool tailValid = false;
  orvane::Processor processor;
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

constexpr int32_t kListenTag = 1;

struct ListenMessage {
  int32_t mode;
  int32_t band;
};

// The host-facing configuration of the plug-in.
iplug::Config pluginConfig();

}  // namespace orvane
