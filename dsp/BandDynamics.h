#pragma once
// The detector of one zero-latency band's dynamics: the band's region of its input (or of
// the external sidechain), a peak follower with hold and release, a gain computer with a
// 6 dB soft knee and attack/release smoothing of the resulting gain. Audio thread only.

#include <limits>

#include "dsp/Sections.h"

namespace orvane {

struct BandDynamics {
  // The longest run `detectBands` takes at once: one control tick.
  static constexpr int kMaxRun = 32;

  // a, b: the band's input in the engine's present form; scLeft, scRight: the sidechain in
  // left/right form (silence when absent). The audio is only read.
  void detect(const double* a, const double* b, const double* scLeft, const double* scRight, int n,
              bool presentIsMidSide);

  bool on = false;
  double enable = 0.0;
  double designedDb = 0.0;
  double gainDb = 0.0;
  bool midSide = false;
  bool runA = true;
  bool runB = true;
  SvfCoefficients detector;
  double stateA[2] = {};
  double stateB[2] = {};
  double peakA = 0.0;
  double peakB = 0.0;
  int holdA = 0;
  int holdB = 0;
  int holdLength = 1;
  double peakDecay = 0.0;
  double extMix = 0.0;
  double extTarget = 0.0;
  double extStep = 1.0;
  double threshold = 0.0;
  double range = 0.0;
  double slope = 0.0;
  double attackCoef = 0.0;
  double releaseCoef = 0.0;
  double gate = 0.0;
  double lastLevel = -1.0;
  double lastLevelDb = 0.0;
  // The level from which the gain computer gives the whole range, so that the level's dB
  // value does not matter (NaN: no such level), and the settings it was found for.
  double fullLevel = std::numeric_limits<double>::quiet_NaN();
  double fullThreshold = std::numeric_limits<double>::quiet_NaN();
  double fullRange = std::numeric_limits<double>::quiet_NaN();
  double fullSlope = std::numeric_limits<double>::quiet_NaN();
};

// The input of `count` (at most 16) bands' detectors over the same n samples (n ≤ kMaxRun),
// in the detector's own form (left/right or mid/side): band k's sample j at
// a[j * stride + k], b[j * stride + k], stride a multiple of 4 and at least count.
// Everything the bands' `detect` would do, for all of them at once.
void detectBands(BandDynamics* const* bands, int count, const double* a, const double* b,
                 int stride, const double* scLeft, const double* scRight, int n);

// One band's input in the engine's present form, converted to its detector's form, into
// to[j * stride].
void detectorInput(const BandDynamics& d, const double* a, const double* b, int n,
                   bool presentIsMidSide, double* toA, double* toB, int stride);

// What the detector filter, hold, decay and time coefficients were last made for.
struct DetectorCache {
  bool valid = false;
  int type = 0;
  double logFreq = 0.0;
  double logQ = 0.0;
  double sampleRate = 0.0;
  double attackMs = 0.0;
  double releaseMs = 0.0;
};

}  // namespace orvane
