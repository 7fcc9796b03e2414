#include "dsp/EconomicalDesign.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "cmake/TargetClones.h"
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
void holdGrid(double fs, double* freq, double* sines, double* tolerance) {
  const double top = std::min(0.4999 * fs, 20000.0);
  const double r = std::pow(top / 1000.0, 1.0 / 23.0);
  for (int k = 0; k < kHoldPoints; ++k) {
    freq[k] = 1000.0 * std::pow(r, k);
    sines[k] = sinSq(freq[k], fs);
    tolerance[k] = freq[k] <= 16000.0 ? kPlainTolerance : kPlainTopTolerance;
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
  double holdTolerance[kHoldPoints];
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
      holdGrid(fs, slot.holdFreq, slot.holdSines, slot.holdTolerance);
      matchGrid(fs, slot.matchSines);
      blendGrid(fs, slot.blendSines);
      gGridState[i].store(kReady, std::memory_order_release);
      return &slot;
    }
    if (state == kReady && slot.rate == fs) return &slot;
  }
  return nullptr;
}

// The checks compare two squared magnitudes point by point and only say whether every point
// is within its tolerance, so they go through their points in chunks, from the top of the
// range where a failure is likeliest, and stop at the first chunk with a point outside. Each
// value is the arithmetic of biquadPower and, for the analog side, of power (BandPrototypes),
// with the coefficient terms taken out of the loop so that the points of a chunk run side by
// side; processors with AVX2 run four points to a vector (the same operations lane by lane,
// nothing contracted).
constexpr int kChunk = 8;

typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneInts __attribute__((vector_size(32)));

// A chunk's points as two vectors of four.
struct Chunk {
  Lanes v[2];
};

Chunk load(const double* p) {
  Chunk c;
  // Vector by vector: a copy of the whole chunk is stored in halves and reloaded whole.
  std::memcpy(&c.v[0], p, sizeof c.v[0]);
  std::memcpy(&c.v[1], p + 4, sizeof c.v[1]);
  return c;
}

Chunk ones() {
  Chunk c;
  c.v[0] = c.v[1] = Lanes{1.0, 1.0, 1.0, 1.0};
  return c;
}

struct BiquadTerms {
  double np, nm, nc, dp, dm, dc;
};

BiquadTerms termsOf(const Biquad& b) {
  const double p = b.b0 + b.b1 + b.b2;
  const double m = b.b0 - b.b1 + b.b2;
  const double q = 1.0 + b.a1 + b.a2;
  const double r = 1.0 - b.a1 + b.a2;
  return {p * p, m * m, 16.0 * b.b0 * b.b2, q * q, r * r, 16.0 * b.a2};
}

// The product of the stages' squared magnitudes at a chunk's points, in the stages' order.
inline Chunk digitalChunk(const BiquadTerms* terms, int count, const double* sines) {
  const Chunk s = load(sines);
  Chunk out = ones();
  for (int i = 0; i < count; ++i) {
    const BiquadTerms t = terms[i];
    for (int h = 0; h < 2; ++h) {
      const Lanes c = 1.0 - s.v[h];
      out.v[h] *= (t.np * c + t.nm * s.v[h] - t.nc * s.v[h] * c) /
                  (t.dp * c + t.dm * s.v[h] - t.dc * s.v[h] * c);
    }
  }
  return out;
}

