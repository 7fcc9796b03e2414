/*
 * Estimates how many samples the output rings on after the input stops. The slowest analog pole
 * among the active bands sets the time to fall by 90 dB, the FIR's length is added in mode 1, and
 * the total is limited to five seconds.
 */
#include "dsp/TailLength.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/BandDesign.h"
#include "dsp/NaturalPhaseEngine.h"
#include "dsp/Pi.h"
#include "records/BandFacts.h"
#include "records/GainScale.h"

namespace orvane {

namespace {

constexpr double kMaxSeconds = 5.0;
constexpr double kLn90Db = 10.361632918473205;  // ln(10^4.5): e^(−r·t) falls by 90 dB

// The slowest decay rate (1/s) among the design's analog poles; +∞ without poles.
double slowestRate(const BandParams& band, double fs) {
  const BandDesign design = designBand(band, fs);
  const double w0 = 2.0 * kPi * std::min(fs / 2.0, design.f0);
  double r = std::numeric_limits<double>::infinity();
  for (int i = 0; i < design.count; ++i) {
    const AnalogSection& s = design.sections[i];
    double rate = std::numeric_limits<double>::infinity();
    if (s.d2 != 0.0) {
      // A negative discriminant means a complex pair, which decays at d1/(2·d2). Otherwise the
      // slower of two real poles counts: d0 = 1, d1 = 2.5, d2 = 1 gives 0.5 rather than 2.
      const double disc = s.d1 * s.d1 - 4.0 * std::abs(s.d2) * std::abs(s.d0);
      rate = disc < 0.0 ? std::abs(s.d1) / (2.0 * std::abs(s.d2))
                        : (std::abs(s.d1) - std::sqrt(disc)) / (2.0 * std::abs(s.d2));
    } else if (s.d1 != 0.0) {
      rate = std::abs(s.d0) / std::abs(s.d1);
    }
    // Section rates are relative to f0, so w0 turns them into 1/s.
    r = std::min(r, rate * w0);
  }
  return r;
}

}  // namespace

int32_t tailLength(const Params& params, double fs) {
  // Written as a negation so that a NaN rate also returns 0.
  if (!(fs > 0.0)) return 0;
  const Params scaled = withGainScale(params);
  double r = std::numeric_limits<double>::infinity();
  bool any = false;
  for (int b = 0; b < kBandCount; ++b) {
    const BandParams& band = params.bands[b];
    if (!band.active) continue;
    any = true;
    BandParams c = scaled.bands[b];
    r = std::min(r, slowestRate(c, fs));
    if (band.dynamics && isDynamicsType(band.type)) {
      // The far end of the dynamic range may ring longer.
      c.gain = (band.gain + band.range) * c.gainScale;
      r = std::min(r, slowestRate(c, fs));
    }
  }
  if (!any) return 0;

  double t = r > 0.0 ? std::min(kLn90Db / r, kMaxSeconds) : kMaxSeconds;
  if (params.phaseMode == 1) {
    const double firLength = 2.0 * naturalPhaseLatency(fs) + 1.0;
    t += firLength / fs;
  }
  // The limit is applied again because the FIR was added after the first one.
  const double samples = std::ceil(fs * std::min(t, kMaxSeconds));
  return samples < 2147483647.0 ? static_cast<int32_t>(samples) : 2147483647;
}

}  // namespace orvane
