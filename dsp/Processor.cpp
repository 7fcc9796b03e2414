#include "dsp/Processor.h"

#include <cmath>
#include <cstring>

namespace orvane {

void Processor::prepare(double sr, int) {
  sampleRate = sr;
  sidechainPresent.store(false, std::memory_order_relaxed);
  postedMode.exchange(-1);
  switchReady.exchange(false);
}

void Processor::process(const double* const* inputs, double* const* outputs, int n,
                        const double* const*) {
  if (n <= 0) return;
  for (int c = 0; c < 2; ++c) {
    if (outputs[c] != inputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(n));
    // Non-finite samples never leave the processor.
    double probe = 0.0;
    for (int i = 0; i < n; ++i) probe += outputs[c][i] * 0.0;
    if (probe != 0.0) {  // NaN when any sample is not finite
      for (int i = 0; i < n; ++i)
        if (!std::isfinite(outputs[c][i])) outputs[c][i] = 0.0;
    }
  }
}

int32_t Processor::tailFor(const Params&, double) { return 0; }

}  // namespace orvane
