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
  static Pair biquad(Pair b0, Pair b1, Pair b2, Pair a1, Pair a2, Pair x, Pair x1, Pair x2, Pair y1,
                     Pair y2) {
    return (b0 * x + (b1 * x1 + b2 * x2 - a2 * y2)) - a1 * y1;
  }
};

// Fused multiply-adds where the processor has them: fewer operations and a shorter
// recursion, which is what bounds a cascade of steady biquads.
struct FusedMath {
  __attribute__((target("fma"))) static inline Pair biquad(Pair b0, Pair b1, Pair b2, Pair a1,
                                                           Pair a2, Pair x, Pair x1, Pair x2,
                                                           Pair y1, Pair y2) {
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
__attribute__((target("fma"), flatten)) void biquadPassFused(ZeroLatencySection* e, double* a,
                                                             double* b, int n) {
  biquadPassBody<C, FusedMath>(e, a, b, n);
}

// Clang builds the wide passes' shared helpers for no processor family in particular, and
// refuses the vectors they pass to each family's own operations; its builds run the pair
// kernels alone.
#if defined(__clang__)
#define ORVANE_WIDE_PASSES 0
#else
#define ORVANE_WIDE_PASSES 1
#endif

// Decided once at load time, before any audio runs.
const bool kFusedMath = (__builtin_cpu_init(), __builtin_cpu_supports("fma"));
const bool kWideMath = ORVANE_WIDE_PASSES && kFusedMath && __builtin_cpu_supports("avx");
const CascadeKernel kWidestCascade =
    !kWideMath ? CascadeKernel::Narrow
    : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
        ? CascadeKernel::Avx512
        : CascadeKernel::Avx;

// S sections side by side in one vector, lanes {section 0 L, R, section 1 L, R, …}, each
// section kD samples behind the one before, so that it takes its input from that section's
// output history: one vector operation does the work of S sections, and the recursion
// through a pack spans kD samples. P packs run as one cascade, pack p + 1 taking pack p's top
// output as its section 0 input; section i of pack p works on sample j − ((S − 1)·p + i)·kD.
// Sections before the block's start hold their histories; sections past its end run on,
// their histories having been stored when they reached the block's last sample. A missing
// section is a pass-through of b0 = 1 and zero history; one such ends every run of an odd
// number of sections, where the 256-bit passes alone have one (it turns some zeros' signs);
// any more in a 512-bit pass are masked to pass their input through untouched.
//
// The passes are written once over the lanes' operations and flattened into each kernel, so
// that every operation takes its kernel's target; their vectors cross no call, whatever the
// ABI warning says of the unflattened form (GCC gives it at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"
#if ORVANE_WIDE_PASSES
constexpr int kD = 2;

#define ORVANE_AVX __attribute__((target("avx,fma"))) static inline
#define ORVANE_AVX512 __attribute__((target("avx,fma,avx512f,avx512vl"))) static inline

// Two sections to a 256-bit vector.
struct Lanes256 {
  using V = __m256d;
  static constexpr int kSections = 2;
  // Every lane computes its section.
  struct Mask {};
  ORVANE_AVX Mask mask(unsigned) { return {}; }
  // a·b + c, and c − a·b.
  ORVANE_AVX V fmaddIn(V a, V b, V c, Mask) { return _mm256_fmadd_pd(a, b, c); }
  ORVANE_AVX V fnmaddIn(V a, V b, V c, Mask) { return _mm256_fnmadd_pd(a, b, c); }
  // Each section's value in both its lanes.
  ORVANE_AVX V spread(const double* v) { return _mm256_setr_pd(v[0], v[0], v[1], v[1]); }
  // Section h's pair from from[h].
  ORVANE_AVX V gather(const double* const* from) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(from[0])),
                                _mm_loadu_pd(from[1]), 1);
  }
  ORVANE_AVX void put(V v, int h, double* to) {
    _mm_storeu_pd(to, h ? _mm256_extractf128_pd(v, 1) : _mm256_castpd256_pd128(v));
  }
  ORVANE_AVX V fmadd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  ORVANE_AVX V fnmadd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  ORVANE_AVX V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  // Section 0 takes in; the others, the output history y2 of the section before.
  ORVANE_AVX V enter(V y2, __m128d in) {
    return _mm256_permute2f128_pd(_mm256_castpd128_pd256(in), y2, 0x20);
  }
  // Section 0 takes the top section of below.
  ORVANE_AVX V enter(V y2, V below) { return _mm256_permute2f128_pd(below, y2, 0x21); }
  // now in the lanes of the sections whose bit is set in live, old in the others.
  ORVANE_AVX V keep(V old, V now, unsigned live) {
    const long long lo = live & 1 ? -1 : 0, hi = live & 2 ? -1 : 0;
    return _mm256_blendv_pd(old, now, _mm256_castsi256_pd(_mm256_setr_epi64x(lo, lo, hi, hi)));
  }
  ORVANE_AVX __m128d top(V v) { return _mm256_extractf128_pd(v, 1); }
};

