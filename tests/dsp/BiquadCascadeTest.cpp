// The cascade of steady biquads against the textbook direct form I, section after section:
// runs split where histories do not continue, long runs split into passes, blocks shorter
// than the wide passes' internal delays, and the history each section is left with.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dsp/BandDesign.h"
#include "dsp/BiquadCascade.h"
#include "dsp/EconomicalDesign.h"
#include "TestSupport.h"
#include "tests/support/Noise.h"

namespace orvane {
namespace {

constexpr double kFs = 48000.0;

std::vector<double> noise(int n, unsigned seed) { return test::noise(n, seed, 0.5); }

// One section of the direct form I on channel c of a history laid out as the cascade's.
double reference(const Biquad& q, double* h, int c, double x) {
  const double y = q.b0 * x + q.b1 * h[c] + q.b2 * h[2 + c] - q.a1 * h[4 + c] - q.a2 * h[6 + c];
  h[2 + c] = h[c];
  h[c] = x;
  h[6 + c] = h[4 + c];
  h[4 + c] = y;
  return y;
}

struct Cascade {
  std::vector<Biquad> coeffs;
  std::vector<std::array<double, 8>> history;

  explicit Cascade(int sections) : coeffs(sections), history(sections) {
    for (int s = 0; s < sections; ++s) {
      const BandParams b =
          test::band(BandType::Bell, 200.0 * (s + 1), s % 2 ? 4.0 : -3.0, 1.0 + s);
      coeffs[s] = designBandEco(b, kFs, nullptr, true).biquads[0];
      history[s].fill(0.0);
    }
  }

  std::vector<ZeroLatencySection> entries() {
    std::vector<ZeroLatencySection> e;
    for (size_t s = 0; s < coeffs.size(); ++s) e.push_back({&coeffs[s], history[s].data()});
    return e;
  }
};

TEST(BiquadCascade, EveryKernelMatchesTheDirectFormSectionBySection) {
  for (bool wide : {true, false})
    for (int sections : {1, 2, 3, 4, 5, 6, 7, 9, 10})
      for (int length : {1, 2, 3, 5, 50}) {
        Cascade fused(sections), single(sections);
        // Section 2 starts with a history that continues nothing: the run splits there.
        if (sections > 2) fused.history[2][0] = single.history[2][0] = 0.125;
        std::vector<ZeroLatencySection> entries = fused.entries();
        for (int block = 0; block < 3; ++block) {
          std::vector<double> a = noise(length, 20 + block), b = noise(length, 30 + block);
          std::vector<double> ar = a, br = b;
          runSections(entries.data(), sections, a.data(), b.data(), length, wide);
          for (int i = 0; i < length; ++i)
            for (int s = 0; s < sections; ++s) {
              ar[i] = reference(single.coeffs[s], single.history[s].data(), 0, ar[i]);
              br[i] = reference(single.coeffs[s], single.history[s].data(), 1, br[i]);
            }
          for (int i = 0; i < length; ++i) {
            ASSERT_NEAR(a[i], ar[i], 1e-12) << wide << " " << sections << " " << length << " " << i;
            ASSERT_NEAR(b[i], br[i], 1e-12) << wide << " " << sections << " " << length << " " << i;
          }
        }
        for (int s = 0; s < sections; ++s)
          for (int h = 0; h < 8; ++h)
            ASSERT_NEAR(fused.history[s][h], single.history[s][h], 1e-12)
                << wide << " " << sections << " " << length;
      }
}

// A section of b0 = 1 and nothing else is an exact identity in every kernel, whatever sits
// beside it in a pass.
TEST(BiquadCascade, APassThroughSectionIsBitExact) {
  for (bool wide : {true, false})
    for (int sections : {1, 2, 4, 5}) {
      std::vector<Biquad> coeffs(sections, Biquad{1.0, 0.0, 0.0, 0.0, 0.0});
      std::vector<std::array<double, 8>> history(sections);
      std::vector<ZeroLatencySection> entries;
      for (int s = 0; s < sections; ++s) {
        history[s].fill(0.0);
        entries.push_back({&coeffs[s], history[s].data()});
      }
      for (int block = 0; block < 2; ++block) {
        std::vector<double> a = noise(37, 5 + block), b = noise(37, 9 + block);
        const std::vector<double> a0 = a, b0 = b;
        runSections(entries.data(), sections, a.data(), b.data(), 37, wide);
        EXPECT_EQ(a, a0) << wide << " " << sections;
        EXPECT_EQ(b, b0) << wide << " " << sections;
      }
    }
}

}  // namespace
}  // namespace orvane
