/*
 * Mixes the processed signal with the delayed dry one, applies the output gain and fades to the
 * dry signal for bypass. For each chunk, capture has to store the input before the chain
 * overwrites it; process then reads it back and moves the ring on. Wet and gain glide per sample,
 * while a chunk with nothing to mix, glide or fade takes a short path.
 */
#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Wet and gain land exactly on their targets once this close.
constexpr double kSnap = 1e-9;

}  // namespace

void OutputStage::prepare(double sampleRate) {
  smoother.prepare(sampleRate);
  // In floating point: an integer quotient would turn the fade into a jump.
  bypassStep = 1.0 / std::max(1.0, std::round(0.01 * sampleRate));
  reset();
}

void OutputStage::reset() {
  dry.reset();
  first = true;
}

// Mirrors the test for the short path in process, including the values a first chunk will adopt.
// If the two drifted apart, process could read samples that capture had left out.
bool OutputStage::readsDry(const Settings& s) const {
  const double w = first ? s.wet : wet;
  const double g = first ? s.gainDb : gainDb;
  const bool bypassed = first ? s.bypass : bypassFade != 0.0;
  return w != 1.0 || s.wet != 1.0 || g != s.gainDb || s.bypass || bypassed;
}

void OutputStage::capture(const double* const* inputs, int n, int from) {
  n = std::min(n, kMaxChunk);
  for (int i = std::max(from, 0); i < n; ++i) {
    dry.at(0, i) = inputs[0][i];
    dry.at(1, i) = inputs[1][i];
  }
}

void OutputStage::process(double* const* channels, int n, const Settings& s, double* gains) {
  n = std::max(0, std::min(n, kMaxChunk));
  const double target = s.bypass ? 1.0 : 0.0;
  if (first) {
    wet = s.wet;
    gainDb = s.gainDb;
    bypassFade = target;
    gainLinear = std::pow(10.0, gainDb / 20.0);
    first = false;
  }

  double* left = channels[0];
  double* right = channels[1];
  if (wet == 1.0 && s.wet == 1.0 && gainDb == s.gainDb && bypassFade == 0.0 && target == 0.0) {
    if (gains) std::fill(gains, gains + n, gainLinear);
    if (gainLinear != 1.0)
      for (int i = 0; i < n; ++i) {
        left[i] *= gainLinear;
        right[i] *= gainLinear;
      }
    // Moved on even when unread, so positions in the ring keep counting time.
    dry.advance(n);
    return;
  }

  // A delay of 768 and a chunk of 256 together fill the ring of 1024, so a larger delay would
  // reach samples already overwritten.
  const int delay = std::min(std::max(s.latency, 0), kMaxDelay);
  for (int i = 0; i < n; ++i) {
    if (s.wet != wet) wet = smoother.stepTo(wet, s.wet, kSnap);
    if (s.gainDb != gainDb) {
      gainDb = smoother.stepTo(gainDb, s.gainDb, kSnap);
      gainLinear = std::pow(10.0, gainDb / 20.0);
    }
    if (gains) gains[i] = gainLinear;
    if (bypassFade != target)
      bypassFade = s.bypass ? std::min(bypassFade + bypassStep, 1.0)
                            : std::max(bypassFade - bypassStep, 0.0);

    double* const out[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
      const double d = dry.at(c, i - delay);
      double x = out[c][i];
      if (wet != 1.0) x = wet == 0.0 ? d : (1.0 - wet) * d + wet * x;
      x *= gainLinear;
      // Applied last and to d as captured, so at full bypass neither the mix nor the gain touches
      // the output.
      if (bypassFade != 0.0) x = bypassFade == 1.0 ? d : x + (d - x) * bypassFade;
      out[c][i] = x;
    }
  }
  dry.advance(n);
}

}  // namespace orvane
