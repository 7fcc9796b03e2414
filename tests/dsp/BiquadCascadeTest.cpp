// The cascade of steady biquads against the textbook direct form I, section after section:
// runs split where histories do not continue, long runs split into passes, blocks shorter
// than the wide passes' internal delays, and the history each section is left with. Gliding
// sections against the same sums worked out sample by sample.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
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

// One section of the direct form I on channel c of a history laid out as the cascade's, in
// the textbook order or in the one every gliding biquad sums in.
double reference(const Biquad& q, double* h, int c, double x, bool glidingOrder = false) {
  const double y =
      glidingOrder
          ? (q.b0 * x + (q.b1 * h[c] + q.b2 * h[2 + c] - q.a2 * h[6 + c])) - q.a1 * h[4 + c]
          : q.b0 * x + q.b1 * h[c] + q.b2 * h[2 + c] - q.a1 * h[4 + c] - q.a2 * h[6 + c];
  h[2 + c] = h[c];
  h[c] = x;
  h[6 + c] = h[4 + c];
  h[4 + c] = y;
  return y;
}

// The bits of each value, so that the signs of zeros count.
template <typename Values>
std::vector<std::uint64_t> bits(const Values& values) {
  std::vector<std::uint64_t> out;
  for (double v : values) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    out.push_back(u);
  }
  return out;
}

struct Cascade {
  std::vector<Biquad> coeffs;
  std::vector<std::array<double, 8>> history;

  explicit Cascade(int sections) : coeffs(sections), history(sections) {
    for (int s = 0; s < sections; ++s) {
      const BandParams b = test::band(BandType::Bell, 200.0 * (s + 1), s % 2 ? 4.0 : -3.0, 1.0 + s);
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
  for (CascadeKernel kernel : {CascadeKernel::Narrow, CascadeKernel::Avx, CascadeKernel::Avx512})
    for (int sections : {1, 2, 3, 4, 5, 6, 7, 9, 10})
      for (int length : {1, 2, 3, 5, 50}) {
        Cascade fused(sections), single(sections);
        // Section 2 starts with a history that continues nothing: the run splits there.
        if (sections > 2) fused.history[2][0] = single.history[2][0] = 0.125;
        std::vector<ZeroLatencySection> entries = fused.entries();
        for (int block = 0; block < 3; ++block) {
          std::vector<double> a = noise(length, 20 + block), b = noise(length, 30 + block);
          std::vector<double> ar = a, br = b;
          runSections(entries.data(), sections, a.data(), b.data(), length, kernel);
          for (int i = 0; i < length; ++i)
            for (int s = 0; s < sections; ++s) {
              ar[i] = reference(single.coeffs[s], single.history[s].data(), 0, ar[i]);
              br[i] = reference(single.coeffs[s], single.history[s].data(), 1, br[i]);
            }
          for (int i = 0; i < length; ++i) {
            const int k = static_cast<int>(kernel);
            ASSERT_NEAR(a[i], ar[i], 1e-12) << k << " " << sections << " " << length << " " << i;
            ASSERT_NEAR(b[i], br[i], 1e-12) << k << " " << sections << " " << length << " " << i;
          }
        }
        for (int s = 0; s < sections; ++s)
          for (int h = 0; h < 8; ++h)
            ASSERT_NEAR(fused.history[s][h], single.history[s][h], 1e-12)
                << static_cast<int>(kernel) << " " << sections << " " << length;
      }
}

// Every wide kernel gives the 256-bit kernel's bits, down to the signs of zeros: runs of every
// length up to past three passes of the widest, split where a history continues nothing, and
// inputs with stretches of signed zeros, short blocks among them. Sections of b0 = 1 and
// negative zeros elsewhere keep negative zeros as they are, to where a kernel's own
// pass-throughs could turn their signs.
TEST(BiquadCascade, TheWideKernelsAgreeToTheBit) {
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl"))
    GTEST_SKIP() << "no AVX-512 here";
  for (bool zeros : {false, true})
    for (int sections : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 21, 24, 25})
      for (int length : {1, 3, 12, 13, 50}) {
        std::vector<Cascade> cascades;
        for (int k = 0; k < 2; ++k) {
          cascades.emplace_back(sections);
          if (zeros) {
            cascades[k].coeffs.assign(sections, Biquad{1.0, 0.0, 0.0, -0.0, -0.0});
            for (auto& h : cascades[k].history) h.fill(-0.0);
          }
          if (sections > 10) cascades[k].history[10][1] = 0.25;
        }
        for (int block = 0; block < 4; ++block) {
          std::vector<double> a = noise(length, 50 + block), b = noise(length, 60 + block);
          for (int i = 0; i < length; ++i)
            if ((i / 4 + block) % 3 == 1) a[i] = -0.0, b[i] = (i % 2) ? 0.0 : -0.0;
          std::vector<double> outA[2] = {a, a}, outB[2] = {b, b};
          for (int k = 0; k < 2; ++k) {
            std::vector<ZeroLatencySection> entries = cascades[k].entries();
            runSections(entries.data(), sections, outA[k].data(), outB[k].data(), length,
                        k ? CascadeKernel::Avx512 : CascadeKernel::Avx);
          }
          EXPECT_EQ(bits(outA[0]), bits(outA[1])) << zeros << " " << sections << " " << length;
          EXPECT_EQ(bits(outB[0]), bits(outB[1])) << zeros << " " << sections << " " << length;
        }
        for (int s = 0; s < sections; ++s)
          EXPECT_EQ(bits(cascades[0].history[s]), bits(cascades[1].history[s]))
              << zeros << " " << sections << " " << length;
      }
}

// A section of b0 = 1 and nothing else is an exact identity in every kernel, whatever sits
// beside it in a pass.
TEST(BiquadCascade, APassThroughSectionIsBitExact) {
  for (CascadeKernel kernel : {CascadeKernel::Narrow, CascadeKernel::Avx, CascadeKernel::Avx512})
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
        runSections(entries.data(), sections, a.data(), b.data(), 37, kernel);
        EXPECT_EQ(a, a0) << static_cast<int>(kernel) << " " << sections;
        EXPECT_EQ(b, b0) << static_cast<int>(kernel) << " " << sections;
      }
    }
}

