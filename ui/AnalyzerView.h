#pragma once
// The spectra behind the curves: drains the audio thread's analyser frames, advances the pre,
// sidechain and post spectra and turns their levels into one y per graph column. Main thread
// only; the one reader of the frame ring.

#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/Spectrum.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "plugin/FrameRing.h"
#include "records/AnalyzerSettings.h"
#include "ui/Rect.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace orvane::ui {

class AnalyzerView {
 public:
  enum Source { kPre = 0, kSidechain = 1, kPost = 2, kSources = 3 };
  // The display tick runs tick this often at most.
  static constexpr int64_t kTickNs = 25000000;
  static constexpr int kChunkFrames = 4096;
  static constexpr uint64_t kMaxFramesPerTick = 65536;

  explicit AnalyzerView(analyzer::FrameRing& ring);
  AnalyzerView(const AnalyzerView&) = delete;
  AnalyzerView& operator=(const AnalyzerView&) = delete;

  // nowNs is the editor's steady clock. True when a trace changed.
  bool tick(int64_t nowNs, const Rect& rect, double warp, double sampleRate, bool sidechainSeen,
            const analyzer::Settings& settings);
  // The parts of rect the last tick changed, in groups of columns: around where each trace it
  // replaced was and where its new one is; none when no trace changed.
  std::vector<Rect> changedParts(const Rect& rect) const;
  // Whether the display tick should tick now.
  bool due(int64_t nowNs) const { return lastTick == 0 || nowNs - lastTick >= kTickNs; }
  void trace(const Rect& rect, int source, const analyzer::Settings& settings, bool peak,
             std::vector<float>& out) const;
  void draw(iplug::igraphics::IGraphics& g, const Rect& rect) const;
  void fill(iplug::igraphics::IGraphics& g, const Rect& rect, const std::vector<float>& trace,
            const iplug::igraphics::IColor& colour) const;

  struct Trace {
    std::vector<float> main, peak;
  };

  analyzer::FrameRing& ring;
  analyzer::Spectrum spectra[kSources];
  Trace traces[kSources];
  std::vector<float> scratchMain, scratchPeak;
  analyzer::Spectrum::Columns columns;
  float lastX = -1.0f, lastWidth = -1.0f;
  double lastWarp = 0.0, lastRate = -1.0;
  std::vector<analyzer::Frame> chunk;
  std::vector<float> mono;
  std::vector<double> frequencies;
  int64_t lastTick = 0;
  // Per column, the least and the greatest y of the traces the last tick replaced and made;
  // +inf and -inf where none changed.
  std::vector<float> changedLo, changedHi;
};

}  // namespace orvane::ui
