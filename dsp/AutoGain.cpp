/*
 * Samples the power response of each active band at logarithmically spaced frequencies, multiplies
 * the curves point by point, and returns the mean of the products as a negated dB value. Each
 * curve is kept beside the settings it was computed for, so a call redesigns just the active bands
 * that differ from their entry, and returns the stored level if nothing changed.
 */
#include "dsp/AutoGain.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp/BandDesign.h"
#include "dsp/BandPrototypes.h"

namespace orvane {

namespace {

// A factor or partial product above this is held there, so that an infinite response can
// never meet a zero one and turn the mean into NaN.
constexpr double kPowerCeiling = 1e300;

// An infinite part returns infinity even if the other part is NaN, so finiteFactor yields the
// ceiling and not the neutral 1.
double bandPower(const BandDesign& design, double f, double fs) {
  const std::complex<double> h = digitalResponse(design, f, fs);
  if (std::isinf(h.real()) || std::isinf(h.imag())) return HUGE_VAL;
  return h.real() * h.real() + h.imag() * h.imag();
}

// NaN counts as neutral, infinity as the ceiling.
double finiteFactor(double p) { return p <= kPowerCeiling ? p : p > 0.0 ? kPowerCeiling : 1.0; }

}  // namespace

double AutoGain::db(const std::array<BandParams, kBandCount>& bands, double fs) {
  const double prev = sampleRate;
  sampleRate = fs;
  bool changed = fs != prev;

  const double fmax = std::min(fs / 2.0, 20000.0);
  for (int b = 0; b < kBandCount; ++b) {
    const BandParams& band = bands[b];
    Entry& e = entries[b];
    const int32_t slope = designSlope(band);
    const bool differs = band.type != e.type || band.freq != e.freq || band.gain != e.gain ||
                         band.q != e.q || slope != e.slope;
    // A band that stays inactive may keep an outdated key; switching it on changes active, which
    // forces a fresh curve.
    if (!(fs != prev || band.active != e.active || (band.active && differs))) continue;
    e.active = band.active;
    e.type = band.type;
    e.freq = band.freq;
    e.gain = band.gain;
    e.q = band.q;
    e.slope = slope;
    changed = true;
    if (!band.active) continue;
    const BandDesign design = designBand(band, fs);
    for (int j = 0; j < kFrequencies; ++j) {
      const double f = 20.0 * std::pow(fmax / 20.0, j / double(kFrequencies - 1));
      e.power[j] = bandPower(design, f, fs);
    }
  }
  if (!changed) return level;

  double sum = 0.0;
  for (int j = 0; j < kFrequencies; ++j) {
    double product = 1.0;
    for (const Entry& e : entries)
      if (e.active) product = std::min(product * finiteFactor(e.power[j]), kPowerCeiling);
    sum += product;
  }
  const double mean = sum / kFrequencies;
  // A mean of 4 gives −6.02 dB; the 1e-12 floor keeps the logarithm finite when the mean is zero.
  level = std::min(std::max(-10.0 * std::log10(std::max(mean, 1e-12)), -30.0), 30.0);
  return level;
}

}  // namespace orvane
