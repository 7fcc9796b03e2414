// Output stage, auto gain and listener run on the audio thread: they must not allocate. The
// test replaces the global allocation functions to count calls.

#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "dsp/AutoGain.h"
#include "dsp/Listener.h"
#include "dsp/OutputStage.h"

using orvane::test::gAllocations;

namespace orvane {
namespace {

TEST(OutputRealTime, AudioPathAllocatesNothing) {
  OutputStage stage;
  AutoGain autoGain;
  Listener listener;
  std::array<BandParams, kBandCount> bands;
  // All bands are active, with types cycling through 0 to 7 and placements through 0 to 4.
  for (int b = 0; b < kBandCount; ++b) {
    bands[b].active = true;
    bands[b].type = b % 8;
    bands[b].freq = 40.0 * (b + 1);
    bands[b].placement = b % 5;
  }
  double l[256], r[256], g[256], inA[32], inB[32];
  double sink = 0.0;

  const long before = gAllocations.load();
  stage.prepare(48000.0);
  listener.prepare(48000.0);
  for (int chunk = 0; chunk < 200; ++chunk) {
    // Lengths run from 256 down to 178, so the last block of 32 is often partial: 178 leaves 18.
    const int c = 256 - (chunk % 7) * 13;
    for (int i = 0; i < c; ++i) l[i] = r[i] = std::sin(0.01 * (chunk * 256 + i));
    // One band's gain moves per chunk, between -6 and 6 dB, so the auto gain keeps getting changed
    // input.
    bands[chunk % kBandCount].gain = (chunk % 13) - 6.0;
    // Wet flips every 25 chunks, bypass is on for 9 of every 40, and latency steps from 0 to 128,
    // keeping glides and fades running.
    const OutputStage::Settings s{chunk % 50 < 25 ? 1.0 : 0.3,
                                  autoGain.db(bands, chunk < 100 ? 48000.0 : 96000.0),
                                  chunk % 40 > 30, 32 * (chunk % 5)};
    const double* in[2] = {l, r};
    // When dry is not read, only the last 128 samples are captured, enough history for the largest
    // latency used here. With c = 178 capture starts at 50.
    stage.capture(in, c, stage.readsDry(s) ? 0 : std::max(c - 128, 0));
    listener.request((chunk / 10) % 3, (chunk / 30) % kBandCount);
    for (int o = 0; o < c; o += 32) {
      const int m = std::min(32, c - o);
      listener.update(bands);
      for (int b = 0; b < kBandCount; ++b) {
        // The band's input is copied first because capture takes input and output separately; here
        // both hold the same signal.
        std::copy(l + o, l + o + m, inA);
        std::copy(r + o, r + o + m, inB);
        if (listener.taps(b)) listener.capture(b, inA, inB, l + o, r + o, m, chunk % 2 == 0);
      }
      listener.mix(m);
    }
    double* ch[2] = {l, r};
    stage.process(ch, c, s, g);
    sink += l[c - 1] + g[0] + listener.outLeft()[0] + listener.weight()[c - 1];
  }
  listener.reset();
  EXPECT_EQ(gAllocations.load() - before, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace orvane
