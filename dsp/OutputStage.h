#pragma once
// The last stage of the signal path: wet/dry mix, output gain and the bypass cross-fade
// towards the dry input, which is delayed by the chain's latency so both stay aligned.

#include <cstdint>

#include "dsp/DelayRing.h"
#include "dsp/ParameterSmoother.h"

namespace orvane {

class OutputStage {
 public:
  // The target for one chunk of at most 256 samples.
  struct Settings {
    double wet = 1.0;     // 0 to 1
    double gainDb = 0.0;  // Output Gain, or the auto-gain level
    bool bypass = false;
    int32_t latency = 0;  // delay of the processed signal in samples
  };

  static constexpr int kMaxChunk = 256;
  static constexpr int kRingSize = 1024;
  static constexpr int kMaxDelay = 768;  // leaves room for a whole chunk in the ring

  // Sizes the fades for the rate and resets.
  void prepare(double sampleRate);
  // Silent rings; the next `process` adopts its settings without a fade.
  void reset();

  // Whether `process` will read the dry rings for this chunk with these settings.
  bool readsDry(const Settings& settings) const;

  // Copies samples `from` to n − 1 of both input channels into the dry rings, at the
  // positions of the chunk that `process` will handle next.
  void capture(const double* const* inputs, int n, int from);

  // Processes n samples of both channels in place; `gains`, when not null, receives the
  // linear output gain used for each sample.
  void process(double* const* channels, int n, const Settings& settings, double* gains);

 private:
  // The dry input; the write position is the current chunk's first sample.
  DelayRing<2, kRingSize> dry;
  double wet = 1.0;
  double gainDb = 0.0;
  double gainLinear = 1.0;
  double bypassFade = 0.0;  // 0 processed, 1 fully bypassed
  ParameterSmoother smoother;
  double bypassStep = 1.0;
  bool first = true;
};

}  // namespace orvane