// Four sections to a 512-bit vector: thirty-two registers hold two packs' coefficients and
// histories. The merging forms where GCC 12's plain ones warn of an uninitialised operand.
struct Lanes512 {
  using V = __m512d;
  static constexpr int kSections = 4;
  // The lanes of the sections whose bit is set.
  using Mask = __mmask8;
  ORVANE_AVX512 Mask mask(unsigned sections) {
    unsigned m = 0;
    for (int i = 0; i < 4; ++i)
      if (sections & (1u << i)) m |= 3u << (2 * i);
    return static_cast<Mask>(m);
  }
  // a·b + c where m is set, b elsewhere (b·a is a·b to the bit).
  ORVANE_AVX512 V fmaddIn(V a, V b, V c, Mask m) { return _mm512_mask_fmadd_pd(b, m, a, c); }
  // c − a·b where m is set, c elsewhere.
  ORVANE_AVX512 V fnmaddIn(V a, V b, V c, Mask m) { return _mm512_mask3_fnmadd_pd(a, b, c, m); }
  ORVANE_AVX512 V spread(const double* v) {
    return _mm512_setr_pd(v[0], v[0], v[1], v[1], v[2], v[2], v[3], v[3]);
  }
  ORVANE_AVX512 V gather(const double* const* from) {
    const __m256d lo = Lanes256::gather(from), hi = Lanes256::gather(from + 2);
    return _mm512_mask_insertf64x4(_mm512_castpd256_pd512(lo), 0xff, _mm512_castpd256_pd512(lo), hi,
                                   1);
  }
  ORVANE_AVX512 void put(V v, int h, double* to) {
    alignas(64) double t[8];
    _mm512_store_pd(t, v);
    std::memcpy(to, t + 2 * h, sizeof(Pair));
  }
  ORVANE_AVX512 V fmadd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  ORVANE_AVX512 V fnmadd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
  ORVANE_AVX512 V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  ORVANE_AVX512 V enter(V y2, __m128d in) {
    const __m512i h = _mm512_castpd_si512(y2);
    return _mm512_castsi512_pd(
        _mm512_mask_alignr_epi64(_mm512_castpd_si512(_mm512_zextpd128_pd512(in)), 0xfc, h, h, 6));
  }
  ORVANE_AVX512 V enter(V y2, V below) {
    const __m512i h = _mm512_castpd_si512(y2);
    return _mm512_castsi512_pd(_mm512_mask_alignr_epi64(h, 0xff, h, _mm512_castpd_si512(below), 6));
  }
  ORVANE_AVX512 V keep(V old, V now, unsigned live) {
    return _mm512_mask_mov_pd(old, mask(live), now);
  }
  ORVANE_AVX512 __m128d top(V v) {
    return _mm256_extractf128_pd(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xf, v, 1), 1);
  }
};

// The same where every lane computes its section: no masks to hold.
struct Lanes512Full : Lanes512 {
  struct Mask {};
  ORVANE_AVX512 Mask mask(unsigned) { return {}; }
  ORVANE_AVX512 V fmaddIn(V a, V b, V c, Mask) { return _mm512_fmadd_pd(a, b, c); }
  ORVANE_AVX512 V fnmaddIn(V a, V b, V c, Mask) { return _mm512_fnmadd_pd(a, b, c); }
};

#undef ORVANE_AVX
#undef ORVANE_AVX512

template <typename L>
struct WidePack {
  typename L::V b0, b1, b2, a1, a2;
  typename L::V x1, x2, y1, y2;
  // The lanes that compute their sections; the others pass their input through.
  typename L::Mask computed;
};

// The same operations in the same order as FusedMath, lane by lane.
template <typename L>
inline typename L::V wideBiquad(const WidePack<L>& k, typename L::V x) {
  const typename L::V rest = L::fmadd(k.b1, k.x1, L::fnmadd(k.a2, k.y2, L::mul(k.b2, k.x2)));
  return L::fnmaddIn(k.a1, k.y1, L::fmaddIn(k.b0, x, rest, k.computed), k.computed);
}

// Sample delay of section i of pack p, in iterations.
template <typename L>
constexpr int wideDelay(int p, int i) {
  return ((L::kSections - 1) * p + i) * kD;
}

