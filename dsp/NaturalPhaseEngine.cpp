/*
 * Filters stereo audio through short FIRs that are redesigned when the bands change and then
 * cross-faded in. process compares the settings, paces a design over period samples into the back
 * set, swaps the sets, and convolves the history with the front set, plus the previous one during
 * a fade. Rotating three sets keeps the one being written apart from those being heard. prepare
 * must accept a rate before process touches the audio, and reset makes the next call design in
 * full at once.
 */
#include "dsp/NaturalPhaseEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/BandPrototypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

#if defined(__SSE2__)
using Pair = __m128d;
inline Pair load(const double* p) { return _mm_load_pd(p); }
inline Pair zero() { return _mm_setzero_pd(); }
inline Pair add(Pair a, Pair b) { return _mm_add_pd(a, b); }
inline Pair sub(Pair a, Pair b) { return _mm_sub_pd(a, b); }
inline Pair mul(Pair a, Pair b) { return _mm_mul_pd(a, b); }
inline double sum(Pair a) { return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a))); }
#else
struct Pair {
  double a, b;
};
inline Pair load(const double* p) { return {p[0], p[1]}; }
inline Pair zero() { return {0.0, 0.0}; }
inline Pair add(Pair x, Pair y) { return {x.a + y.a, x.b + y.b}; }
inline Pair sub(Pair x, Pair y) { return {x.a - y.a, x.b - y.b}; }
inline Pair mul(Pair x, Pair y) { return {x.a * y.a, x.b * y.b}; }
inline double sum(Pair x) { return x.a + x.b; }
#endif

}  // namespace

void NaturalPhaseEngine::prepare(double rate) {
  // A rate no design can use leaves the engine passing audio through.
  if (!(rate > 0.0) || !std::isfinite(rate)) {
    prepared = false;
    return;
  }
  latencySamples = naturalPhaseLatency(rate);
  tapCount = 2 * latencySamples + 1;
  // The first power of two holding four times the taps: L = 32 gives 65 taps and 512 points.
  transformSize = 1;
  while (transformSize < 4 * tapCount) transformSize *= 2;
  // At 48000 Hz this is 480 samples; the clamp keeps the divisions by period and the cast to int
  // valid.
  period = static_cast<int>(std::min(std::max(1.0, std::ceil(0.01 * rate)), 1.0e8));
  design.prepare(rate, latencySamples, transformSize);
  prepared = true;
  reset();
}

void NaturalPhaseEngine::reset() {
  std::fill(&history[0][0], &history[0][0] + 2 * (2 * kMaxTaps), 0.0);
  std::fill(&historyShifted[0][0], &historyShifted[0][0] + 2 * (2 * kMaxTaps + 2), 0.0);
  writePos = 0;
  countdown = 0;
  fadeLeft = 0;
  paced = false;
  designNow = true;
}

NaturalPhaseEngine::BandKey NaturalPhaseEngine::keyOf(const BandParams& band) {
  return {band.active, band.type, designSlope(band), band.placement, band.freq, band.gain, band.q};
}

// Updates seen while comparing, so a difference is reported once and the caller must act on it.
// Bands inactive both before and now are ignored.
bool NaturalPhaseEngine::changed(const BandParams* in) {
  bool any = false;
  for (int b = 0; b < kBandCount; ++b) {
    const BandKey now = keyOf(in[b]);
    const BandKey& was = seen[b];
    if (now.active || was.active) {
      // Exact comparisons on purpose: any edit redesigns, and a NaN always counts as one.
      if (now.active != was.active || now.type != was.type || now.slope != was.slope ||
          now.placement != was.placement || !(now.freq == was.freq) || !(now.gain == was.gain) ||
          !(now.q == was.q))
        any = true;
    }
    seen[b] = now;
  }
  return any;
}

void NaturalPhaseEngine::beginDesign(const BandParams* in) {
  paced = true;
  elapsed = 0;
  modes[back] = design.begin(in);
}

namespace {

// Runs kernel(j, lane) over the aligned pairs j = 0, 2, .., length − 2, alternating between
// two accumulator lanes so that consecutive additions do not wait on each other.
template <typename Kernel>
inline void overPairs(int length, Kernel&& kernel) {
  // length must be even: 66 runs sixteen rounds of four, and the last pair at j = 64 goes to lane
  // 0.
  int j = 0;
  for (; j + 4 <= length; j += 4) {
    kernel(j, 0);
    kernel(j + 2, 1);
  }
  if (j < length) kernel(j, 0);
}

}  // namespace