inline bool chunkWithin(const Chunk& a, const Chunk& b, const double* tolerance) {
  const Chunk t = load(tolerance);
  LaneInts outside = {0, 0, 0, 0};
  for (int h = 0; h < 2; ++h) outside |= (a.v[h] > b.v[h] * t.v[h]) | (b.v[h] > a.v[h] * t.v[h]);
  return (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
}

// n a multiple of kChunk.
ORVANE_TARGET_CLONES("avx2", "default")
bool analogWithin(const AnalogSection* sections, const Biquad* biquads, int count, const double* xs,
                  const double* sines, const double* tolerance, int n) {
  BiquadTerms terms[kMaxSections];
  for (int i = 0; i < count; ++i) terms[i] = termsOf(biquads[i]);
  for (int at = n - kChunk; at >= 0; at -= kChunk) {
    const Chunk xc = load(xs + at);
    Chunk analog = ones();
    for (int h = 0; h < 2; ++h) {
      const Lanes x = xc.v[h];
      for (int i = 0; i < count; ++i) {
        const AnalogSection a = sections[i];
        const Lanes nr = a.n0 - a.n2 * x * x;
        const Lanes ni = a.n1 * x;
        const Lanes dr = a.d0 - a.d2 * x * x;
        const Lanes di = a.d1 * x;
        analog.v[h] *= (nr * nr + ni * ni) / (dr * dr + di * di);
      }
    }
    if (!chunkWithin(analog, digitalChunk(terms, count, sines + at), tolerance + at)) return false;
  }
  return true;
}

ORVANE_TARGET_CLONES("avx2", "default")
bool digitalWithin(const Biquad* a, int countA, const Biquad* b, int countB, const double* sines,
                   const double* tolerance, int n) {
  BiquadTerms termsA[kMaxSections], termsB[kMaxSections];
  for (int i = 0; i < countA; ++i) termsA[i] = termsOf(a[i]);
  for (int i = 0; i < countB; ++i) termsB[i] = termsOf(b[i]);
  for (int at = n - kChunk; at >= 0; at -= kChunk)
    if (!chunkWithin(digitalChunk(termsA, countA, sines + at),
                     digitalChunk(termsB, countB, sines + at), tolerance + at))
      return false;
  return true;
}

struct MatchTolerances {
  double t[kMatchPoints];
  constexpr MatchTolerances() : t() {
    for (double& v : t) v = kPlainMatchTolerance;
  }
};
constexpr MatchTolerances kMatchTolerances;

// Into d as it is made: n, how many of its sections are the band's prototype (the rest are
// unity).
void plainDesign(const BandParams& b, double fs, BellGrid* grid, int& n, BandDesign& d) {
  d.f0 = b.freq;
  // A design that is checked before it may be returned gets its state-variable forms only
  // when it is.
  if (b.type == BandType::Bell) {
    // A boost's section and its matched bell share 10^(gain/40). One stage: its own section.
    const double a = std::pow(10.0, b.gain / 40.0);
    d.sections[0] = bellPrototype(a, b.q);
    n = 1;
    d.biquads[0] = matchedBell(d.f0, b.gain, b.q, fs, grid,
                               b.gain >= 0.0 ? a : std::pow(10.0, std::abs(b.gain) / 40.0));
    d.count = 1;
  } else {
    GainStages st;
    n = gainSections(b, b.gain, d.sections);
    for (int i = 0; i < n; ++i) {
      const AnalogSection& s = d.sections[i];
      if (s.d2 != 0.0)
        st.biquads[st.biquadCount++] = matchedSection(s, d.f0, fs);
      else
        st.firsts[st.firstCount++] = matchedSection(s, d.f0, fs);
    }
    toSections(st, n, d, b.gain == 0.0);
  }
  if (b.gain == 0.0) {
    for (int i = 0; i < d.count; ++i) {
      d.biquads[i] = Biquad{};
      d.svf[i] = toSvf(d.biquads[i]);
    }
  }
}

void fillSvf(BandDesign& d) {
  for (int i = 0; i < d.count; ++i) d.svf[i] = toSvf(d.biquads[i]);
}

}  // namespace

GainStages blendStages(const GainStages& a, const GainStages& b, double x) {
  GainStages out;
  blendStages(a, b, x, out);
  return out;
}

void blendStages(const GainStages& a, const GainStages& b, double x, GainStages& out) {
  out.biquadCount = a.biquadCount;
  out.firstCount = a.firstCount;
  auto mix = [x](Biquad& o, const Biquad& p, const Biquad& q) {
    o.b0 = p.b0 + (q.b0 - p.b0) * x;
    o.b1 = p.b1 + (q.b1 - p.b1) * x;
    o.b2 = p.b2 + (q.b2 - p.b2) * x;
    o.a1 = p.a1 + (q.a1 - p.a1) * x;
    o.a2 = p.a2 + (q.a2 - p.a2) * x;
  };
  for (int i = 0; i < a.biquadCount; ++i) mix(out.biquads[i], a.biquads[i], b.biquads[i]);
  for (int i = 0; i < a.firstCount; ++i) mix(out.firsts[i], a.firsts[i], b.firsts[i]);
}

double stagesPower(const GainStages& st, double s) {
  double p = 1.0;
  for (int i = 0; i < st.biquadCount; ++i) p *= biquadPower(st.biquads[i], s);
  for (int i = 0; i < st.firstCount; ++i) p *= biquadPower(st.firsts[i], s);
  return p;
}

