// CPU time of the editor's frames, offscreen on Mesa's software renderer, and of the analyser's
// work per 25 ms tick.
//
// "repainted" is the share of the window a frame repaints on average (frames that draw nothing
// count as 0). Each frame benchmark runs twice: "main thread" is the CPU time of the thread that
// runs the editor (frame tick, curve updates, path building and NanoVG's tessellation: the editor's
// own work on the host's main thread); "process" adds the software rasteriser's threads.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bundle/OrvaneEQ.h"
#include "framework/graphics/IGraphicsOffscreen.h"
#include "plugin/FrameRing.h"
#include "plugin/Params.h"
#include "ui/AnalyzerView.h"
#include "ui/graph/CurveSet.h"

namespace {

using iplug::igraphics::IGraphicsOffscreen;

// Six bands of a typical mix setting, band 3 (a Bell at 2.6 kHz, +4.5 dB) the one dragged.
void setBands(OrvaneEQ& plug) {
  struct Setting {
    int band, field;
    double value;
  } settings[] = {
      {0, 0, 1},   {0, 1, 3},   {0, 2, 35},   {0, 5, 3},  {1, 0, 1},   {1, 1, 1}, {1, 2, 110},
      {1, 3, 3},   {2, 0, 1},   {2, 2, 340},  {2, 3, -4}, {2, 4, 1.6}, {3, 0, 1}, {3, 2, 2600},
      {3, 3, 4.5}, {3, 4, 0.9}, {3, 7, 1},    {3, 9, -6}, {4, 0, 1},   {4, 1, 2}, {4, 2, 9000},
      {4, 3, 2.5}, {5, 0, 1},   {5, 2, 6200}, {5, 3, -3}, {5, 4, 4},   {5, 6, 4},
  };
  for (const Setting& s : settings) plug.GetParam(orvane::paramOf(s.band, s.field))->Set(s.value);
}

// Deterministic noise, a frame's worth of samples at 44.1 kHz per editor frame.
struct Noise {
  static constexpr int kBlock = 735;
  Noise() {
    for (auto& c : in) c.assign(kBlock, 0.0);
    for (auto& c : out) c.assign(kBlock, 0.0);
  }
  void play(OrvaneEQ& plug) {
    for (int i = 0; i < kBlock; ++i) {
      state = state * 1664525u + 1013904223u;
      in[0][size_t(i)] = in[1][size_t(i)] = (double(state >> 8) / double(1u << 24) - 0.5) * 0.5;
    }
    double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[2] = {out[0].data(), out[1].data()};
    plug.ProcessBlock(inputs, outputs, kBlock);
  }
  std::vector<double> in[4], out[2];
  uint32_t state = 1u;
};

// PanelShown: band 3 selected and nothing else changing (the panel's tick alone); PanelKnob:
// the panel's FREQ knob dragged a pixel up or down every frame; AnalyserRedraw: noise playing
// and every frame drawn in full; AnalyserFlat: noise playing through the default setting, no
// band in use (the editor as a host first opens it).
enum class Load {
  FullRedraw,
  Nothing,
  Analyser,
  Drag,
  PanelShown,
  PanelKnob,
  AnalyserRedraw,
  AnalyserFlat
};

using iplug::igraphics::ERenderer;

void editorFrame(benchmark::State& state, Load load, ERenderer renderer) {
  setenv("ORVANE_PRESET_DIR", "", 1);
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  if (load != Load::AnalyserFlat) setBands(*plug);
  {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    IGraphicsOffscreen graphics(plug, width, height, renderer);
    if (!graphics.IsValid()) {
      state.SkipWithError("no offscreen OpenGL 3.3 context");
    } else {
      plug->OnReset();
      plug->layoutEditorIn(graphics);
      plug->OnUIOpen();
      graphics.StepFrame();
      Noise noise;
      // Band 3's node at warp 0: x from its frequency, y from its gain (dB range 12).
      const float graphW = float(width - 94), graphH = float(height - 32);
      const float nodeX = graphW * float(std::log(2600.0 / 15.0) / std::log(2000.0));
      const float nodeY = 32.0f + (0.5f - 0.45f * 4.5f / 12.0f) * graphH;
      if (load == Load::Drag) {
        graphics.MouseDown(nodeX, nodeY);
        graphics.StepFrame();
      }
      // The panel of a Bell with dynamics (990 x 213 units) at the bottom of the graph; FREQ's
      // knob centred at (93, 107) units, pressed below its value text.
      const float s =
          0.63f +
          0.66f *
              (std::fmin(std::fmax(std::fmin(float(width) / 1280.f, float(height) / 720.f), 0.7f),
                         1.2f) -
               0.7f);
      const float knobX = (graphW - 990.f * s) / 2.f + 93.f * s;
      const float knobY = 32.f + graphH - 18.f - 213.f * s + (107.f + 40.f) * s;
      float knobOffset = 0.0f;
      bool moved = false;
      if (load == Load::PanelKnob || load == Load::PanelShown) {
        graphics.Click(nodeX, nodeY);  // selects band 3
        graphics.StepFrame(400);
      }
      if (load == Load::PanelKnob) {
        graphics.MouseDown(knobX, knobY);
        graphics.StepFrame();
      }
      int64_t drawn = 0, frames = 0;
      double repainted = 0.0;  // pixels
      float offset = 0.0f;
      for (auto _ : state) {
        if (load == Load::FullRedraw || load == Load::AnalyserRedraw)
          graphics.SetAllControlsDirty();
        if (load == Load::Analyser || load == Load::AnalyserRedraw || load == Load::AnalyserFlat) {
          state.PauseTiming();
          noise.play(*plug);
          state.ResumeTiming();
        }
        if (load == Load::Drag) {
          offset = offset > 0.0f ? -1.0f : 1.0f;
          graphics.MouseMove(nodeX + offset, nodeY, iplug::IMouseMod(true));
        }
        if (load == Load::PanelKnob) {
          knobOffset = knobOffset < 0.0f ? 0.0f : -1.0f;
          graphics.MouseMove(knobX, knobY + knobOffset, iplug::IMouseMod(true));
          moved = moved || plug->GetParam(orvane::paramOf(3, 2))->Value() != 2600.0;
        }
        if (graphics.StepFrame()) {
          ++drawn;
          for (const iplug::igraphics::IRECT& r : graphics.GetFrameRepainted())
            repainted += double(r.W()) * double(r.H());
        }
        ++frames;
      }
      if (load == Load::Drag) graphics.MouseUp(nodeX, nodeY);
      if (load == Load::PanelKnob) {
        // 1 when the drag reached the band's frequency (the knob is where it was computed).
        state.counters["moved"] = moved ? 1.0 : 0.0;
        graphics.MouseUp(knobX, knobY);
      }
      state.counters["drawn"] = benchmark::Counter(double(drawn) / double(frames ? frames : 1));
      // The share of the window repainted per frame (drawn or not).
      state.counters["repainted"] = benchmark::Counter(
          repainted / (double(width) * double(height)) / double(frames ? frames : 1));
    }
  }
  plug->release();
}

// The analyser alone: 25 ms of frames at 44.1 kHz into the ring, then one tick at the default
// graph width.
void analyzerTick(benchmark::State& state) {
  orvane::analyzer::FrameRing ring;
  ring.openForEditor();
  orvane::ui::AnalyzerView view(ring);
  const orvane::ui::Rect area{0, 32, 1186, 688};
  orvane::analyzer::Settings settings;
  settings.peakHold = state.range(0) != 0;
  const int frames = 1102;
  std::vector<double> a(static_cast<size_t>(frames)), b(static_cast<size_t>(frames));
  uint32_t seed = 1u;
  int64_t now = 1000000000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < frames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      a[size_t(i)] = b[size_t(i)] = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.5;
    }
    const double* in[2] = {a.data(), b.data()};
    double* out[2] = {a.data(), b.data()};
    ring.publish(out, ring.capture(in, in, frames), true);
    state.ResumeTiming();
    now += orvane::ui::AnalyzerView::kTickNs;
    benchmark::DoNotOptimize(view.tick(now, area, 0.0, 44100.0, true, settings));
  }
}

