#pragma once
// The analyser's display options, eight bytes so that the plug-in can keep and exchange them
// as one 64-bit word (a reader never sees half an update).

#include <cstdint>
#include <type_traits>

namespace orvane::analyzer {

struct Settings {
  uint8_t speed = 2;  // index into the smoothing times, 0 to 3
  uint8_t tilt = 2;   // index into the display tilts, 0 to 4
  uint8_t range = 1;  // index into the display ranges, 0 to 2
  bool pre = true;
  bool post = true;
  bool sidechain = true;
  bool peakHold = false;
  bool freeze = false;  // never stored
};

// What the indices select: smoothing time constant in seconds, display tilt around 1 kHz in
// dB per octave, and the level range shown below 0 dB.
inline constexpr double kSpeedSeconds[4] = {3.0, 1.0, 0.3, 0.1};
inline constexpr double kTiltDb[5] = {0.0, 1.5, 3.0, 4.5, 6.0};
inline constexpr double kRangeDb[3] = {60.0, 90.0, 120.0};

static_assert(sizeof(Settings) == 8 && std::is_trivially_copyable_v<Settings>,
              "the settings travel as one 64-bit word");

}  // namespace orvane::analyzer
