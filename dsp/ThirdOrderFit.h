#pragma once

#include "dsp/Sections.h"

namespace orvane {

// A second-order analog section approximated by a biquad followed by a real first-order
// stage. `ok` is false when the fit could not be factored into stable, real stages.
struct ThirdOrderFit {
  Biquad second;
  Biquad first;
  bool ok = false;
};

}  // namespace orvane
