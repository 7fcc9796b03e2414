#pragma once
// Two further ways of turning an analog section into digital stages: the matched bell,
// designed directly from frequency, gain and Q, and the third-order fit, whose extra pole
// and zero let the digital magnitude follow the analog one closely up to half the sample
// rate. Pure except for a lock-free, process-wide cache of fit frequencies per sample rate.

#include "dsp/Sections.h"
#include "dsp/ThirdOrderFit.h"

namespace orvane {

// The fit points of a matched bell and what the fit takes from them alone, which depend on
// frequency, Q and rate but not on gain: a band whose gain alone moves keeps them.
struct BellGrid {
  bool valid = false;
  double f0 = 0.0;
  double q = 0.0;
  double fs = 0.0;
  int count = 0;
  double w[24] = {};
  double sines[24] = {};
  double x[24] = {};      // w / w0
  double rr[24] = {};     // (1 − x²)²
  double rest[24] = {};   // 1 − sin²
  double cross[24] = {};  // 4·sin²·(1 − sin²)
  double sc = 0.0;        // sin² at the band frequency (at most π)
  // The economical design's prototype check keeps its points over the band frequency here
  // too, for holdF0 at holdFs (a NaN never matches).
  double holdF0 = 0.0;
  double holdFs = 0.0;
  double holdX[24] = {};
};

// Always designed as a boost; a cut is the exact inverse of the boost of the same size.
// grid (may be null) is used when it was made for f0, q and fs, and remade otherwise.
Biquad matchedBell(double f0, double gainDb, double q, double fs, BellGrid* grid = nullptr);
// The same with boost = 10^(|gainDb|/40) from a caller that has it already.
Biquad matchedBell(double f0, double gainDb, double q, double fs, BellGrid* grid, double boost);

// `reference` (may be null) pulls the target towards that biquad's squared magnitude by
// `weight` in [0, 1].
ThirdOrderFit fitThird(const AnalogSection& section, double f0, double fs, const Biquad* reference,
                       double weight);

// How many of the cache's slots hold a sample rate; for tests and diagnostics.
int cachedFitRates();

}  // namespace orvane
