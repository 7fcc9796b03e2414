#include "dsp/ZeroLatencyFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

namespace orvane {
namespace {

// The per-block constants of a state-variable section.
struct SvfKernel {
  double c1, c2, c3, m0, m1, m2;
};

inline SvfKernel kernelOf(const SvfCoefficients& s) {
  const double c1 = 1.0 / (1.0 + s.g * (s.g + s.k));
  const double c2 = s.g * c1;
  return {c1, c2, s.g * c2, s.m0, s.m1, s.m2};
}

// T is one channel (double) or both channels side by side (Pair), lane by lane the same
// operations.
template <typename T>
inline T svfTick(const SvfKernel& k, T& ic1, T& ic2, T x) {
  const T v = x - ic2;
  const T t1 = k.c1 * ic1 + k.c2 * v;
  const T t2 = ic2 + k.c2 * ic1 + k.c3 * v;
  ic1 = 2.0 * t1 - ic1;
  ic2 = 2.0 * t2 - ic2;
  return k.m0 * x + k.m1 * t1 + k.m2 * t2;
}

// Both channels of one sample side by side; lane-wise IEEE arithmetic.
typedef double Pair __attribute__((vector_size(16)));

inline Pair pairOf(const double* a, const double* b) { return Pair{*a, *b}; }

// Channel c (0 = A, 1 = B) of a direct-form-I history. The terms that do not wait for the
// newest input and output go first, which keeps the recursion short; every biquad here
// sums in this order.
inline double biquadTick(const Biquad& q, double* h, int c, double x) {
  const double y = (q.b0 * x + (q.b1 * h[c] + q.b2 * h[2 + c] - q.a2 * h[6 + c])) - q.a1 * h[4 + c];
  h[2 + c] = h[c];
  h[c] = x;
  h[6 + c] = h[4 + c];
  h[4 + c] = y;
  return y;
}

inline void addStep(SvfCoefficients& c, const SvfCoefficients& d) {
  c.g += d.g;
  c.k += d.k;
  c.m0 += d.m0;
  c.m1 += d.m1;
  c.m2 += d.m2;
}

inline void addStep(Biquad& c, const Biquad& d) {
  c.b0 += d.b0;
  c.b1 += d.b1;
  c.b2 += d.b2;
  c.a1 += d.a1;
  c.a2 += d.a2;
}

inline SvfCoefficients stepOf(const SvfCoefficients& t, const SvfCoefficients& p, double l) {
  return {(t.g - p.g) / l, (t.k - p.k) / l, (t.m0 - p.m0) / l, (t.m1 - p.m1) / l,
          (t.m2 - p.m2) / l};
}

inline Biquad stepOf(const Biquad& t, const Biquad& p, double l) {
  return {(t.b0 - p.b0) / l, (t.b1 - p.b1) / l, (t.b2 - p.b2) / l, (t.a1 - p.a1) / l,
          (t.a2 - p.a2) / l};
}

bool isGainType(int type) {
  return type == BandType::Bell || type == BandType::LowShelf || type == BandType::HighShelf ||
         type == BandType::Tilt;
}


struct PlainMath {
  // The same order as biquadTick: the terms that wait for the newest input and output last.
  static Pair biquad(Pair b0, Pair b1, Pair b2, Pair a1, Pair a2, Pair x, Pair x1, Pair x2,
                     Pair y1, Pair y2) {
    return (b0 * x + (b1 * x1 + b2 * x2 - a2 * y2)) - a1 * y1;
  }
};

// Fused multiply-adds where the processor has them: fewer operations and a shorter
// recursion, which is what bounds a cascade of steady biquads.
struct FusedMath {
  __attribute__((target("fma"))) static inline Pair biquad(
      Pair b0, Pair b1, Pair b2, Pair a1, Pair a2, Pair x, Pair x1, Pair x2, Pair y1, Pair y2) {
    const __m128d rest = _mm_fmadd_pd(b1, x1, _mm_fnmadd_pd(a2, y2, _mm_mul_pd(b2, x2)));
    return _mm_fnmadd_pd(a1, y1, _mm_fmadd_pd(b0, x, rest));
  }
};

// A cascade of C biquads over n samples of both channels. h1[k], h2[k] are the output
// history of section k − 1 and the input history of section k, held once.
template <int C, typename Math>
inline void biquadPassBody(ZeroLatencySection* e, double* a, double* b, int n) {
  Pair h1[C + 1], h2[C + 1];
  Pair b0[C], b1[C], b2[C], a1[C], a2[C];
  std::memcpy(&h1[0], e[0].state, sizeof(Pair));
  std::memcpy(&h2[0], e[0].state + 2, sizeof(Pair));
  for (int k = 0; k < C; ++k) {
    const Biquad& q = *e[k].coeffs;
    b0[k] = Pair{q.b0, q.b0};
    b1[k] = Pair{q.b1, q.b1};
    b2[k] = Pair{q.b2, q.b2};
    a1[k] = Pair{q.a1, q.a1};
    a2[k] = Pair{q.a2, q.a2};
    std::memcpy(&h1[k + 1], e[k].state + 4, sizeof(Pair));
    std::memcpy(&h2[k + 1], e[k].state + 6, sizeof(Pair));
  }
  for (int j = 0; j < n; ++j) {
    Pair x = Pair{a[j], b[j]};
    for (int k = 0; k < C; ++k) {
      const Pair y =
          Math::biquad(b0[k], b1[k], b2[k], a1[k], a2[k], x, h1[k], h2[k], h1[k + 1], h2[k + 1]);
      h2[k] = h1[k];
      h1[k] = x;
      x = y;
    }
    h2[C] = h1[C];
    h1[C] = x;
    a[j] = x[0];
    b[j] = x[1];
  }
  // Whole pairs are stored, so that the next pass's pair loads forward from them.
  for (int k = 0; k <= C; ++k) {
    if (k < C) {
      std::memcpy(e[k].state, &h1[k], sizeof(Pair));
      std::memcpy(e[k].state + 2, &h2[k], sizeof(Pair));
    }
    if (k > 0) {
      std::memcpy(e[k - 1].state + 4, &h1[k], sizeof(Pair));
      std::memcpy(e[k - 1].state + 6, &h2[k], sizeof(Pair));
    }
  }
}

template <int C>
__attribute__((flatten)) void biquadPassPlain(ZeroLatencySection* e, double* a, double* b, int n) {
  biquadPassBody<C, PlainMath>(e, a, b, n);
}

template <int C>
__attribute__((target("fma"), flatten)) void biquadPassFused(ZeroLatencySection* e, double* a, double* b,
                                                    int n) {
  biquadPassBody<C, FusedMath>(e, a, b, n);
}

// Decided once at load time, before any audio runs.
const bool kFusedMath = (__builtin_cpu_init(), __builtin_cpu_supports("fma"));
const bool kWideMath = kFusedMath && __builtin_cpu_supports("avx");

// Two sections side by side in one 256-bit vector, lanes {lower L, lower R, upper L, upper R},
// the upper section kD samples behind the lower one, so that it takes its input from the
// lower section's output history: one vector operation does the work of two sections, and the
// recursion through a pack spans kD samples. P packs run as one cascade, pack p + 1 taking
// pack p's upper output as its lower input; pack p's lower section works on sample j − p·kD
// and its upper one on j − (p + 1)·kD. Sections before the block's start hold their
// histories; sections past its end run on, their histories having been stored when they
// reached the block's last sample. A missing section is an exact pass-through with zero
// history.
constexpr int kD = 2;

struct WidePack {
  __m256d b0, b1, b2, a1, a2;
  __m256d x1, x2, y1, y2;
};

__attribute__((target("avx,fma"))) inline __m256d wideCoeff(double lower, double upper) {
  return _mm256_setr_pd(lower, lower, upper, upper);
}

// The same operations in the same order as FusedMath, lane by lane.
__attribute__((target("avx,fma"), always_inline)) inline __m256d wideBiquad(const WidePack& k,
                                                                           __m256d x) {
  const __m256d rest =
      _mm256_fmadd_pd(k.b1, k.x1, _mm256_fnmadd_pd(k.a2, k.y2, _mm256_mul_pd(k.b2, k.x2)));
  return _mm256_fnmadd_pd(k.a1, k.y1, _mm256_fmadd_pd(k.b0, x, rest));
}

// Iteration j. Held: lanes whose sample is before the block's start keep their histories.
template <int P, bool Held>
__attribute__((target("avx,fma"), always_inline)) inline __m256d wideStep(WidePack* k, __m128d in,
                                                                         int j) {
  __m256d upper = _mm256_castpd128_pd256(in);
  for (int p = 0; p < P; ++p) {
    // Lower lanes: what comes into the pack now; upper lanes: the lower section's output kD
    // samples ago.
    const __m256d x = p == 0 ? _mm256_permute2f128_pd(upper, k[p].y2, 0x20)
                             : _mm256_permute2f128_pd(upper, k[p].y2, 0x21);
    const __m256d y = wideBiquad(k[p], x);
    if (Held) {
      const long long lo = j >= p * kD ? -1 : 0, hi = j >= (p + 1) * kD ? -1 : 0;
      const __m256d keep = _mm256_castsi256_pd(_mm256_setr_epi64x(lo, lo, hi, hi));
      k[p].x2 = _mm256_blendv_pd(k[p].x2, k[p].x1, keep);
      k[p].x1 = _mm256_blendv_pd(k[p].x1, x, keep);
      k[p].y2 = _mm256_blendv_pd(k[p].y2, k[p].y1, keep);
      k[p].y1 = _mm256_blendv_pd(k[p].y1, y, keep);
    } else {
      k[p].x2 = k[p].x1;
      k[p].x1 = x;
      k[p].y2 = k[p].y1;
      k[p].y1 = y;
    }
    upper = y;
  }
  return upper;
}

// The histories of section h (0 lower, 1 upper) of pack p back to its record; none for a
// missing section.
__attribute__((target("avx,fma"), always_inline)) inline void wideStore(const WidePack* k,
                                                                       double* const* st, int p,
                                                                       int h) {
  double* to = st[2 * p + h];
  if (!to) return;
  const __m256d v[4] = {k[p].x1, k[p].x2, k[p].y1, k[p].y2};
  for (int i = 0; i < 4; ++i)
    _mm_storeu_pd(to + 2 * i, h ? _mm256_extractf128_pd(v[i], 1) : _mm256_castpd256_pd128(v[i]));
}

// The first P·kD iterations of a block longer than that: nothing is output yet.
template <int P, int... J>
__attribute__((target("avx,fma"), always_inline)) inline void wideLead(
    WidePack* k, const double* a, const double* b, std::integer_sequence<int, J...>) {
  (wideStep<P, true>(k, _mm_setr_pd(a[J], b[J]), J), ...);
}

// The P·kD iterations after the block's last input: the last outputs, and each section's
// histories as it reaches the last sample.
template <int P, int E>
__attribute__((target("avx,fma"), always_inline)) inline void wideTailStep(
    WidePack* k, double* a, double* b, int n, double* const* st) {
  const __m256d out = wideStep<P, false>(k, _mm_setzero_pd(), 0);
  const int o = n - P * kD + E;
  const __m128d v = _mm256_extractf128_pd(out, 1);
  _mm_storel_pd(a + o, v);
  _mm_storeh_pd(b + o, v);
  for (int p = 0; p < P; ++p)
    for (int h = 0; h < 2; ++h)
      if ((p + h) * kD == E + 1) wideStore(k, st, p, h);
}

template <int P, int... E>
__attribute__((target("avx,fma"), always_inline)) inline void wideTail(
    WidePack* k, double* a, double* b, int n, double* const* st, std::integer_sequence<int, E...>) {
  (wideTailStep<P, E>(k, a, b, n, st), ...);
}

template <int P>
__attribute__((target("avx,fma"))) void widePass(ZeroLatencySection* e, int count, double* a,
                                                 double* b, int n) {
  static constexpr double kZero[8] = {};
  static const Biquad kThrough{};
  WidePack k[P];
  const Biquad* c[2 * P];
  double* st[2 * P];
  for (int s = 0; s < 2 * P; ++s) {
    c[s] = s < count ? e[s].coeffs : &kThrough;
    st[s] = s < count ? e[s].state : nullptr;
  }
  auto pair = [&](int s, int i) __attribute__((target("avx,fma"))) {
    const double* lo = st[2 * s] ? st[2 * s] + i : kZero;
    const double* hi = st[2 * s + 1] ? st[2 * s + 1] + i : kZero;
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
  };
  for (int p = 0; p < P; ++p) {
    const Biquad& lo = *c[2 * p];
    const Biquad& hi = *c[2 * p + 1];
    k[p].b0 = wideCoeff(lo.b0, hi.b0);
    k[p].b1 = wideCoeff(lo.b1, hi.b1);
    k[p].b2 = wideCoeff(lo.b2, hi.b2);
    k[p].a1 = wideCoeff(lo.a1, hi.a1);
    k[p].a2 = wideCoeff(lo.a2, hi.a2);
    k[p].x1 = pair(p, 0);
    k[p].x2 = pair(p, 2);
    k[p].y1 = pair(p, 4);
    k[p].y2 = pair(p, 6);
  }
  constexpr int kLag = P * kD;
  if (n > kLag) {
    // Every section starts and ends inside the block: the edge iterations unroll, with the
    // lanes they hold or store known.
    wideLead<P>(k, a, b, std::make_integer_sequence<int, kLag>{});
    for (int j = kLag; j < n; ++j) {
      const __m128d v = _mm256_extractf128_pd(wideStep<P, false>(k, _mm_setr_pd(a[j], b[j]), j), 1);
      _mm_storel_pd(a + j - kLag, v);
      _mm_storeh_pd(b + j - kLag, v);
    }
    wideStore(k, st, 0, 0);
    wideTail<P>(k, a, b, n, st, std::make_integer_sequence<int, kLag>{});
    return;
  }
  const int total = n + kLag;
  // After iteration j, the sections that have just reached sample n − 1 store their
  // histories, and the cascade's output of sample j − kLag is written.
  auto finish = [&](int j, __m256d out) __attribute__((target("avx,fma"))) {
    for (int p = 0; p < P; ++p)
      for (int h = 0; h < 2; ++h)
        if (j == (p + h) * kD + n - 1) wideStore(k, st, p, h);
    const int o = j - kLag;
    if (o >= 0 && o < n) {
      const __m128d v = _mm256_extractf128_pd(out, 1);
      _mm_storel_pd(a + o, v);
      _mm_storeh_pd(b + o, v);
    }
  };
  auto input = [&](int j) __attribute__((target("avx,fma"))) {
    return j < n ? _mm_setr_pd(a[j], b[j]) : _mm_setzero_pd();
  };
  for (int j = 0; j < total; ++j) {
    if (j < kLag)
      finish(j, wideStep<P, true>(k, input(j), j));
    else
      finish(j, wideStep<P, false>(k, input(j), j));
  }
}

template <int C>
void biquadPass(ZeroLatencySection* e, double* a, double* b, int n) {
  if (kFusedMath)
    biquadPassFused<C>(e, a, b, n);
  else
    biquadPassPlain<C>(e, a, b, n);
}

bool continues(const ZeroLatencySection& before, const ZeroLatencySection& after) {
  for (int i = 0; i < 4; ++i)
    if (!(after.state[i] == before.state[4 + i])) return false;
  return true;
}

// Two state-variable sections in one pass with fixed coefficients.
template <bool A, bool B>
void svfPair(ZeroLatencyFilter& f, int i, double* a, double* b, int n) {
  const SvfKernel k0 = kernelOf(f.svf[i]), k1 = kernelOf(f.svf[i + 1]);
  if (A && B) {
    Pair s0 = pairOf(&f.svfStateA[i][0], &f.svfStateB[i][0]);
    Pair s1 = pairOf(&f.svfStateA[i][1], &f.svfStateB[i][1]);
    Pair s2 = pairOf(&f.svfStateA[i + 1][0], &f.svfStateB[i + 1][0]);
    Pair s3 = pairOf(&f.svfStateA[i + 1][1], &f.svfStateB[i + 1][1]);
    for (int j = 0; j < n; ++j) {
      const Pair y = svfTick(k1, s2, s3, svfTick(k0, s0, s1, Pair{a[j], b[j]}));
      a[j] = y[0];
      b[j] = y[1];
    }
    f.svfStateA[i][0] = s0[0];
    f.svfStateB[i][0] = s0[1];
    f.svfStateA[i][1] = s1[0];
    f.svfStateB[i][1] = s1[1];
    f.svfStateA[i + 1][0] = s2[0];
    f.svfStateB[i + 1][0] = s2[1];
    f.svfStateA[i + 1][1] = s3[0];
    f.svfStateB[i + 1][1] = s3[1];
    return;
  }
  double a0 = f.svfStateA[i][0], a1 = f.svfStateA[i][1];
  double a2 = f.svfStateA[i + 1][0], a3 = f.svfStateA[i + 1][1];
  double b0 = f.svfStateB[i][0], b1 = f.svfStateB[i][1];
  double b2 = f.svfStateB[i + 1][0], b3 = f.svfStateB[i + 1][1];
  for (int j = 0; j < n; ++j) {
    if (A) a[j] = svfTick(k1, a2, a3, svfTick(k0, a0, a1, a[j]));
    if (B) b[j] = svfTick(k1, b2, b3, svfTick(k0, b0, b1, b[j]));
  }
  f.svfStateA[i][0] = a0;
  f.svfStateA[i][1] = a1;
  f.svfStateA[i + 1][0] = a2;
  f.svfStateA[i + 1][1] = a3;
  f.svfStateB[i][0] = b0;
  f.svfStateB[i][1] = b1;
  f.svfStateB[i + 1][0] = b2;
  f.svfStateB[i + 1][1] = b3;
}

template <bool A, bool B>
void biquadSingle(const Biquad& q, double* h, double* a, double* b, int n) {
  for (int j = 0; j < n; ++j) {
    if (A) a[j] = biquadTick(q, h, 0, a[j]);
    if (B) b[j] = biquadTick(q, h, 1, b[j]);
  }
}

}  // namespace

void placementFlags(int placement, bool& midSide, bool& runA, bool& runB) {
  midSide = placement == Placement::Mid || placement == Placement::Side;
  runA = placement == Placement::Stereo || placement == Placement::Left ||
         placement == Placement::Mid;
  runB = placement == Placement::Stereo || placement == Placement::Right ||
         placement == Placement::Side;
}

void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n) {
  runSections(entries, count, a, b, n, kWideMath);
}

