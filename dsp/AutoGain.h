#pragma once
// The level that compensates the mean power gain of the bands' static settings over the
// audio range. Band responses are cached and recomputed only when a band's key changes.
// One instance per thread: the processor's on the audio thread, the output knob's on the
// main thread.

#include <array>
#include <cstdint>

#include "records/ParamRecords.h"

namespace orvane {

class AutoGain {
 public:
  static constexpr int kFrequencies = 96;

  // The auto-gain level in dB, −30 to 30. Gains are taken as passed (a caller that wants
  // Gain Scale applied passes scaled gains); the bands' gain-scale fields are not read.
  double db(const std::array<BandParams, kBandCount>& bands, double fs);

 private:
  struct Entry {
    bool active = false;
    int32_t type = 0;
    double freq = 0.0;
    double gain = 0.0;
    double q = 0.0;
    int32_t slope = 0;
    double power[kFrequencies] = {};  // |H|² at the analysis frequencies
  };

  Entry entries[kBandCount];
  double sampleRate = 0.0;  // the rate the cache was computed for
  double level = 0.0;
};

}  // namespace orvane
