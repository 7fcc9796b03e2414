#pragma once
// The graph's curves, one value per pixel column: each band's static, range and dynamic
// curves, the total and the full-wet total. Recomputes only what its inputs changed; the
// total reuses the bands' stored complex responses.

#include <complex>
#include <vector>

#include "plugin/Params.h"
#include "ui/Rect.h"

namespace orvane::ui {

class CurveSet {
 public:
  struct Inputs {
    Params params;  // band gains already multiplied by Gain Scale, factor set to it
    double sampleRate = 0.0;
    Rect area;
    double warp = 0.0;
    bool natural = false;
    double wet = 1.0;
    double dynGain[kBandCount] = {};
  };

  // Marks what the new inputs change; true when anything was marked.
  bool set(const Inputs& inputs);
  // Recomputes every marked curve.
  void compute();

  // The frequency of each column; the curves have as many values, up to the Nyquist frequency.
  const std::vector<double>& frequencies() const { return columns; }
  // Evaluates a band at every column into a dB curve (for previews that are not stored).
  void curveOf(const BandParams& band, std::vector<double>& db) const;

  struct Band {
    std::vector<std::complex<double>> staticResponse, dynamicResponse;
    std::vector<double> staticDb, rangeDb, dynamicDb;
  };
  Band bands[kBandCount];
  std::vector<double> totalDb;
  std::vector<double> fullWetDb;

 private:
  struct Key {
    bool active = false;
    int type = 0;
    double freq = 0.0, gain = 0.0, q = 0.0;
    int slope = 0;
    bool dynamicsShown = false;
    double range = 0.0;
    bool operator==(const Key& o) const {
      return active == o.active && type == o.type && freq == o.freq && gain == o.gain && q == o.q &&
             slope == o.slope && dynamicsShown == o.dynamicsShown && range == o.range;
    }
  };
  static Key keyOf(const BandParams& band);

  double sampleRate = -1.0;
  double warp = 0.0;
  double wet = -1.0;
  float areaX = -1.0f, areaW = -1.0f;
  bool natural = false;
  Key keys[kBandCount];
  BandParams params[kBandCount];
  double dynGain[kBandCount] = {};
  bool columnsDirty = true, totalDirty = true;
  bool staticDirty[kBandCount] = {};
  bool dynamicDirty[kBandCount] = {};
  std::vector<double> columns;
};

// dB of a magnitude; an exact zero (a notch's centre) stays finite.
double decibels(double magnitude);

}  // namespace orvane::ui
