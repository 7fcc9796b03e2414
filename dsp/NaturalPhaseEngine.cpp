#include "dsp/NaturalPhaseEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/BandPrototypes.h"
#include "dsp/EconomicalDesign.h"
#include "dsp/Pi.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

constexpr double kCorrectionLimit = 4.0;

using Complex = NaturalPhaseEngine::Complex;
using Matrix = NaturalPhaseEngine::Matrix;

// M := P(h) · M for a band response h at its placement.
void apply(Matrix& m, Complex h, int placement) {
  switch (placement) {
    case Placement::Left:
      m.m00 *= h;
      m.m01 *= h;
      break;
    case Placement::Right:
      m.m10 *= h;
      m.m11 *= h;
      break;
    case Placement::Mid:
    case Placement::Side: {
      const Complex gm = placement == Placement::Mid ? h : Complex(1.0);
      const Complex gs = placement == Placement::Side ? h : Complex(1.0);
      const Complex m0 = 0.5 * (m.m00 + m.m10) * gm, s0 = 0.5 * (m.m00 - m.m10) * gs;
      const Complex m1 = 0.5 * (m.m01 + m.m11) * gm, s1 = 0.5 * (m.m01 - m.m11) * gs;
      m.m00 = m0 + s0;
      m.m10 = m0 - s0;
      m.m01 = m1 + s1;
      m.m11 = m1 - s1;
      break;
    }
    default:
      m.m00 *= h;
      m.m01 *= h;
      m.m10 *= h;
      m.m11 *= h;
      break;
  }
}

// The least-squares fit of a over d, pulled towards 1 where d vanishes.
Complex regularised(Complex a, Complex d, double e) {
  return (a * std::conj(d) + e) / (std::norm(d) + e);
}

// A correction that is not finite (an infinite response, e/e with e infinite) corrects
// nothing; a large one is held to +12 dB with its phase kept.
Complex limited(Complex c) {
  if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return 1.0;
  const double m = std::abs(c);
  return m > kCorrectionLimit ? c * (kCorrectionLimit / m) : c;
}

NaturalPhaseEngine::BandKey keyOf(const BandParams& band) {
  return {band.active, band.type, designSlope(band), band.placement, band.freq, band.gain,
          band.q};
}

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

NaturalPhaseEngine::NaturalPhaseEngine()
    : digital(kMaxFftSize / 2 + 1),
      analog(kMaxFftSize / 2 + 1),
      work(kMaxFftSize),
      twiddles(kMaxFftSize / 2) {
  for (auto& c : correction) c.assign(kMaxFftSize / 2 + 1, Complex(0.0));
}

void NaturalPhaseEngine::prepare(double rate) {
  // A rate no design can use leaves the engine passing audio through.
  if (!(rate > 0.0) || !std::isfinite(rate)) {
    prepared = false;
    return;
  }
  sampleRate = rate;
  latency = naturalPhaseLatency(rate);
  taps = 2 * latency + 1;
  fftSize = 1;
  while (fftSize < 4 * taps) fftSize *= 2;
  interval = static_cast<int>(std::min(std::max(1.0, std::ceil(0.01 * rate)), 1.0e8));
  blocks = fftSize / 256 + 1;
  const int half = fftSize / 2;
  for (int j = 0; j < half; ++j) twiddles[j] = std::polar(1.0, -2.0 * kPi * j / fftSize);
  for (int k = 0; k <= half; ++k) digital[k] = analog[k] = Matrix{};
  prepared = true;
  reset();
}

void NaturalPhaseEngine::reset() {
  std::fill(&history[0][0], &history[0][0] + 2 * (2 * kMaxTaps), 0.0);
  std::fill(&historyShifted[0][0], &historyShifted[0][0] + 2 * (2 * kMaxTaps + 2), 0.0);
  writePos = 0;
  countdown = 0;
  fadeLeft = 0;
  designing = false;
  designNow = true;
}

bool NaturalPhaseEngine::changed(const BandParams* in) {
  bool any = false;
  for (int b = 0; b < kBandCount; ++b) {
    const BandKey now = keyOf(in[b]);
    const BandKey& was = seen[b];
    if (now.active || was.active) {
      // Exact comparisons on purpose: any edit redesigns, and a NaN always counts as one.
      if (now.active != was.active || now.type != was.type || now.slope != was.slope ||
          now.placement != was.placement || !(now.freq == was.freq) ||
          !(now.gain == was.gain) || !(now.q == was.q))
        any = true;
    }
    seen[b] = now;
  }
  return any;
}

