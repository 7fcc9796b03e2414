#pragma once

#include "dsp/Sections.h"

namespace orvane {

// The digital stages of a Bell, shelf or Tilt before they are packed into sections: at most
// two second-order stages and two first-order stages (room for three).
struct GainStages {
  // The most biquads they pack into: each second-order stage, and the first-order ones in pairs.
  static constexpr int kPacked = 4;

  int biquadCount = 0;
  int firstCount = 0;
  Biquad biquads[2];
  Biquad firsts[3];
};

}  // namespace orvane
