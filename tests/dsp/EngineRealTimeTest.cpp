// The engine runs on the audio thread: nothing in process may allocate, whatever it is
// asked to do. Replaces the global allocation functions to count calls.

#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/ZeroLatencyEngine.h"
#include "tests/support/Noise.h"

using orvane::test::gAllocations;

namespace orvane {
namespace {

// Never reports itself idle and taps band 3 alone, while its callbacks do nothing. Any allocation
// counted while it is passed in therefore comes from elsewhere.
class NullTap final : public ZeroLatencyEngine::Listening {
 public:
  bool idle() const override { return false; }
  void update(const std::array<BandParams, kBandCount>&) override {}
  bool taps(int band) const override { return band == 3; }
  void capture(int, const double*, const double*, const double*, const double*, int,
               bool) override {}
  void mix(int) override {}
};

TEST(EngineRealTime, ProcessAllocatesNothingThroughParameterStorms) {
  auto engine = std::make_unique<ZeroLatencyEngine>();
  engine->reset();
  engine->prepare(48000.0);
  std::array<BandParams, kBandCount> bands{};
  std::vector<double> l(256), r(256), sl(256), sr(256);
  NullTap tap;
  test::Noise noise(1);
  auto next = [&]() { return noise.unit(); };
  // Read only after the engine, the buffers and the tap exist, so that their own set-up
  // allocations stay out of the difference.
  const long before = gAllocations.load();
  for (int chunk = 0; chunk < 2000; ++chunk) {
    for (int i = 0; i < 256; ++i) {
      l[i] = next() - 0.5;
      r[i] = next() - 0.5;
      sl[i] = next() - 0.5;
      sr[i] = next() - 0.5;
    }
    for (int b = 0; b < kBandCount; ++b) {
      BandParams& p = bands[b];
      // Band b is off only in chunks where chunk mod 37 equals b: band 3 at 3, 40, 77 and so on.
      // Bands thus keep switching off and on again.
      p.active = chunk % 37 != b;
      p.type = (b + chunk / 50) % 8;
      // Even in log frequency: a draw of 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives 20 kHz.
      p.freq = 20.0 * std::pow(1000.0, next());
      p.gain = 36.0 * next() - 18.0;
      p.q = 0.1 * std::pow(400.0, next());
      p.slope = kSlopesDbPerOct[(b + chunk / 20) % kSlopeCount];
      p.placement = (b + chunk / 80) % 5;
      p.dynamics = b % 2 == 0;
      p.threshold = -40.0 * next();
      p.range = 24.0 * next() - 12.0;
      p.sidechain = (chunk / 30 + b) % 2;
      p.gainScale = next();
    }
    engine->bandsSettled = false;
    // The side chain comes and goes every 50 chunks and the tap joins every third chunk, so the
    // null and non-null arguments meet in changing combinations.
    const bool sidechain = chunk % 100 < 50;
    engine->process(bands, l.data(), r.data(), 256, sidechain ? sl.data() : nullptr,
                    sidechain ? sr.data() : nullptr, chunk % 3 == 0 ? &tap : nullptr);
    // This check lies inside the counted stretch, so a passing assertion must not allocate either.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
}  // namespace orvane