void NaturalPhaseEngine::beginDesign(const BandParams* in) {
  designing = true;
  elapsed = 0;
  bandCount = 0;
  step = 0;
  bool leftRight = false, midSide = false;
  for (int b = 0; b < kBandCount; ++b) {
    if (!in[b].active) continue;
    const BandDesign d = designBandEco(in[b], sampleRate, nullptr, true);
    if (d.count == 0) continue;
    const int p = in[b].placement;
    leftRight = leftRight || p == Placement::Left || p == Placement::Right;
    midSide = midSide || p == Placement::Mid || p == Placement::Side;
    bands[bandCount] = in[b];
    designs[bandCount] = d;
    ++bandCount;
  }
  const int mode = bandCount == 0 ? 0 : (midSide ? 2 : 0) + (leftRight ? 1 : 0);
  modes[back] = mode;
  entries = mode == 0 ? 1 : mode == 3 ? 4 : 2;
  blocks = (fftSize / 2 + kBlockBins) / kBlockBins;
  totalSteps = bandCount == 0 ? 1 : entries + blocks * (bandCount + 2) + 1;
}

bool NaturalPhaseEngine::designStep() {
  const int s = step++;
  if (bandCount == 0) {
    std::fill(firs[back][0], firs[back][0] + kFirLength, 0.0);
    firs[back][0][latency] = 1.0;
    return step < totalSteps;
  }
  const int half = fftSize / 2;
  const int accumulateEnd = blocks + bandCount * blocks;
  const auto binsOf = [&](int j, int& lo, int& hi) {
    lo = kBlockBins * j;
    hi = std::min(kBlockBins * j + kBlockBins, half + 1);
  };
  int lo = 0, hi = 0;
  if (s < blocks) {
    binsOf(s, lo, hi);
    for (int k = lo; k < hi; ++k) digital[k] = analog[k] = Matrix{};
    return true;
  }
  if (s < accumulateEnd) {
    const int t = (s - blocks) / blocks;
    binsOf((s - blocks) % blocks, lo, hi);
    const BandDesign& d = designs[t];
    const int placement = bands[t].placement;
    for (int k = lo; k < hi; ++k) {
      const double f = k * sampleRate / fftSize;
      apply(digital[k], digitalResponse(d, f, sampleRate), placement);
      apply(analog[k], analogResponse(d, f), placement);
    }
    return true;
  }
  if (s == accumulateEnd) {
    double largest = 0.0;
    for (int k = 0; k <= half; ++k) {
      const Matrix& m = digital[k];
      largest = std::max({largest, std::norm(m.m00) + std::norm(m.m01),
                          std::norm(m.m10) + std::norm(m.m11)});
    }
    epsilon = std::max(1e-30, 1e-8 * largest);
    return true;
  }
  if (s < accumulateEnd + 1 + blocks) {
    binsOf(s - accumulateEnd - 1, lo, hi);
    const double e = epsilon;
    const int mode = modes[back];
    for (int k = lo; k < hi; ++k) {
      const Matrix& D = digital[k];
      const Matrix& A = analog[k];
      Complex c[4];
      switch (mode) {
        case 0:
          c[0] = regularised(A.m00, D.m00, e);
          break;
        case 1:
          c[0] = regularised(A.m00, D.m00, e);
          c[1] = regularised(A.m11, D.m11, e);
          break;
        case 2:
          c[0] = regularised(A.m00 + A.m01, D.m00 + D.m01, e);
          c[1] = regularised(A.m00 - A.m01, D.m00 - D.m01, e);
          break;
        default: {
          // C = (A·Dᴴ + eI)(D·Dᴴ + eI)⁻¹
          const Complex d00 = std::conj(D.m00), d01 = std::conj(D.m01);
          const Complex d10 = std::conj(D.m10), d11 = std::conj(D.m11);
          const Complex p00 = A.m00 * d00 + A.m01 * d01 + e, p01 = A.m00 * d10 + A.m01 * d11;
          const Complex p10 = A.m10 * d00 + A.m11 * d01, p11 = A.m10 * d10 + A.m11 * d11 + e;
          const Complex q00 = D.m00 * d00 + D.m01 * d01 + e, q01 = D.m00 * d10 + D.m01 * d11;
          const Complex q10 = D.m10 * d00 + D.m11 * d01, q11 = D.m10 * d10 + D.m11 * d11 + e;
          const Complex det = q00 * q11 - q01 * q10;
          c[0] = (p00 * q11 - p01 * q10) / det;
          c[1] = (p01 * q00 - p00 * q01) / det;
          c[2] = (p10 * q11 - p11 * q10) / det;
          c[3] = (p11 * q00 - p10 * q01) / det;
          break;
        }
      }
      for (int j = 0; j < entries; ++j) correction[j][k] = limited(c[j]);
    }
    return true;
  }
  const int j = s - accumulateEnd - 1 - blocks;
  toTaps(correction[j].data(), firs[back][j]);
  return step < totalSteps;
}

