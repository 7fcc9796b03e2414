// ns per stereo frame of the natural-phase engine alone, by rate and placement mode, with the
// settings steady and with a redesign running all the time (a change every `interval`
// samples: each window holds one paced design and the previous design's cross-fade).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/NaturalPhaseEngine.h"

namespace orvane {
namespace {

BandParams band(int type, double freq, double gain, int placement) {
  BandParams b;
  b.active = true;
  b.type = type;
  b.freq = freq;
  b.gain = gain;
  b.q = 1.0;
  b.slope = 24;
  b.placement = placement;
  return b;
}

// Eight active bands; mode 1 moves one to Left, mode 2 one to Mid, mode 3 both.
void fillBands(BandParams* bands, int mode) {
  bands[0] = band(BandType::LowCut, 40, 0, Placement::Stereo);
  bands[1] = band(BandType::LowShelf, 120, 3, Placement::Stereo);
  bands[2] = band(BandType::Bell, 400, -4, Placement::Stereo);
  bands[3] = band(BandType::Bell, 1200, 2, mode & 1 ? Placement::Left : Placement::Stereo);
  bands[4] = band(BandType::Bell, 3500, 5, mode & 2 ? Placement::Mid : Placement::Stereo);
  bands[5] = band(BandType::Notch, 6000, 0, Placement::Stereo);
  bands[6] = band(BandType::HighShelf, 10000, -3, Placement::Stereo);
  bands[7] = band(BandType::HighCut, 18000, 0, Placement::Stereo);
}

void run(benchmark::State& state, bool redesign) {
  const double fs = static_cast<double>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  auto engine = std::make_unique<NaturalPhaseEngine>();
  engine->prepare(fs);
  BandParams bands[kBandCount];
  fillBands(bands, mode);
  const int interval = engine->interval();
  std::vector<double> left(interval), right(interval);
  for (int i = 0; i < interval; ++i) left[i] = right[i] = std::sin(0.01 * i);
  // Past the immediate design and one countdown.
  engine->process(bands, left.data(), right.data(), interval);
  engine->process(bands, left.data(), right.data(), interval);
  long frames = 0;
  bool flip = false;
  for (auto _ : state) {
    if (redesign) {
      flip = !flip;
      bands[2].gain = flip ? -5.0 : -4.0;
    }
    for (int o = 0; o < interval; o += 256) {
      const int n = std::min(256, interval - o);
      engine->process(bands, left.data() + o, right.data() + o, n);
    }
    benchmark::DoNotOptimize(left.data());
    frames += interval;
  }
  if (redesign && engine->mode() != mode) state.SkipWithError("wrong mode");
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void steady(benchmark::State& state) { run(state, false); }
void redesigning(benchmark::State& state) { run(state, true); }

void args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "mode"});
  for (int fs : {48000, 96000, 192000})
    for (int mode = 0; mode < 4; ++mode) b->Args({fs, mode});
}

BENCHMARK(steady)->Apply(args);
BENCHMARK(redesigning)->Apply(args);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