void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n, bool wide) {
  wide = wide && kWideMath;
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && continues(entries[end - 1], entries[end])) ++end;
    int left = end - start;
    if (wide) {
      // Passes of four sections; a last one of one or two sections runs alone.
      while (left > 0) {
        const int c = std::min(left, 4);
        if (c > 2)
          widePass<2>(entries + start, c, a, b, n);
        else
          widePass<1>(entries + start, c, a, b, n);
        start += c;
        left -= c;
      }
      continue;
    }
    int passes = (left + 3) / 4;
    while (left > 0) {
      const int c = (left + passes - 1) / passes;
      switch (c) {
        case 1: biquadPass<1>(entries + start, a, b, n); break;
        case 2: biquadPass<2>(entries + start, a, b, n); break;
        case 3: biquadPass<3>(entries + start, a, b, n); break;
        default: biquadPass<4>(entries + start, a, b, n); break;
      }
      start += c;
      left -= c;
      --passes;
    }
  }
}

template <bool A, bool B>
void ZeroLatencyFilter::runSection(int i, double* a, double* b, int n, int rampSamples) {
  // Both channels go through as a pair; a channel not run gets silence, and neither its
  // output nor its state is kept.
  SvfCoefficients c = svf[i];
  Pair s0 = pairOf(&svfStateA[i][0], &svfStateB[i][0]);
  Pair s1 = pairOf(&svfStateA[i][1], &svfStateB[i][1]);
  auto tick = [&](const SvfKernel& k, int j) {
    const Pair y = svfTick(k, s0, s1, Pair{A ? a[j] : 0.0, B ? b[j] : 0.0});
    if (A) a[j] = y[0];
    if (B) b[j] = y[1];
  };
  int j = 0;
  for (; j < rampSamples; ++j) {
    if (j == rampLeft - 1)
      c = svfTarget[i];
    else
      addStep(c, svfStep[i]);
    tick(kernelOf(c), j);
  }
  if (j < n) {
    const SvfKernel k = kernelOf(c);
    for (; j < n; ++j) tick(k, j);
  }
  svf[i] = c;
  if (A) {
    svfStateA[i][0] = s0[0];
    svfStateA[i][1] = s1[0];
  }
  if (B) {
    svfStateB[i][0] = s0[1];
    svfStateB[i][1] = s1[1];
  }
}

