#pragma once
// The 230 host parameters and the plain value snapshot built from them.
//
// The parameters are the single store of the setting; `Params` is what the processor and the
// editor consume. The conversions below are header templates over a value getter so that the
// audio thread can build a snapshot without allocating (pass a lambda, not a std::function).

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace iplug {
class IParam;
}

namespace orvane {

// The enumerators live in inner namespaces: unscoped, so they convert to int ids and list
// indices without casts, yet they stay out of `orvane` (where `AutoGain` is also a class, and
// the field `Placement` would hide the enum `Placement`). Write them qualified:
// `ParamIndex::Bypass`, `BandField::Gain`, `BandType::Bell`.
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

enum BandType : int32_t {
  Bell = 0,
  LowShelf = 1,
  HighShelf = 2,
  LowCut = 3,
  HighCut = 4,
  Notch = 5,
  BandPass = 6,
  Tilt = 7,
};

enum Placement : int32_t {
  Stereo = 0,
  Left = 1,
  Right = 2,
  Mid = 3,
  Side = 4,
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
using enums::BandType;
using enums::ParamIndex;
using enums::Placement;

constexpr int kBandCount = 16;
constexpr int kBandFieldCount = 14;

// The Slope parameter's list index selects one of these (dB/oct).
constexpr int kSlopeCount = 9;
inline constexpr int32_t kSlopesDbPerOct[kSlopeCount] = {6, 12, 18, 24, 30, 36, 48, 72, 96};

constexpr int paramOf(int band, int field) {
  return ParamIndex::FirstBand + kBandFieldCount * band + field;
}

struct BandParams {
  bool active = false;
  int32_t type = BandType::Bell;
  double freq = 30.0;  // band 0's; `Params` gives every band its own default
  double gain = 0.0;
  double q = 1.0;
  int32_t slope = 12;  // dB/oct, an entry of kSlopesDbPerOct (not the list index)
  int32_t placement = Placement::Stereo;
  bool dynamics = false;
  double threshold = -20.0;
  double range = -6.0;  // its sign gives the direction of the dynamic change
  double ratio = 100.0;
  double attack = 10.0;
  double release = 100.0;
  int32_t sidechain = 0;  // 0 band input, 1 external
  double gainScale = 1.0;  // applied to `gain` by the consumer; not a parameter
};

struct Params {
  // The one source of the parameter defaults.
  Params();

  double outputGain = 0.0;
  bool autoGain = false;
  bool bypass = false;
  int32_t phaseMode = 0;  // 0 Zero Latency, 1 Natural Phase
  double wet = 100.0;
  double gainScale = 100.0;
  std::array<BandParams, kBandCount> bands;
};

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
