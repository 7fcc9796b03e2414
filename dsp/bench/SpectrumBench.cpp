// Cost of one analyser tick (one FFT, smoothing, peak, widening and prefix sums) at each FFT
// size, with 25 ms of new samples pushed per tick as the editor does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dsp/Spectrum.h"

namespace {

void tick(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const bool visible = state.range(1) != 0;
  orvane::analyzer::Spectrum spectrum;
  spectrum.prepare(rate);
  const int perTick = static_cast<int>(rate * 0.025);
  std::vector<float> samples(static_cast<size_t>(perTick));
  uint32_t seed = 1;
  for (float& x : samples) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  orvane::analyzer::Settings settings;
  settings.peakHold = true;
  for (auto _ : state) {
    spectrum.push(samples.data(), perTick);
    spectrum.update(0.025, settings, visible);
    benchmark::DoNotOptimize(spectrum.smoothed.data());
  }
  state.SetLabel("N=" + std::to_string(spectrum.frames.size) + (visible ? " visible" : " hidden"));
}

}  // namespace

BENCHMARK(tick)
    ->ArgNames({"rate", "visible"})
    ->ArgsProduct({{48000, 96000, 192000}, {1, 0}})
    ->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
