// The economical design's cache of check frequencies per sample rate, shared by every thread
// that designs bands. Its own executable, so that the cache starts empty.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/EconomicalDesign.h"
#include "TestSupport.h"

namespace orvane {
namespace {

using test::band;

const double kRates[] = {44100, 48000,  88200, 96000, 176400,  192000,
                         22050, 384000, 32000, 50000, 99999.7, 352800};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];

// Bands on both sides of the checks' tolerances at one rate or another.
const BandParams kBands[] = {
    band(BandType::Bell, 1000, 6.0, 1.0),
    band(BandType::Bell, 16000, 12.0, 1.0),
    band(BandType::Bell, 9000, -9.0, 3.0),
    band(BandType::HighShelf, 6000, 8.0, 1, 6),
};
constexpr int kBandCount = sizeof kBands / sizeof kBands[0];

// A plain design has fewer sections than the full one: the counts show both checks' verdicts.
struct Verdicts {
  int count = 0;        // not strict: the check against the prototype
  int strictCount = 0;  // strict: also the check against the full design
  int blend = 0;        // the node blend check of 3.0 and 3.5 dB
};

Verdicts verdicts(const BandParams& b, double fs) {
  Verdicts v;
  v.count = designBandEco(b, fs, nullptr, false).count;
  v.strictCount = designBandEco(b, fs, nullptr, true).count;
  if (b.type != BandType::HighShelf) {
    GainNodes nodes;
    BandParams g = b;
    g.gain = 3.0;
    nodes.design(g, fs);
    g.gain = 3.25;
    nodes.design(g, fs);
    v.blend = nodes.verdicts[6];
  }
  return v;
}

// Threads racing to fill the empty cache at more rates than it has slots decide every check
// as a single thread does afterwards, from the cache or from grids computed per call.
TEST(CheckCache, RacingThreadsDecideAlike) {
  ASSERT_EQ(cachedCheckRates(), 0);
  constexpr int kThreads = 6, kRounds = 3;
  constexpr int kCases = kRateCount * kBandCount;
  std::vector<Verdicts> results(kThreads * kRounds * kCases);
  test::raceOverRates(kThreads, kRounds, kRateCount, [&](int t, int round, int r) {
    for (int i = 0; i < kBandCount; ++i)
      results[(t * kRounds + round) * kCases + r * kBandCount + i] = verdicts(kBands[i], kRates[r]);
  });

  EXPECT_EQ(cachedCheckRates(), 8);
  int passed = 0, failed = 0;
  for (int r = 0; r < kRateCount; ++r)
    for (int i = 0; i < kBandCount; ++i) {
      const Verdicts serial = verdicts(kBands[i], kRates[r]);
      (serial.strictCount == 1 ? passed : failed)++;
      for (int run = 0; run < kThreads * kRounds; ++run) {
        const Verdicts& v = results[run * kCases + r * kBandCount + i];
        EXPECT_EQ(v.count, serial.count) << kRates[r] << " band " << i;
        EXPECT_EQ(v.strictCount, serial.strictCount) << kRates[r] << " band " << i;
        EXPECT_EQ(v.blend, serial.blend) << kRates[r] << " band " << i;
      }
    }
  // The cases do test both outcomes.
  EXPECT_GT(passed, 0);
  EXPECT_GT(failed, 0);
}

// Each rate gets its own grids: a 16 kHz Bell fails the prototype check at 44.1 kHz, passes it
// but fails the check against the full design at 88.2 kHz, and passes both at 176.4 kHz,
// whether those rates sit in slots or not.
TEST(CheckCache, EachRateGetsItsOwnGrids) {
  for (double fs : kRates) verdicts(kBands[0], fs);
  ASSERT_EQ(cachedCheckRates(), 8);
  const BandParams& b = kBands[1];
  for (double fs : {44100.0, 44100.0 * (1 + 1e-12)}) {
    EXPECT_EQ(verdicts(b, fs).count, 2) << fs;
  }
  for (double fs : {88200.0, 88200.0 * (1 + 1e-12)}) {
    EXPECT_EQ(verdicts(b, fs).count, 1) << fs;
    EXPECT_EQ(verdicts(b, fs).strictCount, 2) << fs;
  }
  for (double fs : {176400.0, 176400.0 * (1 + 1e-12)})
    EXPECT_EQ(verdicts(b, fs).strictCount, 1) << fs;
  // The 1 kHz Bell passes every check at rates no slot holds.
  for (double fs : {54321.0, 64000.0, 200000.0}) {
    const Verdicts v = verdicts(kBands[0], fs);
    EXPECT_EQ(v.strictCount, 1) << fs;
    EXPECT_EQ(v.blend, 1) << fs;
  }
  EXPECT_EQ(cachedCheckRates(), 8);
}

}  // namespace
}  // namespace orvane
