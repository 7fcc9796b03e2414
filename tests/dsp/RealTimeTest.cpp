// Band design runs on the audio thread: it must not allocate. Its own executable, because it
// replaces the global allocation functions to count calls.

#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"

using orvane::test::gAllocations;

namespace orvane {
namespace {

TEST(RealTime, DesignAndResponsesAllocateNothing) {
  double sink = 0;
  GainNodes nodes;
  const long before = gAllocations.load();
  for (int type = BandType::Bell; type <= BandType::Tilt; ++type)
    for (int slope : kSlopesDbPerOct)
      for (double fs : {44100.0, 96000.0, 12345.0, 23456.0, 34567.0, 45678.0, 56789.0, 67890.0,
                        78901.0, 89012.0})
        for (double g : {-12.0, 0.0, 3.25}) {
          BandParams b;
          b.type = type;
          b.slope = slope;
          b.freq = 3000.0;
          b.gain = g;
          b.q = 2.0;
          const BandDesign d = designBand(b, fs);
          const BandDesign e = designBandEco(b, fs, &nodes, true);
          sink += std::abs(digitalResponse(d, 1000.0, fs)) + std::abs(analogResponse(e, 1000.0));
        }
  EXPECT_EQ(gAllocations.load() - before, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace orvane
