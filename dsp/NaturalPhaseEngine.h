#pragma once
// The correcting FIR of Natural Phase: after the IIR bands, a short FIR centred on tap L
// turns the running sections' response into the analog prototypes' (magnitude and phase),
// at a fixed delay of `latency()` samples. Redesigns run on the audio thread, paced over
// 10 ms in steps of at most 128 bins, and swap in with a 10 ms cross-fade.
//
// Every buffer is sized once, at construction, for the largest rate class, so `prepare` may
// be reached from the audio thread without allocating. Until the first `prepare` the engine
// passes audio through untouched.

#include "dsp/NaturalPhaseDesign.h"
#include "records/ParamRecords.h"

namespace orvane {

// Natural Phase's latency, the FIR's centre tap, at a sample rate.
constexpr int naturalPhaseLatency(double sampleRate) {
  return sampleRate < 64000.0 ? 32 : sampleRate < 128000.0 ? 64 : 128;
}

class NaturalPhaseEngine {
 public:
  using Matrix = NaturalPhaseDesign::Matrix;

  NaturalPhaseEngine() = default;
  NaturalPhaseEngine(const NaturalPhaseEngine&) = delete;
  NaturalPhaseEngine& operator=(const NaturalPhaseEngine&) = delete;

  // Sizes the engine for the rate and resets; never while `process` runs; allocates nothing.
  void prepare(double sampleRate);
  // Clears the history and abandons a design; the next sample designs completely first.
  void reset();
  // bands: the processor's sixteen bands (gains already scaled); left and right in place.
  void process(const BandParams* bands, double* left, double* right, int n);

  // The delay L, the FIR length 2L + 1, the transform size and the samples of a design
  // period and of a cross-fade, for the prepared rate.
  int latency() const { return latencySamples; }
  int taps() const { return tapCount; }
  int fftSize() const { return transformSize; }
  int interval() const { return period; }
  // The channel mode of the FIR set in use (as `NaturalPhaseDesign::begin` returns it).
  int mode() const { return modes[front]; }
  // A paced redesign is under way; a cross-fade to a new design runs.
  bool designing() const { return paced; }
  bool crossFading() const { return fadeLeft > 0; }

 private:
  // What a comparison looks at; `slope` is the effective slope.
  struct BandKey {
    bool active = false;
    int type = 0;
    int slope = 0;
    int placement = 0;
    double freq = 0.0;
    double gain = 0.0;
    double q = 0.0;
  };

  static constexpr int kMaxTaps = NaturalPhaseDesign::kMaxTaps;
  static constexpr int kFirLength = NaturalPhaseDesign::kFirLength;

  static BandKey keyOf(const BandParams& band);
  // Compares with `seen` and overwrites it with all sixteen bands.
  bool changed(const BandParams* bands);
  void beginDesign(const BandParams* bands);
  // The output pair of tap set `set` for the history at `writePos`.
  void convolve(int set, double& outLeft, double& outRight) const;
  void rotate();

  bool prepared = false;
  int latencySamples = 32;
  int tapCount = 65;
  int transformSize = 512;
  BandKey seen[kBandCount];
  alignas(16) double firs[3][4][kFirLength] = {};
  int modes[3] = {0, 0, 0};
  int front = 0;
  int previous = 1;
  int back = 2;
  alignas(16) double history[2][2 * kMaxTaps] = {};
  alignas(16) double historyShifted[2][2 * kMaxTaps + 2] = {};
  int writePos = 0;
  int period = 480;
  int countdown = 0;
  int fadeLeft = 0;
  bool designNow = true;
  bool paced = false;
  int elapsed = 0;
  NaturalPhaseDesign design;
};

}  // namespace orvane
