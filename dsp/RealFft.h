#pragma once
// Forward real FFT over FFTW (single precision). Plans are made and destroyed on the main
// thread only; running a prepared transform allocates nothing and may happen on any thread.

#include <cstddef>
#include <cstdlib>
#include <memory>

struct fftwf_plan_s;

namespace orvane {

struct AlignedFree {
  void operator()(float* p) const noexcept { std::free(p); }
};
using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

// n floats aligned to 64 bytes, zeroed; empty when the allocation fails.
AlignedFloats allocateAligned(std::size_t n);

class RealFft {
 public:
  RealFft() = default;
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  // Plans a transform of n points (even, at least 2). False when n is unusable or memory or
  // the plan cannot be had; the previous plan is gone either way.
  bool prepare(int n);
  void release();
  bool ready() const { return plan != nullptr; }
  int size() const { return points; }

  // out (n floats): DC, Nyquist, then re, im of bins 1 .. n/2 − 1, unnormalised (a cosine of
  // amplitude 1 on bin k gives re = n/2). `in` holds n floats and is not changed; 64-byte
  // aligned input is taken directly, anything else goes through a copy. Nothing when not ready.
  void forward(const float* in, float* out);

 private:
  fftwf_plan_s* plan = nullptr;
  int points = 0;
  AlignedFloats aligned;   // n floats: the copy of misaligned input
  AlignedFloats spectrum;  // n/2 + 1 complex values as the library writes them
};

}  // namespace orvane
