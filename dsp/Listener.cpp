/*
 * Builds a chunk of monitoring signal from one band's input or from what the band changes, with a
 * weight per sample that tells how much of it is heard. request starts a chunk; then, per control
 * tick, update moves the slots towards the request, capture fills their tick buffers from the
 * band's signals, and mix cross-fades those into the chunk. capture writes from index 0, so mix
 * has to follow before the next sub-block is captured. The slot at current fades in while the
 * other fades out.
 */
#include "dsp/Listener.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/BandPrototypes.h"

namespace orvane {

namespace {

bool midSideBand(int32_t placement) {
  return placement == Placement::Mid || placement == Placement::Side;
}

// One trapezoidal state-variable section; `ic` holds {ic1, ic2}.
struct SvfRunner {
  // Solves the loop's implicit feedback in advance, so that the per-sample step needs no division.
  explicit SvfRunner(const SvfCoefficients& c)
      : a1(1.0 / (1.0 + c.g * (c.g + c.k))),
        a2(c.g * a1),
        a3(c.g * a2),
        m0(c.m0),
        m1(c.m1),
        m2(c.m2) {}

  double operator()(double x, double* ic) const {
    const double v3 = x - ic[1];
    const double v1 = a1 * ic[0] + a2 * v3;
    const double v2 = ic[1] + a2 * ic[0] + a3 * v3;
    ic[0] = 2.0 * v1 - ic[0];
    ic[1] = 2.0 * v2 - ic[1];
    return m0 * x + m1 * v1 + m2 * v2;
  }