// Every kernel gives the reference's bits: blocks that split at the kernels' own block length
// or fall short of it, sections in any number, the coefficients landing on the last sample or
// gliding on, and the inputs kept with a stride.
TEST(BiquadCascade, GlidingSectionsKeepTheSampleBySampleBits) {
  constexpr int kStride = 3;
  for (CascadeKernel kernel : {CascadeKernel::Narrow, CascadeKernel::Avx, CascadeKernel::Avx512})
    for (int sections : {1, 2, 3, 4, 5, 7, 9})
      for (int length : {1, 2, 31, 32, 33, 70})
        for (bool lands : {false, true}) {
          Cascade glide(sections), single(sections);
          std::vector<Biquad> step(sections), target(sections);
          for (int s = 0; s < sections; ++s) {
            target[s] = Cascade(sections + 1).coeffs[s + 1];
            const Biquad& c = glide.coeffs[s];
            const double l = 64.0;
            step[s] = {(target[s].b0 - c.b0) / l, (target[s].b1 - c.b1) / l,
                       (target[s].b2 - c.b2) / l, (target[s].a1 - c.a1) / l,
                       (target[s].a2 - c.a2) / l};
          }
          std::vector<double> keptA(length * kStride), keptB(length * kStride);
          std::vector<RampingSection> entries(sections);
          for (int s = 0; s < sections; ++s)
            entries[s] = {&glide.coeffs[s], &step[s], &target[s], lands, glide.history[s].data()};
          entries[sections / 2].inputA = keptA.data();
          entries[sections / 2].inputB = keptB.data();
          entries[sections / 2].inputStride = kStride;
          std::vector<double> a = noise(length, 40), b = noise(length, 41);
          std::vector<double> ar = a, br = b, inA(length), inB(length);
          runRampingSections(entries.data(), sections, a.data(), b.data(), length, kernel);
          for (int i = 0; i < length; ++i)
            for (int s = 0; s < sections; ++s) {
              Biquad& c = single.coeffs[s];
              if (lands && i == length - 1) {
                c = target[s];
              } else {
                c.b0 += step[s].b0;
                c.b1 += step[s].b1;
                c.b2 += step[s].b2;
                c.a1 += step[s].a1;
                c.a2 += step[s].a2;
              }
              if (s == sections / 2) {
                inA[i] = ar[i];
                inB[i] = br[i];
              }
              ar[i] = reference(c, single.history[s].data(), 0, ar[i], true);
              br[i] = reference(c, single.history[s].data(), 1, br[i], true);
            }
          const auto where = [&] {
            return ::testing::Message()
                   << static_cast<int>(kernel) << " " << sections << " " << length << " " << lands;
          };
          EXPECT_EQ(a, ar) << where();
          EXPECT_EQ(b, br) << where();
          for (int i = 0; i < length; ++i) {
            ASSERT_EQ(keptA[i * kStride], inA[i]) << where() << " " << i;
            ASSERT_EQ(keptB[i * kStride], inB[i]) << where() << " " << i;
          }
          for (int s = 0; s < sections; ++s) {
            EXPECT_EQ(glide.history[s], single.history[s]) << where();
            const Biquad &g = glide.coeffs[s], &r = single.coeffs[s];
            EXPECT_EQ(std::vector<double>({g.b0, g.b1, g.b2, g.a1, g.a2}),
                      std::vector<double>({r.b0, r.b1, r.b2, r.a1, r.a2}))
                << where();
          }
        }
}

}  // namespace
}  // namespace orvane
