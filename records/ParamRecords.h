#pragma once
// The plain records the parameters are read into: what the signal path and the editor consume.
// Header-only and free of parameter ids, so the signal path can use them without the
// parameter table, its texts or the framework.

#include <array>
#include <cmath>
#include <cstdint>

namespace orvane {

// The enumerators live in inner namespaces: unscoped, so they convert to int ids and list
// indices without casts, yet they stay out of `orvane` (where `AutoGain` is also a class, and
// the field `Placement` would hide the enum `Placement`). Write them qualified:
// `ParamIndex::Bypass`, `BandField::Gain`, `BandType::Bell`.
namespace enums {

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

using enums::BandType;
using enums::Placement;

constexpr int kBandCount = 16;

// The Slope parameter's list index selects one of these (dB/oct).
constexpr int kSlopeCount = 9;
inline constexpr int32_t kSlopesDbPerOct[kSlopeCount] = {6, 12, 18, 24, 30, 36, 48, 72, 96};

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
  int32_t sidechain = 0;   // 0 band input, 1 external
  double gainScale = 1.0;  // applied to `gain` by the consumer; not a parameter
};

// Band b's default frequency: one band every 2/3 octave from 30 Hz to 15 kHz.
inline double defaultFrequency(int b) { return 30.0 * std::pow(500.0, b / 15.0); }

struct Params {
  // The one source of the parameter defaults.
  Params() {
    for (int b = 0; b < kBandCount; ++b) bands[b].freq = defaultFrequency(b);
  }

  double outputGain = 0.0;
  bool autoGain = false;
  bool bypass = false;
  int32_t phaseMode = 0;  // 0 Zero Latency, 1 Natural Phase
  double wet = 100.0;
  double gainScale = 100.0;
  std::array<BandParams, kBandCount> bands;
};

}  // namespace orvane