template void ZeroLatencyFilter::runSection<true, true>(int, double*, double*, int, int);
template void ZeroLatencyFilter::runSection<true, false>(int, double*, double*, int, int);
template void ZeroLatencyFilter::runSection<false, true>(int, double*, double*, int, int);

void ZeroLatencyFilter::process(double& a, double& b) {
  if (!gainType || svfActive) {
    if (rampLeft > 0) {
      --rampLeft;
      for (int i = 0; i < count; ++i) {
        if (rampLeft > 0)
          addStep(svf[i], svfStep[i]);
        else
          svf[i] = svfTarget[i];
      }
    }
    if (gainType) steadySamples = rampLeft > 0 ? 0 : steadySamples + 1;
    for (int i = 0; i < count; ++i) {
      const SvfKernel k = kernelOf(svf[i]);
      if (runA) {
        const double x = a;
        a = svfTick(k, svfStateA[i][0], svfStateA[i][1], x);
        if (gainType) {
          double* h = history[i];
          h[2] = h[0];
          h[0] = x;
          h[6] = h[4];
          h[4] = a;
        }
      }
      if (runB) {
        const double x = b;
        b = svfTick(k, svfStateB[i][0], svfStateB[i][1], x);
        if (gainType) {
          double* h = history[i];
          h[3] = h[1];
          h[1] = x;
          h[7] = h[5];
          h[5] = b;
        }
      }
    }
    return;
  }
  if (rampLeft > 0) {
    --rampLeft;
    for (int i = 0; i < count; ++i) {
      if (rampLeft > 0)
        addStep(biquads[i], biquadStep[i]);
      else
        biquads[i] = biquadTarget[i];
    }
  }
  for (int i = 0; i < count; ++i) {
    if (runA) a = biquadTick(biquads[i], history[i], 0, a);
    if (runB) b = biquadTick(biquads[i], history[i], 1, b);
  }
}

