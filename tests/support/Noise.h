#pragma once
// Reproducible noise for the tests and benchmarks: a linear congruential generator, so every
// machine and standard library draws the same numbers (std::uniform_real_distribution does not
// promise that), and a failing case can be replayed from its seed.

#include <cstdint>
#include <vector>

namespace orvane::test {

class Noise {
 public:
  explicit Noise(uint32_t seed = 1) : mState(seed) {}

  // The next raw state.
  uint32_t word() {
    mState = mState * 1664525u + 1013904223u;
    return mState;
  }
  // Its top 24 bits, in [0, 1).
  double unit() { return static_cast<double>(word() >> 8) / 16777216.0; }
  // Uniform in [-1, 1), in steps of 2^-23: exact in float as in double.
  double bipolar() { return 2.0 * unit() - 1.0; }

 private:
  uint32_t mState;
};

// n samples uniform in [-amplitude, amplitude).
template <typename T = double>
std::vector<T> noise(int n, uint32_t seed, double amplitude = 1.0) {
  Noise source(seed);
  std::vector<T> v(static_cast<size_t>(n > 0 ? n : 0));
  for (T& x : v) x = static_cast<T>(amplitude * source.bipolar());
  return v;
}

}  // namespace orvane::test