// Iteration j. Held: lanes whose sample is before the block's start keep their histories.
template <typename L, int P, bool Held>
inline typename L::V wideStep(WidePack<L>* k, __m128d in, int j) {
  typename L::V upper{};
  for (int p = 0; p < P; ++p) {
    const typename L::V x = p == 0 ? L::enter(k[p].y2, in) : L::enter(k[p].y2, upper);
    const typename L::V y = wideBiquad(k[p], x);
    if (Held) {
      unsigned live = 0;
      for (int i = 0; i < L::kSections; ++i)
        if (j >= wideDelay<L>(p, i)) live |= 1u << i;
      k[p].x2 = L::keep(k[p].x2, k[p].x1, live);
      k[p].x1 = L::keep(k[p].x1, x, live);
      k[p].y2 = L::keep(k[p].y2, k[p].y1, live);
      k[p].y1 = L::keep(k[p].y1, y, live);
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

// The histories of section h of pack p back to its record; none for a missing section.
template <typename L>
inline void wideStore(const WidePack<L>* k, double* const* st, int p, int h) {
  double* to = st[L::kSections * p + h];
  if (!to) return;
  const typename L::V v[4] = {k[p].x1, k[p].x2, k[p].y1, k[p].y2};
  for (int i = 0; i < 4; ++i) L::put(v[i], h, to + 2 * i);
}

// The cascade's output of sample o, from the top section of the last pack.
template <typename L>
inline void wideOut(typename L::V out, double* a, double* b, int o) {
  const __m128d v = L::top(out);
  _mm_storel_pd(a + o, v);
  _mm_storeh_pd(b + o, v);
}

// The first iterations of a block longer than the cascade's delay: nothing is output yet.
template <typename L, int P, int... J>
inline void wideLead(WidePack<L>* k, const double* a, const double* b,
                     std::integer_sequence<int, J...>) {
  (wideStep<L, P, true>(k, _mm_setr_pd(a[J], b[J]), J), ...);
}

// The iterations after the block's last input: the last outputs, and each section's
// histories as it reaches the last sample.
template <typename L, int P, int E>
inline void wideTailStep(WidePack<L>* k, double* a, double* b, int n, double* const* st) {
  wideOut<L>(wideStep<L, P, false>(k, _mm_setzero_pd(), 0), a, b,
             n - wideDelay<L>(P - 1, L::kSections - 1) + E);
  for (int p = 0; p < P; ++p)
    for (int h = 0; h < L::kSections; ++h)
      if (wideDelay<L>(p, h) == E + 1) wideStore(k, st, p, h);
}

template <typename L, int P, int... E>
inline void wideTail(WidePack<L>* k, double* a, double* b, int n, double* const* st,
                     std::integer_sequence<int, E...>) {
  (wideTailStep<L, P, E>(k, a, b, n, st), ...);
}

// count sections, of which the first `computed` lanes compute theirs.
template <typename L, int P>
inline void widePassBody(ZeroLatencySection* e, int count, int computed, double* a, double* b,
                         int n) {
  constexpr int S = L::kSections;
  static constexpr double kZero[8] = {};
  static const Biquad kThrough{};
  WidePack<L> k[P];
  const Biquad* c[S * P];
  double* st[S * P];
  for (int s = 0; s < S * P; ++s) {
    c[s] = s < count ? e[s].coeffs : &kThrough;
    st[s] = s < count ? e[s].state : nullptr;
  }
  for (int p = 0; p < P; ++p) {
    double co[5][S];
    const double* from[4][S];
    for (int h = 0; h < S; ++h) {
      const Biquad& q = *c[S * p + h];
      co[0][h] = q.b0, co[1][h] = q.b1, co[2][h] = q.b2, co[3][h] = q.a1, co[4][h] = q.a2;
      for (int i = 0; i < 4; ++i) from[i][h] = st[S * p + h] ? st[S * p + h] + 2 * i : kZero;
    }
    k[p].b0 = L::spread(co[0]);
    k[p].b1 = L::spread(co[1]);
    k[p].b2 = L::spread(co[2]);
    k[p].a1 = L::spread(co[3]);
    k[p].a2 = L::spread(co[4]);
    k[p].x1 = L::gather(from[0]);
    k[p].x2 = L::gather(from[1]);
    k[p].y1 = L::gather(from[2]);
    k[p].y2 = L::gather(from[3]);
    unsigned sections = 0;
    for (int h = 0; h < S; ++h)
      if (S * p + h < computed) sections |= 1u << h;
    k[p].computed = L::mask(sections);
  }
  constexpr int kLag = wideDelay<L>(P - 1, S - 1);
  if (n > kLag) {
    // Every section starts and ends inside the block: the edge iterations unroll, with the
    // lanes they hold or store known.
    wideLead<L, P>(k, a, b, std::make_integer_sequence<int, kLag>{});
    for (int j = kLag; j < n; ++j)
      wideOut<L>(wideStep<L, P, false>(k, _mm_setr_pd(a[j], b[j]), j), a, b, j - kLag);
    wideStore(k, st, 0, 0);
    wideTail<L, P>(k, a, b, n, st, std::make_integer_sequence<int, kLag>{});
    return;
  }
  const int total = n + kLag;
  for (int j = 0; j < total; ++j) {
    const __m128d in = j < n ? _mm_setr_pd(a[j], b[j]) : _mm_setzero_pd();
    const typename L::V out =
        j < kLag ? wideStep<L, P, true>(k, in, j) : wideStep<L, P, false>(k, in, j);
    // The sections that have just reached sample n − 1 store their histories.
    for (int p = 0; p < P; ++p)
      for (int h = 0; h < S; ++h)
        if (j == wideDelay<L>(p, h) + n - 1) wideStore(k, st, p, h);
    const int o = j - kLag;
    if (o >= 0 && o < n) wideOut<L>(out, a, b, o);
  }
}

using WideKernel = void (*)(ZeroLatencySection*, int, double*, double*, int);

template <int P>
__attribute__((target("avx,fma"), flatten)) void widePass(ZeroLatencySection* e, int count,
                                                          double* a, double* b, int n) {
  widePassBody<Lanes256, P>(e, count, 2 * P, a, b, n);
}

template <int P>
__attribute__((target("avx,fma,avx512f,avx512vl"), flatten)) void widestPass(ZeroLatencySection* e,
                                                                             int count, double* a,
                                                                             double* b, int n) {
  const int computed = count + (count & 1);
  if (computed == 4 * P)
    widePassBody<Lanes512Full, P>(e, count, computed, a, b, n);
  else
    widePassBody<Lanes512, P>(e, count, computed, a, b, n);
}
#endif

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

__attribute__((flatten)) void glidePlain(const RampingSection* e, int count, double* a, double* b,
                                         int from, int m, bool last) {
  glideBody<2>(e, count, a, b, from, m, last);
}

__attribute__((target("avx"), flatten)) void glideAvx(const RampingSection* e, int count, double* a,
                                                      double* b, int from, int m, bool last) {
  glideBody<2>(e, count, a, b, from, m, last);
}

// Thirty-two registers hold four sections' recursions at once.
__attribute__((target("avx,avx512f,avx512vl"), flatten)) void glideAvx512(const RampingSection* e,
                                                                          int count, double* a,
                                                                          double* b, int from,
                                                                          int m, bool last) {
  glideBody<4>(e, count, a, b, from, m, last);
}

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
#if ORVANE_WIDE_PASSES
    if (wide) {
      // Passes of two packs; a last one of one pack's sections or fewer runs alone.
      const bool widest = kernel == CascadeKernel::Avx512;
      const int pack = widest ? 4 : 2;
      while (left > 0) {
        const int c = std::min(left, 2 * pack);
        const WideKernel pass = c > pack ? (widest ? widestPass<2> : widePass<2>)
                                         : (widest ? widestPass<1> : widePass<1>);
        pass(entries + start, c, a, b, n);
        start += c;
        left -= c;
      }
      continue;
    }
#else
    (void)wide;
#endif
    int passes = (left + 3) / 4;
    while (left > 0) {
      const int c = (left + passes - 1) / passes;
      switch (c) {
        case 1:
          biquadPass<1>(entries + start, a, b, n);
          break;
        case 2:
          biquadPass<2>(entries + start, a, b, n);
          break;
        case 3:
          biquadPass<3>(entries + start, a, b, n);
          break;
        default:
          biquadPass<4>(entries + start, a, b, n);
          break;
      }
      start += c;
      left -= c;
      --passes;
    }
  }
}

void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n) {
  runRampingSections(entries, count, a, b, n, kWidestCascade);
}

void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n,
                        CascadeKernel widest) {
  const CascadeKernel k = std::min(widest, kWidestCascade);
  const GlideBlock block = k == CascadeKernel::Avx512 ? glideAvx512
                           : k == CascadeKernel::Avx  ? glideAvx
                                                      : glidePlain;
  for (int from = 0; from < n; from += kGlideBlock) {
    const int m = std::min(kGlideBlock, n - from);
    block(entries, count, a, b, from, m, from + m == n);
  }
}

}  // namespace orvane
