// CPU time of one full redraw of the editor, offscreen on Mesa's software renderer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "framework/graphics/IGraphicsOffscreen.h"
#include "plugin/OrvaneEQ.h"

static void fullFrame(benchmark::State& state) {
  setenv("ORVANE_PRESET_DIR", "", 1);
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  {
    iplug::igraphics::IGraphicsOffscreen graphics(plug, static_cast<int>(state.range(0)),
                                                  static_cast<int>(state.range(1)));
    if (!graphics.IsValid()) {
      state.SkipWithError("no offscreen OpenGL 3.3 context");
    } else {
      plug->layoutEditorIn(graphics);
      graphics.StepFrame();
      for (auto _ : state) {
        graphics.SetAllControlsDirty();
        graphics.StepFrame();
      }
    }
  }
  plug->release();
}
// Process CPU time: the software renderer draws on threads of its own.
BENCHMARK(fullFrame)->Args({1280, 720})->Args({800, 450})->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
