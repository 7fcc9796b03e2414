#pragma once
// Two further ways of turning an analog section into digital stages: the matched bell,
// designed directly from frequency, gain and Q, and the third-order fit, whose extra pole
// and zero let the digital magnitude follow the analog one closely up to half the sample
// rate. Pure except for a lock-free, process-wide cache of fit frequencies per sample rate.

#include "dsp/Sections.h"
#include "dsp/ThirdOrderFit.h"

namespace orvane {

// Always designed as a boost; a cut is the exact inverse of the boost of the same size.
Biquad matchedBell(double f0, double gainDb, double q, double fs);

// `reference` (may be null) pulls the target towards that biquad's squared magnitude by
// `weight` in [0, 1].
ThirdOrderFit fitThird(const AnalogSection& section, double f0, double fs,
                       const Biquad* reference, double weight);

// How many of the cache's slots hold a sample rate; for tests and diagnostics.
int cachedFitRates();

}  // namespace orvane
