#pragma once
// What a band's type implies, asked in one way by the signal path and the editor alike.

#include "records/ParamRecords.h"

namespace orvane {

// Bell, the shelves and Tilt: the types that Gain shapes; every other type leaves it unread
// (its node sits on the 0 dB line).
constexpr bool isGainType(int type) {
  return type == BandType::Bell || type == BandType::LowShelf || type == BandType::HighShelf ||
         type == BandType::Tilt;
}

// Bell and the shelves: the types whose dynamics act, and so the only ones that can take the
// sidechain; Dynamics on any other type changes nothing.
constexpr bool isDynamicsType(int type) {
  return type == BandType::Bell || type == BandType::LowShelf || type == BandType::HighShelf;
}

}  // namespace orvane
