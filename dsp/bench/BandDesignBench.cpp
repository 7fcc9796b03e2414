// Cost of band design on the audio thread: per designBand and designBandEco call for each
// type at 48 and 192 kHz, and per digitalResponse evaluation.

#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"
#include "dsp/bench/Scenes.h"

namespace {

using orvane::BandParams;

const char* const kTypeNames[] = {"Bell",    "LowShelf", "HighShelf", "LowCut",
                                  "HighCut", "Notch",    "BandPass",  "Tilt"};

// A band in motion: the frequency moves a little on every call, as under a drag, so that
// nothing can be served from a previous result.
BandParams movingBand(int type, int i) {
  BandParams b;
  b.type = type;
  b.freq = 2000.0 * (1.0 + 0.001 * (i & 1023));
  b.gain = 7.5;
  b.q = 1.2;
  b.slope = 24;
  return b;
}

void designBandBench(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const double fs = static_cast<double>(state.range(1));
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(orvane::designBand(movingBand(type, i++), fs));
  state.SetLabel(kTypeNames[type]);
}

void designBandEcoBench(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const double fs = static_cast<double>(state.range(1));
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(orvane::designBandEco(movingBand(type, i++), fs, nullptr, false));
  state.SetLabel(kTypeNames[type]);
}

// Dynamics moving the gain of a fixed band: the node cache's case.
void designBandEcoNodesBench(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const double fs = static_cast<double>(state.range(1));
  orvane::GainNodes nodes;
  BandParams b = movingBand(type, 0);
  int i = 0;
  for (auto _ : state) {
    b.gain = -6.0 + 0.01 * (i++ % 1200);
    benchmark::DoNotOptimize(orvane::designBandEco(b, fs, &nodes, false));
  }
  state.SetLabel(kTypeNames[type]);
}

// The redesigns of the dynamic sidechain scene's 16 Bells as the zero-latency engine makes
// them once the settings rest: strict, each band with its own nodes and bell grid, the gain
// swept by the dynamics. Time per redesign.
void dynamicBellBench(benchmark::State& state) {
  const double fs = static_cast<double>(state.range(0));
  const auto scene = orvane::bench::bands(orvane::bench::DynamicSidechain);
  orvane::GainNodes nodes[orvane::kBandCount];
  orvane::BellGrid grids[orvane::kBandCount];
  int i = 0;
  for (auto _ : state) {
    const double depth = 0.5 + 0.5 * std::sin(0.0123 * i++);
    for (int k = 0; k < orvane::kBandCount; ++k) {
      BandParams b = scene[k];
      b.gain += b.range * depth;
      benchmark::DoNotOptimize(orvane::designBandEco(b, fs, &nodes[k], true, &grids[k]));
    }
  }
  state.SetItemsProcessed(state.iterations() * orvane::kBandCount);
}

void digitalResponseBench(benchmark::State& state) {
  BandParams b = movingBand(static_cast<int>(state.range(0)), 0);
  const orvane::BandDesign d = orvane::designBand(b, 48000.0);
  double f = 20.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvane::digitalResponse(d, f, 48000.0));
    f = f < 20000.0 ? f * 1.01 : 20.0;
  }
  state.SetLabel(kTypeNames[state.range(0)]);
}

void typesAndRates(benchmark::internal::Benchmark* bench) {
  for (int rate : {48000, 192000})
    for (int type = 0; type < 8; ++type) bench->Args({type, rate});
}

BENCHMARK(designBandBench)->Apply(typesAndRates);
BENCHMARK(designBandEcoBench)->Apply(typesAndRates);
BENCHMARK(designBandEcoNodesBench)
    ->Args({0, 48000})
    ->Args({1, 48000})
    ->Args({0, 192000})
    ->Args({1, 192000});
BENCHMARK(dynamicBellBench)->Arg(48000)->Arg(96000);
BENCHMARK(digitalResponseBench)->DenseRange(0, 7);

}  // namespace

BENCHMARK_MAIN();
