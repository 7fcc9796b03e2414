#pragma once
// What a band's type offers the editor: a gain, dynamics (the facts every layer shares), a Q.

#include "dsp/BandPrototypes.h"
#include "records/BandFacts.h"
#include "records/ParamRecords.h"

namespace orvane::ui {

// Whether Q shapes the band: always for Bell, Notch and Band Pass, never for the cuts, and for
// the shelves and Tilt unless their slope is the gentle 6 dB/oct.
inline bool hasQ(const BandParams& band) {
  switch (band.type) {
    case BandType::Bell:
    case BandType::Notch:
    case BandType::BandPass:
      return true;
    case BandType::LowShelf:
    case BandType::HighShelf:
    case BandType::Tilt:
      return designSlope(band) != 6;
    default:
      return false;
  }
}

}  // namespace orvane::ui