void ZeroLatencyFilter::process(double* a, double* b, int n) {
  if (n < 1) return;
  const int r = std::min(n, rampLeft);
  if (gainType && svfActive)
    sectionsSvf(a, b, n, r);
  else if (gainType)
    sectionsBiquad(a, b, n, r);
  else
    sectionsSvfType(a, b, n, r);
}

void ZeroLatencyFilter::sectionsSvf(double* a, double* b, int n, int r) {
  for (int i = 0; i < count; ++i) {
    double* h = history[i];
    // The input history is taken before the in-place section overwrites it.
    if (runA) {
      h[2] = n > 1 ? a[n - 2] : h[0];
      h[0] = a[n - 1];
    }
    if (runB) {
      h[3] = n > 1 ? b[n - 2] : h[1];
      h[1] = b[n - 1];
    }
    if (runA && runB)
      runSection<true, true>(i, a, b, n, r);
    else if (runA)
      runSection<true, false>(i, a, b, n, r);
    else if (runB)
      runSection<false, true>(i, a, b, n, r);
    if (runA) {
      h[6] = n > 1 ? a[n - 2] : h[4];
      h[4] = a[n - 1];
    }
    if (runB) {
      h[7] = n > 1 ? b[n - 2] : h[5];
      h[5] = b[n - 1];
    }
  }
  rampLeft -= r;
  if (rampLeft > 0)
    steadySamples = 0;
  else if (r == 0)
    steadySamples += n;
  else
    steadySamples = n - r + 1;
}

