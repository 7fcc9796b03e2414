#include "dsp/BandDynamics.h"

#include <algorithm>
#include <cmath>

// The lanes' vectors never cross a function boundary that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orvane {
namespace {

// Four bands' detectors side by side, one band per lane. Every operation is the IEEE
// operation the detector would do on one band, in the same order and without contraction,
// so that each lane's result is bit for bit that band's own.
typedef double V __attribute__((vector_size(32)));
using M = decltype(V{} < V{});
constexpr int kLanes = 4;
constexpr int kMaxPacks = 4;

inline V splat(double x) { return V{x, x, x, x}; }
inline M maskOf(bool a, bool b, bool c, bool d) { return M{-a, -b, -c, -d}; }
inline V absOf(V v) {
  constexpr long long k = 0x7fffffffffffffffll;
  return (V)((M)v & M{k, k, k, k});
}
// One bit per lane that is set: a single instruction where the code is built for AVX2. Clang
// refuses the vector passed to the AVX2 helper from code built for no family: its builds take
// the portable form, which gives the same bits.
#if !defined(__clang__)
__attribute__((target("avx2"))) inline int bitsWide(M m) {
  return __builtin_ia32_movmskpd256((V)m);
}
#endif
template <bool Wide>
inline int bitsOf(M m) {
#if !defined(__clang__)
  if constexpr (Wide) return bitsWide(m);
#endif
  return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
}

// The level from which the gain computer asks for the whole range whatever the level's exact
// dB value: the knee lies below it and amount ≥ |range| there, with 0.001 dB to spare. NaN
// when the slope is too shallow for that to be sure.
double fullLevelOf(double threshold, double range, double slope) {
  if (!(slope > 1e-6)) return std::numeric_limits<double>::quiet_NaN();
  const double over = std::max(3.0, std::abs(range) / slope);
  const double level = std::pow(10.0, (threshold + over + 1e-3) / 20.0);
  return std::isfinite(level) ? level : std::numeric_limits<double>::quiet_NaN();
}

struct Pack {
  V c1, c2, c3, m0, m1, m2;
  V a0, a1, b0, b1;  // filter states (ic1, ic2) of channels A and B
  V peakA, peakB, holdA, holdB, holdLength, decay;
  V ext, extTarget, extStep;
  V threshold, range, limit, slope, attack, release, gate, full;
  V last, lastDb, gain;
  M runA, runB, midSide;
  // What the lanes in use have in common, so that the sample loop skips what none needs.
  bool gliding;   // some external share still moves
  bool mixing;    // some lane takes in the sidechain
  bool allMixed;  // every lane does, and none glides
  bool anyMidSide;
  bool allRun;  // every lane detects both channels
};

// A lane no band uses: inert values, never stored.
const BandDynamics kIdle = [] {
  BandDynamics d;
  d.gate = 1.0;
  return d;
}();

__attribute__((always_inline)) inline void gather(Pack& p, BandDynamics* const* bands, int count) {
  const BandDynamics* d[kLanes];
  for (int l = 0; l < kLanes; ++l) d[l] = l < count ? bands[l] : &kIdle;
  for (int l = 0; l < count; ++l) {
    BandDynamics& b = *bands[l];
    if (!(b.threshold == b.fullThreshold && b.range == b.fullRange && b.slope == b.fullSlope)) {
      b.fullLevel = fullLevelOf(b.threshold, b.range, b.slope);
      b.fullThreshold = b.threshold;
      b.fullRange = b.range;
      b.fullSlope = b.slope;
    }
  }
  auto lanes = [&](auto field) {
    return V{field(*d[0]), field(*d[1]), field(*d[2]), field(*d[3])};
  };
  for (int l = 0; l < kLanes; ++l) {
    const SvfCoefficients& det = d[l]->detector;
    const double c1 = 1.0 / (1.0 + det.g * (det.g + det.k));
    const double c2 = det.g * c1;
    p.c1[l] = c1;
    p.c2[l] = c2;
    p.c3[l] = det.g * c2;
  }
  p.m0 = lanes([](const BandDynamics& x) { return x.detector.m0; });
  p.m1 = lanes([](const BandDynamics& x) { return x.detector.m1; });
  p.m2 = lanes([](const BandDynamics& x) { return x.detector.m2; });
  p.a0 = lanes([](const BandDynamics& x) { return x.stateA[0]; });
  p.a1 = lanes([](const BandDynamics& x) { return x.stateA[1]; });
  p.b0 = lanes([](const BandDynamics& x) { return x.stateB[0]; });
  p.b1 = lanes([](const BandDynamics& x) { return x.stateB[1]; });
  p.peakA = lanes([](const BandDynamics& x) { return x.peakA; });
  p.peakB = lanes([](const BandDynamics& x) { return x.peakB; });
  p.holdA = lanes([](const BandDynamics& x) { return static_cast<double>(x.holdA); });
  p.holdB = lanes([](const BandDynamics& x) { return static_cast<double>(x.holdB); });
  p.holdLength = lanes([](const BandDynamics& x) { return static_cast<double>(x.holdLength); });
  p.decay = lanes([](const BandDynamics& x) { return x.peakDecay; });
  p.ext = lanes([](const BandDynamics& x) { return x.extMix; });
  p.extTarget = lanes([](const BandDynamics& x) { return x.extTarget; });
  p.extStep = lanes([](const BandDynamics& x) { return x.extStep; });
  p.threshold = lanes([](const BandDynamics& x) { return x.threshold; });
  p.range = lanes([](const BandDynamics& x) { return x.range; });
  p.limit = absOf(p.range);
  p.slope = lanes([](const BandDynamics& x) { return x.slope; });
  p.attack = lanes([](const BandDynamics& x) { return x.attackCoef; });
  p.release = lanes([](const BandDynamics& x) { return x.releaseCoef; });
  p.gate = lanes([](const BandDynamics& x) { return x.gate; });
  p.full = lanes([](const BandDynamics& x) { return x.fullLevel; });
  p.last = lanes([](const BandDynamics& x) { return x.lastLevel; });
  p.lastDb = lanes([](const BandDynamics& x) { return x.lastLevelDb; });
  p.gain = lanes([](const BandDynamics& x) { return x.gainDb; });
  p.runA = maskOf(d[0]->runA, d[1]->runA, d[2]->runA, d[3]->runA);
  p.runB = maskOf(d[0]->runB, d[1]->runB, d[2]->runB, d[3]->runB);
  p.midSide = maskOf(d[0]->midSide, d[1]->midSide, d[2]->midSide, d[3]->midSide);
  p.gliding = p.mixing = p.anyMidSide = false;
  p.allMixed = p.allRun = true;
  for (int l = 0; l < count; ++l) {
    const BandDynamics& b = *bands[l];
    p.gliding = p.gliding || b.extMix != b.extTarget;
    p.mixing = p.mixing || b.extMix > 0.0;
    p.allMixed = p.allMixed && b.extMix > 0.0;
    p.anyMidSide = p.anyMidSide || b.midSide;
    p.allRun = p.allRun && b.runA && b.runB;
  }
  p.mixing = p.mixing || p.gliding;
  p.allMixed = p.allMixed && !p.gliding;
}

__attribute__((always_inline)) inline void scatter(const Pack& p, BandDynamics* const* bands,
                                                   int count) {
  for (int l = 0; l < count; ++l) {
    BandDynamics& d = *bands[l];
    d.stateA[0] = p.a0[l];
    d.stateA[1] = p.a1[l];
    d.stateB[0] = p.b0[l];
    d.stateB[1] = p.b1[l];
    d.peakA = p.peakA[l];
    d.peakB = p.peakB[l];
    d.holdA = static_cast<int>(p.holdA[l]);
    d.holdB = static_cast<int>(p.holdB[l]);
    d.extMix = p.ext[l];
    d.lastLevel = p.last[l];
    d.lastLevelDb = p.lastDb[l];
    d.gainDb = p.gain[l];
  }
}

// The state-variable section of the detector, one sample.
__attribute__((always_inline)) inline V filter(const Pack& p, V x, V& ic1, V& ic2) {
  const V v = x - ic2;
  const V t1 = p.c1 * ic1 + p.c2 * v;
  const V t2 = ic2 + p.c2 * ic1 + p.c3 * v;
  ic1 = splat(2.0) * t1 - ic1;
  ic2 = splat(2.0) * t2 - ic2;
  return p.m0 * x + p.m1 * t1 + p.m2 * t2;
}

// The peak follower: a new peak is held for holdLength samples, then falls by decay per
// sample, never below the present value.
template <bool AllRun>
__attribute__((always_inline)) inline void follow(const Pack& p, V v, V& peak, V& hold, M run) {
  const M rises = v >= peak;
  const M held = hold > splat(0.0);
  const V fallen = peak * p.decay;
  const V falling = fallen > v ? fallen : v;
  const V nextPeak = rises ? v : held ? peak : falling;
  const V nextHold = rises ? p.holdLength : held ? hold - splat(1.0) : hold;
  peak = AllRun ? nextPeak : run ? nextPeak : peak;
  hold = AllRun ? nextHold : run ? nextHold : hold;
}

// The detector input of one sample (sidechain mixed in), through the filters and peak
// followers: the level the gain computer sees. The level does not depend on the gain, so
// the levels of a whole run come first.
template <bool AllRun>
__attribute__((always_inline)) inline V levelOf(Pack& p, V x, V y, V sa, V sb, V sm, V ss) {
  if (p.mixing) {
    M mixed = p.ext > splat(0.0);
    if (p.gliding) {
      // The external share glides to its target and lands on it exactly.
      const V up = p.ext + p.extStep;
      const V down = p.ext - p.extStep;
      const V rise = up >= p.extTarget ? p.extTarget : up;
      const V fall = down <= p.extTarget ? p.extTarget : down;
      p.ext = p.ext != p.extTarget ? (p.ext < p.extTarget ? rise : fall) : p.ext;
      mixed = p.ext > splat(0.0);
    }
    const V scA = p.anyMidSide ? (p.midSide ? sm : sa) : sa;
    const V scB = p.anyMidSide ? (p.midSide ? ss : sb) : sb;
    const V mx = x + p.ext * (scA - x);
    const V my = y + p.ext * (scB - y);
    x = p.allMixed ? mx : mixed ? mx : x;
    y = p.allMixed ? my : mixed ? my : y;
  }

  // Channels not detected keep their states.
  const V a0 = p.a0, a1 = p.a1, b0 = p.b0, b1 = p.b1;
  const V fa = absOf(filter(p, x, p.a0, p.a1));
  const V fb = absOf(filter(p, y, p.b0, p.b1));
  if (!AllRun) {
    p.a0 = p.runA ? p.a0 : a0;
    p.a1 = p.runA ? p.a1 : a1;
    p.b0 = p.runB ? p.b0 : b0;
    p.b1 = p.runB ? p.b1 : b1;
  }
  follow<AllRun>(p, fa, p.peakA, p.holdA, p.runA);
  follow<AllRun>(p, fb, p.peakB, p.holdB, p.runB);
  const V zero = splat(0.0);
  V level = p.peakA > zero ? p.peakA : zero;
  if (!AllRun) level = p.runA ? level : zero;
  const V withB = p.peakB > level ? p.peakB : level;
  return AllRun ? withB : p.runB ? withB : level;
}

// The level in dB where the gain computer needs it: at or above the gate and below the
// full-range level, converted only when the level changed. Which lanes need it does not
// depend on the gain either (a lane below the gate is never converted).
template <bool Wide>
__attribute__((always_inline)) inline V dbOf(Pack& p, V level) {
  const M below = level < p.gate;
  const M wanted = ~below & ~(level >= p.full) & (level != p.last);
  for (int bits = bitsOf<Wide>(wanted); bits != 0; bits &= bits - 1) {
    const int l = __builtin_ctz(static_cast<unsigned>(bits));
    p.last[l] = level[l];
    p.lastDb[l] = level[l] > 0.0 ? 20.0 * std::log10(level[l]) : -200.0;
  }
  return below ? splat(-200.0) : p.lastDb;
}

// The gain computer: the gain a sample's level asks for. It does not depend on the gain
// reached so far, so the targets of a whole run are found before the smoothing.
template <bool Wide>
__attribute__((always_inline)) inline V targetOf(const Pack& p, V level, V db) {
  const V zero = splat(0.0);
  const M full = level >= p.full;
  const V o = db - p.threshold;
  const M above = o >= splat(3.0);
  const M knee = ~above & (o > splat(-3.0));
  V amount = above ? o * p.slope : zero;
  if (bitsOf<Wide>(knee) != 0) {
    const V k = o + splat(3.0);
    amount = knee ? k * k / splat(12.0) * p.slope : amount;
  }
  const V size = full ? p.limit : (amount < p.limit ? amount : p.limit);
  return p.range < zero ? -size : size;
}

// The attack/release smoothing of one sample. Below the gate with no gain to release,
// nothing changes.
__attribute__((always_inline)) inline void gainStep(Pack& p, V level, V target) {
  const M idle = (level < p.gate) & (p.gain == splat(0.0));
  const V c = absOf(target) > absOf(p.gain) ? p.attack : p.release;
  V gain = target + (p.gain - target) * c;
  gain = absOf(gain - target) < splat(1e-6) ? target : gain;
  p.gain = idle ? p.gain : gain;
}

template <int P, bool Wide>
__attribute__((always_inline)) inline void detectPacks(BandDynamics* const* bands, int count,
                                                       const double* a, const double* b, int stride,
                                                       const double* scLeft, const double* scRight,
                                                       int n) {
  Pack packs[P];
  for (int q = 0; q < P; ++q)
    gather(packs[q], bands + kLanes * q, std::min(kLanes, count - kLanes * q));
  V levels[BandDynamics::kMaxRun][P];
  V targets[BandDynamics::kMaxRun][P];
  n = std::min(n, BandDynamics::kMaxRun);
  for (int j = 0; j < n; ++j) {
    const double l = scLeft[j], r = scRight[j];
    const V sa = splat(l), sb = splat(r), sm = splat((l + r) * 0.5), ss = splat((l - r) * 0.5);
    for (int q = 0; q < P; ++q) {
      V x, y;
      __builtin_memcpy(&x, a + j * stride + kLanes * q, sizeof x);
      __builtin_memcpy(&y, b + j * stride + kLanes * q, sizeof y);
      levels[j][q] = packs[q].allRun ? levelOf<true>(packs[q], x, y, sa, sb, sm, ss)
                                     : levelOf<false>(packs[q], x, y, sa, sb, sm, ss);
    }
  }
  for (int q = 0; q < P; ++q)
    for (int j = 0; j < n; ++j)
      targets[j][q] = targetOf<Wide>(packs[q], levels[j][q], dbOf<Wide>(packs[q], levels[j][q]));
  for (int j = 0; j < n; ++j)
    for (int q = 0; q < P; ++q) gainStep(packs[q], levels[j][q], targets[j][q]);
  for (int q = 0; q < P; ++q)
    scatter(packs[q], bands + kLanes * q, std::min(kLanes, count - kLanes * q));
}

// Flattened, because the AVX2 mask helper may only be inlined into code built for AVX2.
template <int P>
__attribute__((target("avx2"), flatten)) void detectPacksWide(BandDynamics* const* bands, int count,
                                                              const double* a, const double* b,
                                                              int stride, const double* scLeft,
                                                              const double* scRight, int n) {
  detectPacks<P, true>(bands, count, a, b, stride, scLeft, scRight, n);
  // The code that runs next is not built for AVX: it must not find the upper halves in use.
  __builtin_ia32_vzeroupper();
}

template <int P>
void detectPacksNarrow(BandDynamics* const* bands, int count, const double* a, const double* b,
                       int stride, const double* scLeft, const double* scRight, int n) {
  detectPacks<P, false>(bands, count, a, b, stride, scLeft, scRight, n);
}

// Decided once at load time, before any audio runs.
const bool kWide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace

void detectorInput(const BandDynamics& d, const double* a, const double* b, int n,
                   bool presentIsMidSide, double* toA, double* toB, int stride) {
  if (d.midSide == presentIsMidSide) {
    for (int j = 0; j < n; ++j) {
      toA[j * stride] = a[j];
      toB[j * stride] = b[j];
    }
  } else if (d.midSide) {
    for (int j = 0; j < n; ++j) {
      toA[j * stride] = (a[j] + b[j]) * 0.5;
      toB[j * stride] = (a[j] - b[j]) * 0.5;
    }
  } else {
    for (int j = 0; j < n; ++j) {
      toA[j * stride] = a[j] + b[j];
      toB[j * stride] = a[j] - b[j];
    }
  }
}

void detectBands(BandDynamics* const* bands, int count, const double* a, const double* b,
                 int stride, const double* scLeft, const double* scRight, int n) {
  if (count <= 0 || n <= 0) return;
  const int packs = std::min((count + kLanes - 1) / kLanes, kMaxPacks);
  switch (packs) {
    case 1:
      (kWide ? detectPacksWide<1> : detectPacksNarrow<1>)(bands, count, a, b, stride, scLeft,
                                                          scRight, n);
      break;
    case 2:
      (kWide ? detectPacksWide<2> : detectPacksNarrow<2>)(bands, count, a, b, stride, scLeft,
                                                          scRight, n);
      break;
    case 3:
      (kWide ? detectPacksWide<3> : detectPacksNarrow<3>)(bands, count, a, b, stride, scLeft,
                                                          scRight, n);
      break;
    default:
      (kWide ? detectPacksWide<4> : detectPacksNarrow<4>)(bands, count, a, b, stride, scLeft,
                                                          scRight, n);
      break;
  }
}

void BandDynamics::detect(const double* a, const double* b, const double* scLeft,
                          const double* scRight, int n, bool presentIsMidSide) {
  double inA[kMaxRun * kLanes] = {}, inB[kMaxRun * kLanes] = {};
  BandDynamics* self = this;
  for (int o = 0; o < n; o += kMaxRun) {
    const int m = std::min(kMaxRun, n - o);
    detectorInput(*this, a + o, b + o, m, presentIsMidSide, inA, inB, kLanes);
    detectBands(&self, 1, inA, inB, kLanes, scLeft + o, scRight + o, m);
  }
}

}  // namespace orvane
