// Cost of the whole signal path (orvane::Processor) per stereo frame, for host blocks of 512
// and 64 samples at 48 kHz: all bands off, 16 static Bells (also the peer's 16 Bells, which the
// bundle benchmark times too), 16 mixed bands with 96 dB/oct cuts,
// 16 dynamic Bells driven by the external sidechain, 16 bands kept moving by an automated Gain
// Scale (also at 192 kHz, with the share of one core it takes in real time), and one band soloed.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/Listener.h"
#include "dsp/Processor.h"
#include "dsp/bench/Scenes.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::kBandCount;
using orvane::Params;
using orvane::Processor;

// The shared scenes, then 16 Bells and the mixed scene with Gain Scale automated, and one
// band of the 16 Bells soloed.
enum Kind : int {
  AllOff = orvane::bench::AllOff,
  StaticBells = orvane::bench::StaticBells,
  Mixed = orvane::bench::Mixed,
  DynamicSidechain = orvane::bench::DynamicSidechain,
  ScaledBells = 4,
  ScaledMixed = 5,
  Solo = 6,
  PeerBells = orvane::bench::PeerBells,
};

constexpr int kSoloBand = 5;

Params scene(int kind) {
  Params p;
  const int shared = kind == ScaledBells || kind == Solo ? StaticBells
                     : kind == ScaledMixed               ? Mixed
                                                         : kind;
  p.bands = orvane::bench::bands(shared);
  return p;
}

void processorBench(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const double fs = static_cast<double>(state.range(2));
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush-to-zero and denormals-are-zero, as the block entry sets
  auto processor = std::make_unique<Processor>();
  const Params base = scene(kind);
  processor->prepare(fs, block);
  processor->postedMode.exchange(base.phaseMode);
  processor->takeSnapshot(base);
  if (kind == Solo) processor->listenRequest.exchange((orvane::Listen::Solo << 4) | kSoloBand);

  const int length = 1 << 16;
  const orvane::bench::Signals signals(length, fs);
  const std::vector<double>&inL = signals.left, &inR = signals.right, &sc = signals.sidechain;
  std::vector<double> l(block), r(block);
  const bool sidechain = kind == DynamicSidechain;
  const bool automated = kind == ScaledBells || kind == ScaledMixed;
  int pos = 0;
  long blocks = 0;
  int quietBlocks = 0;
  auto runBlock = [&]() {
    if (automated) {
      // A host sweeping Gain Scale between 50 % and 150 % once every 4 s.
      Params p = base;
      const double t = static_cast<double>(blocks) * block / fs;
      p.gainScale = 100.0 + 50.0 * std::sin(2.0 * orvane::kPi * t / 4.0);
      processor->takeSnapshot(p);
    } else if (quietBlocks++ >= 63) {
      // The block entry takes a fresh snapshot every 64 blocks even when nothing changed.
      quietBlocks = 0;
      processor->takeSnapshot(base);
    }
    const double* in[2] = {inL.data() + pos, inR.data() + pos};
    const double* side[2] = {sc.data() + pos, sc.data() + pos};
    double* out[2] = {l.data(), r.data()};
    processor->process(in, out, block, sidechain ? side : nullptr);
    pos = (pos + block) % (length - block);
    ++blocks;
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  };
  for (long i = 0; i < static_cast<long>(fs) / block; ++i) runBlock();  // settle for 1 s
  for (auto _ : state) runBlock();
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (automated)
    state.counters["core_fraction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / fs,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const char* const names[] = {"(a) all off",
                               "(b) 16 static Bells",
                               "(c) 16 mixed, 96 dB cuts",
                               "(d) 16 dynamic Bells, sidechain",
                               "(e) 16 Bells, Gain Scale automated",
                               "(e) 16 mixed, 96 dB cuts, Gain Scale automated",
                               "(f) (b) with band 5 soloed",
                               "(g) the peer's 16 Bells: Q 1, +-6 dB, 30 Hz-15 kHz"};
  state.SetLabel(std::string(names[kind]) + (fs == 48000.0 ? "" : ", 192 kHz"));
  _mm_setcsr(csr);
}

void cases(benchmark::internal::Benchmark* b) {
  for (int kind :
       {AllOff, StaticBells, Mixed, DynamicSidechain, ScaledBells, ScaledMixed, Solo, PeerBells})
    for (int rate : {48000, 192000})
      for (int block : {512, 64})
        if (rate == 48000 || kind == ScaledBells || kind == ScaledMixed)
          b->Args({kind, block, rate});
}

BENCHMARK(processorBench)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