void ZeroLatencyFilter::sectionsBiquad(double* a, double* b, int n, int r) {
  if (r > 0) {
    for (int i = 0; i < count; ++i) {
      Biquad c = biquads[i];
      double* h = history[i];
      if (runA && runB) {
        // Both channels as one pair, lane by lane the sums of biquadTick.
        Pair x1, x2, y1, y2;
        std::memcpy(&x1, h, sizeof(Pair));
        std::memcpy(&x2, h + 2, sizeof(Pair));
        std::memcpy(&y1, h + 4, sizeof(Pair));
        std::memcpy(&y2, h + 6, sizeof(Pair));
        // The coefficients ramp as pairs too (both lanes the same value), so that no
        // sample waits for them to be spread over the lanes.
        const Biquad& t = biquadTarget[i];
        const Biquad& d = biquadStep[i];
        Pair k0{c.b0, c.b0}, k1{c.b1, c.b1}, k2{c.b2, c.b2}, k3{c.a1, c.a1}, k4{c.a2, c.a2};
        const Pair d0{d.b0, d.b0}, d1{d.b1, d.b1}, d2{d.b2, d.b2}, d3{d.a1, d.a1}, d4{d.a2, d.a2};
        for (int j = 0; j < r; ++j) {
          if (j == rampLeft - 1) {
            k0 = Pair{t.b0, t.b0};
            k1 = Pair{t.b1, t.b1};
            k2 = Pair{t.b2, t.b2};
            k3 = Pair{t.a1, t.a1};
            k4 = Pair{t.a2, t.a2};
          } else {
            k0 += d0;
            k1 += d1;
            k2 += d2;
            k3 += d3;
            k4 += d4;
          }
          const Pair x = Pair{a[j], b[j]};
          const Pair y = (k0 * x + (k1 * x1 + k2 * x2 - k4 * y2)) - k3 * y1;
          x2 = x1;
          x1 = x;
          y2 = y1;
          y1 = y;
          a[j] = y[0];
          b[j] = y[1];
        }
        std::memcpy(h, &x1, sizeof(Pair));
        std::memcpy(h + 2, &x2, sizeof(Pair));
        std::memcpy(h + 4, &y1, sizeof(Pair));
        std::memcpy(h + 6, &y2, sizeof(Pair));
        biquads[i] = {k0[0], k1[0], k2[0], k3[0], k4[0]};
        continue;
      }
      for (int j = 0; j < r; ++j) {
        if (j == rampLeft - 1)
          c = biquadTarget[i];
        else
          addStep(c, biquadStep[i]);
        if (runA) a[j] = biquadTick(c, h, 0, a[j]);
        if (runB) b[j] = biquadTick(c, h, 1, b[j]);
      }
      biquads[i] = c;
    }
  }
  rampLeft -= r;
  if (n <= r) return;
  if (runA && runB) {
    ZeroLatencySection local[kMaxBiquads];
    for (int i = 0; i < count; ++i) local[i] = {&biquads[i], history[i]};
    runSections(local, count, a + r, b + r, n - r);
  } else {
    for (int i = 0; i < count; ++i) {
      if (runA)
        biquadSingle<true, false>(biquads[i], history[i], a + r, b + r, n - r);
      else if (runB)
        biquadSingle<false, true>(biquads[i], history[i], a + r, b + r, n - r);
    }
  }
}