void NaturalPhaseEngine::convolve(int set, double& outLeft, double& outRight) const {
  // Both reads start on an even index, so every load below is one aligned pair.
  const int p = writePos;
  // Older samples lie at higher indices, so tap j meets the input from j samples ago. For odd p
  // the same samples are read from the copy stored one place later, where p + 1 is even.
  const double* hl = (p & 1) ? historyShifted[0] + p + 1 : history[0] + p;
  const double* hr = (p & 1) ? historyShifted[1] + p + 1 : history[1] + p;
  // The extra tap is the 0 stored after the last one, which makes the length even.
  const int length = tapCount + 1;
  const double(&fir)[4][kFirLength] = firs[set];
  Pair a[2] = {zero(), zero()}, b[2] = {zero(), zero()};
  switch (modes[set]) {
    case 0:
      overPairs(length, [&](int j, int lane) {
        const Pair f = load(fir[0] + j);
        a[lane] = add(a[lane], mul(f, load(hl + j)));
        b[lane] = add(b[lane], mul(f, load(hr + j)));
      });
      outLeft = sum(add(a[0], a[1]));
      outRight = sum(add(b[0], b[1]));
      break;
    case 1:
      overPairs(length, [&](int j, int lane) {
        a[lane] = add(a[lane], mul(load(fir[0] + j), load(hl + j)));
        b[lane] = add(b[lane], mul(load(fir[1] + j), load(hr + j)));
      });
      outLeft = sum(add(a[0], a[1]));
      outRight = sum(add(b[0], b[1]));
      break;
    case 2: {
      overPairs(length, [&](int j, int lane) {
        const Pair x = load(hl + j), y = load(hr + j);
        a[lane] = add(a[lane], mul(load(fir[0] + j), add(x, y)));
        b[lane] = add(b[lane], mul(load(fir[1] + j), sub(x, y)));
      });
      // The halving makes up for the unscaled x + y and x − y, so equal mid and side FIRs act on
      // left and right alike.
      const double mid = 0.5 * sum(add(a[0], a[1])), side = 0.5 * sum(add(b[0], b[1]));
      outLeft = mid + side;
      outRight = mid - side;
      break;
    }
    default:
      overPairs(length, [&](int j, int lane) {
        const Pair x = load(hl + j), y = load(hr + j);
        a[lane] = add(a[lane], add(mul(load(fir[0] + j), x), mul(load(fir[1] + j), y)));
        b[lane] = add(b[lane], add(mul(load(fir[2] + j), x), mul(load(fir[3] + j), y)));
      });
      outLeft = sum(add(a[0], a[1]));
      outRight = sum(add(b[0], b[1]));
      break;
  }
}

void NaturalPhaseEngine::rotate() {
  // From front 0, back 1, previous 2 this makes front 1, back 2, previous 0: the new design is
  // heard, the old one can fade out and the oldest is free for writing.
  const int oldFront = front;
  front = back;
  back = previous;
  previous = oldFront;
}

void NaturalPhaseEngine::process(const BandParams* in, double* left, double* right, int n) {
  if (!prepared || n <= 0) return;
  bool compared = false;
  for (int i = 0; i < n; ++i) {
    if (countdown == 0 && !paced) {
      bool start = designNow;
      if (!compared) {
        compared = true;
        // changed stands first so that it runs, and records the settings, even when start is
        // already true.
        start = changed(in) || start;
      }
      if (start) {
        beginDesign(in);
        countdown = period;
        if (designNow) {
          while (design.step(firs[back])) {
          }
          rotate();
          // Nothing has been heard since the reset, so the first set takes over without a fade.
          fadeLeft = 0;
          paced = false;
          designNow = false;
        }
      }
    }
    if (countdown > 0) --countdown;
    if (paced) {
      ++elapsed;
      design.advance(elapsed, period, firs[back]);
      // The steps run ahead of time by up to one; the swap still waits for the full 10 ms so
      // that a design always takes `interval()` samples, and for a running cross-fade to end.
      if (design.done() && elapsed >= period && fadeLeft == 0) {
        rotate();
        fadeLeft = period;
        paced = false;
      }
    }

    const int p = writePos;
    for (int c = 0; c < 2; ++c) {
      const double x = c == 0 ? left[i] : right[i];
      // Each sample is stored twice, tapCount apart, so a read from any writePos runs straight on
      // without wrapping. This must precede convolve, as tap 0 uses the current sample.
      history[c][p] = x;
      history[c][p + tapCount] = x;
      historyShifted[c][p + 1] = x;
      historyShifted[c][p + 1 + tapCount] = x;
    }

    double yl = 0.0, yr = 0.0;
    convolve(front, yl, yr);
    if (fadeLeft > 0) {
      // With period 480, g runs from 0 on the swap sample to 479/480, and then the front set plays
      // alone. Both sets are centred on the same tap L, so the fade mixes signals aligned in time.
      const double g = 1.0 - static_cast<double>(fadeLeft) / period;
      double pl = 0.0, pr = 0.0;
      convolve(previous, pl, pr);
      yl = pl + g * (yl - pl);
      yr = pr + g * (yr - pr);
      --fadeLeft;
    }
    left[i] = yl;
    right[i] = yr;
    // Moves down within 0 .. tapCount − 1; with 65 taps, 0 is followed by 64.
    writePos = (writePos == 0 ? tapCount : writePos) - 1;
  }
}

}  // namespace orvane
