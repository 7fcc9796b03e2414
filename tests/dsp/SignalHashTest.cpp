// The signal path bit for bit: the output and the meters' gain changes of scenes that keep
// every band's dynamics busy hash to the values the reference implementation gave. Any
// change that moves one bit of either (a reordered sum, a contracted multiply-add, a detector
// or design step taken differently) fails here; a change made for speed must not.
//
// The values were recorded with glibc 2.36 on a processor with AVX and FMA, which the
// biquad kernels and glibc's mathematical functions select at run time: on other processors
// the arithmetic legitimately differs and the test is skipped.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dsp/Pi.h"
#include "dsp/Processor.h"
#include "tests/support/Fnv1a.h"
#include "tests/support/Noise.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::Params;
using orvane::Placement;
using orvane::Processor;

BandParams bell(int i) {
  BandParams b;
  b.active = true;
  b.type = BandType::Bell;
  b.freq = 30.0 * std::pow(500.0, i / 15.0);
  b.gain = i % 2 ? 6.0 : -6.0;
  b.q = 1.0;
  return b;
}

void dynamicsOn(BandParams& b, int sidechain, double threshold, double range, double ratio,
                double attack, double release) {
  b.dynamics = true;
  b.sidechain = sidechain;
  b.threshold = threshold;
  b.range = range;
  b.ratio = ratio;
  b.attack = attack;
  b.release = release;
}

// 16 Bells, each cutting or boosting with the level of the external sidechain.
Params sidechainBells() {
  Params p;
  for (int i = 0; i < orvane::kBandCount; ++i) {
    p.bands[i] = bell(i);
    dynamicsOn(p.bands[i], 1, -30.0, i % 2 ? 6.0 : -6.0, 100.0, 5.0, 80.0);
  }
  return p;
}

// Every band type and placement, dynamics on shelves and Bells from their own input and from
// the sidechain, soft and hard ratios.
Params mixedBands() {
  Params p;
  auto set = [&](int i, int type, double freq, double gain, double q, int slope, int placement) {
    p.bands[i] = orvane::test::band(type, freq, gain, q, slope, placement);
    return &p.bands[i];
  };
  set(0, BandType::LowCut, 25.0, 0.0, 0.7, 96, Placement::Stereo);
  dynamicsOn(*set(1, BandType::LowShelf, 120.0, 4.0, 0.7, 12, Placement::Stereo), 0, -24.0, -5.0,
             4.0, 2.0, 60.0);
  dynamicsOn(*set(2, BandType::Bell, 300.0, -3.0, 2.0, 12, Placement::Mid), 1, -36.0, 4.0, 2.0, 1.0,
             120.0);
  set(3, BandType::Notch, 500.0, 0.0, 4.0, 12, Placement::Stereo);
  dynamicsOn(*set(4, BandType::Bell, 800.0, 5.0, 1.4, 12, Placement::Left), 0, -28.0, -8.0, 100.0,
             0.5, 40.0);
  set(5, BandType::BandPass, 1200.0, 0.0, 0.5, 12, Placement::Right);
  set(6, BandType::Tilt, 1000.0, 2.0, 1.0, 6, Placement::Stereo);
  dynamicsOn(*set(7, BandType::Bell, 2000.0, -2.0, 3.0, 12, Placement::Side), 1, -40.0, -6.0, 8.0,
             10.0, 200.0);
  dynamicsOn(*set(8, BandType::HighShelf, 6000.0, -4.0, 0.7, 6, Placement::Right), 0, -30.0, 3.0,
             3.0, 3.0, 90.0);
  set(9, BandType::Bell, 5000.0, 3.0, 0.8, 12, Placement::Stereo);
  set(10, BandType::LowShelf, 80.0, -2.0, 0.7, 24, Placement::Stereo);
  set(11, BandType::Notch, 7000.0, 0.0, 6.0, 12, Placement::Mid);
  dynamicsOn(*set(12, BandType::Bell, 9000.0, 4.0, 1.0, 12, Placement::Stereo), 1, -34.0, -5.0,
             100.0, 0.2, 30.0);
  dynamicsOn(*set(13, BandType::HighShelf, 11000.0, 2.0, 0.7, 12, Placement::Side), 0, -45.0, -4.0,
             1.5, 20.0, 400.0);
  set(14, BandType::Bell, 14000.0, -3.0, 2.0, 12, Placement::Stereo);
  set(15, BandType::HighCut, 18000.0, 0.0, 0.7, 96, Placement::Stereo);
  return p;
}

