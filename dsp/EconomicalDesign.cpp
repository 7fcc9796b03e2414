#include "dsp/EconomicalDesign.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/BandPrototypes.h"
#include "dsp/MatchedBell.h"
#include "dsp/MatchedSections.h"
#include "dsp/Pi.h"

namespace orvane {

namespace {

constexpr int kHoldPoints = 24;
constexpr int kMatchPoints = 48;
constexpr int kBlendPoints = 32;
constexpr int kCacheSlots = 8;

double sinSq(double f, double fs) {
  const double h = std::sin(kPi * f / fs);
  return h * h;
}

double biquadPower(const Biquad& b, double s) {
  const double p = b.b0 + b.b1 + b.b2;
  const double m = b.b0 - b.b1 + b.b2;
  return (p * p * (1.0 - s) + m * m * s - 16.0 * b.b0 * b.b2 * s * (1.0 - s)) /
         denominatorPower(b.a1, b.a2, s);
}

// The checks' frequencies; cached or not, the same numbers.
void holdGrid(double fs, double* freq, double* sines) {
  const double top = std::min(0.4999 * fs, 20000.0);
  const double r = std::pow(top / 1000.0, 1.0 / 23.0);
  for (int k = 0; k < kHoldPoints; ++k) {
    freq[k] = 1000.0 * std::pow(r, k);
    sines[k] = sinSq(freq[k], fs);
  }
}

void matchGrid(double fs, double* sines) {
  const double top = std::min(0.4999 * fs, 20000.0);
  const double r = std::pow(top / 20.0, 1.0 / 47.0);
  for (int k = 0; k < kMatchPoints; ++k) sines[k] = sinSq(20.0 * std::pow(r, k), fs);
}

void blendGrid(double fs, double* sines) {
  const double c = std::min(0.5 * fs, 20000.0) / 20.0;
  for (int i = 0; i < kBlendPoints; ++i) sines[i] = sinSq(20.0 * std::pow(c, i / 31.0), fs);
}

// ---- the grids of a sample rate, cached without locks ----

struct CheckGrids {
  double rate;
  double holdFreq[kHoldPoints];
  double holdSines[kHoldPoints];
  double matchSines[kMatchPoints];
  double blendSines[kBlendPoints];
};

CheckGrids gGrids[kCacheSlots];
// Per slot: 0 empty, 1 being filled, 2 ready. A ready slot is never written again.
std::atomic<int> gGridState[kCacheSlots];

constexpr int kEmpty = 0, kFilling = 1, kReady = 2;

// The grids of fs from a ready slot or from a slot this call fills; null when every slot is
// taken, or for a rate no slot could ever match (NaN).
const CheckGrids* cachedGrids(double fs) {
  if (!(fs > 0.0 && std::isfinite(fs))) return nullptr;
  for (int i = 0; i < kCacheSlots; ++i) {
    CheckGrids& slot = gGrids[i];
    int state = gGridState[i].load(std::memory_order_acquire);
    if (state == kEmpty &&
        gGridState[i].compare_exchange_strong(state, kFilling, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
      slot.rate = fs;
      holdGrid(fs, slot.holdFreq, slot.holdSines);
      matchGrid(fs, slot.matchSines);
      blendGrid(fs, slot.blendSines);
      gGridState[i].store(kReady, std::memory_order_release);
      return &slot;
    }
    if (state == kReady && slot.rate == fs) return &slot;
  }
  return nullptr;
}

// The arithmetic of biquadPower and, below, of power (BandPrototypes), with the coefficient
// terms taken out of the loop over the points so that the points run side by side; every
// value stays exactly what those functions give. Processors with AVX2 run four points to a
// vector (the same operations lane by lane, nothing contracted).
__attribute__((target_clones("avx2", "default"))) void scaleByBiquad(const Biquad& b, const double* sines, int n, double* out) {
  const double p = b.b0 + b.b1 + b.b2;
  const double m = b.b0 - b.b1 + b.b2;
  const double np = p * p, nm = m * m, nc = 16.0 * b.b0 * b.b2;
  const double q = 1.0 + b.a1 + b.a2;
  const double r = 1.0 - b.a1 + b.a2;
  const double dp = q * q, dm = r * r, dc = 16.0 * b.a2;
  for (int k = 0; k < n; ++k) {
    const double s = sines[k];
    const double c = 1.0 - s;
    out[k] *= (np * c + nm * s - nc * s * c) / (dp * c + dm * s - dc * s * c);
  }
}

__attribute__((target_clones("avx2", "default"))) void scaleByAnalog(const AnalogSection& a, const double* x, int n, double* out) {
  for (int k = 0; k < n; ++k) {
    const double nr = a.n0 - a.n2 * x[k] * x[k];
    const double ni = a.n1 * x[k];
    const double dr = a.d0 - a.d2 * x[k] * x[k];
    const double di = a.d1 * x[k];
    out[k] *= (nr * nr + ni * ni) / (dr * dr + di * di);
  }
}

bool within(double a, double b, double t) { return !(a > b * t) && !(b > a * t); }

// n: how many of its sections are the band's prototype (the rest are unity).
BandDesign plainDesign(const BandParams& b, double fs, BellGrid* grid, int& n) {
  BandDesign d;
  d.f0 = b.freq;
  n = gainSections(b, b.gain, d.sections);
  GainStages st;
  for (int i = 0; i < n; ++i) {
    const AnalogSection& s = d.sections[i];
    if (s.d2 != 0.0)
      st.biquads[st.biquadCount++] =
          b.type == BandType::Bell ? matchedBell(d.f0, b.gain, b.q, fs, grid)
                                    : matchedSection(s, d.f0, fs);
    else
      st.firsts[st.firstCount++] = matchedSection(s, d.f0, fs);
  }
  // A design that is checked before it may be returned gets its state-variable forms only
  // when it is.
  toSections(st, n, d, b.gain == 0.0);
  if (b.gain == 0.0) {
    for (int i = 0; i < d.count; ++i) {
      d.biquads[i] = Biquad{};
      d.svf[i] = toSvf(d.biquads[i]);
    }
  }
  return d;
}

void fillSvf(BandDesign& d) {
  for (int i = 0; i < d.count; ++i) d.svf[i] = toSvf(d.biquads[i]);
}

}  // namespace

GainStages blendStages(const GainStages& a, const GainStages& b, double x) {
  GainStages out = a;
  auto mix = [x](Biquad& o, const Biquad& p, const Biquad& q) {
    o.b0 = p.b0 + (q.b0 - p.b0) * x;
    o.b1 = p.b1 + (q.b1 - p.b1) * x;
    o.b2 = p.b2 + (q.b2 - p.b2) * x;
    o.a1 = p.a1 + (q.a1 - p.a1) * x;
    o.a2 = p.a2 + (q.a2 - p.a2) * x;
  };
  for (int i = 0; i < a.biquadCount; ++i) mix(out.biquads[i], a.biquads[i], b.biquads[i]);
  for (int i = 0; i < a.firstCount; ++i) mix(out.firsts[i], a.firsts[i], b.firsts[i]);
  return out;
}

double stagesPower(const GainStages& st, double s) {
  double p = 1.0;
  for (int i = 0; i < st.biquadCount; ++i) p *= biquadPower(st.biquads[i], s);
  for (int i = 0; i < st.firstCount; ++i) p *= biquadPower(st.firsts[i], s);
  return p;
}

bool plainHolds(const BandParams& band, const BandDesign& plain, double fs) {
  (void)band;  // the plain design carries the band's prototype in its sections
  if (plain.count <= 0) return true;
  double localFreq[kHoldPoints], localSines[kHoldPoints];
  const CheckGrids* grids = cachedGrids(fs);
  if (!grids) holdGrid(fs, localFreq, localSines);
  const double* freq = grids ? grids->holdFreq : localFreq;
  const double* sines = grids ? grids->holdSines : localSines;
  // Every point is evaluated before the first is compared: the same verdict, and no
  // dependence between the points.
  double x[kHoldPoints], analog[kHoldPoints], digital[kHoldPoints];
  for (int k = 0; k < kHoldPoints; ++k) {
    x[k] = freq[k] / plain.f0;
    analog[k] = 1.0;
    digital[k] = 1.0;
  }
  for (int i = 0; i < plain.count; ++i) scaleByAnalog(plain.sections[i], x, kHoldPoints, analog);
  for (int i = 0; i < plain.count; ++i) scaleByBiquad(plain.biquads[i], sines, kHoldPoints, digital);
  for (int k = 0; k < kHoldPoints; ++k) {
    const double t = freq[k] <= 16000.0 ? kPlainTolerance : kPlainTopTolerance;
    if (!within(analog[k], digital[k], t)) return false;
  }
  return true;
}

bool plainMatches(const BandDesign& plain, const BandDesign& full, double fs) {
  double local[kMatchPoints];
  const CheckGrids* grids = cachedGrids(fs);
  if (!grids) matchGrid(fs, local);
  const double* sines = grids ? grids->matchSines : local;
  double p[kMatchPoints], q[kMatchPoints];
  for (int k = 0; k < kMatchPoints; ++k) p[k] = q[k] = 1.0;
  for (int i = 0; i < plain.count; ++i) scaleByBiquad(plain.biquads[i], sines, kMatchPoints, p);
  for (int i = 0; i < full.count; ++i) scaleByBiquad(full.biquads[i], sines, kMatchPoints, q);
  for (int k = 0; k < kMatchPoints; ++k)
    if (!within(p[k], q[k], kPlainMatchTolerance)) return false;
  return true;
}

const double* blendCheckSines(double fs, double* local) {
  if (const CheckGrids* grids = cachedGrids(fs)) return grids->blendSines;
  blendGrid(fs, local);
  return local;
}

int cachedCheckRates() {
  int n = 0;
  for (int i = 0; i < kCacheSlots; ++i)
    if (gGridState[i].load(std::memory_order_acquire) == kReady) ++n;
  return n;
}

BandDesign designBandEco(const BandParams& b, double fs, GainNodes* nodes, bool strict,
                         BellGrid* grid) {
  switch (b.type) {
    case BandType::Bell:
    case BandType::LowShelf:
    case BandType::HighShelf:
    case BandType::Tilt:
      break;
    default:
      return designBand(b, fs);
  }
  // Made only where it is used, so that the node cache is touched only there. The nodes
  // take the prototype sections from the plain design once there is one.
  const AnalogSection* prototype = nullptr;
  int prototypeCount = 0;
  auto full = [&](bool svf) {
    return nodes ? nodes->design(b, fs, prototype, prototypeCount, svf) : designBand(b, fs);
  };

  if (b.gain != 0.0) {
    const bool steepShelf =
        (b.type == BandType::LowShelf || b.type == BandType::HighShelf) && designSlope(b) > 6;
    const bool steepTilt = b.type == BandType::Tilt && b.slope >= 7;
    if (steepShelf || steepTilt) return full(true);
  }

  BandDesign plain = plainDesign(b, fs, grid, prototypeCount);
  prototype = plain.sections;
  if (b.gain == 0.0) return plain;
  // Above half the sample rate a Bell only grazes the audio band: its matched bell serves.
  const bool highBell = b.type == BandType::Bell && b.freq >= fs / 2.0;
  if (!highBell && !plainHolds(b, plain, fs)) return full(true);
  if (strict) {
    BandDesign f = full(false);
    if (!plainMatches(plain, f, fs)) {
      fillSvf(f);
      return f;
    }
  }
  fillSvf(plain);
  return plain;
}

}  // namespace orvane