void ZeroLatencyFilter::sectionsSvfType(double* a, double* b, int n, int r) {
  const int channels = (runA ? 1 : 0) | (runB ? 2 : 0);
  auto section = [&](int i, double* x, double* y, int m, int ramp) {
    if (channels == 3)
      runSection<true, true>(i, x, y, m, ramp);
    else if (channels == 1)
      runSection<true, false>(i, x, y, m, ramp);
    else if (channels == 2)
      runSection<false, true>(i, x, y, m, ramp);
  };
  if (r > 0)
    for (int i = 0; i < count; ++i) section(i, a, b, r, r);
  rampLeft -= r;
  if (n <= r) return;
  double* x = a + r;
  double* y = b + r;
  const int m = n - r;
  int i = 0;
  for (; i + 1 < count; i += 2) {
    if (channels == 3)
      svfPair<true, true>(*this, i, x, y, m);
    else if (channels == 1)
      svfPair<true, false>(*this, i, x, y, m);
    else if (channels == 2)
      svfPair<false, true>(*this, i, x, y, m);
  }
  if (i < count) section(i, x, y, m, 0);
}

void ZeroLatencyFilter::enterSvf() {
  for (int i = 0; i < count; ++i) {
    const Biquad& q = biquads[i];
    svf[i] = toSvf(q);
    const SvfKernel k = kernelOf(svf[i]);
    const double l = k.m1 * k.c1 + k.m2 * k.c2;
    const double qq = k.m2 - k.m1 * k.c2 - k.m2 * k.c3;
    const double p = l * (2.0 * k.c1 - 1.0) + 2.0 * k.c2 * qq;
    const double bigQ = qq * (1.0 - 2.0 * k.c3) - 2.0 * k.c2 * l;
    const double det = l * bigQ - qq * p;
    const bool solvable = std::abs(det) > 1e-9 * (bigQ * bigQ + p * p + l * l + qq * qq);
    for (int c = 0; c < 2; ++c) {
      const double* h = history[i];
      const double x1 = h[c], x2 = h[2 + c], y1 = h[4 + c], y2 = h[6 + c];
      // The biquad's transposed states: its next two outputs for silence are s1 and
      // s2 − a1·s1; the state-variable states are solved to give the same two.
      const double s1 = q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
      const double s2 = q.b2 * x1 - q.a2 * y1;
      double* st = c == 0 ? svfStateA[i] : svfStateB[i];
      if (solvable) {
        const double second = s2 - q.a1 * s1;
        st[0] = (s1 * bigQ - qq * second) / det;
        st[1] = (l * second - p * s1) / det;
      } else {
        st[0] = 0.0;
        st[1] = x1;
      }
    }
  }
  svfActive = true;
}

