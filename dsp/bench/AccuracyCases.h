#pragma once
// The fixed table of settings by which the band design's accuracy is judged, and the error
// measure: the largest magnitude difference in dB between a digital response and the analog
// prototype over 20 Hz to min(20 kHz, 0.4999·fs). The baseline is the textbook bilinear
// transform of the same prototype sections, prewarped at the band frequency (for a Bell,
// Notch, Band Pass and the 12 dB/oct cuts that is the cookbook biquad).

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "dsp/BandDesign.h"
#include "dsp/Pi.h"

namespace orvane::bench {

struct AccuracyCase {
  char label[64];
  BandParams band;
};

constexpr int kAccuracyCaseCapacity = 80;
constexpr double kAccuracyRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
// Levels below this are compared as this: a stop band 100 dB down is not an error of 20 dB
// because a digital filter sits at 120 dB.
constexpr double kFloorDb = -60.0;
constexpr int kGridPoints = 1000;

inline BandParams caseBand(int type, double f, double gain, double q, int slope) {
  BandParams b;
  b.active = true;
  b.type = type;
  b.freq = f;
  b.gain = gain;
  b.q = q;
  b.slope = slope;
  return b;
}

// Fills out (room for kAccuracyCaseCapacity) and returns the number of cases.
inline int accuracyCases(AccuracyCase* out) {
  int n = 0;
  auto add = [&](BandParams b, const char* name) {
    std::snprintf(out[n].label, sizeof out[n].label, "%s", name);
    out[n++].band = b;
  };
  char name[64];
  for (double f : {1000.0, 5000.0, 10000.0, 16000.0})
    for (double q : {1.0, 4.0})
      for (double g : {12.0, -12.0}) {
        std::snprintf(name, sizeof name, "Bell %g kHz Q %g %+g dB", f / 1000, q, g);
        add(caseBand(BandType::Bell, f, g, q, 12), name);
      }
  for (int type : {BandType::LowShelf, BandType::HighShelf})
    for (int slope : {6, 12, 18, 24})
      for (double f : {8000.0, 12000.0, 16000.0}) {
        std::snprintf(name, sizeof name, "%s %d dB/oct %g kHz +12 dB",
                      type == BandType::LowShelf ? "Low Shelf" : "High Shelf", slope, f / 1000);
        add(caseBand(type, f, 12.0, 0.7071, slope), name);
      }
  for (int slope : kSlopesDbPerOct) {
    std::snprintf(name, sizeof name, "Low Cut %d dB/oct 2 kHz", slope);
    add(caseBand(BandType::LowCut, 2000, 0, 1, slope), name);
  }
  for (int slope : kSlopesDbPerOct) {
    std::snprintf(name, sizeof name, "High Cut %d dB/oct 10 kHz", slope);
    add(caseBand(BandType::HighCut, 10000, 0, 1, slope), name);
  }
  add(caseBand(BandType::Notch, 1000, 0, 4, 12), "Notch 1 kHz Q 4");
  add(caseBand(BandType::Notch, 12000, 0, 2, 12), "Notch 12 kHz Q 2");
  add(caseBand(BandType::BandPass, 1000, 0, 1, 12), "Band Pass 1 kHz Q 1");
  add(caseBand(BandType::BandPass, 12000, 0, 2, 12), "Band Pass 12 kHz Q 2");
  add(caseBand(BandType::Tilt, 1000, 6, 0.7071, 6), "Tilt 6 dB/oct 1 kHz +6 dB");
  add(caseBand(BandType::Tilt, 1000, 6, 0.7071, 12), "Tilt 12 dB/oct 1 kHz +6 dB");
  return n;
}

// The largest |dB(response) − dB(analog)| over the log grid.
template <typename Response>
double largestError(const BandDesign& design, double fs, const Response& response) {
  const double top = std::min(20000.0, 0.4999 * fs);
  double worst = 0.0;
  for (int i = 0; i < kGridPoints; ++i) {
    const double f = 20.0 * std::pow(top / 20.0, i / (kGridPoints - 1.0));
    const double a = std::max(kFloorDb, 20.0 * std::log10(std::abs(analogResponse(design, f))));
    const double d = std::max(kFloorDb, 20.0 * std::log10(std::abs(response(f))));
    worst = std::max(worst, std::abs(d - a));
  }
  return worst;
}

inline double designError(const BandParams& band, double fs) {
  const BandDesign d = designBand(band, fs);
  return largestError(d, fs, [&](double f) { return digitalResponse(d, f, fs); });
}

// The bilinear transform of one prototype section, prewarped at f0.
inline Biquad bilinear(const AnalogSection& s, double f0, double fs) {
  const double c = 1.0 / std::tan(kPi * std::min(f0, 0.4999 * fs) / fs);
  // Multiply H(c·(1 − z⁻¹)/(1 + z⁻¹)) through by (1 + z⁻¹)².
  const double n0 = s.n0 + s.n1 * c + s.n2 * c * c, n1 = 2.0 * s.n0 - 2.0 * s.n2 * c * c,
               n2 = s.n0 - s.n1 * c + s.n2 * c * c;
  const double d0 = s.d0 + s.d1 * c + s.d2 * c * c, d1 = 2.0 * s.d0 - 2.0 * s.d2 * c * c,
               d2 = s.d0 - s.d1 * c + s.d2 * c * c;
  return {n0 / d0, n1 / d0, n2 / d0, d1 / d0, d2 / d0};
}

inline double cookbookError(const BandParams& band, double fs) {
  const BandDesign d = designBand(band, fs);
  Biquad bq[kMaxSections];
  for (int i = 0; i < d.count; ++i) bq[i] = bilinear(d.sections[i], d.f0, fs);
  return largestError(d, fs, [&](double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    std::complex<double> h = 1.0;
    for (int i = 0; i < d.count; ++i)
      h *= (bq[i].b0 + bq[i].b1 * z1 + bq[i].b2 * z1 * z1) /
           (1.0 + bq[i].a1 * z1 + bq[i].a2 * z1 * z1);
    return h;
  });
}

}  // namespace orvane::bench
