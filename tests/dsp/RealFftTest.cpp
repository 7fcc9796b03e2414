// The real FFT against a naive DFT: packed layout (DC, Nyquist, then re/im pairs) and
// unnormalised scaling, for aligned and misaligned input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/Pi.h"
#include "tests/support/Noise.h"

namespace orvane {
namespace {

std::vector<float> noise(int n, uint32_t seed) { return test::noise<float>(n, seed); }

// The packed layout computed the slow way, in double precision.
std::vector<double> naivePacked(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> out(n);
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (int t = 0; t < n; ++t) {
      const double phase = 2.0 * kPi * static_cast<double>(static_cast<int64_t>(k) * t % n) / n;
      re += x[t] * std::cos(phase);
      im -= x[t] * std::sin(phase);
    }
    if (k == 0) {
      out[0] = re;
    } else if (k == n / 2) {
      out[1] = re;
    } else {
      out[2 * k] = re;
      out[2 * k + 1] = im;
    }
  }
  return out;
}

class RealFftAgainstDft : public ::testing::TestWithParam<int> {};

TEST_P(RealFftAgainstDft, MatchesNaiveTransformAlignedAndNot) {
  const int n = GetParam();
  RealFft fft;
  ASSERT_TRUE(fft.prepare(n));
  EXPECT_EQ(fft.size(), n);
  const std::vector<float> x = noise(n, 7u + n);
  const std::vector<double> want = naivePacked(x);
  // Uniform noise: the float transform's error grows about as sqrt(n) log n.
  const double tolerance = 2e-6 * std::sqrt(n) * std::log2(n) + 1e-6;

  AlignedFloats in = allocateAligned(n + 1);
  for (int offset : {0, 1}) {
    std::copy(x.begin(), x.end(), in.get() + offset);
    std::vector<float> out(n, -7.0f);
    fft.forward(in.get() + offset, out.data());
    double worst = 0.0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(out[i] - want[i]));
    EXPECT_LT(worst, tolerance) << "n " << n << ", offset " << offset;
    for (int i = 0; i < n; ++i) ASSERT_EQ(in.get()[offset + i], x[i]) << "input changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFftAgainstDft,
                         ::testing::Values(2, 4, 6, 16, 48, 1000, 1024, 8192));

// Unnormalised: the sums of the DFT, nothing divided.
TEST(RealFft, ScalingOfPureSignals) {
  const int n = 512;
  RealFft fft;
  ASSERT_TRUE(fft.prepare(n));
  struct Case {
    const char* name;
    double (*signal)(int t, int n);
    int index;  // position in the packed output
    double expected;
  };
  const Case cases[] = {
      {"constant 1 -> DC = n", [](int, int) { return 1.0; }, 0, 512.0},
      {"alternating -> Nyquist = n", [](int t, int) { return t % 2 ? -1.0 : 1.0; }, 1, 512.0},
      {"cosine on bin 5 -> re = n/2", [](int t, int m) { return std::cos(2.0 * kPi * 5 * t / m); },
       10, 256.0},
      {"sine on bin 5 -> im = -n/2", [](int t, int m) { return std::sin(2.0 * kPi * 5 * t / m); },
       11, -256.0},
  };
  AlignedFloats in = allocateAligned(n);
  std::vector<float> out(n);
  for (const Case& c : cases) {
    for (int t = 0; t < n; ++t) in.get()[t] = static_cast<float>(c.signal(t, n));
    fft.forward(in.get(), out.data());
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(out[i], i == c.index ? c.expected : 0.0, 1e-3) << c.name << ", index " << i;
  }
}

TEST(RealFft, RefusesUnusableSizesAndStaysInert) {
  RealFft fft;
  for (int n : {-8, 0, 1, 7, 8191}) {
    EXPECT_FALSE(fft.prepare(n)) << n;
    EXPECT_FALSE(fft.ready());
    EXPECT_EQ(fft.size(), 0);
  }
  float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float out[8] = {};
  fft.forward(in, out);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  // A failed prepare also drops a good plan made before.
  ASSERT_TRUE(fft.prepare(8));
  EXPECT_FALSE(fft.prepare(9));
  EXPECT_FALSE(fft.ready());
}

// Two editors in one process plan at the same time: the planner is serialised, and every
// plan still computes the right transform.
TEST(RealFft, PlansSafelyFromTwoThreads) {
  auto work = [](int seed, bool* ok) {
    *ok = true;
    for (int round = 0; round < 40; ++round) {
      const int n = 64 << (round + seed) % 6;
      RealFft fft;
      if (!fft.prepare(n)) {
        *ok = false;
        return;
      }
      AlignedFloats in = allocateAligned(n);
      for (int t = 0; t < n; ++t) in.get()[t] = 1.0f;
      std::vector<float> out(n);
      fft.forward(in.get(), out.data());
      if (std::abs(out[0] - n) > 1e-3f || std::abs(out[2]) > 1e-3f) *ok = false;
    }
  };
  bool okA = false, okB = false;
  std::thread a(work, 0, &okA), b(work, 3, &okB);
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

}  // namespace
}  // namespace orvane
