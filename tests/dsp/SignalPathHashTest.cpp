// The processor's output, bit for bit, for a few scenes that between them reach every stage:
// both engines, glides and cross-fades, dynamics on an external sidechain, listening, the
// output stage, the phase-mode handshake and the recovery from a non-finite output. The
// hashes were taken from a build known to be right; a change of any output bit fails here,
// so a refactoring of the signal path must keep them and a deliberate change of the sound
// must update them knowingly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/Processor.h"
#include "TestSupport.h"
#include "tests/support/Fnv1a.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::Params;
using orvane::Placement;
using orvane::Processor;
using orvane::test::band;

// Two channels of noise, different per channel, with a slow swell so dynamics move.
double sample(int channel, long i, double level) {
  uint32_t s = static_cast<uint32_t>(i * 2 + channel) * 2654435761u + 12345u;
  s ^= s >> 13;
  s *= 0x5bd1e995u;
  s ^= s >> 15;
  const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
  return level * noise * (0.6 + 0.4 * std::sin(static_cast<double>(i) * 0.0005));
}

// What a scene may do before a host block: change the setting (return true for a new
// snapshot), post to the processor's atomics, re-prepare it, or spoil the input.
struct Step {
  Processor& p;
  Params& params;
  long offset;     // first sample of the block
  bool sidechain;  // whether the block carries a sidechain
  double level;    // input level of the block
  double spike;    // when not 0, the block's first input sample on both channels
};

struct Scene {
  const char* name;
  double rate;
  int block;
  long length;
  std::function<bool(Step&)> at;
  uint64_t expected;
};

uint64_t render(const Scene& scene) {
  auto p = std::make_unique<Processor>();
  Params params;
  p->prepare(scene.rate, scene.block);
  // The basis these hashes were first taken with.
  orvane::test::Fnv1a hash{1469598103934665603ull};
  std::vector<double> inL(static_cast<size_t>(scene.block)), inR(inL.size()), scL(inL.size()),
      scR(inL.size()), outL(inL.size()), outR(inL.size());
  bool first = true;
  for (long o = 0; o < scene.length; o += scene.block) {
    const int n = static_cast<int>(std::min<long>(scene.block, scene.length - o));
    Step step{*p, params, o, false, 0.5, 0.0};
    const bool changed = scene.at(step);
    if (changed || first) p->takeSnapshot(params);
    first = false;
    for (int i = 0; i < n; ++i) {
      inL[i] = sample(0, o + i, step.level);
      inR[i] = sample(1, o + i, step.level);
      scL[i] = sample(2, o + i, 0.8);
      scR[i] = sample(3, o + i, 0.8);
    }
    if (step.spike != 0.0) inL[0] = inR[0] = step.spike;
    const double* ins[2] = {inL.data(), inR.data()};
    double* outs[2] = {outL.data(), outR.data()};
    const double* side[2] = {scL.data(), scR.data()};
    p->process(ins, outs, n, step.sidechain ? side : nullptr);
    hash.add(outL.data(), sizeof(double) * static_cast<size_t>(n));
    hash.add(outR.data(), sizeof(double) * static_cast<size_t>(n));
    for (int b = 0; b < orvane::kBandCount; ++b) {
      hash.add(p->gainChanges.current[b].load());
      hash.add(p->gainChanges.held[b].load());
    }
    hash.add(p->meter.left.exchange(0.0f));
    hash.add(p->meter.right.exchange(0.0f));
    hash.add(p->sidechainPresent.load());
    hash.add(p->switchReady.load());
  }
  return hash.h;
}

BandParams dynamicBand(int type, double freq, double gain, double range, int sidechain) {
  BandParams b = band(type, freq, gain, 1.4);
  b.dynamics = true;
  b.threshold = -34.0;
  b.range = range;
  b.ratio = 4.0;
  b.attack = 3.0;
  b.release = 60.0;
  b.sidechain = sidechain;
  return b;
}

