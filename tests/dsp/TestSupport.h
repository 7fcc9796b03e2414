#pragma once
// Small evaluators shared by the band-design tests.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/Sections.h"
#include "records/ParamRecords.h"

namespace orvane::test {

// An active band of the given type; the other fields keep their defaults.
inline BandParams band(int type, double freq, double gain = 0.0, double q = 1.0, int slope = 12,
                       int placement = Placement::Stereo) {
  BandParams b;
  b.active = true;
  b.type = type;
  b.freq = freq;
  b.gain = gain;
  b.q = q;
  b.slope = slope;
  b.placement = placement;
  return b;
}

// |H|² of a biquad at ω (rad/sample), straight from its coefficients.
inline double biquadPower(const Biquad& b, double w) {
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
  const double nr = b.b0 + b.b1 * c1 + b.b2 * c2, ni = -(b.b1 * s1 + b.b2 * s2);
  const double dr = 1.0 + b.a1 * c1 + b.a2 * c2, di = -(b.a1 * s1 + b.a2 * s2);
  return (nr * nr + ni * ni) / (dr * dr + di * di);
}

// Both poles strictly inside the unit circle (the stability triangle).
inline bool stable(const Biquad& b) { return std::abs(b.a2) < 1.0 && std::abs(b.a1) < 1.0 + b.a2; }

inline bool finite(const Biquad& b) {
  return std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2) && std::isfinite(b.a1) &&
         std::isfinite(b.a2);
}

inline Biquad inverse(const Biquad& b) {
  return {1.0 / b.b0, b.a1 / b.b0, b.a2 / b.b0, b.b1 / b.b0, b.b2 / b.b0};
}

inline void expectSame(const Biquad& a, const Biquad& b) {
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.b2, b.b2);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
}

// Runs body(thread, round, rate index) on `threads` threads released at once, each thread
// going through the rates from another one, so that they race to fill a cache per rate.
template <typename Body>
void raceOverRates(int threads, int rounds, int rates, Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < rates; ++k) body(t, round, (k + t) % rates);
    });
  go.store(true);
  for (std::thread& th : running) th.join();
}

}  // namespace orvane::test