void NaturalPhaseEngine::toTaps(const Complex* spectrum, double* fir) {
  const int n = fftSize;
  const int half = n / 2;
  // Delay by L so the response centres on tap L: e^(−2πi·kL/N), from the half-circle table.
  for (int k = 0; k <= half; ++k) {
    const int m = static_cast<int>((static_cast<int64_t>(k) * latency) % n);
    const Complex shift = m < half ? twiddles[m] : -twiddles[m - half];
    work[k] = spectrum[k] * shift;
  }
  work[0] = work[0].real();
  work[half] = work[half].real();

  // The conjugate of the Hermitian extension through a forward transform: its real parts
  // are N times the inverse DFT. Our own radix-2 transform, because FFTW's plans for these
  // sizes may allocate work buffers while they execute.
  for (int k = 0; k <= half; ++k) work[k] = std::conj(work[k]);
  for (int k = 1; k < half; ++k) work[n - k] = std::conj(work[k]);
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(work[i], work[j]);
  }
  for (int length = 2; length <= n; length *= 2) {
    const int halfLength = length / 2, stride = n / length;
    for (int start = 0; start < n; start += length)
      for (int k = 0; k < halfLength; ++k) {
        const Complex t = work[start + k + halfLength] * twiddles[k * stride];
        work[start + k + halfLength] = work[start + k] - t;
        work[start + k] += t;
      }
  }

  // Hann window of 2L + 3 points without its zero ends: 1 at tap L.
  const int count = 2 * latency + 1;
  for (int d = 0; d < count; ++d)
    fir[d] = work[d].real() / n * (0.5 - 0.5 * std::cos(2.0 * kPi * (d + 1) / (2.0 * latency + 2.0)));
  fir[count] = 0.0;
}

namespace {

// Runs kernel(j, lane) over the aligned pairs j = 0, 2, .., length − 2, alternating between
// two accumulator lanes so that consecutive additions do not wait on each other.
template <typename Kernel>
inline void overPairs(int length, Kernel&& kernel) {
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
  const double* hl = (p & 1) ? historyShifted[0] + p + 1 : history[0] + p;
  const double* hr = (p & 1) ? historyShifted[1] + p + 1 : history[1] + p;
  const int length = taps + 1;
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
  const int oldFront = front;
  front = back;
  back = previous;
  previous = oldFront;
}

void NaturalPhaseEngine::process(const BandParams* in, double* left, double* right, int n) {
  if (!prepared || n <= 0) return;
  bool compared = false;
  for (int i = 0; i < n; ++i) {
    if (countdown == 0 && !designing) {
      bool start = designNow;
      if (!compared) {
        compared = true;
        start = changed(in) || start;
      }
      if (start) {
        beginDesign(in);
        countdown = interval;
        if (designNow) {
          while (designStep()) {
          }
          rotate();
          fadeLeft = 0;
          designing = false;
          designNow = false;
        }
      }
    }
    if (countdown > 0) --countdown;
    if (designing) {
      ++elapsed;
      const int64_t due = (static_cast<int64_t>(elapsed) * totalSteps + interval - 1) / interval;
      const int target = static_cast<int>(std::min<int64_t>(totalSteps, due));
      while (step < target) designStep();
      // The steps run ahead of time by up to one; the swap still waits for the full 10 ms so
      // that a design always takes `interval` samples, and for a running cross-fade to end.
      if (step == totalSteps && elapsed >= interval && fadeLeft == 0) {
        rotate();
        fadeLeft = interval;
        designing = false;
      }
    }

    const int p = writePos;
    for (int c = 0; c < 2; ++c) {
      const double x = c == 0 ? left[i] : right[i];
      history[c][p] = x;
      history[c][p + taps] = x;
      historyShifted[c][p + 1] = x;
      historyShifted[c][p + 1 + taps] = x;
    }

    double yl = 0.0, yr = 0.0;
    convolve(front, yl, yr);
    if (fadeLeft > 0) {
      const double g = 1.0 - static_cast<double>(fadeLeft) / interval;
      double pl = 0.0, pr = 0.0;
      convolve(previous, pl, pr);
      yl = pl + g * (yl - pl);
      yr = pr + g * (yr - pr);
      --fadeLeft;
    }
    left[i] = yl;
    right[i] = yr;
    writePos = (writePos == 0 ? taps : writePos) - 1;
  }
}

}  // namespace orvane
