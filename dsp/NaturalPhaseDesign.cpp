/*
 * Builds short FIRs that turn the response of the running IIR sections into that of their analog
 * prototypes, as a state machine whose position is the counter stepsTaken. After prepare, begin
 * copies the contributing bands and fixes the step count. step or advance then clears the bin
 * matrices, multiplies in one band after another, derives the regularisation constant, divides the
 * responses and transforms each quotient into taps. The phases share the per-bin arrays, so they
 * must run in this order.
 */
#include "dsp/NaturalPhaseDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fftw3.h>

#include "dsp/EconomicalDesign.h"
#include "dsp/Pi.h"

namespace orvane {

namespace {

constexpr double kCorrectionLimit = 4.0;

using Complex = NaturalPhaseDesign::Complex;
using Matrix = NaturalPhaseDesign::Matrix;

// M := P(h) · M for a band response h at its placement.
void apply(Matrix& m, Complex h, int placement) {
  // Multiplying from the left makes a later band act on the output of the earlier ones, which
  // matters once left/right and mid/side bands mix. A Mid band with h = 2 on the identity gives m0
  // = 1, s0 = 0.5, m1 = 1, s1 = −0.5, hence the rows (1.5, 0.5) and (0.5, 1.5).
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
  // With d = 0 this is e/e = 1, so a bin the IIR silences is left uncorrected; where |d|² is far
  // above e it is practically a/d.
  return (a * std::conj(d) + e) / (std::norm(d) + e);
}

}  // namespace

Complex limitedCorrection(Complex c) {
  if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return 1.0;
  const double m = std::abs(c);
  return m > kCorrectionLimit ? c * (kCorrectionLimit / m) : c;
}

NaturalPhaseDesign::NaturalPhaseDesign()
    : digital(kMaxFftSize / 2 + 1), analog(kMaxFftSize / 2 + 1), twiddles(kMaxFftSize / 2) {
  for (auto& c : correction) c.assign(kMaxFftSize / 2 + 1, Complex(0.0));
  spectrum = static_cast<Complex*>(fftw_malloc(sizeof(Complex) * (kMaxFftSize / 2 + 1)));
  signal = static_cast<double*>(fftw_malloc(sizeof(double) * kMaxFftSize));
  if (!spectrum || !signal) return;
  // The plans' own arrays are the ones they run on: nothing is ever unaligned for them. The
  // input is destroyed by the transform, which is what lets it run without a work buffer.
  for (int i = 0; i < 3; ++i)
    inverse[i] = fftw_plan_dft_c2r_1d(512 << i, reinterpret_cast<fftw_complex*>(spectrum), signal,
                                      FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

NaturalPhaseDesign::~NaturalPhaseDesign() {
  for (fftw_plan_s*& plan : inverse)
    if (plan) fftw_destroy_plan(plan);
  fftw_free(spectrum);
  fftw_free(signal);
}

// Leaves the step counters alone, so begin must follow before any step is run.
void NaturalPhaseDesign::prepare(double rate, int l, int n) {
  sampleRate = rate;
  latency = l;
  fftSize = n;
  blocks = fftSize / 256 + 1;
  const int half = fftSize / 2;
  for (int j = 0; j < half; ++j) twiddles[j] = std::polar(1.0, -2.0 * kPi * j / fftSize);
  for (int k = 0; k <= half; ++k) digital[k] = analog[k] = Matrix{};
}

int NaturalPhaseDesign::begin(const BandParams* in) {
  bandCount = 0;
  stepsTaken = 0;
  bool leftRight = false, midSide = false;
  for (int b = 0; b < kBandCount; ++b) {
    if (!in[b].active) continue;
    const BandDesign d = designBandEco(in[b], sampleRate, nullptr, true);
    // A band without sections is dropped before its placement counts, so it cannot force a
    // costlier mode.
    if (d.count == 0) continue;
    const int p = in[b].placement;
    leftRight = leftRight || p == Placement::Left || p == Placement::Right;
    midSide = midSide || p == Placement::Mid || p == Placement::Side;
    bands[bandCount] = in[b];
    designs[bandCount] = d;
    ++bandCount;
  }
  mode = bandCount == 0 ? 0 : (midSide ? 2 : 0) + (leftRight ? 1 : 0);
  entries = mode == 0 ? 1 : mode == 3 ? 4 : 2;
  blocks = (fftSize / 2 + kBlockBins) / kBlockBins;
  // Clearing takes one pass of blocks, each band another and the quotient one more; the scan for
  // epsilon and each FIR add one step. Two bands at N = 512 in mode 0 make 1 + 3·4 + 1 = 14.
  totalSteps = bandCount == 0 ? 1 : entries + blocks * (bandCount + 2) + 1;
  return mode;
}

void NaturalPhaseDesign::advance(int elapsed, int interval, Firs& firs) {
  // Rounds up, so the first sample already does a step and elapsed = interval reaches totalSteps
  // exactly: with 14 steps over 480 samples, one is due after sample 1 and two after sample 35.
  const int64_t due = (static_cast<int64_t>(elapsed) * totalSteps + interval - 1) / interval;
  const int target = static_cast<int>(std::min<int64_t>(totalSteps, due));
  while (stepsTaken < target) step(firs);
}

bool NaturalPhaseDesign::step(Firs& firs) {
  const int s = stepsTaken++;
  if (bandCount == 0) {
    std::fill(firs[0], firs[0] + kFirLength, 0.0);
    // Without bands the result is a pure delay of L samples, so the latency is the same as with a
    // correction.
    firs[0][latency] = 1.0;
    return stepsTaken < totalSteps;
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
  // The largest row power over all bins is known only after the last band is in. Scaling by it
  // ties e to the level of the response, and the floor keeps e above zero.
  if (s == accumulateEnd) {
    double largest = 0.0;
    for (int k = 0; k <= half; ++k) {
      const Matrix& m = digital[k];
      largest = std::max(
          {largest, std::norm(m.m00) + std::norm(m.m01), std::norm(m.m10) + std::norm(m.m11)});
    }
    epsilon = std::max(1e-30, 1e-8 * largest);
    return true;
  }
  if (s < accumulateEnd + 1 + blocks) {
    binsOf(s - accumulateEnd - 1, lo, hi);
    const double e = epsilon;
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
          // Mid, side and both-channel bands keep the matrix symmetric (m00 = m11, m01 = m10), so
          // m00 + m01 is the mid response and m00 − m01 the side response.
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
          // The 2x2 inverse written out. c is stored row by row, so c[1] takes the right input to
          // the left output, the order the engine's convolution relies on.
          c[0] = (p00 * q11 - p01 * q10) / det;
          c[1] = (p01 * q00 - p00 * q01) / det;
          c[2] = (p10 * q11 - p11 * q10) / det;
          c[3] = (p11 * q00 - p10 * q01) / det;
          break;
        }
      }
      for (int j = 0; j < entries; ++j) correction[j][k] = limitedCorrection(c[j]);
    }
    return true;
  }
  const int j = s - accumulateEnd - 1 - blocks;
  toTaps(correction[j].data(), firs[j]);
  return stepsTaken < totalSteps;
}

void NaturalPhaseDesign::toTaps(const Complex* in, double* fir) {
  const int n = fftSize;
  const int half = n / 2;
  // Delay by L so the response centres on tap L: e^(−2πi·kL/N), from the half-circle table.
  for (int k = 0; k <= half; ++k) {
    // The table covers m below N/2 and the other half circle is its negative: with N = 512 and L =
    // 32, bin 10 gives m = 320 and uses −twiddles[64].
    const int m = static_cast<int>((static_cast<int64_t>(k) * latency) % n);
    const Complex shift = m < half ? twiddles[m] : -twiddles[m - half];
    spectrum[k] = in[k] * shift;
  }
  spectrum[0] = spectrum[0].real();
  spectrum[half] = spectrum[half].real();

  // N times the inverse DFT of the Hermitian spectrum; without a plan, the bare delay.
  const int size = n == 512 ? 0 : n == 1024 ? 1 : 2;
  if (inverse[size]) {
    fftw_execute(inverse[size]);
  } else {
    std::fill(signal, signal + n, 0.0);
    // Scaled by N because the loop below divides by it; the window is 1 here, so the tap comes out
    // as 1.
    signal[latency] = n;
  }

  // Hann window of 2L + 3 points without its zero ends: 1 at tap L.
  const int count = 2 * latency + 1;
  for (int d = 0; d < count; ++d)
    fir[d] = signal[d] / n * (0.5 - 0.5 * std::cos(2.0 * kPi * (d + 1) / (2.0 * latency + 2.0)));
  fir[count] = 0.0;
}

}  // namespace orvane
