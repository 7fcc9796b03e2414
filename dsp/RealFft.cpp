#include "dsp/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace orvane {
namespace {

// FFTW's planner keeps global state: two editors in one process must not plan or destroy at
// the same time. Running a plan needs no lock.
std::mutex gPlannerMutex;

constexpr std::size_t kAlignment = 64;

}  // namespace

AlignedFloats allocateAligned(std::size_t n) {
  const std::size_t bytes = (n * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment;
  auto* p = static_cast<float*>(std::aligned_alloc(kAlignment, bytes == 0 ? kAlignment : bytes));
  if (p != nullptr) std::memset(p, 0, bytes == 0 ? kAlignment : bytes);
  return AlignedFloats(p);
}

RealFft::~RealFft() { release(); }

bool RealFft::prepare(int n) {
  release();
  if (n < 2 || n % 2 != 0) return false;
  AlignedFloats in = allocateAligned(static_cast<std::size_t>(n));
  AlignedFloats out = allocateAligned(static_cast<std::size_t>(n) + 2);
  if (!in || !out) return false;
  fftwf_plan made = nullptr;
  {
    std::lock_guard<std::mutex> lock(gPlannerMutex);
    // FFTW_ESTIMATE plans without timing runs and leaves the arrays untouched.
    made = fftwf_plan_dft_r2c_1d(n, in.get(), reinterpret_cast<fftwf_complex*>(out.get()),
                                 FFTW_ESTIMATE);
  }
  if (made == nullptr) return false;
  plan = made;
  points = n;
  aligned = std::move(in);
  spectrum = std::move(out);
  return true;
}

void RealFft::release() {
  if (plan != nullptr) {
    std::lock_guard<std::mutex> lock(gPlannerMutex);
    fftwf_destroy_plan(plan);
  }
  plan = nullptr;
  points = 0;
  aligned.reset();
  spectrum.reset();
}

void RealFft::forward(const float* in, float* out) {
  if (plan == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(points);
  // The plan was made for 64-byte aligned arrays; FFTW may run it on other arrays only when
  // their SIMD alignment matches.
  float* source = const_cast<float*>(in);
  if (fftwf_alignment_of(source) != fftwf_alignment_of(aligned.get())) {
    std::memcpy(aligned.get(), in, n * sizeof(float));
    source = aligned.get();
  }
  float* c = spectrum.get();
  fftwf_execute_dft_r2c(plan, source, reinterpret_cast<fftwf_complex*>(c));
  // The library's (re, im) pairs for bins 0 .. n/2 become the packed order: bin 0's imaginary
  // part is always 0, so its place takes the Nyquist bin's real part.
  std::memcpy(out, c, n * sizeof(float));
  out[1] = c[n];
}

}  // namespace orvane
