#include "dsp/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvane {

namespace {

constexpr int kRingMask = OutputStage::kRingSize - 1;

// One step of the 20 ms smoother; lands exactly on the target once within 1e-9.
double smoothTowards(double value, double target, double coefficient) {
  const double next = value + (target - value) * coefficient;
  return std::abs(target - next) < 1e-9 ? target : next;
}

}  // namespace

void OutputStage::prepare(double sampleRate) {
  smoothing = 1.0 - std::exp(-1.0 / (0.02 * sampleRate));
  // In floating point: an integer quotient would turn the fade into a jump.
  bypassStep = 1.0 / std::max(1.0, std::round(0.01 * sampleRate));
  std::fill(std::begin(dryLeft), std::end(dryLeft), 0.0);
  std::fill(std::begin(dryRight), std::end(dryRight), 0.0);
  writePos = 0;
  first = true;
}

bool OutputStage::readsDry(const Settings& s) const {
  const double w = first ? s.wet : wet;
  const double g = first ? s.gainDb : gainDb;
  const bool bypassed = first ? s.bypass : bypassFade != 0.0;
  return w != 1.0 || s.wet != 1.0 || g != s.gainDb || s.bypass || bypassed;
}

void OutputStage::capture(const double* const* inputs, int n, int from) {
  n = std::min(n, kMaxChunk);
  for (int i = std::max(from, 0); i < n; ++i) {
    const int p = (writePos + i) & kRingMask;
    dryLeft[p] = inputs[0][i];
    dryRight[p] = inputs[1][i];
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
    writePos = (writePos + n) & kRingMask;
    return;
  }

  const int delay = std::min(std::max(s.latency, 0), kMaxDelay);
  for (int i = 0; i < n; ++i) {
    if (s.wet != wet) wet = smoothTowards(wet, s.wet, smoothing);
    if (s.gainDb != gainDb) {
      gainDb = smoothTowards(gainDb, s.gainDb, smoothing);
      gainLinear = std::pow(10.0, gainDb / 20.0);
    }
    if (gains) gains[i] = gainLinear;
    if (bypassFade != target)
      bypassFade = s.bypass ? std::min(bypassFade + bypassStep, 1.0)
                            : std::max(bypassFade - bypassStep, 0.0);

    const int r = (writePos - delay + kRingSize + i) & kRingMask;
    double* const out[2] = {left, right};
    const double dry[2] = {dryLeft[r], dryRight[r]};
    for (int c = 0; c < 2; ++c) {
      double x = out[c][i];
      if (wet != 1.0) x = wet == 0.0 ? dry[c] : (1.0 - wet) * dry[c] + wet * x;
      x *= gainLinear;
      if (bypassFade != 0.0) x = bypassFade == 1.0 ? dry[c] : x + (dry[c] - x) * bypassFade;
      out[c][i] = x;
    }
  }
  writePos = (writePos + n) & kRingMask;
}

}  // namespace orvane
