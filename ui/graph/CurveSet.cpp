/*
 * Keeps the response curves current in two steps: set() compares the inputs with the stored ones
 * and raises dirty flags, and compute() clears them in the order columns, bands, total, since each
 * stage reads the one before. A changed band forces its dynamic curve and the total to follow,
 * while a moving dynamic gain leaves the static curve alone.
 */
#include "ui/graph/CurveSet.h"

#include <algorithm>
#include <cmath>

#include "dsp/BandDesign.h"
#include "dsp/BandPrototypes.h"
#include "ui/GraphView.h"
#include "ui/graph/NodeGestures.h"

namespace orvane::ui {

double decibels(double magnitude) {
  // -300 dB lies far below any graph; the drawing clamps it further.
  if (!(magnitude > 1e-15)) return -300.0;
  // The floor above joins on smoothly, as 1e-15 is itself -300 dB.
  return 20.0 * std::log10(magnitude);
}

CurveSet::Key CurveSet::keyOf(const BandParams& band) {
  Key k;
  // Inactive bands share the default key, so editing one recomputes nothing.
  if (!band.active) return k;
  k.active = true;
  k.type = band.type;
  k.freq = band.freq;
  k.gain = band.gain;
  k.q = band.q;
  k.slope = designSlope(band);
  k.dynamicsShown = band.dynamics && isDynamicsType(band.type);
  k.range = band.range * band.gainScale;
  return k;
}

bool CurveSet::set(const Inputs& in) {
  bool marked = false;
  if (in.sampleRate != sampleRate || in.area.x != areaX || in.area.w != areaW || in.warp != warp ||
      in.natural != natural) {
    sampleRate = in.sampleRate;
    areaX = in.area.x;
    areaW = in.area.w;
    warp = in.warp;
    natural = in.natural;
    columnsDirty = totalDirty = true;
    std::fill(std::begin(staticDirty), std::end(staticDirty), true);
    marked = true;
  }
  if (in.wet != wet) {
    wet = in.wet;
    totalDirty = marked = true;
  }
  for (int b = 0; b < kBandCount; ++b) {
    const Key k = keyOf(in.params.bands[b]);
    // params is refreshed only when the key differs, so the key must cover each band setting that
    // affects a curve; one left out would leave the curve stale.
    if (!(k == keys[b])) {
      keys[b] = k;
      params[b] = in.params.bands[b];
      staticDirty[b] = totalDirty = marked = true;
    }
    if (in.dynGain[b] != dynGain[b]) {
      dynGain[b] = in.dynGain[b];
      dynamicDirty[b] = totalDirty = marked = true;
    }
  }
  return marked;
}

namespace {

void evaluate(const BandDesign& design, bool natural, double fs, const std::vector<double>& columns,
              std::vector<std::complex<double>>* complexOut, std::vector<double>& db) {
  const size_t n = columns.size();
  db.resize(n);
  if (complexOut) complexOut->resize(n);
  for (size_t i = 0; i < n; ++i) {
    const std::complex<double> h =
        natural ? analogResponse(design, columns[i]) : digitalResponse(design, columns[i], fs);
    if (complexOut) (*complexOut)[i] = h;
    db[i] = decibels(std::abs(h));
  }
}

}  // namespace

// Uses the columns as the last compute() left them, so after a set() that changes the axis
// compute() has to come first.
void CurveSet::curveOf(const BandParams& band, std::vector<double>& db) const {
  if (sampleRate <= 0.0) {
    db.clear();
    return;
  }
  evaluate(designBand(band, sampleRate), natural, sampleRate, columns, nullptr, db);
}

void CurveSet::compute() {
  if (columnsDirty) {
    columnsDirty = false;
    columns.clear();
    if (sampleRate > 0.0 && areaW > 0.0f) {
      // Both edges get a column: a width of 800 gives 801.
      const int last = int(areaW);
      for (int i = 0; i <= last; ++i) {
        const double p = std::clamp(double(i) / areaW, 0.0, 1.0);
        const double f = axisFrequency(unwarped(p, warp));
        // The curves end at the Nyquist frequency, 22050 Hz at a rate of 44100, and may be shorter
        // than the area is wide.
        if (f > sampleRate / 2.0) break;
        columns.push_back(f);
      }
    }
  }
  for (int b = 0; b < kBandCount; ++b) {
    Band& c = bands[b];
    const BandParams& band = params[b];
    const bool live = band.active && sampleRate > 0.0;
    if (staticDirty[b]) {
      staticDirty[b] = false;
      dynamicDirty[b] = true;
      c.rangeDb.clear();
      if (!live) {
        c.staticResponse.clear();
        c.staticDb.clear();
      } else {
        evaluate(designBand(band, sampleRate), natural, sampleRate, columns, &c.staticResponse,
                 c.staticDb);
        if (keys[b].dynamicsShown) {
          BandParams ranged = band;
          // The curve the band would have with its whole range applied.
          ranged.gain = band.gain + band.range * band.gainScale;
          evaluate(designBand(ranged, sampleRate), natural, sampleRate, columns, nullptr,
                   c.rangeDb);
        }
      }
    }
    if (dynamicDirty[b]) {
      dynamicDirty[b] = false;
      c.dynamicResponse.clear();
      c.dynamicDb.clear();
      // With no dynamic gain the curve stays empty, and the total takes the static response
      // instead.
      if (live && dynGain[b] != 0.0) {
        BandParams moved = band;
        moved.gain = band.gain + dynGain[b];
        evaluate(designBand(moved, sampleRate), natural, sampleRate, columns, &c.dynamicResponse,
                 c.dynamicDb);
      }
    }
  }
  if (totalDirty) {
    totalDirty = false;
    const size_t n = columns.size();
    totalDb.resize(n);
    fullWetDb.clear();
    if (wet < 1.0) fullWetDb.resize(n);
    for (size_t i = 0; i < n; ++i) {
      std::complex<double> h = 1.0;
      for (const Band& c : bands) {
        // An inactive band has empty responses, matches neither size and so leaves the product
        // unchanged.
        if (c.dynamicResponse.size() == n)
          h *= c.dynamicResponse[i];
        else if (c.staticResponse.size() == n)
          h *= c.staticResponse[i];
      }
      // Dry and wet are mixed as complex values so that phase counts: h = -1 at wet 0.5 cancels to
      // 0 and shows as -300 dB, though h alone is 0 dB.
      totalDb[i] = decibels(std::abs(wet * h + (1.0 - wet)));
      if (wet < 1.0) fullWetDb[i] = decibels(std::abs(h));
    }
  }
}

}  // namespace orvane::ui