// The curve updates alone, six bands at the default width: a dragged band's curves and the
// total (range 0), or every curve after the width or warp changed (range 1).
void curveUpdate(benchmark::State& state) {
  setenv("ORVANE_PRESET_DIR", "", 1);
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  setBands(*plug);
  orvane::ui::CurveSet curves;
  orvane::ui::CurveSet::Inputs in;
  in.params = orvane::paramsFrom([plug](int id) { return plug->GetParam(id)->Value(); });
  in.sampleRate = 44100.0;
  in.area = orvane::ui::Rect{0, 32, 1186, 688};
  curves.set(in);
  curves.compute();
  const bool everything = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) {
    ++i;
    if (everything)
      in.warp = (i & 1) ? 0.01 : 0.0;
    else
      in.params.bands[3].freq = 2600.0 + (i & 1);
    curves.set(in);
    curves.compute();
    benchmark::DoNotOptimize(curves.totalDb.data());
  }
  plug->release();
}

}  // namespace

#define EDITOR_FRAME(name, load)                                          \
  BENCHMARK_CAPTURE(editorFrame, name##_mainThread, load, ERenderer::Own) \
      ->Args({1280, 720})                                                 \
      ->Args({800, 450})                                                  \
      ->Unit(benchmark::kMicrosecond);                                    \
  BENCHMARK_CAPTURE(editorFrame, name##_process, load, ERenderer::Own)    \
      ->Args({1280, 720})                                                 \
      ->Args({800, 450})                                                  \
      ->MeasureProcessCPUTime()                                           \
      ->UseRealTime()                                                     \
      ->Unit(benchmark::kMicrosecond)

// The graphics layer's renderer against NanoVG's stock GL3 back end, the whole process's CPU
// time per fully drawn frame with the analyser running.
#define RENDERER_FRAME(name, renderer)                                                  \
  BENCHMARK_CAPTURE(editorFrame, analyserRedraw_##name, Load::AnalyserRedraw, renderer) \
      ->Args({1280, 720})                                                               \
      ->Args({1920, 1080})                                                              \
      ->MeasureProcessCPUTime()                                                         \
      ->UseRealTime()                                                                   \
      ->Unit(benchmark::kMicrosecond)

EDITOR_FRAME(fullRedraw, Load::FullRedraw);
EDITOR_FRAME(nothingChanged, Load::Nothing);
EDITOR_FRAME(analyserRunning, Load::Analyser);
EDITOR_FRAME(analyserFlat, Load::AnalyserFlat);
EDITOR_FRAME(nodeDragged, Load::Drag);
EDITOR_FRAME(panelShown, Load::PanelShown);
EDITOR_FRAME(panelKnobDragged, Load::PanelKnob);
RENDERER_FRAME(ownRenderer, ERenderer::Own);
RENDERER_FRAME(stockRenderer, ERenderer::StockGL3);
BENCHMARK(curveUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(analyzerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
