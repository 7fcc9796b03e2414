#pragma once
// The band scenes and test signals the speed benchmarks share, so that their tables compare.

#include <array>
#include <cmath>
#include <vector>

#include "dsp/Pi.h"
#include "records/ParamRecords.h"

namespace orvane::bench {

enum Scene : int { AllOff = 0, StaticBells = 1, Mixed = 2, DynamicSidechain = 3, PeerBells = 7 };

inline BandParams bell(int i) {
  BandParams b;
  b.active = true;
  b.type = BandType::Bell;
  b.freq = 30.0 * std::pow(2.0, 0.6 * i);
  b.gain = i % 2 ? 6.0 : -4.5;
  b.q = 0.7 + 0.2 * i;
  return b;
}

// All off; 16 Bells across the range; 16 mixed types with 96 dB/oct cuts at both ends; the 16
// Bells with dynamics driven by the external sidechain; the 16 Bells the open-source peer is
// timed with (Q 1, +6 and -6 dB alternating, f = 30·500^(i/15) Hz).
inline std::array<BandParams, kBandCount> bands(int scene) {
  std::array<BandParams, kBandCount> b{};
  if (scene == AllOff) return b;
  if (scene == PeerBells) {
    for (int i = 0; i < kBandCount; ++i) {
      b[i].active = true;
      b[i].type = BandType::Bell;
      b[i].freq = 30.0 * std::pow(500.0, i / 15.0);
      b[i].gain = i % 2 ? -6.0 : 6.0;
      b[i].q = 1.0;
    }
    return b;
  }
  for (int i = 0; i < kBandCount; ++i) b[i] = bell(i);
  if (scene == Mixed) {
    const int types[kBandCount] = {
        BandType::LowCut,    BandType::LowShelf,  BandType::Bell,     BandType::Notch,
        BandType::Bell,      BandType::BandPass,  BandType::Tilt,     BandType::Bell,
        BandType::HighShelf, BandType::Bell,      BandType::LowShelf, BandType::Notch,
        BandType::Bell,      BandType::HighShelf, BandType::Bell,     BandType::HighCut};
    for (int i = 0; i < kBandCount; ++i) {
      b[i].type = types[i];
      b[i].slope = 24;
    }
    b[0].slope = b[15].slope = 96;
    b[0].freq = 25.0;
    b[15].freq = 18000.0;
    b[5].gain = 0.0;
  }
  if (scene == DynamicSidechain)
    for (BandParams& d : b) {
      d.dynamics = true;
      d.sidechain = 1;
      d.threshold = -30.0;
      d.range = d.gain > 0 ? 6.0 : -6.0;
      d.attack = 5.0;
      d.release = 80.0;
    }
  return b;
}

// Noise on the left, mostly the same on the right, and a sidechain whose level swings by
// 30 dB every 100 ms so that dynamics keep moving.
struct Signals {
  Signals(int length, double fs) : left(length), right(length), sidechain(length) {
    unsigned seed = 7;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      left[i] = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
      right[i] = 0.8 * left[i] + 0.1 * std::sin(i * 0.01);
      sidechain[i] = left[i] * (0.05 + 0.9 * (0.5 + 0.5 * std::sin(2.0 * kPi * 10.0 * i / fs)));
    }
  }
  std::vector<double> left, right, sidechain;
};

}  // namespace orvane::bench
