#pragma once
// The signal path of one instance: prepared from the main thread (or the thread that stops
// processing), run on the audio thread in chunks of at most 256 samples. Fields shared with
// other threads are atomics.

#include <atomic>
#include <cstdint>

#include "dsp/AutoGain.h"
#include "dsp/DelayRing.h"
#include "dsp/Listener.h"
#include "dsp/NaturalPhaseEngine.h"
#include "dsp/OutputStage.h"
#include "dsp/ZeroLatencyEngine.h"
#include "records/ParamRecords.h"

namespace orvane {

// Output peaks: raised by the audio thread, taken by the editor's meter with an exchange.
struct PeakMeter {
  std::atomic<float> left{0.0f};
  std::atomic<float> right{0.0f};
};

// Per band the current dynamic gain change and the largest one held since it was cleared.
struct GainChanges {
  std::atomic<float> current[kBandCount] = {};
  std::atomic<float> held[kBandCount] = {};
};

// The latency of a phase mode at a sample rate: Natural Phase's FIR; Zero Latency has none.
constexpr int latencyOf(int32_t phaseMode, double sampleRate) {
  return phaseMode == 1 ? naturalPhaseLatency(sampleRate) : 0;
}

class Processor {
 public:
  static constexpr int kChunk = 256;

  Processor() = default;
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  void prepare(double sampleRate, int maxBlockSize);
  // inputs and outputs: two channels of n samples (they may be the same buffers); sidechain:
  // two read-only channels, or null.
  void process(const double* const* inputs, double* const* outputs, int n,
               const double* const* sidechain);
  static int32_t tailFor(const Params& params, double sampleRate);
  // A new parameter snapshot from the block entry: Gain Scale applied to the band gains, the
  // sidechain wishes noted, and the band walk restarted. Audio thread.
  void takeSnapshot(const Params& p);

  // Shared with the plug-in and the editor.
  std::atomic<int32_t> postedMode{-1};   // posted by the main thread, -1 none
  std::atomic<bool> switchReady{false};  // faded out for a mode switch, waiting for a post
  PeakMeter meter;
  std::atomic<int32_t> listenRequest{0};  // (mode << 4) | band
  GainChanges gainChanges;
  bool transportWasRunning = false;  // written by the plug-in's block entry
  std::atomic<bool> sidechainPresent{false};

 private:
  enum class SwitchState : int32_t {
    Idle = 0,
    FadingOut = 1,
    SilentWaiting = 2,
    SilentSettling = 3,
    FadingIn = 4,
  };

  // Delays the listen signal and its weight by the latency (at most 128) to meet the output.
  static constexpr int kListenRing = 129;
  enum ListenChannel { kListenLeft, kListenRight, kListenWeight };

  void start();
  void updateSidechainPresent(const double* const* sidechain, int n);
  void holdGainChanges();
  void listenBlend(double* const* outputs, int c, int latency, const double* gains);
  void advanceSwitch(double* const* outputs, int n);
  void recover();
  // The band's dynamic gain in dB as the zero-latency engine holds it.
  float dynamicGainDb(int band) const;

  Params params;
  ZeroLatencyEngine zeroLatency;
  NaturalPhaseEngine naturalPhase;
  int32_t activeMode = 0;
  SwitchState switchState = SwitchState::Idle;
  int32_t attemptedMode = -1;
  int32_t pendingMode = -1;
  int32_t switchCounter = 0;
  double switchGain = 1.0;
  bool needsStart = true;
  bool resumeSwitch = false;
  OutputStage outputStage;
  AutoGain autoGain;
  Listener listener;
  DelayRing<3, kListenRing> listenRing;
  int32_t listenIdle = 0;
  bool rangePositive[kBandCount] = {};
  int32_t sidechainHold = 0;
  bool sidechainWanted = false;
  bool sidechainRelevant = false;
  double sampleRate = 48000.0;
  double autoGainDb = 0.0;
  int32_t autoGainCountdown = 0;
};

}  // namespace orvane
