// The tail reported to the host, from the slowest-decaying pole of the active bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

#include "dsp/TailLength.h"
#include "TestSupport.h"

namespace orvane {
namespace {

using test::band;

Params with(const BandParams& b, int phaseMode = 0, double gainScale = 100.0) {
  Params p;
  for (BandParams& other : p.bands) other.active = false;
  p.bands[6] = b;
  p.phaseMode = phaseMode;
  p.gainScale = gainScale;
  return p;
}

TEST(TailLength, NoActiveBandGivesZeroInBothModes) {
  for (int mode : {0, 1})
    for (double fs : {44100.0, 96000.0, 192000.0}) {
      Params p;
      for (BandParams& b : p.bands) {
        b.active = false;
        b.q = 40.0;
      }
      p.phaseMode = mode;
      EXPECT_EQ(tailLength(p, fs), 0) << mode << " " << fs;
    }
}

struct Case {
  const char* what;
  BandParams band;
  int phaseMode;
  double fs;
  int32_t samples;
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.what; }

class TailCases : public ::testing::TestWithParam<Case> {};

TEST_P(TailCases, Samples) {
  const Case& k = GetParam();
  EXPECT_EQ(tailLength(with(k.band, k.phaseMode), k.fs), k.samples) << k.what;
}

// A Notch of Q 1 at 1 kHz has the poles of d = (1, 1, 1): a decay rate of π·1000 per second,
// 3.2982 ms for 90 dB.
INSTANTIATE_TEST_SUITE_P(
    Bands, TailCases,
    ::testing::Values(
        Case{"notch 1 kHz, 48 kHz", band(BandType::Notch, 1000.0, 0.0), 0, 48000.0, 159},
        Case{"notch 1 kHz, 48 kHz, natural", band(BandType::Notch, 1000.0, 0.0), 1, 48000.0, 224},
        Case{"notch 1 kHz, 96 kHz", band(BandType::Notch, 1000.0, 0.0), 0, 96000.0, 317},
        Case{"notch 1 kHz, 96 kHz, natural", band(BandType::Notch, 1000.0, 0.0), 1, 96000.0, 446},
        Case{"notch 1 kHz, 192 kHz", band(BandType::Notch, 1000.0, 0.0), 0, 192000.0, 634},
        Case{"notch 1 kHz, 192 kHz, natural", band(BandType::Notch, 1000.0, 0.0), 1, 192000.0, 891},
        Case{"flat bell Q 1 at 1 kHz", band(BandType::Bell, 1000.0, 0.0), 0, 48000.0, 159},
        // Above fs/2 the frequency scale is fs/2: rate 0.5·2π·24000.
        Case{"notch above Nyquist", band(BandType::Notch, 30000.0, 0.0), 0, 48000.0, 7},
        // Decaying slower than 10.36/5 per second: the 5 s limit, after the FIR is added.
        Case{"narrow bell", band(BandType::Bell, 20.0, 0.0, 40.0), 0, 48000.0, 240000},
        Case{"narrow bell, natural", band(BandType::Bell, 20.0, 0.0, 40.0), 1, 48000.0, 240000},
        Case{"narrow bell, 96 kHz, natural", band(BandType::Bell, 20.0, 0.0, 40.0), 1, 96000.0,
             480000},
        // First-order Low Cut at 1 kHz: one real pole at 2π·1000 per second.
        Case{"6 dB/oct low cut", band(BandType::LowCut, 1000.0, 0.0, 1.0, 6), 0, 48000.0, 80}),
    [](const auto& info) {
      std::string s = info.param.what;
      for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return s;
    });

// The slowest of several bands decides.
TEST(TailLength, SlowestBandDecides) {
  const BandParams slow = band(BandType::Bell, 200.0, 6.0, 8.0);
  const BandParams fast = band(BandType::HighCut, 5000.0, 0.0, 1.0, 24);
  Params both = with(slow);
  both.bands[11] = fast;
  const int32_t a = tailLength(with(slow), 48000.0), b = tailLength(with(fast), 48000.0);
  EXPECT_GT(a, b);
  EXPECT_EQ(tailLength(both, 48000.0), std::max(a, b));
}

// Gain Scale applies to every band's gain; the band's own gain-scale field is not read.
TEST(TailLength, GainScaleScalesTheGains) {
  BandParams b = band(BandType::Bell, 300.0, 12.0, 2.0);
  b.gainScale = 0.1;
  const int32_t half = tailLength(with(b, 0, 50.0), 48000.0);
  EXPECT_EQ(half, tailLength(with(band(BandType::Bell, 300.0, 6.0, 2.0)), 48000.0));
  EXPECT_NE(half, tailLength(with(band(BandType::Bell, 300.0, 12.0, 2.0)), 48000.0));
}

// A band with dynamics also rings as it would at the far end of its range, for the types
// that have dynamics (Bell and shelves) only.
TEST(TailLength, DynamicBandsCountAtTheFarEndOfTheirRange) {
  struct DynCase {
    BandParams b;
    double range;
    double ringsLike;  // the gain whose plain band gives the same tail
  };
  const DynCase cases[] = {
      {band(BandType::Bell, 400.0, -3.0, 3.0), 12.0, 9.0},
      {band(BandType::Bell, 400.0, 3.0, 3.0), -12.0, 3.0},
      {band(BandType::LowShelf, 400.0, -6.0, 2.0, 24), 18.0, 12.0},
      // A High Shelf's poles slow down as it cuts.
      {band(BandType::HighShelf, 400.0, 6.0, 2.0, 12), -18.0, -12.0},
      {band(BandType::HighShelf, 400.0, -6.0, 2.0, 12), 18.0, -6.0},
      {band(BandType::Tilt, 400.0, 0.0, 2.0, 12), 24.0, 0.0},
  };
  for (const DynCase& k : cases) {
    BandParams dyn = k.b;
    dyn.dynamics = true;
    dyn.range = k.range;
    BandParams plain = k.b;
    plain.gain = k.ringsLike;
    EXPECT_EQ(tailLength(with(dyn), 48000.0), tailLength(with(plain), 48000.0))
        << dyn.type << " " << dyn.gain << " " << dyn.range;
  }
}

}  // namespace
}  // namespace orvane
