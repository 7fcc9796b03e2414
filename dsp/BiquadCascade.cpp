#include "dsp/BiquadCascade.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "dsp/SamplePair.h"

namespace orvane {
namespace {

using Pair = SamplePair;

struct PlainMath {
  // The order in which every biquad of the signal path sums: the terms that wait for the
  // newest input and output last, which keeps the recursion short.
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
const CascadeKernel kWidestCascade =
    !kWideMath                            ? CascadeKernel::Narrow
    : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
        ? CascadeKernel::Avx512
        : CascadeKernel::Avx;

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

// The same wavefront four sections to a 512-bit vector, lanes {s0 L, s0 R, … s3 L, s3 R},
// section i of pack p working on sample j − (3p + i)·kD: one vector operation does the work
// of four sections, and thirty-two registers hold two packs' coefficients and histories.
#define ORVANE_WIDEST __attribute__((target("avx,fma,avx512f,avx512vl")))

struct WidestPack {
  __m512d b0, b1, b2, a1, a2;
  __m512d x1, x2, y1, y2;
};

ORVANE_WIDEST __attribute__((always_inline)) inline __m512d widestBiquad(const WidestPack& k,
                                                                        __m512d x) {
  const __m512d rest =
      _mm512_fmadd_pd(k.b1, k.x1, _mm512_fnmadd_pd(k.a2, k.y2, _mm512_mul_pd(k.b2, k.x2)));
  return _mm512_fnmadd_pd(k.a1, k.y1, _mm512_fmadd_pd(k.b0, x, rest));
}

// Lanes of the sections whose sample at iteration j lies inside the block.
constexpr __mmask8 widestLive(int p, int j) {
  __mmask8 m = 0;
  for (int i = 0; i < 4; ++i)
    if (j >= (3 * p + i) * kD) m = static_cast<__mmask8>(m | (3 << (2 * i)));
  return m;
}

template <int P, bool Held>
ORVANE_WIDEST __attribute__((always_inline)) inline __m512d widestStep(WidestPack* k, __m128d in,
                                                                      int j) {
  // Lanes 6 and 7 of upper carry what comes into the pack from the one before. (The merging
  // forms, as the plain ones trip GCC 12's warning of uninitialised use.)
  const __m512i first = _mm512_castpd_si512(_mm512_zextpd128_pd512(in));
  __m512d upper = _mm512_setzero_pd();
  for (int p = 0; p < P; ++p) {
    const __m512i y2 = _mm512_castpd_si512(k[p].y2);
    const __m512d x = _mm512_castsi512_pd(
        p == 0 ? _mm512_mask_alignr_epi64(first, 0xfc, y2, y2, 6)
               : _mm512_mask_alignr_epi64(y2, 0xff, y2, _mm512_castpd_si512(upper), 6));
    const __m512d y = widestBiquad(k[p], x);
    if (Held) {
      const __mmask8 keep = widestLive(p, j);
      k[p].x2 = _mm512_mask_mov_pd(k[p].x2, keep, k[p].x1);
      k[p].x1 = _mm512_mask_mov_pd(k[p].x1, keep, x);
      k[p].y2 = _mm512_mask_mov_pd(k[p].y2, keep, k[p].y1);
      k[p].y1 = _mm512_mask_mov_pd(k[p].y1, keep, y);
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

ORVANE_WIDEST __attribute__((always_inline)) inline void widestStore(const WidestPack* k,
                                                                    double* const* st, int p,
                                                                    int h) {
  double* to = st[4 * p + h];
  if (!to) return;
  const __m512d v[4] = {k[p].x1, k[p].x2, k[p].y1, k[p].y2};
  alignas(64) double t[8];
  for (int i = 0; i < 4; ++i) {
    _mm512_store_pd(t, v[i]);
    std::memcpy(to + 2 * i, t + 2 * h, sizeof(Pair));
  }
}

ORVANE_WIDEST __attribute__((always_inline)) inline void widestOut(__m512d out, double* a,
                                                                  double* b, int o) {
  const __m128d v = _mm256_extractf128_pd(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xf, out, 1), 1);
  _mm_storel_pd(a + o, v);
  _mm_storeh_pd(b + o, v);
}

template <int P, int... J>
ORVANE_WIDEST __attribute__((always_inline)) inline void widestLead(
    WidestPack* k, const double* a, const double* b, std::integer_sequence<int, J...>) {
  (widestStep<P, true>(k, _mm_setr_pd(a[J], b[J]), J), ...);
}

template <int P, int E>
ORVANE_WIDEST __attribute__((always_inline)) inline void widestTailStep(
    WidestPack* k, double* a, double* b, int n, double* const* st) {
  const __m512d out = widestStep<P, false>(k, _mm_setzero_pd(), 0);
  widestOut(out, a, b, n - 3 * P * kD + E);
  for (int p = 0; p < P; ++p)
    for (int h = 0; h < 4; ++h)
      if ((3 * p + h) * kD == E + 1) widestStore(k, st, p, h);
}

template <int P, int... E>
ORVANE_WIDEST __attribute__((always_inline)) inline void widestTail(
    WidestPack* k, double* a, double* b, int n, double* const* st, std::integer_sequence<int, E...>) {
  (widestTailStep<P, E>(k, a, b, n, st), ...);
}

template <int P>
ORVANE_WIDEST void widestPass(ZeroLatencySection* e, int count, double* a, double* b, int n) {
  static constexpr double kZero[8] = {};
  static const Biquad kThrough{};
  WidestPack k[P];
  const Biquad* c[4 * P];
  double* st[4 * P];
  for (int s = 0; s < 4 * P; ++s) {
    c[s] = s < count ? e[s].coeffs : &kThrough;
    st[s] = s < count ? e[s].state : nullptr;
  }
  for (int p = 0; p < P; ++p) {
    alignas(64) double t[9][8];
    for (int h = 0; h < 4; ++h) {
      const Biquad& q = *c[4 * p + h];
      const double* from = st[4 * p + h] ? st[4 * p + h] : kZero;
      const double co[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
      for (int i = 0; i < 5; ++i) t[i][2 * h] = t[i][2 * h + 1] = co[i];
      for (int i = 0; i < 4; ++i) std::memcpy(&t[5 + i][2 * h], from + 2 * i, sizeof(Pair));
    }
    k[p].b0 = _mm512_load_pd(t[0]);
    k[p].b1 = _mm512_load_pd(t[1]);
    k[p].b2 = _mm512_load_pd(t[2]);
    k[p].a1 = _mm512_load_pd(t[3]);
    k[p].a2 = _mm512_load_pd(t[4]);
    k[p].x1 = _mm512_load_pd(t[5]);
    k[p].x2 = _mm512_load_pd(t[6]);
    k[p].y1 = _mm512_load_pd(t[7]);
    k[p].y2 = _mm512_load_pd(t[8]);
  }
  constexpr int kLag = 3 * P * kD;
  if (n > kLag) {
    widestLead<P>(k, a, b, std::make_integer_sequence<int, kLag>{});
    for (int j = kLag; j < n; ++j)
      widestOut(widestStep<P, false>(k, _mm_setr_pd(a[j], b[j]), j), a, b, j - kLag);
    widestStore(k, st, 0, 0);
    widestTail<P>(k, a, b, n, st, std::make_integer_sequence<int, kLag>{});
    return;
  }
  const int total = n + kLag;
  for (int j = 0; j < total; ++j) {
    const __m128d in = j < n ? _mm_setr_pd(a[j], b[j]) : _mm_setzero_pd();
    const __m512d out = j < kLag ? widestStep<P, true>(k, in, j) : widestStep<P, false>(k, in, j);
    for (int p = 0; p < P; ++p)
      for (int h = 0; h < 4; ++h)
        if (j == (3 * p + h) * kD + n - 1) widestStore(k, st, p, h);
    const int o = j - kLag;
    if (o >= 0 && o < n) widestOut(out, a, b, o);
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

// Gliding sections take a block at a time. Their coefficients are worked out ahead, four
// sections side by side so that one addition steps all four; the recursions then read them
// from there, C sections to a sample so that their recursions overlap. Nothing is fused, so
// every kernel gives the same sums; wider ones only have more and wider registers.
constexpr int kGlideBlock = 32;
typedef double Quad __attribute__((vector_size(32)));
using GlideTrack = Quad[kGlideBlock][5];

// Coefficients of up to four sections over m samples into track, lane i for section i; on
// the block's last sample those that land take their targets. Each section keeps the last.
inline void glideAhead(const RampingSection* e, int c, GlideTrack& track, int m, bool last) {
  Quad v[5] = {}, d[5] = {};
  for (int i = 0; i < c; ++i) {
    const Biquad &q = *e[i].coeffs, &s = *e[i].step;
    v[0][i] = q.b0, v[1][i] = q.b1, v[2][i] = q.b2, v[3][i] = q.a1, v[4][i] = q.a2;
    d[0][i] = s.b0, d[1][i] = s.b1, d[2][i] = s.b2, d[3][i] = s.a1, d[4][i] = s.a2;
  }
  for (int j = 0; j < m; ++j)
    for (int k = 0; k < 5; ++k) track[j][k] = v[k] += d[k];
  Quad* end = track[m - 1];
  for (int i = 0; i < c; ++i) {
    if (last && e[i].lands) {
      const Biquad& t = *e[i].target;
      end[0][i] = t.b0, end[1][i] = t.b1, end[2][i] = t.b2, end[3][i] = t.a1, end[4][i] = t.a2;
    }
    *e[i].coeffs = {end[0][i], end[1][i], end[2][i], end[3][i], end[4][i]};
  }
}

// C sections, lanes lane … lane + C − 1 of track, over samples from … from + m − 1, both
// channels as pairs.
template <int C>
inline void glideRun(const RampingSection* e, const GlideTrack& track, int lane, double* a,
                     double* b, int from, int m) {
  Pair x1[C], x2[C], y1[C], y2[C];
  for (int k = 0; k < C; ++k) {
    std::memcpy(&x1[k], e[k].state, sizeof(Pair));
    std::memcpy(&x2[k], e[k].state + 2, sizeof(Pair));
    std::memcpy(&y1[k], e[k].state + 4, sizeof(Pair));
    std::memcpy(&y2[k], e[k].state + 6, sizeof(Pair));
  }
  for (int j = from; j < from + m; ++j) {
    Pair x = Pair{a[j], b[j]};
    const Quad* q = track[j - from];
    for (int k = 0; k < C; ++k) {
      if (e[k].inputA) {
        e[k].inputA[j * e[k].inputStride] = x[0];
        e[k].inputB[j * e[k].inputStride] = x[1];
      }
      const int l = lane + k;
      const Pair k0{q[0][l], q[0][l]}, k1{q[1][l], q[1][l]}, k2{q[2][l], q[2][l]};
      const Pair k3{q[3][l], q[3][l]}, k4{q[4][l], q[4][l]};
      const Pair y = (k0 * x + (k1 * x1[k] + k2 * x2[k] - k4 * y2[k])) - k3 * y1[k];
      x2[k] = x1[k];
      x1[k] = x;
      y2[k] = y1[k];
      y1[k] = y;
      x = y;
    }
    a[j] = x[0];
    b[j] = x[1];
  }
  for (int k = 0; k < C; ++k) {
    std::memcpy(e[k].state, &x1[k], sizeof(Pair));
    std::memcpy(e[k].state + 2, &x2[k], sizeof(Pair));
    std::memcpy(e[k].state + 4, &y1[k], sizeof(Pair));
    std::memcpy(e[k].state + 6, &y2[k], sizeof(Pair));
  }
}

// Samples from … from + m − 1 (m ≤ kGlideBlock) through every section, C (2 or 4) at a time;
// last: the block ends there.
template <int C>
inline void glideBody(const RampingSection* e, int count, double* a, double* b, int from, int m,
                      bool last) {
  GlideTrack track;
  for (int s = 0; s < count; s += 4) {
    const int c = std::min(4, count - s);
    glideAhead(e + s, c, track, m, last);
    int k = 0;
    for (; k + C <= c; k += C) glideRun<C>(e + s + k, track, k, a, b, from, m);
    for (; k + 2 <= c; k += 2) glideRun<2>(e + s + k, track, k, a, b, from, m);
    if (k < c) glideRun<1>(e + s + k, track, k, a, b, from, m);
  }
}

using GlideBlock = void (*)(const RampingSection*, int, double*, double*, int, int, bool);

__attribute__((flatten)) void glidePlain(const RampingSection* e, int count, double* a,
                                         double* b, int from, int m, bool last) {
  glideBody<2>(e, count, a, b, from, m, last);
}

__attribute__((target("avx"), flatten)) void glideAvx(const RampingSection* e, int count,
                                                      double* a, double* b, int from, int m,
                                                      bool last) {
  glideBody<2>(e, count, a, b, from, m, last);
}

// Thirty-two registers hold four sections' recursions at once.
__attribute__((target("avx,avx512f,avx512vl"), flatten)) void glideAvx512(
    const RampingSection* e, int count, double* a, double* b, int from, int m, bool last) {
  glideBody<4>(e, count, a, b, from, m, last);
}

const GlideKernel kWidestGlide = !kWideMath                          ? GlideKernel::Plain
                                 : __builtin_cpu_supports("avx512vl") ? GlideKernel::Avx512
                                                                      : GlideKernel::Avx;

}  // namespace

void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n) {
  runSections(entries, count, a, b, n, kWidestCascade);
}

void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n,
                 CascadeKernel widest) {
  const CascadeKernel kernel = std::min(widest, kWidestCascade);
  const bool wide = kernel != CascadeKernel::Narrow;
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && continues(entries[end - 1], entries[end])) ++end;
    int left = end - start;
    if (kernel == CascadeKernel::Avx512) {
      // Passes of eight sections, then of four; a last one or two run in a 256-bit pass, so
      // that a missing section sits where the 256-bit passes have it.
      while (left > 0) {
        const int c = left >= 8 ? 8 : left == 7 ? 7 : left >= 4 ? 4 : left;
        if (c > 4)
          widestPass<2>(entries + start, c, a, b, n);
        else if (c >= 3)
          widestPass<1>(entries + start, c, a, b, n);
        else
          widePass<1>(entries + start, c, a, b, n);
        start += c;
        left -= c;
      }
      continue;
    }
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

void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n) {
  runRampingSections(entries, count, a, b, n, kWidestGlide);
}

void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n,
                        GlideKernel widest) {
  const GlideKernel k = std::min(widest, kWidestGlide);
  const GlideBlock block = k == GlideKernel::Avx512 ? glideAvx512
                           : k == GlideKernel::Avx  ? glideAvx
                                                    : glidePlain;
  for (int from = 0; from < n; from += kGlideBlock) {
    const int m = std::min(kGlideBlock, n - from);
    block(entries, count, a, b, from, m, from + m == n);
  }
}

}  // namespace orvane
