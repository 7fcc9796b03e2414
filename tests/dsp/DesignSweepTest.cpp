// Every setting the parameters can reach, at every supported and some odd sample rates:
// every design is finite and every pole lies inside the unit circle.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"
#include "TestSupport.h"

namespace orvane {
namespace {

const double kRates[] = {22050, 32000,  44056,  44100,  47952,  48000,   50000,  88200,
                         96000, 176400, 192000, 352800, 384000, 22050.5, 99999.7};

std::vector<double> frequencies(double fs) {
  std::vector<double> f;
  for (int i = 0; i <= 14; ++i) f.push_back(15.0 * std::pow(2000.0, i / 14.0));  // 15 Hz..30 kHz
  // Around the places where the design changes path: 0.9 of half the rate, half the rate, 1.15
  // times half the rate (the matched bell's lean) and the rate itself.
  for (double r : {0.45, 0.4999, 0.5, 0.5001, 0.575, 1.0})
    if (r * fs <= 30000.0) f.push_back(r * fs);
  return f;
}

const double kQs[] = {0.025, 0.1, 0.7071, 1.0, 4.0, 40.0};
// Gain ±30 dB times Gain Scale up to 200 %, plus a dynamic Range: up to ±120 dB.
const double kGains[] = {-120, -60, -30, -0.01, 0, 0.01, 6, 30, 60, 120};

struct Sweep {
  int designs = 0;
  int failures = 0;

  void check(const BandParams& b, double fs) { check(b, fs, designBand(b, fs)); }

  void check(const BandParams& b, double fs, const BandDesign& d) {
    ++designs;
    bool ok = d.count >= 0 && d.count <= kMaxSections;
    for (int i = 0; ok && i < d.count; ++i) {
      const SvfCoefficients& c = d.svf[i];
      // A trapezoidal state-variable section is stable exactly when g > 0 and k > 0.
      ok = std::isfinite(c.g) && std::isfinite(c.k) && std::isfinite(c.m0) && std::isfinite(c.m1) &&
           std::isfinite(c.m2) && c.g > 0 && c.k > 0;
      if (b.type != BandType::Notch && b.type != BandType::BandPass)
        ok = ok && test::finite(d.biquads[i]) && test::stable(d.biquads[i]);
    }
    for (double f : {20.0, std::min(b.freq, 0.49 * fs), 0.4999 * fs})
      ok = ok && std::isfinite(std::abs(digitalResponse(d, f, fs)));
    if (!ok && ++failures <= 10)
      ADD_FAILURE() << "type " << b.type << " slope " << b.slope << " f " << b.freq << " q " << b.q
                    << " gain " << b.gain << " fs " << fs;
  }
};

// The sweeps list q before gain.
BandParams band(int type, double f, double q, double gain, int slope) {
  return orvane::test::band(type, f, gain, q, slope);
}

TEST(DesignSweep, GainTypesAreFiniteAndStable) {
  Sweep sweep;
  for (double fs : kRates)
    for (double f : frequencies(fs))
      for (double q : kQs)
        for (double g : kGains) {
          sweep.check(band(BandType::Bell, f, q, g, 12), fs);
          for (int slope : kSlopesDbPerOct) {
            // Slopes above 24 dB/oct clamp to 24 (Tilt to 12): one of them suffices per Q and gain.
            if (slope > 30) continue;
            for (int type : {BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
              sweep.check(band(type, f, q, g, slope), fs);
          }
        }
  EXPECT_EQ(sweep.failures, 0) << "of " << sweep.designs;
  RecordProperty("designs", sweep.designs);
}

TEST(DesignSweep, CutsNotchAndBandPassAreFiniteAndStable) {
  Sweep sweep;
  for (double fs : kRates)
    for (double f : frequencies(fs)) {
      for (int slope : kSlopesDbPerOct)
        for (int type : {BandType::LowCut, BandType::HighCut})
          sweep.check(band(type, f, 1, 0, slope), fs);
      for (double q : kQs)
        for (int type : {BandType::Notch, BandType::BandPass})
          sweep.check(band(type, f, q, 0, 12), fs);
    }
  EXPECT_EQ(sweep.failures, 0) << "of " << sweep.designs;
  RecordProperty("designs", sweep.designs);
}

// Every slope of the table, including those that clamp, at the extremes of Q and gain.
TEST(DesignSweep, EverySlopeAtTheExtremes) {
  Sweep sweep;
  for (double fs : {22050.0, 44100.0, 384000.0})
    for (double f : {15.0, 0.5 * fs, 30000.0})
      for (int slope : kSlopesDbPerOct)
        for (int type : {BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
          for (double q : {0.025, 40.0})
            for (double g : {-120.0, 120.0}) sweep.check(band(type, f, q, g, slope), fs);
  EXPECT_EQ(sweep.failures, 0) << "of " << sweep.designs;
  RecordProperty("designs", sweep.designs);
}

// The economical design as the engines call it: plain or strict, and with gain nodes moving
// through the whole gain range as dynamics would.
TEST(DesignSweep, EconomicalDesignsAreFiniteAndStable) {
  Sweep sweep;
  for (double fs : {22050.0, 44100.0, 96000.0, 384000.0, 99999.7})
    for (double f : frequencies(fs))
      for (double q : {0.025, 1.0, 40.0})
        for (int type : {BandType::Bell, BandType::LowShelf, BandType::HighShelf, BandType::Tilt})
          for (int slope : {6, 12, 18, 24}) {
            if (type == BandType::Bell && slope != 12) continue;
            GainNodes nodes;
            for (double g : {0.0, -120.0, -29.75, -0.3, 0.25, 3.0, 30.1, 120.0}) {
              const BandParams b = band(type, f, q, g, slope);
              sweep.check(b, fs, designBandEco(b, fs, nullptr, false));
              sweep.check(b, fs, designBandEco(b, fs, nullptr, true));
              sweep.check(b, fs, designBandEco(b, fs, &nodes, false));
            }
          }
  EXPECT_EQ(sweep.failures, 0) << "of " << sweep.designs;
  RecordProperty("designs", sweep.designs);
}

}  // namespace
}  // namespace orvane