namespace {

// plainHolds, with the points over the band frequency kept in keep (may be null) while the
// band frequency and rate stay.
bool holds(const BandDesign& plain, double fs, BellGrid* keep) {
  if (plain.count <= 0) return true;
  double localFreq[kHoldPoints], localSines[kHoldPoints], localTolerance[kHoldPoints];
  const CheckGrids* grids = cachedGrids(fs);
  if (!grids) holdGrid(fs, localFreq, localSines, localTolerance);
  double localX[kHoldPoints];
  double* x = keep ? keep->holdX : localX;
  if (!keep || !(keep->holdF0 == plain.f0 && keep->holdFs == fs)) {
    const double* freq = grids ? grids->holdFreq : localFreq;
    for (int k = 0; k < kHoldPoints; ++k) x[k] = freq[k] / plain.f0;
    if (keep) {
      keep->holdF0 = plain.f0;
      keep->holdFs = fs;
    }
  }
  return analogWithin(plain.sections, plain.biquads, plain.count, x,
                      grids ? grids->holdSines : localSines,
                      grids ? grids->holdTolerance : localTolerance, kHoldPoints);
}

}  // namespace

bool plainHolds(const BandParams& band, const BandDesign& plain, double fs) {
  (void)band;  // the plain design carries the band's prototype in its sections
  return holds(plain, fs, nullptr);
}

namespace {

// plainMatches against the full design's count biquads.
bool matches(const BandDesign& plain, const Biquad* full, int count, double fs) {
  double local[kMatchPoints];
  const CheckGrids* grids = cachedGrids(fs);
  if (!grids) matchGrid(fs, local);
  return digitalWithin(plain.biquads, plain.count, full, count, grids ? grids->matchSines : local,
                       kMatchTolerances.t, kMatchPoints);
}

}  // namespace

bool plainMatches(const BandDesign& plain, const BandDesign& full, double fs) {
  return matches(plain, full.biquads, full.count, fs);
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

namespace {

// designBandEco of a Bell, shelf or Tilt. Every return is of d, so that it is built where
// the caller keeps it.
BandDesign gainDesign(const BandParams& b, double fs, GainNodes* nodes, bool strict, BellGrid* grid,
                      bool svf) {
  BandDesign d;
  // The nodes are touched only where the full design is needed.
  if (b.gain != 0.0) {
    const bool steepShelf =
        (b.type == BandType::LowShelf || b.type == BandType::HighShelf) && designSlope(b) > 6;
    const bool steepTilt = b.type == BandType::Tilt && b.slope >= 7;
    if (steepShelf || steepTilt) {
      d = nodes ? nodes->design(b, fs, nullptr, 0, svf) : designBand(b, fs);
      return d;
    }
  }

  int prototypeCount = 0;
  plainDesign(b, fs, grid, prototypeCount, d);
  if (b.gain == 0.0) return d;
  // What the nodes' design would be is the plain design with the nodes' stages in place of
  // its own, on the same prototype: d becomes it where it is the result. The stages are
  // asked for only where the full design is needed, so that only there the node cache is
  // touched.
  GainStages blend;
  const GainStages* stages = nullptr;
  auto askNodes = [&]() { stages = nodes ? nodes->stagesFor(b, fs, blend) : nullptr; };
  auto becomeFull = [&]() {
    const int plainCount = d.count;
    toSections(*stages, prototypeCount, d, svf);
    for (int i = d.count; i < plainCount; ++i) {
      d.sections[i] = AnalogSection{};
      d.svf[i] = SvfCoefficients{};
      d.biquads[i] = Biquad{};
    }
  };
  // Above half the sample rate a Bell only grazes the audio band: its matched bell serves.
  const bool highBell = b.type == BandType::Bell && b.freq >= fs / 2.0;
  if (strict) {
    // Either check failing gives the full design, which the match check needs anyway: it
    // goes first, and the prototype check is made only when the plain design matches.
    askNodes();
    if (stages) {
      Biquad full[GainStages::kPacked];
      const int n = packStages(*stages, full);
      if (!matches(d, full, n, fs) || (!highBell && !holds(d, fs, grid))) {
        becomeFull();
        return d;
      }
    } else {
      BandDesign f = designBand(b, fs);
      if (!plainMatches(d, f, fs) || (!highBell && !holds(d, fs, grid))) {
        d = f;
        return d;
      }
    }
  } else if (!highBell && !holds(d, fs, grid)) {
    askNodes();
    if (stages)
      becomeFull();
    else
      d = designBand(b, fs);
    return d;
  }
  if (svf) fillSvf(d);
  return d;
}

}  // namespace

BandDesign designBandEco(const BandParams& b, double fs, GainNodes* nodes, bool strict,
                         BellGrid* grid, bool svf) {
  switch (b.type) {
    case BandType::Bell:
    case BandType::LowShelf:
    case BandType::HighShelf:
    case BandType::Tilt:
      return gainDesign(b, fs, nodes, strict, grid, svf);
    default:
      return designBand(b, fs);
  }
}

}  // namespace orvane
