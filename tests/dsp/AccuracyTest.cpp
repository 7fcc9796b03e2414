// The digital magnitude against the analog prototype over the accuracy table's cases, 20 Hz
// to min(20 kHz, 0.4999·fs). The bounds are the measured largest errors per rate and family
// (orvane_accuracy_table prints them) with about 50 % headroom, so a change that makes the
// design worse shows here. The error is largest where bands approach half the sample rate:
// at 44.1 and 48 kHz the first-order stages of 6 and 18 dB/oct shelves (up to 0.23 dB at
// 16 kHz) and the steep High Cuts and the Band Pass (up to 1.6 dB, in the transition near
// −60 dB) set the bounds; at 96 and 192 kHz the audio band lies far below half the rate.

#include <gtest/gtest.h>

#include "dsp/bench/AccuracyCases.h"

namespace orvane {
namespace {

using bench::AccuracyCase;

enum Family { kBell, kShelfOrTilt, kOther };

Family familyOf(int type) {
  if (type == BandType::Bell) return kBell;
  if (type == BandType::LowShelf || type == BandType::HighShelf || type == BandType::Tilt)
    return kShelfOrTilt;
  return kOther;
}

struct RateBounds {
  double fs;
  double bound[3];  // dB, per family
  // measured:         Bell    shelves, Tilt   cuts, Notch, Band Pass
};

const RateBounds kBounds[] = {
    {44100.0, {0.05, 0.35, 2.4}},          // 0.0329, 0.2314, 1.5918
    {48000.0, {0.022, 0.21, 1.15}},        // 0.0145, 0.1405, 0.7624
    {96000.0, {0.008, 0.009, 0.022}},      // 0.0050, 0.0054, 0.0141
    {192000.0, {0.0006, 0.0005, 0.0012}},  // 0.0003, 0.0003, 0.0008
};

TEST(Accuracy, DigitalFollowsTheAnalogPrototypeWithinTheMeasuredBounds) {
  AccuracyCase cases[bench::kAccuracyCaseCapacity];
  const int n = bench::accuracyCases(cases);
  ASSERT_GT(n, 60);
  for (const RateBounds& r : kBounds)
    for (int i = 0; i < n; ++i) {
      const double e = bench::designError(cases[i].band, r.fs);
      EXPECT_LE(e, r.bound[familyOf(cases[i].band.type)]) << cases[i].label << " at " << r.fs;
    }
}

TEST(Accuracy, NeverWorseThanTheBilinearBaseline) {
  AccuracyCase cases[bench::kAccuracyCaseCapacity];
  const int n = bench::accuracyCases(cases);
  for (double fs : bench::kAccuracyRates)
    for (int i = 0; i < n; ++i)
      EXPECT_LE(bench::designError(cases[i].band, fs),
                bench::cookbookError(cases[i].band, fs) + 1e-4)
          << cases[i].label << " at " << fs;
}

// The example that motivates the design: at 44.1 kHz a bilinear Bell at 16 kHz, Q 1, +12 dB
// misses its prototype by 8 dB near 20 kHz.
TEST(Accuracy, SixteenKilohertzBellAt441) {
  const BandParams b = bench::caseBand(BandType::Bell, 16000, 12, 1, 12);
  EXPECT_GT(bench::cookbookError(b, 44100), 7.5);
  EXPECT_LT(bench::designError(b, 44100), 0.03);
}

}  // namespace
}  // namespace orvane