// What a host changes while the mixed scene plays, in the block that spans the given time;
// whether anything changed.
bool script(Params& p, double t0, double t1) {
  bool changed = false;
  auto at = [&](double t) { return t0 <= t && t < t1 && (changed = true); };
  if (at(0.5)) p.bands[2].sidechain = 0;     // the detector glides to the band's own input
  if (at(0.8)) p.bands[4].dynamics = false;  // the dynamic gain fades out
  if (at(1.0)) p.bands[7].freq = 2500.0;     // the band glides while its dynamics run
  if (at(1.3)) p.bands[12].threshold = -20.0;
  if (at(1.6)) p.gainScale = 70.0;
  if (at(2.0)) {
    p.bands[4].dynamics = true;
    p.bands[4].sidechain = 1;
  }
  if (at(2.2)) p.bands[1].range = 5.0;  // the direction turns
  return changed;
}

struct Case {
  const char* name;
  bool mixed;
  double fs;
  int phaseMode;
  uint64_t expected;
};

// Runs 2.5 s in host blocks of changing sizes and hashes every output sample and, after
// every block, every band's current and held gain change.
uint64_t run(const Case& c) {
  auto processor = std::make_unique<Processor>();
  Params p = c.mixed ? mixedBands() : sidechainBells();
  p.phaseMode = c.phaseMode;
  processor->prepare(c.fs, 1024);
  processor->postedMode.exchange(c.phaseMode);
  processor->takeSnapshot(p);

  const int total = static_cast<int>(2.5 * c.fs);
  const int blocks[] = {512, 64, 1000, 37, 256, 1};
  std::vector<double> l(1024), r(1024), sl(1024), sr(1024);
  orvane::test::Noise source(11);
  auto noise = [&] { return 0.25 * source.bipolar(); };
  orvane::test::Fnv1a hash;
  int pos = 0;
  for (int k = 0; pos < total; ++k) {
    const int n = std::min(blocks[k % 6], total - pos);
    for (int i = 0; i < n; ++i) {
      const double t = (pos + i) / c.fs;
      const double x = noise();
      l[i] = x;
      r[i] = 0.7 * x + 0.2 * noise();
      // A sidechain whose level swings by 30 dB ten times a second.
      const double level = 0.03 + 0.97 * (0.5 + 0.5 * std::sin(2.0 * orvane::kPi * 10.0 * t));
      sl[i] = level * noise();
      sr[i] = level * (0.5 * sl[i] + noise());
    }
    if (c.mixed && script(p, pos / c.fs, (pos + n) / c.fs)) processor->takeSnapshot(p);
    // The mixed scene loses its sidechain for a while, as when a host disconnects the bus.
    const bool sidechain = !(c.mixed && pos >= 1.1 * c.fs && pos < 1.4 * c.fs);
    const double* in[2] = {l.data(), r.data()};
    double* out[2] = {l.data(), r.data()};
    const double* side[2] = {sl.data(), sr.data()};
    processor->process(in, out, n, sidechain ? side : nullptr);
    hash.add(l.data(), sizeof(double) * n);
    hash.add(r.data(), sizeof(double) * n);
    for (int b = 0; b < orvane::kBandCount; ++b) {
      hash.add(processor->gainChanges.current[b].load());
      hash.add(processor->gainChanges.held[b].load());
    }
    pos += n;
  }
  return hash.h;
}

bool referenceArithmetic() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}

TEST(SignalHash, DynamicScenesKeepEveryBit) {
  if (!referenceArithmetic()) GTEST_SKIP() << "recorded with AVX and FMA arithmetic";
  const Case cases[] = {
      {"16 sidechain Bells, 48 kHz", false, 48000.0, 0, 0x54e0a1b164720722ull},
      {"16 sidechain Bells, 96 kHz", false, 96000.0, 0, 0xd66d9facdfe090ecull},
      {"mixed, 44.1 kHz", true, 44100.0, 0, 0x0f61ab163e2b5265ull},
      {"mixed, Natural Phase, 48 kHz", true, 48000.0, 1, 0xedb27f6968abd5f5ull},
  };
  for (const Case& c : cases) {
    const uint64_t h = run(c);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
    EXPECT_EQ(h, c.expected) << c.name << ": " << text;
  }
}

}  // namespace
