#pragma once
// The analyser's spectra: for one mono signal, a windowed FFT of the newest samples once per
// display tick, smoothed over time, with an optional falling peak, widened at high
// frequencies and reduced to one dB level per display column. Main thread only (the editor's
// display tick); prepare allocates, update and levels do not.
//
// Powers are relative to a full-scale sine (amplitude 1 reads 1.0 at its bin). The fields
// are public for the view and for inspection; only the member functions write them.

#include <cstdint>
#include <vector>

#include "dsp/RealFft.h"
#include "records/AnalyzerSettings.h"

namespace orvane::analyzer {

// The FFT source of one signal: a ring of the newest samples and the windowed transform.
class SpectrumFrames {
 public:
  SpectrumFrames() = default;
  ~SpectrumFrames() { release(); }
  SpectrumFrames(const SpectrumFrames&) = delete;
  SpectrumFrames& operator=(const SpectrumFrames&) = delete;

  // N: 8192 up to 50 kHz, 16384 up to 100 kHz, 32768 above.
  static int sizeFor(double sampleRate);

  void prepare(double sampleRate);
  void release();
  // Keeps the last min(count, 4N) samples; non-finite samples are stored as 0 so that one bad
  // sample cannot stay in the smoothing for ever.
  void push(const float* samples, int count);
  // The power spectrum of the N samples that end just before sample number `end`; out gets
  // N/2 values, bin 0 (DC) set to 0.
  void transform(uint64_t end, std::vector<double>& out);

  double sampleRate = 0.0;     // 0 until prepared
  int size = 0;                // N
  uint64_t written = 0;        // samples pushed since prepare
  RealFft setup;               // not ready until prepared
  AlignedFloats input;         // N windowed samples
  AlignedFloats output;        // N values of the packed transform
  std::vector<float> history;  // 4N samples, sample k at k mod 4N
  std::vector<float> window;   // periodic Hann, N values
};

class Spectrum {
 public:
  // Per display column: its bin range in fractional bins (both −1 outside 0 < f < rate/2)
  // and its distance from 1 kHz in octaves.
  struct Columns {
    std::vector<double> lo, hi, oct;
  };

  void prepare(double sampleRate);
  bool prepared() const { return !latest.empty(); }
  void push(const float* samples, int count);
  // One analyser tick; dt in seconds (at most 1). An invisible signal keeps being smoothed
  // but skips the widening.
  void update(double dt, const Settings& settings, bool visible);
  void columns(const double* frequencies, int count, Columns& out) const;
  // One dB level per column from the smoothed spectrum, or the peak one; −200 for nothing.
  void levels(const Columns& columns, const Settings& settings, std::vector<float>& out,
              bool peak) const;

  SpectrumFrames frames;
  double idle = 0.0;  // seconds since samples were last pushed
  std::vector<double> latest;
  std::vector<double> smoothed;
  std::vector<double> peak;
  std::vector<double> spreadSmoothed, spreadPeak;
  std::vector<double> prefixSmoothed, prefixPeak;  // N/2 + 1 running sums of the spread arrays
  std::vector<int> spreadWidth;                    // half-width in bins of each bin's maximum
  std::vector<int> queue;                          // the sliding maximum's indices
  bool peakSpread = false;
};

}  // namespace orvane::analyzer
