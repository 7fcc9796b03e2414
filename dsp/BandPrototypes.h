#pragma once
// Continuous-time prototypes of the band types, normalised to the band frequency, and the
// fixed region filter through which listening and the dynamics detector hear a band.
// Pure functions, callable from any thread.

#include "dsp/Sections.h"
#include "records/ParamRecords.h"

namespace orvane {

// Room a prototype may need: a 96 dB/oct cut has eight second-order sections plus the
// design's all-pass.
constexpr int kMaxSections = 9;

// The slope in dB/oct a band is designed with (0 for the types without a slope).
int designSlope(const BandParams& band);

// Writes the prototype of a Bell, Low Shelf, High Shelf or Tilt at `gainDb` (the band's own
// gain field is not read) and returns the number of sections; 0 for other types.
int gainSections(const BandParams& band, double gainDb, AnalogSection* out);

// The Bell's one section at a = 10^(gainDb/40).
AnalogSection bellPrototype(double a, double q);

// |H(j·x)|² of one section at x = f/f0.
double power(const AnalogSection& section, double x);

// A fixed second-order filter around f for a band of `type`.
SvfCoefficients regionFilter(int type, double f, double q, double fs);

}  // namespace orvane