void ZeroLatencyFilter::leaveSvf() {
  for (int i = 0; i < count; ++i) biquads[i] = biquadTarget[i];
  svfActive = false;
}

void ZeroLatencyFilter::build(const BandDesign& design, int type, int placement) {
  *this = ZeroLatencyFilter{};
  gainType = isGainType(type);
  const int limit = gainType ? kMaxBiquads : kMaxSvf;
  count = std::min(design.count, limit);
  for (int i = 0; i < count; ++i) {
    svf[i] = svfTarget[i] = design.svf[i];
    if (gainType) biquads[i] = biquadTarget[i] = design.biquads[i];
  }
  placementFlags(placement, midSide, runA, runB);
}

void ZeroLatencyFilter::rampTo(const BandDesign& design, int length) {
  const double l = static_cast<double>(length);
  if (!gainType) {
    rampLeft = length;
    const int n = std::min(design.count, count);
    for (int i = 0; i < n; ++i) {
      svfTarget[i] = design.svf[i];
      svfStep[i] = stepOf(svfTarget[i], svf[i], l);
    }
    return;
  }
  const int n = std::min(design.count, static_cast<int>(kMaxBiquads));
  const int keep = std::max(1, n);
  auto passThrough = [&](int i) {
    if (svfActive) return svf[i].m0 == 1.0 && svf[i].m1 == 0.0 && svf[i].m2 == 0.0;
    const Biquad& q = biquads[i];
    return q.b0 == 1.0 && q.b1 == 0.0 && q.b2 == 0.0 && q.a1 == 0.0 && q.a2 == 0.0;
  };
  if (count > keep && rampLeft == 0)
    while (count > keep && passThrough(count - 1)) --count;
  rampLeft = length;
  steadySamples = 0;
  const int total = std::max(count, n);
  const int last = count - 1;
  for (int i = 0; i < total; ++i) {
    if (i >= count) {
      // A new stage enters as pass-through, its states continuing the cascade's output.
      svf[i] = SvfCoefficients{};
      biquads[i] = Biquad{};
      for (int c = 0; c < 2; ++c) {
        const double y1 = last >= 0 ? history[last][4 + c] : 0.0;
        const double y2 = last >= 0 ? history[last][6 + c] : 0.0;
        history[i][c] = history[i][4 + c] = y1;
        history[i][2 + c] = history[i][6 + c] = y2;
        double* st = c == 0 ? svfStateA[i] : svfStateB[i];
        st[0] = 0.0;
        st[1] = y1;
      }
    }
    biquadTarget[i] = i < n ? design.biquads[i] : Biquad{};
    if (svfActive) {
      svfTarget[i] = i < n ? design.svf[i] : SvfCoefficients{};
      svfStep[i] = stepOf(svfTarget[i], svf[i], l);
    } else {
      biquadStep[i] = stepOf(biquadTarget[i], biquads[i], l);
    }
  }
  count = total;
}

}  // namespace orvane
