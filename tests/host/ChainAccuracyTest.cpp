// The whole chain against the analog prototypes, measured with an impulse through the bundle:
// Natural Phase's correcting FIR must take Zero Latency's phase error away without costing
// magnitude, on a subset of the band design's accuracy cases at all four rates.

#include <gtest/gtest.h>

#include <cstring>

#include "ChainResponse.h"
#include "dsp/bench/AccuracyCases.h"

namespace {

using orvane::bench::AccuracyCase;
using orvane::bench::kAccuracyRates;
using orvane::host::ChainError;
using orvane::host::ChainResponse;

// Worst over the four rates (it is always 44.1 or 48 kHz), as the table prints it, with
// room for a different compiler's rounding:
// - Zero Latency's phase: the matched sections follow the prototype's magnitude, not its
//   phase, which departs most towards Nyquist; the measured worst plus 10 %, so a band
//   design that loses phase shows here. 180 where the error already wraps.
// - Natural Phase: its FIR of 2L + 1 taps resolves about fs / (2L + 1) ≈ 700 Hz at every
//   rate, so whatever correction changes faster than that stays: the warping just below
//   Nyquist at 44.1 and 48 kHz and the stop band of a steep High Cut near the −60 dB floor.
//   The measured worst plus 50 %, at least 0.02 dB and 0.02°.
// Zero Latency's magnitude needs no figure of its own: see below.
struct Bound {
  const char* label;
  double zlDeg, npDb, npDeg;
};
const Bound kBounds[] = {
    {"Bell 1 kHz Q 4 -12 dB", 0.95, 0.02, 0.02},            // 0.85°; 0.000 dB, 0.00°
    {"Bell 10 kHz Q 1 +12 dB", 28, 0.03, 0.17},             // 25.4°; 0.017 dB, 0.11°
    {"Low Shelf 6 dB/oct 16 kHz +12 dB", 33, 0.025, 0.15},  // 30.1°; 0.015 dB, 0.10°
    {"High Shelf 18 dB/oct 16 kHz +12 dB", 46, 0.02, 0.2},  // 41.4°; 0.013 dB, 0.13°
    {"Low Cut 12 dB/oct 2 kHz", 8, 0.02, 0.08},             // 7.2°; 0.010 dB, 0.05°
    {"Low Cut 96 dB/oct 2 kHz", 52, 0.04, 0.5},             // 47.0°; 0.025 dB, 0.32°
    {"High Cut 6 dB/oct 10 kHz", 77, 0.2, 0.65},            // 69.4°; 0.134 dB, 0.43°
    {"High Cut 96 dB/oct 10 kHz", 180, 1.75, 1.5},          // 179.6°; 1.148 dB, 1.01°
    {"Notch 12 kHz Q 2", 19.5, 0.02, 0.55},                 // 17.4°; 0.005 dB, 0.35°
    {"Band Pass 1 kHz Q 1", 84, 0.065, 0.11},               // 76.1°; 0.043 dB, 0.07°
    {"Tilt 12 dB/oct 1 kHz +6 dB", 1.25, 0.02, 0.02},       // 1.11°; 0.000 dB, 0.00°
};

// The engine redesigns a settled band with the economical design in its strict form, which
// stays within 0.008 dB of the full design, so the chain is the design table's figure plus
// that; 0.01 dB allows for the tolerance being checked on a grid of its own.
constexpr double kEconomicalDb = 0.01;

// Where Zero Latency's phase error is at least this, Natural Phase must be under a tenth of
// it; below, both are near the measurement's resolution.
constexpr double kLargePhaseDeg = 1.0;

const AccuracyCase* findCase(const AccuracyCase* cases, int n, const char* label) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(cases[i].label, label) == 0) return &cases[i];
  return nullptr;
}

TEST(ChainAccuracy, NaturalPhaseTakesAwayZeroLatencysPhaseError) {
  AccuracyCase cases[orvane::bench::kAccuracyCaseCapacity];
  const int n = orvane::bench::accuracyCases(cases);
  for (const Bound& bound : kBounds) {
    const AccuracyCase* c = findCase(cases, n, bound.label);
    ASSERT_NE(c, nullptr) << bound.label << " is not an accuracy case";
    for (double fs : kAccuracyRates) {
      SCOPED_TRACE(::testing::Message() << bound.label << " at " << fs << " Hz");
      const ChainResponse zl = orvane::host::measureChain(c->band, fs, 0);
      const ChainResponse np = orvane::host::measureChain(c->band, fs, 1);
      for (const ChainResponse* r : {&zl, &np}) {
        ASSERT_EQ(r->error, "");
        ASSERT_TRUE(r->decayed) << "the response never fell below the floor";
        EXPECT_TRUE(r->stereoMatch);
        EXPECT_EQ(r->settleDrift, 0.0) << "still settling half a second after set-up";
      }
      EXPECT_EQ(zl.latency, 0);
      EXPECT_EQ(np.latency, fs < 64000 ? 32 : fs < 128000 ? 64 : 128);

      const ChainError z = orvane::host::chainError(zl, fs, orvane::bench::kGridPoints);
      const ChainError p = orvane::host::chainError(np, fs, orvane::bench::kGridPoints);
      EXPECT_LE(z.magnitudeDb, orvane::bench::designError(zl.band, fs) + kEconomicalDb)
          << "at " << z.magnitudeAt << " Hz";
      EXPECT_LE(z.phaseDeg, bound.zlDeg) << "at " << z.phaseAt << " Hz";
      EXPECT_LE(p.magnitudeDb, bound.npDb) << "at " << p.magnitudeAt << " Hz";
      EXPECT_LE(p.phaseDeg, bound.npDeg) << "at " << p.phaseAt << " Hz";
      if (z.phaseDeg >= kLargePhaseDeg) {
        EXPECT_LT(p.phaseDeg, 0.1 * z.phaseDeg) << "Zero Latency " << z.phaseDeg << "°";
      }
    }
  }
}

}  // namespace
