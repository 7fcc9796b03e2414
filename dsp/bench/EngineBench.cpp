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
#include "dsp/bench/Scenes.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::kBandCount;

constexpr double kFs = 48000.0;

void engineBench(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush-to-zero and denormals-are-zero, as the block entry sets
  auto engine = std::make_unique<orvane::ZeroLatencyEngine>();
  engine->reset();
  engine->prepare(kFs);
  const std::array<BandParams, kBandCount> bands = orvane::bench::bands(kind);
  const int length = 1 << 16;
  const orvane::bench::Signals signals(length, kFs);
  const std::vector<double>&inL = signals.left, &inR = signals.right, &sc = signals.sidechain;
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
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const char* const names[] = {"(a) all off", "(b) 16 static Bells", "(c) 16 mixed, 96 dB cuts",
                               "(d) 16 dynamic Bells, sidechain"};
  state.SetLabel(names[kind]);
  _mm_setcsr(csr);
}

BENCHMARK(engineBench)->ArgsProduct({{0, 1, 2, 3}, {512, 64}});

}  // namespace

BENCHMARK_MAIN();
