// The third-order fit's cache of log-spaced fit frequencies, the one state band design shares
// between threads. Its own executable, so that the cache starts empty.

#include <gtest/gtest.h>

#include <vector>

#include "dsp/MatchedBell.h"
#include "TestSupport.h"

namespace orvane {
namespace {

const double kRates[] = {44100, 48000,  88200, 96000, 176400,  192000,
                         22050, 384000, 32000, 50000, 99999.7, 352800};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];

const AnalogSection kSection{1, 2.0, 1, 1, 0.5, 1};  // a boosting Bell section

void expectSameFit(const ThirdOrderFit& a, const ThirdOrderFit& b) {
  test::expectSame(a.second, b.second);
  test::expectSame(a.first, b.first);
  EXPECT_EQ(a.ok, b.ok);
}

// Threads racing to fill the empty cache at more rates than it has slots get exactly the
// fits a single thread gets afterwards, from the cache or computed per call.
TEST(FitCache, RacingThreadsGetTheSameFits) {
  ASSERT_EQ(cachedFitRates(), 0);
  constexpr int kThreads = 6, kRounds = 20;
  std::vector<ThirdOrderFit> results(kThreads * kRounds * kRateCount);
  test::raceOverRates(kThreads, kRounds, kRateCount, [&](int t, int round, int r) {
    results[(t * kRounds + round) * kRateCount + r] =
        fitThird(kSection, 3000, kRates[r], nullptr, 0);
  });

  EXPECT_EQ(cachedFitRates(), 8);  // every slot filled, none twice emptied
  for (int r = 0; r < kRateCount; ++r) {
    const ThirdOrderFit serial = fitThird(kSection, 3000, kRates[r], nullptr, 0);
    EXPECT_TRUE(serial.ok) << kRates[r];
    for (int i = 0; i < kThreads * kRounds; ++i) expectSameFit(results[i * kRateCount + r], serial);
  }
}

TEST(FitCache, RatesBeyondTheSlotsStillGetDesigns) {
  for (double fs : kRates) fitThird(kSection, 2000, fs, nullptr, 0);
  for (double fs : {12345.0, 54321.0, 200000.0}) {
    const ThirdOrderFit a = fitThird(kSection, 2000, fs, nullptr, 0);
    const ThirdOrderFit b = fitThird(kSection, 2000, fs, nullptr, 0);
    EXPECT_TRUE(a.ok) << fs;
    expectSameFit(a, b);
  }
  EXPECT_EQ(cachedFitRates(), 8);
}

}  // namespace
}  // namespace orvane
