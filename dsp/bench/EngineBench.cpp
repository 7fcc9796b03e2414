// Cost of the zero-latency engine per stereo frame at 48 kHz, for host blocks of 512 and 64
// samples cut into processor chunks of at most 256: all bands off, 16 static Bells, 16 mixed
// bands with 96 dB/oct cuts, and 16 dynamic Bells driven by the external sidechain.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/ZeroLatencyEngine.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::kBandCount;

constexpr double kFs = 48000.0;

BandParams bell(int i) {
  BandParams b;
  b.active = true;
  b.type = BandType::Bell;
  b.freq = 30.0 * std::pow(2.0, 0.6 * i);
  b.gain = i % 2 ? 6.0 : -4.5;
  b.q = 0.7 + 0.2 * i;
  return b;
}

std::array<BandParams, kBandCount> scene(int kind) {
  std::array<BandParams, kBandCount> bands{};
  if (kind == 0) return bands;
  for (int i = 0; i < kBandCount; ++i) bands[i] = bell(i);
  if (kind == 2) {
    const int types[kBandCount] = {BandType::LowCut,   BandType::LowShelf, BandType::Bell,
                                   BandType::Notch,    BandType::Bell,     BandType::BandPass,
                                   BandType::Tilt,     BandType::Bell,     BandType::HighShelf,
                                   BandType::Bell,     BandType::LowShelf, BandType::Notch,
                                   BandType::Bell,     BandType::HighShelf, BandType::Bell,
                                   BandType::HighCut};
    for (int i = 0; i < kBandCount; ++i) {
      bands[i].type = types[i];
      bands[i].slope = 24;
    }
    bands[0].slope = bands[15].slope = 96;
    bands[0].freq = 25.0;
    bands[15].freq = 18000.0;
    bands[5].gain = 0.0;
  }
  if (kind == 3)
    for (BandParams& b : bands) {
      b.dynamics = true;
      b.sidechain = 1;
      b.threshold = -30.0;
      b.range = b.gain > 0 ? 6.0 : -6.0;
      b.attack = 5.0;
      b.release = 80.0;
    }
  return bands;
}

void engineBench(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush-to-zero and denormals-are-zero, as the block entry sets
  auto engine = std::make_unique<orvane::ZeroLatencyEngine>();
  engine->reset();
  engine->prepare(kFs);
  const std::array<BandParams, kBandCount> bands = scene(kind);
  const int length = 1 << 16;
  std::vector<double> inL(length), inR(length), sc(length);
  unsigned seed = 7;
  for (int i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    inL[i] = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.5;
    inR[i] = 0.8 * inL[i] + 0.1 * std::sin(i * 0.01);
    // A sidechain whose level swings by 30 dB every 100 ms keeps the dynamics moving.
    sc[i] = inL[i] * (0.05 + 0.9 * (0.5 + 0.5 * std::sin(2.0 * 3.14159265 * 10.0 * i / kFs)));
  }
  std::vector<double> l(block), r(block);
  const bool sidechain = kind == 3;
  int pos = 0;
  auto runBlock = [&]() {
    std::copy(inL.begin() + pos, inL.begin() + pos + block, l.begin());
    std::copy(inR.begin() + pos, inR.begin() + pos + block, r.begin());
    for (int p = 0; p < block; p += 256) {
      const int c = std::min(256, block - p);
      engine->process(bands, l.data() + p, r.data() + p, c,
                      sidechain ? sc.data() + pos + p : nullptr,
                      sidechain ? sc.data() + pos + p : nullptr, nullptr);
    }
    pos = (pos + block) % (length - block);
    benchmark::DoNotOptimize(l.data());
  };
  for (int i = 0; i < 48000 / block; ++i) runBlock();  // settle
  for (auto _ : state) runBlock();
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * block * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const char* const names[] = {"(a) all off", "(b) 16 static Bells", "(c) 16 mixed, 96 dB cuts",
                               "(d) 16 dynamic Bells, sidechain"};
  state.SetLabel(names[kind]);
  _mm_setcsr(csr);
}

BENCHMARK(engineBench)->ArgsProduct({{0, 1, 2, 3}, {512, 64}});

}  // namespace

BENCHMARK_MAIN();
