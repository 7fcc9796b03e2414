#pragma once
// The 230 host parameters and the conversion of their values into the plain records.
//
// The parameters are the single store of the setting; `Params` is what the processor and the
// editor consume. The conversions below are header templates over a value getter so that the
// audio thread can build a snapshot without allocating (pass a lambda, not a std::function).

#include <cstdint>
#include <utility>
#include <vector>

#include "records/ParamRecords.h"

namespace iplug {
class IParam;
}

namespace orvane {

namespace enums {

enum ParamIndex : int32_t {
  OutputGain = 0,
  AutoGain = 1,
  Bypass = 2,
  PhaseMode = 3,
  Wet = 4,
  FirstBand = 5,  // ids 5 to 228 are the band parameters
  GainScale = 229,
  Count = 230,
};

}  // namespace enums

namespace band_fields {

// Field k of a band's block of parameters.
enum BandField : int32_t {
  Active = 0,
  Type = 1,
  Frequency = 2,
  Gain = 3,
  Q = 4,
  Slope = 5,
  Placement = 6,
  Dynamics = 7,
  Threshold = 8,
  Range = 9,
  Ratio = 10,
  Attack = 11,
  Release = 12,
  Sidechain = 13,
};

}  // namespace band_fields

using band_fields::BandField;
using enums::ParamIndex;

constexpr int kBandFieldCount = 14;

constexpr int paramOf(int band, int field) {
  return ParamIndex::FirstBand + kBandFieldCount * band + field;
}

// Defines parameter id (0 to 229) on the framework's parameter object.
void initParam(int id, iplug::IParam& param);

// Per-field conversion rules shared by every conversion from parameter values.
inline bool switchOf(double value) { return value >= 0.5; }

// Truncates toward zero; a value outside the int range (or NaN) gives 0.
inline int32_t listOf(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : 0;
}

// The slope in dB/oct at a Slope list value (truncated; out-of-range indices clamp).
inline int32_t slopeOf(double index) {
  const int32_t i = listOf(index);
  return kSlopesDbPerOct[i < 0 ? 0 : i >= kSlopeCount ? kSlopeCount - 1 : i];
}

// The list index of the table slope nearest to `slopeDbPerOct`; ties keep the lower index.
int32_t slopeIndexOf(int32_t slopeDbPerOct);

// Band b from a getter `double(int id)` giving plain parameter values; the getter is asked
// for the band's ids in field order.
template <typename Getter>
BandParams bandFrom(const Getter& value, int b) {
  BandParams band;
  band.gainScale = 1.0;
  band.active = switchOf(value(paramOf(b, BandField::Active)));
  band.type = listOf(value(paramOf(b, BandField::Type)));
  band.freq = value(paramOf(b, BandField::Frequency));
  band.gain = value(paramOf(b, BandField::Gain));
  band.q = value(paramOf(b, BandField::Q));
  band.slope = slopeOf(value(paramOf(b, BandField::Slope)));
  band.placement = listOf(value(paramOf(b, BandField::Placement)));
  band.dynamics = switchOf(value(paramOf(b, BandField::Dynamics)));
  band.threshold = value(paramOf(b, BandField::Threshold));
  band.range = value(paramOf(b, BandField::Range));
  band.ratio = value(paramOf(b, BandField::Ratio));
  band.attack = value(paramOf(b, BandField::Attack));
  band.release = value(paramOf(b, BandField::Release));
  band.sidechain = listOf(value(paramOf(b, BandField::Sidechain)));
  return band;
}

// The whole snapshot from a getter `double(int id)` of the current plain values. Allocates
// nothing itself, so it is safe on the audio thread with a getter that does not allocate.
// Every band's gain-scale factor is 1.0; the audio-block snapshot applies Gain Scale itself.
template <typename Getter>
Params paramsFrom(const Getter& value) {
  Params p;
  p.outputGain = value(ParamIndex::OutputGain);
  p.autoGain = switchOf(value(ParamIndex::AutoGain));
  p.bypass = switchOf(value(ParamIndex::Bypass));
  p.phaseMode = listOf(value(ParamIndex::PhaseMode));
  p.wet = value(ParamIndex::Wet);
  p.gainScale = value(ParamIndex::GainScale);
  for (int b = 0; b < kBandCount; ++b) p.bands[b] = bandFrom(value, b);
  return p;
}

// Band b as its 14 parameter values {id, plain value}, in field order.
std::vector<std::pair<int32_t, double>> valuesOf(const BandParams& band, int b);

}  // namespace orvane