const Scene kScenes[] = {
    {"static bells", 48000.0, 1000, 24000,
     [](Step& s) {
       if (s.offset != 0) return false;
       s.params.bands[0] = band(BandType::Bell, 120.0, 6.0, 0.7);
       s.params.bands[2] = band(BandType::Bell, 1000.0, -9.0, 4.0);
       s.params.bands[5] = band(BandType::Bell, 6500.0, 3.5, 1.0, 12, Placement::Mid);
       s.params.bands[9] = band(BandType::Bell, 15000.0, 12.0, 0.4);
       return true;
     },
     0x140aa42c1082fa41ull},
    {"mixed cuts with glides", 44100.0, 512, 44100,
     [](Step& s) {
       if (s.offset == 0) {
         s.params.bands[0] = band(BandType::LowCut, 80.0, 0.0, 0.71, 48);
         s.params.bands[1] = band(BandType::HighCut, 12000.0, 0.0, 1.0, 12, Placement::Left);
         s.params.bands[3] = band(BandType::LowShelf, 200.0, 4.0, 0.9, 24, Placement::Side);
         s.params.bands[4] = band(BandType::HighShelf, 5000.0, -5.0, 0.7, 6, Placement::Right);
         s.params.bands[6] = band(BandType::Notch, 3000.0, 0.0, 8.0);
         s.params.bands[7] = band(BandType::BandPass, 700.0, 0.0, 0.5, 18);
         s.params.bands[8] = band(BandType::Tilt, 1500.0, 3.0, 1.0, 12);
         s.params.gainScale = 80.0;
         return true;
       }
       if (s.offset == 512 * 20) {
         s.params.bands[0].freq = 160.0;           // glides
         s.params.bands[3].type = BandType::Bell;  // cross-fades
         s.params.bands[1].slope = 96;
         s.params.wet = 70.0;
         s.params.outputGain = -4.5;
         return true;
       }
       if (s.offset == 512 * 50) {
         s.params.bands[6].active = false;
         s.params.autoGain = true;
         return true;
       }
       return false;
     },
     0x99ea78bfeb3bb323ull},
    {"dynamics with sidechain", 48000.0, 333, 48000,
     [](Step& s) {
       s.sidechain = s.offset < 24000 || s.offset > 36000;
       s.level = s.offset < 12000 ? 0.9 : 0.05;
       if (s.offset != 0) return false;
       s.params.bands[1] = dynamicBand(BandType::Bell, 900.0, 2.0, -8.0, 1);
       s.params.bands[2] = dynamicBand(BandType::LowShelf, 150.0, 0.0, 5.0, 0);
       s.params.bands[4] = dynamicBand(BandType::HighShelf, 7000.0, -2.0, -6.0, 1);
       s.params.bands[4].placement = Placement::Mid;
       return true;
     },
     0xb141e9eba6851060ull},
    {"listen solo and delta", 48000.0, 256, 38400,
     [](Step& s) {
       if (s.offset == 0) {
         s.params.bands[0] = band(BandType::Bell, 1000.0, 9.0, 1.0);
         s.params.bands[3] = band(BandType::Tilt, 2000.0, -4.0, 1.0);
         s.params.bands[5] = band(BandType::LowCut, 300.0, 0.0, 0.71, 24, Placement::Side);
         s.params.outputGain = -3.0;
         s.p.listenRequest.exchange(1 << 4 | 0);
         return true;
       }
       if (s.offset == 256 * 30) s.p.listenRequest.exchange(1 << 4 | 5);
       if (s.offset == 256 * 60) s.p.listenRequest.exchange(2 << 4 | 0);
       if (s.offset == 256 * 90) s.p.listenRequest.exchange(0);
       if (s.offset == 256 * 110) s.p.listenRequest.exchange(2 << 4 | 3);
       if (s.offset == 256 * 130) {
         s.params.bypass = true;
         return true;
       }
       return false;
     },
     0x7e843dbf17e82285ull},
    {"natural phase", 96000.0, 480, 96000,
     [](Step& s) {
       if (s.offset == 0) {
         s.params.phaseMode = 1;
         s.params.bands[0] = band(BandType::Bell, 250.0, 8.0, 2.0);
         s.params.bands[1] = band(BandType::HighShelf, 9000.0, 5.0, 0.7, 12, Placement::Left);
         s.params.bands[2] = band(BandType::LowCut, 40.0, 0.0, 0.71, 36, Placement::Mid);
         s.params.wet = 85.0;
         return true;
       }
       if (s.offset == 480 * 40) {
         s.params.bands[0].gain = -6.0;  // a paced redesign with a cross-fade
         s.params.bands[3] = band(BandType::Bell, 3000.0, 4.0, 3.0, 12, Placement::Side);
         return true;
       }
       if (s.offset == 480 * 120) s.p.listenRequest.exchange(1 << 4 | 0);
       if (s.offset == 480 * 160) {
         s.params.bypass = true;
         return true;
       }
       return false;
     },
     0xaf457742d316980aull},
    {"phase switch and re-prepare", 48000.0, 200, 72000,
     [](Step& s) {
       if (s.offset == 0) {
         s.params.bands[0] = band(BandType::Bell, 500.0, 6.0, 1.0);
         s.params.bands[1] = band(BandType::HighCut, 9000.0, 0.0, 0.71, 24);
         return true;
       }
       if (s.offset == 2000) {
         s.params.phaseMode = 1;
         return true;
       }
       // The idle timer posts once the fade-out is over.
       if (s.offset == 4000 && s.p.switchReady.load()) s.p.postedMode.exchange(1);
       if (s.offset == 12000) {
         s.params.phaseMode = 0;
         return true;
       }
       // The host stops and restarts processing in the middle of the fade-out.
       if (s.offset == 12400) {
         s.p.prepare(48000.0, 200);
         s.p.postedMode.exchange(0);
       }
       if (s.offset == 30000) {
         s.params.phaseMode = 1;  // no post: the switch times out and stays in Zero Latency
         return true;
       }
       return false;
     },
     0x1fdefee372c91b88ull},
    {"re-prepare while listening", 48000.0, 256, 30720,
     [](Step& s) {
       if (s.offset == 0) {
         s.params.bands[0] = band(BandType::Bell, 800.0, 7.0, 1.0, 12, Placement::Left);
         s.params.bands[1] = dynamicBand(BandType::HighShelf, 4000.0, 0.0, -6.0, 0);
         s.params.wet = 50.0;
         s.p.listenRequest.exchange(1 << 4 | 0);
         return true;
       }
       // The host restarts processing in the middle of a listening cross-fade.
       if (s.offset == 256 * 40) s.p.listenRequest.exchange(2 << 4 | 1);
       if (s.offset == 256 * 41) s.p.prepare(48000.0, 256);
       if (s.offset == 256 * 80) s.p.listenRequest.exchange(0);
       if (s.offset == 256 * 81) s.p.prepare(48000.0, 256);
       return false;
     },
     0x73d87e44e1d74532ull},
    {"recovery from a non-finite output", 48000.0, 300, 24000,
     [](Step& s) {
       if (s.offset == 9000) s.spike = 1e308;
       if (s.offset == 15000) s.spike = std::nan("");
       if (s.offset != 0) return false;
       s.params.phaseMode = 1;
       s.params.bands[0] = band(BandType::Bell, 100.0, 12.0, 0.5);
       s.params.bands[1] = dynamicBand(BandType::Bell, 2000.0, 3.0, -6.0, 0);
       s.params.wet = 60.0;
       s.p.listenRequest.exchange(2 << 4 | 0);
       return true;
     },
     0xf2846966b9820adbull},
};

TEST(SignalPath, EveryOutputBitIsAsItWas) {
  // The steady biquads run with fused multiply-adds and 256-bit passes (or 512-bit ones, to
  // the same bits) where the processor has them, and round otherwise without; the hashes are
  // those of that path.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx"))
    GTEST_SKIP() << "the hashes hold for processors with FMA and AVX";
  for (const Scene& scene : kScenes) {
    const uint64_t h = render(scene);
    EXPECT_EQ(h, scene.expected) << scene.name << ": 0x" << std::hex << h;
  }
}

}  // namespace
