// The bundle bit for bit: 16 Bells whose dynamics follow the sidechain, driven through
// IAudioProcessor::process in both sample sizes, give exactly the output the reference
// implementation gave. The block entry, the framework's process and the bundle's build
// flags must leave every bit alone.
//
// Recorded with glibc 2.36 on a processor with AVX and FMA; skipped on other processors,
// where the run-time chosen arithmetic legitimately differs.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "TestHost.h"
#include "dsp/Pi.h"
#include "plugin/Params.h"
#include "tests/support/Fnv1a.h"
#include "tests/support/Noise.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::BandField;
using orvane::host::AudioBuffers;
using orvane::host::Plugin;

// Plays a fixed, seeded signal through a freshly created plug-in for each case and compares a
// running hash of the output samples with a recorded constant. Parameters go in first, as plain
// values the controller normalises; then the sidechain bus is activated, processing starts and
// blocks are fed. Seed, order of noise draws, block size and order of hashing are all part of the
// expected value, so changing one of them changes the hash even if the plug-in does not.
void setPlain(Plugin& p, int id, double plain) {
  const ParamValue n = p.controller->plainParamToNormalized(static_cast<ParamID>(id), plain);
  ASSERT_EQ(p.controller->setParamNormalized(static_cast<ParamID>(id), n), kResultOk);
}

TEST(BundleHash, SidechainDynamicsKeepEveryBit) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx") || !__builtin_cpu_supports("fma"))
    GTEST_SKIP() << "recorded with AVX and FMA arithmetic";
  struct Case {
    int32 sampleSize;
    int block;
    uint64_t expected;
  };
  // 1.5 s is 72000 frames. Blocks of 64 and 1000 divide that evenly, but 512 does not: its loop
  // runs 141 blocks, so 72192 frames are hashed.
  const Case cases[] = {
      {kSample32, 512, 0xbd7e996d65cda772ull},
      {kSample64, 64, 0xf264480de38e14ccull},
      {kSample32, 1000, 0xffe61f747a79c918ull},
  };
  const double fs = 48000.0;
  for (const Case& c : cases) {
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    for (int b = 0; b < orvane::kBandCount; ++b) {
      setPlain(p, orvane::paramOf(b, BandField::Active), 1);
      // Spaced evenly in log frequency: band 0 at 30 Hz, band 15 at 30 · 500 = 15000 Hz.
      setPlain(p, orvane::paramOf(b, BandField::Frequency), 30.0 * std::pow(500.0, b / 15.0));
      setPlain(p, orvane::paramOf(b, BandField::Gain), b % 2 ? 6.0 : -6.0);
      setPlain(p, orvane::paramOf(b, BandField::Q), 1.0);
      setPlain(p, orvane::paramOf(b, BandField::Dynamics), 1);
      setPlain(p, orvane::paramOf(b, BandField::Sidechain), 1);
      setPlain(p, orvane::paramOf(b, BandField::Threshold), -30.0);
      setPlain(p, orvane::paramOf(b, BandField::Range), b % 2 ? 6.0 : -6.0);
      setPlain(p, orvane::paramOf(b, BandField::Attack), 5.0);
      setPlain(p, orvane::paramOf(b, BandField::Release), 80.0);
    }
    ASSERT_EQ(p.component->activateBus(kAudio, kInput, 1, true), kResultTrue);
    ASSERT_TRUE(p.start(fs, c.block, c.sampleSize));
    AudioBuffers buffers(c.sampleSize, c.block);
    orvane::test::Noise source(5);
    auto noise = [&] { return 0.25 * source.bipolar(); };
    orvane::test::Fnv1a h;
    const int total = static_cast<int>(1.5 * fs);
    for (int pos = 0; pos < total; pos += c.block) {
      for (int i = 0; i < c.block; ++i) {
        // Swings between 0.03 and 1, about 30 dB. Using pos + i keeps the sine continuous across
        // block edges.
        const double level =
            0.03 + 0.97 * (0.5 + 0.5 * std::sin(2.0 * orvane::kPi * 10.0 * (pos + i) / fs));
        // Drawn once and shared by both main channels, which makes them correlated; each frame
        // takes four draws in a fixed order.
        const double x = noise();
        buffers.setInput(0, 0, i, x);
        buffers.setInput(0, 1, i, 0.7 * x + 0.2 * noise());
        buffers.setInput(1, 0, i, level * noise());
        buffers.setInput(1, 1, i, level * noise());
      }
      ASSERT_EQ(p.process(buffers.data(c.block)), kResultOk);
      // Left's whole block is hashed before right's, so equal audio cut into other block sizes
      // gives another hash.
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < c.block; ++i) {
          const double v = buffers.output(ch, i);
          if (c.sampleSize == kSample32) {
            // Hashes the four bytes the 32-bit buffer held; widening to double and back loses
            // nothing.
            const float f = static_cast<float>(v);
            h.add(f);
          } else {
            h.add(v);
          }
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h.h);
    EXPECT_EQ(h.h, c.expected) << (c.sampleSize == kSample32 ? "32" : "64") << "-bit, blocks of "
                               << c.block << ": " << text;
  }
}

}  // namespace
