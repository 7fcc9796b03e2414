// Cost of the built bundle per stereo frame, timed as a host runs it: "Orvane EQ.so" loaded
// by our test host, every block through IAudioProcessor::process with 32-bit float buffers at
// 48 kHz, blocks of 512 and 64. The input is the open-source peer harness's (peer-bench):
// uniform white noise of peak 0.25 with one fixed seed per channel, read block by block from
// long buffers without copies, into separate output buffers, FTZ/DAZ set by the host, 2 s of
// untimed warm-up; the figure is thread CPU time per frame. Cases: all bands off, the peer's
// 16 static Bells, and the processor benchmark's 16 Bells with dynamics on the sidechain
// (whose level swings by 30 dB ten times a second, so that the dynamics keep working).

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"
#include "dsp/Pi.h"
#include "dsp/bench/Scenes.h"
#include "plugin/Params.h"
#include "tests/support/Noise.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::BandField;
using orvane::BandParams;
using orvane::host::ParamChanges;
using orvane::host::Plugin;

constexpr double kRate = 48000.0;
constexpr int kNoiseSeconds = 4;
constexpr double kWarmUpSeconds = 2.0;

// The harness's noise: input q gets seed 12345·(q + 1).
std::vector<float> noise(int input, long frames) {
  std::vector<float> b(static_cast<size_t>(frames));
  orvane::test::Noise source(12345u * static_cast<uint32_t>(input + 1));
  for (float& v : b) v = static_cast<float>(0.25 * source.bipolar());
  return b;
}

void setPlain(Plugin& p, int id, double plain) {
  const ParamValue n = p.controller->plainParamToNormalized(static_cast<ParamID>(id), plain);
  if (p.controller->setParamNormalized(static_cast<ParamID>(id), n) != kResultOk) std::abort();
}

void setBands(Plugin& p, int scene) {
  const std::array<BandParams, orvane::kBandCount> bands = orvane::bench::bands(scene);
  for (int i = 0; i < orvane::kBandCount; ++i) {
    const BandParams& b = bands[i];
    const double values[orvane::kBandFieldCount] = {b.active ? 1.0 : 0.0,
                                                    static_cast<double>(b.type),
                                                    b.freq,
                                                    b.gain,
                                                    b.q,
                                                    0.0 /* slope: unused by Bells */,
                                                    static_cast<double>(b.placement),
                                                    b.dynamics ? 1.0 : 0.0,
                                                    b.threshold,
                                                    b.range,
                                                    b.ratio,
                                                    b.attack,
                                                    b.release,
                                                    static_cast<double>(b.sidechain)};
    for (int f = 0; f < orvane::kBandFieldCount; ++f)
      if (f != BandField::Slope) setPlain(p, orvane::paramOf(i, f), values[f]);
  }
}

void bundleBench(benchmark::State& state) {
  const int scene = static_cast<int>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const bool sidechain = scene == orvane::bench::DynamicSidechain;

  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // FTZ | DAZ, as the peer harness's host sets them
  auto plugin = std::make_unique<Plugin>();
  if (plugin->initialize() != kResultOk) {
    state.SkipWithError("the bundle did not initialise");
    return;
  }
  setBands(*plugin, scene);
  if (sidechain && plugin->component->activateBus(kAudio, kInput, 1, true) != kResultTrue) {
    state.SkipWithError("the sidechain bus did not activate");
    return;
  }
  if (!plugin->start(kRate, block, kSample32)) {
    state.SkipWithError("the bundle did not start");
    return;
  }

  const long frames = static_cast<long>(kNoiseSeconds * kRate);
  const long blocks = frames / block;
  std::vector<float> in[4];
  for (int q = 0; q < 4; ++q) in[q] = noise(q, frames);
  if (sidechain) {
    for (int q = 2; q < 4; ++q)
      for (long i = 0; i < frames; ++i)
        in[q][static_cast<size_t>(i)] *=
            static_cast<float>(0.05 + 0.9 * (0.5 + 0.5 * std::sin(2.0 * orvane::kPi * 10.0 *
                                                                  static_cast<double>(i) / kRate)));
  }
  std::vector<float> out[2] = {std::vector<float>(static_cast<size_t>(block)),
                               std::vector<float>(static_cast<size_t>(block))};

  float* mainIn[2];
  float* sideIn[2];
  float* mainOut[2] = {out[0].data(), out[1].data()};
  AudioBusBuffers inputs[2];
  AudioBusBuffers outputs[1];
  inputs[0].numChannels = 2;
  inputs[0].channelBuffers32 = mainIn;
  inputs[1].numChannels = sidechain ? 2 : 0;
  inputs[1].channelBuffers32 = sidechain ? sideIn : nullptr;
  outputs[0].numChannels = 2;
  outputs[0].channelBuffers32 = mainOut;
  ProcessContext context{};
  context.state = ProcessContext::kPlaying;
  context.sampleRate = kRate;
  ParamChanges changes(1, 1);  // hosts hand an empty list when nothing is automated
  ProcessData data;
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = block;
  data.numInputs = 2;
  data.numOutputs = 1;
  data.inputs = inputs;
  data.outputs = outputs;
  data.inputParameterChanges = &changes;
  data.processContext = &context;

  long k = 0;
  auto runBlock = [&] {
    const size_t offset = static_cast<size_t>(k * block);
    for (int c = 0; c < 2; ++c) {
      mainIn[c] = in[c].data() + offset;
      sideIn[c] = in[2 + c].data() + offset;
    }
    inputs[0].silenceFlags = inputs[1].silenceFlags = 0;
    context.projectTimeSamples += block;
    plugin->processor->process(data);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::DoNotOptimize(out[1].data());
    k = k + 1 == blocks ? 0 : k + 1;
  };
  for (long i = 0; i < static_cast<long>(kWarmUpSeconds * kRate) / block; ++i) runBlock();
  for (auto _ : state) runBlock();

  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * block * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const char* const names[] = {"all off", "the peer's 16 Bells", "16 dynamic Bells, sidechain"};
  state.SetLabel(names[scene == orvane::bench::AllOff ? 0 : sidechain ? 2 : 1]);
  plugin.reset();
  _mm_setcsr(csr);
}

void cases(benchmark::internal::Benchmark* b) {
  for (int scene :
       {orvane::bench::AllOff, orvane::bench::PeerBells, orvane::bench::DynamicSidechain})
    for (int block : {512, 64}) b->Args({scene, block});
}

BENCHMARK(bundleBench)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
