// The natural-phase correction design on its own: how many steps a design takes, how they
// are spread over the interval, and the limit on a correction.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "dsp/NaturalPhaseDesign.h"
#include "TestSupport.h"
#include "dsp/Pi.h"

namespace orvane {
namespace {

using Complex = NaturalPhaseDesign::Complex;

struct RateClass {
  double fs;
  int latency, fftSize, interval;
};

TEST(NaturalPhaseDesign, StepsAreSpreadEvenlyOverTheInterval) {
  for (const RateClass& c : {RateClass{48000.0, 32, 512, 480}, RateClass{96000.0, 64, 1024, 960},
                             RateClass{192000.0, 128, 2048, 1920}}) {
    NaturalPhaseDesign d;
    d.prepare(c.fs, c.latency, c.fftSize);
    BandParams bands[kBandCount];
    bands[0] = test::band(BandType::Bell, 3000, 6.0, 1.0);
    bands[9] = test::band(BandType::LowCut, 80, 0.0, 1.0, 48);
    EXPECT_EQ(d.begin(bands), 0);
    const int total = d.stepCount();
    EXPECT_EQ(d.blockCount(), c.fftSize / 256 + 1);
    EXPECT_EQ(total, d.firCount() + d.blockCount() * (2 + 2) + 1) << c.fs;
    NaturalPhaseDesign::Firs firs = {};
    // After k samples, ceil(k·total/interval) steps are done: the interval-th at the latest
    // finishes the design.
    for (int k = 1; k <= c.interval; ++k) {
      d.advance(k, c.interval, firs);
      ASSERT_EQ(d.stepsDone(), (static_cast<long>(k) * total + c.interval - 1) / c.interval)
          << c.fs << " " << k;
      ASSERT_EQ(d.done(), d.stepsDone() == total) << c.fs << " " << k;
    }
    EXPECT_TRUE(d.done());
    EXPECT_NE(firs[0][c.latency], 0.0);
  }
}

TEST(NaturalPhaseDesign, WithoutABandToDesignOneStepMakesTheBareDelay) {
  NaturalPhaseDesign d;
  d.prepare(48000.0, 32, 512);
  BandParams bands[kBandCount];
  bands[3] = test::band(BandType::Bell, 1000, 6.0, 1.0);
  bands[3].active = false;
  EXPECT_EQ(d.begin(bands), 0);
  EXPECT_EQ(d.stepCount(), 1);
  NaturalPhaseDesign::Firs firs;
  for (auto& fir : firs)
    for (double& x : fir) x = 0.5;
  EXPECT_FALSE(d.step(firs));
  for (int i = 0; i < NaturalPhaseDesign::kFirLength; ++i)
    ASSERT_EQ(firs[0][i], i == 32 ? 1.0 : 0.0) << i;
}

// A correction beyond +12 dB is held there with its phase kept; one that is not finite
// corrects nothing.
TEST(NaturalPhaseDesign, CorrectionsAreLimitedToFour) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Complex in, out;
  };
  for (const Case& c : {Case{{0.0, 10.0}, {0.0, 4.0}}, Case{{3.0, 4.0}, {2.4, 3.2}},
                        Case{{-4.0, 0.0}, {-4.0, 0.0}}, Case{{0.3, -2.0}, {0.3, -2.0}},
                        Case{{inf, 0.0}, {1.0, 0.0}}, Case{{0.0, std::nan("")}, {1.0, 0.0}}}) {
    const Complex got = limitedCorrection(c.in);
    EXPECT_NEAR(got.real(), c.out.real(), 1e-15) << c.in;
    EXPECT_NEAR(got.imag(), c.out.imag(), 1e-15) << c.in;
  }
  EXPECT_NEAR(std::arg(limitedCorrection(std::polar(20.0, kPi / 3))), kPi / 3, 1e-15);
}

}  // namespace
}  // namespace orvane