  double a1, a2, a3, m0, m1, m2;
};

}  // namespace

void Listener::prepare(double fs) {
  sampleRate = fs;
  // At least 1, because mix divides by it; 48 kHz gives 240.
  fadeLength = std::max(1L, std::lround(0.005 * fs));
  tickSmoother.prepare(fs, kTick);
  reset();
}

void Listener::reset() {
  slots[0] = Slot();
  slots[1] = Slot();
  current = 0;
  fadeLeft = 0;
  requestMode = 0;
  requestBand = 0;
  fill = 0;
  std::fill(std::begin(outLeftBuf), std::end(outLeftBuf), 0.0);
  std::fill(std::begin(outRightBuf), std::end(outRightBuf), 0.0);
  std::fill(std::begin(weightBuf), std::end(weightBuf), 0.0);
  filled = 0;
  first = true;
}

void Listener::request(int32_t mode, int32_t band) {
  requestMode = mode;
  requestBand = band & (kBandCount - 1);
  fill = 0;
}

bool Listener::idle() const { return slots[current].mode == Listen::Off && fadeLeft == 0; }

void Listener::set(Slot& slot, const BandParams& band) {
  slot = Slot();
  slot.mode = requestMode;
  slot.band = requestBand;
  slot.type = band.type;
  slot.placement = band.placement;
  slot.logFreq = std::log(band.freq);
  slot.logQ = std::log(band.q);
  first = false;
}

void Listener::update(const std::array<BandParams, kBandCount>& bands) {
  Slot* c = &slots[current];
  // The first call after a reset goes on even when Off: it clears first, so that a later request
  // fades in.
  if (requestMode == Listen::Off && !first && c->mode == Listen::Off) return;
  const BandParams& b = bands[requestBand];
  // A change of type or placement needs a fresh slot and a fade; frequency and Q are not compared,
  // as they glide within the slot.
  const bool same = requestMode == c->mode &&
                    (requestMode == Listen::Off ||
                     (requestBand == c->band && b.type == c->type && b.placement == c->placement));
  bool follow = same;
  if (first) {
    set(*c, b);
    fadeLeft = 0;
    follow = true;
  } else if (!same) {
    // A request that differs during a running fade waits for a later tick.
    if (fadeLeft != 0) return;
    // The old slot keeps its filter and state and goes on being captured while it fades out.
    current = 1 - current;
    c = &slots[current];
    set(*c, b);
    fadeLeft = fadeLength;
    follow = true;
  }
  if (follow && c->mode == Listen::Solo) {
    c->logFreq = tickSmoother.step(c->logFreq, std::log(b.freq));
    c->logQ = tickSmoother.step(c->logQ, std::log(b.q));
    c->region = regionFilter(c->type, std::exp(c->logFreq), std::exp(c->logQ), sampleRate);
  }
}

bool Listener::taps(int band) const {
  for (int s = 0; s < 2; ++s)
    if (slots[s].mode != Listen::Off && slots[s].band == band && (current == s || fadeLeft > 0))
      return true;
  return false;
}

void Listener::solo(Slot& s, const double* inA, const double* inB, int n, bool midSide) {
  const bool bandMidSide = midSideBand(s.placement);
  const bool filterA = s.placement != Placement::Right && s.placement != Placement::Side;
  const bool filterB = s.placement != Placement::Left && s.placement != Placement::Mid;
  const SvfRunner svf(s.region);
  for (int i = 0; i < n; ++i) {
    double a = inA[i], b = inB[i];
    // Converts to the band's own domain: left 0.6 and right 0.2 become mid 0.4 and side 0.2, and
    // their sum and difference restore the pair.
    if (midSide != bandMidSide) {
      const double x = a, y = b;
      a = bandMidSide ? (x + y) / 2.0 : x + y;
      b = bandMidSide ? (x - y) / 2.0 : x - y;
    }
    const double ya = filterA ? svf(a, s.stateA) : 0.0;
    const double yb = filterB ? svf(b, s.stateB) : 0.0;
    s.bufLeft[i] = bandMidSide ? ya + yb : ya;
    s.bufRight[i] = bandMidSide ? ya - yb : yb;
  }
}

void Listener::capture(int band, const double* inA, const double* inB, const double* outA,
                       const double* outB, int n, bool midSide) {
  n = std::max(0, std::min(n, kTick));
  for (Slot& s : slots) {
    if (s.mode == Listen::Off || s.band != band) continue;
    if (s.mode == Listen::Delta) {
      for (int i = 0; i < n; ++i) {
        const double da = outA[i] - inA[i], db = outB[i] - inB[i];
        s.bufLeft[i] = midSide ? da + db : da;
        s.bufRight[i] = midSide ? da - db : db;
      }
    } else {
      solo(s, inA, inB, n, midSide);
    }
  }
}

void Listener::mix(int n) {
  n = std::max(0, std::min({n, kTick, kMaxChunk - fill}));
  if (idle()) {
    // filled marks where old output ends. Clearing up to it once and lowering it spares later idle
    // ticks the work; what lies before fill is cleared in the next chunk.
    if (filled > fill) {
      std::fill(outLeftBuf + fill, outLeftBuf + filled, 0.0);
      std::fill(outRightBuf + fill, outRightBuf + filled, 0.0);
      std::fill(weightBuf + fill, weightBuf + filled, 0.0);
      filled = fill;
    }
    fill += n;
    return;
  }
  const Slot& c = slots[current];
  const Slot& o = slots[1 - current];
  for (int i = 0; i < n; ++i) {
    const int p = fill + i;
    double t = 0.0;
    if (fadeLeft > 0) {
      // Counted down first, so a 240-sample fade runs from 239/240 to exactly 0.
      --fadeLeft;
      // A floating-point fraction: integer division would make the fade a jump.
      t = static_cast<double>(fadeLeft) / fadeLength;
    }
    const double a = c.mode != Listen::Off ? 1.0 - t : 0.0;
    // The complement of the rounded weight above, so two audible slots sum to exactly 1. An Off
    // slot adds nothing, so the weight itself ramps when listening starts or stops.
    const double b = o.mode != Listen::Off ? 1.0 - (1.0 - t) : 0.0;
    outLeftBuf[p] = b * o.bufLeft[i] + a * c.bufLeft[i];
    outRightBuf[p] = b * o.bufRight[i] + a * c.bufRight[i];
    weightBuf[p] = b + a;
  }
  fill += n;
  filled = std::max(filled, fill);
}

}  // namespace orvane
