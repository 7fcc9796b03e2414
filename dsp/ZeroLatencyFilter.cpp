/*
 * Runs the cascade of one band in either of two forms: state-variable sections, or direct-form
 * biquads for gain types. rampTo sets targets and per-sample steps, and the process functions use
 * them up, landing on the exact target at the last ramp sample. A gain type enters the
 * state-variable form through enterSvf and returns through leaveSvf; meanwhile its biquad history
 * is still fed, so the return can continue from it. build must come first, and rampTo must follow
 * enterSvf, which leaves the state-variable targets and steps unset.
 */
#include "dsp/ZeroLatencyFilter.h"

#include "dsp/SamplePair.h"
#include "records/BandFacts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <immintrin.h>

namespace orvane {
namespace {

// The per-block constants of a state-variable section.
struct SvfKernel {
  // c1, c2 and c3 are the solved feedback loop, and m0, m1 and m2 weight input, band and low
  // outputs.
  double c1, c2, c3, m0, m1, m2;
};

// Keeps the division out of the sample loop when coefficients are fixed; a ramp has to pay it at
// each sample. With g 0.5 and k 1 the divisor is 1.75, so c1 is 0.571, c2 0.286 and c3 0.143.
inline SvfKernel kernelOf(const SvfCoefficients& s) {
  const double c1 = 1.0 / (1.0 + s.g * (s.g + s.k));
  const double c2 = s.g * c1;
  return {c1, c2, s.g * c2, s.m0, s.m1, s.m2};
}

// T is one channel (double) or both channels side by side (Pair), lane by lane the same
// operations.
template <typename T>
inline T svfTick(const SvfKernel& k, T& ic1, T& ic2, T x) {
  // Both t1 and t2 need the old states, so the states are replaced after the two are known.
  const T v = x - ic2;
  const T t1 = k.c1 * ic1 + k.c2 * v;
  const T t2 = ic2 + k.c2 * ic1 + k.c3 * v;
  ic1 = 2.0 * t1 - ic1;
  ic2 = 2.0 * t2 - ic2;
  return k.m0 * x + k.m1 * t1 + k.m2 * t2;
}

using Pair = SamplePair;

inline Pair pairOf(const double* a, const double* b) { return Pair{*a, *b}; }

// Channel c (0 = A, 1 = B) of a direct-form-I history. The terms that do not wait for the
// newest input and output go first, which keeps the recursion short; every biquad here
// sums in this order.
inline double biquadTick(const Biquad& q, double* h, int c, double x) {
  // Even slots of h belong to channel A and odd ones to B: 0 and 1 the newest input, 2 and 3 the
  // one before, 4 and 5 the newest output, 6 and 7 the one before. Each older slot must be filled
  // before the newer one is overwritten.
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

// The increment is taken from the present value, so a ramp can start in the middle of another
// without a jump.
inline SvfCoefficients stepOf(const SvfCoefficients& t, const SvfCoefficients& p, double l) {
  return {(t.g - p.g) / l, (t.k - p.k) / l, (t.m0 - p.m0) / l, (t.m1 - p.m1) / l,
          (t.m2 - p.m2) / l};
}

inline Biquad stepOf(const Biquad& t, const Biquad& p, double l) {
  return {(t.b0 - p.b0) / l, (t.b1 - p.b1) / l, (t.b2 - p.b2) / l, (t.a1 - p.a1) / l,
          (t.a2 - p.a2) / l};
}

// Two state-variable sections in one pass with fixed coefficients.
template <bool A, bool B>
void svfPair(ZeroLatencyFilter& f, int i, double* a, double* b, int n) {
  // The second section takes the first one's output within the same sample, which equals two
  // passes over the buffer but loads and stores it once.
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
  // The state of a channel that is not run is read and written back unchanged.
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

// Channel A carries left or mid and channel B right or side. A placement outside the five named
// here runs neither channel.
void placementFlags(int placement, bool& midSide, bool& runA, bool& runB) {
  midSide = placement == Placement::Mid || placement == Placement::Side;
  runA =
      placement == Placement::Stereo || placement == Placement::Left || placement == Placement::Mid;
  runB = placement == Placement::Stereo || placement == Placement::Right ||
         placement == Placement::Side;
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
    // rampLeft is read but not lowered here, since each section of the cascade must see the same
    // value; the caller subtracts afterwards. With rampLeft 64 and 32 samples no step lands; in
    // the next 32, sample 31 takes the exact target, free of summed rounding.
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
  // Keeps the point the ramp has reached, from which the next block goes on.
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

// The template body lives in this source file, so these instances let other files link to it.
// There is none for no channel, as the callers here skip that case.
template void ZeroLatencyFilter::runSection<true, true>(int, double*, double*, int, int);
template void ZeroLatencyFilter::runSection<true, false>(int, double*, double*, int, int);
template void ZeroLatencyFilter::runSection<false, true>(int, double*, double*, int, int);

void ZeroLatencyFilter::process(double& a, double& b) {
  if (!gainType || svfActive) {
    if (rampLeft > 0) {
      // Lowered before use, so zero marks the landing sample, in step with the block version.
      --rampLeft;
      for (int i = 0; i < count; ++i) {
        if (rampLeft > 0)
          addStep(svf[i], svfStep[i]);
        else
          svf[i] = svfTarget[i];
      }
    }
    // Counts samples run at the final coefficients, the landing sample included. The engine waits
    // for two before it calls leaveSvf.
    if (gainType) steadySamples = rampLeft > 0 ? 0 : steadySamples + 1;
    for (int i = 0; i < count; ++i) {
      const SvfKernel k = kernelOf(svf[i]);
      if (runA) {
        const double x = a;
        a = svfTick(k, svfStateA[i][0], svfStateA[i][1], x);
        // The biquad is idle in this form, but its history must follow the real input and output
        // for a later return.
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
  // The block splits into r ramped samples and n - r steady ones.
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
      // The older slot goes first. With a single sample there is no a[n - 2], so the former newest
      // input moves down instead.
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
      // Read after the section has run, when the buffer holds its output.
      h[6] = n > 1 ? a[n - 2] : h[4];
      h[4] = a[n - 1];
    }
    if (runB) {
      h[7] = n > 1 ? b[n - 2] : h[5];
      h[5] = b[n - 1];
    }
  }
  // Waits until all sections have run, because runSection compares its sample index with rampLeft.
  rampLeft -= r;
  if (rampLeft > 0)
    steadySamples = 0;
  else if (r == 0)
    steadySamples += n;
  else
    steadySamples = n - r + 1;
}

void ZeroLatencyFilter::sectionsBiquad(double* a, double* b, int n, int r) {
  if (r > 0 && runA && runB) {
    RampingSection local[kMaxBiquads];
    for (int i = 0; i < count; ++i) local[i] = ramping(i, r);
    runRampingSections(local, count, a, b, r);
  } else if (r > 0) {
    for (int i = 0; i < count; ++i) {
      // Steps a local copy and stores it after the loop, so the following block resumes from
      // there. Here too rampLeft must stay unchanged until the last section is done.
      Biquad c = biquads[i];
      double* h = history[i];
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
  // Bit 0 stands for channel A and bit 1 for B; with 0 no section runs and the audio passes
  // unchanged.
  const int channels = (runA ? 1 : 0) | (runB ? 2 : 0);
  auto section = [&](int i, double* x, double* y, int m, int ramp) {
    if (channels == 3)
      runSection<true, true>(i, x, y, m, ramp);
    else if (channels == 1)
      runSection<true, false>(i, x, y, m, ramp);
    else if (channels == 2)
      runSection<false, true>(i, x, y, m, ramp);
  };
  // The whole cascade finishes the ramped samples before the steady rest begins. Each section
  // keeps its state in between, so the split does not alter the result.
  if (r > 0)
    for (int i = 0; i < count; ++i) section(i, a, b, r, r);
  rampLeft -= r;
  if (n <= r) return;
  double* x = a + r;
  double* y = b + r;
  const int m = n - r;
  int i = 0;
  // Fixed coefficients allow two sections per pass. With a count of 5 the pairs are 0-1 and 2-3,
  // and section 4 runs alone below.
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
    // For silent input the next output is l·st[0] + qq·st[1] and the one after it p·st[0] +
    // bigQ·st[1]. These follow from putting x = 0 into svfTick once and then again with the
    // updated states.
    const double l = k.m1 * k.c1 + k.m2 * k.c2;
    const double qq = k.m2 - k.m1 * k.c2 - k.m2 * k.c3;
    const double p = l * (2.0 * k.c1 - 1.0) + 2.0 * k.c2 * qq;
    const double bigQ = qq * (1.0 - 2.0 * k.c3) - 2.0 * k.c2 * l;
    const double det = l * bigQ - qq * p;
    // The limit scales with the coefficients, so the test does not depend on their size. A
    // pass-through section has all four at 0, and 0 > 0 fails, which picks the fallback.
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
        // Cramer's rule on the two equations for the next two outputs.
        const double second = s2 - q.a1 * s1;
        st[0] = (s1 * bigQ - qq * second) / det;
        st[1] = (l * second - p * s1) / det;
      } else {
        // The states a section settles to under a constant input x1: nothing in the first
        // integrator and the input itself in the second.
        st[0] = 0.0;
        st[1] = x1;
      }
    }
  }
  svfActive = true;
}

// The biquads stood still while the other form ran, so they take the targets directly. This fits
// when the ramp has ended and the history holds two samples made with those targets.
void ZeroLatencyFilter::leaveSvf() {
  for (int i = 0; i < count; ++i) biquads[i] = biquadTarget[i];
  svfActive = false;
}

// Clears all states along with the coefficients, so the filter starts from silence; the engine
// covers this with a cross-fade except on the first tick.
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
    // The number of sections stays as build set it for these types; the coefficients alone move.
    rampLeft = length;
    const int n = std::min(design.count, count);
    for (int i = 0; i < n; ++i) {
      svfTarget[i] = design.svf[i];
      svfStep[i] = stepOf(svfTarget[i], svf[i], l);
    }
    return;
  }
  const int n = std::min(design.count, static_cast<int>(kMaxBiquads));
  // At least one stage stays, even when the design is empty.
  const int keep = std::max(1, n);
  auto passThrough = [&](int i) {
    if (svfActive) return svf[i].m0 == 1.0 && svf[i].m1 == 0.0 && svf[i].m2 == 0.0;
    const Biquad& q = biquads[i];
    return q.b0 == 1.0 && q.b1 == 0.0 && q.b2 == 0.0 && q.a1 == 0.0 && q.a2 == 0.0;
  };
  // Exact comparison works because ramps land on the target itself. Going from 3 stages to 1 ramps
  // the last two to pass-through, and a later call drops them once that ramp is over.
  if (count > keep && rampLeft == 0)
    while (count > keep && passThrough(count - 1)) --count;
  rampLeft = length;
  steadySamples = 0;
  const int total = std::max(count, n);
  // Taken before count grows, so each added stage continues from the last stage that has really
  // run.
  const int last = count - 1;
  for (int i = 0; i < total; ++i) {
    if (i >= count) {
      // A new stage enters as pass-through, its states continuing the cascade's output.
      svf[i] = SvfCoefficients{};
      biquads[i] = Biquad{};
      for (int c = 0; c < 2; ++c) {
        const double y1 = last >= 0 ? history[last][4 + c] : 0.0;
        const double y2 = last >= 0 ? history[last][6 + c] : 0.0;
        // A pass-through stage has equal input and output, so both histories get the same values.
        history[i][c] = history[i][4 + c] = y1;
        history[i][2 + c] = history[i][6 + c] = y2;
        double* st = c == 0 ? svfStateA[i] : svfStateB[i];
        st[0] = 0.0;
        st[1] = y1;
      }
    }
    // A surplus stage glides to pass-through instead of being cut off. The target is set in both
    // forms, because leaveSvf loads it.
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
