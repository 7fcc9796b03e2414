/*
 * Turns the audio thread's frames into the pre, sidechain and post traces and draws them. Each
 * tick drains the ring into the spectra, rebuilds the column frequencies when the geometry or the
 * rate has changed, and converts levels to y values that replace the stored traces where they
 * differ. changedParts reads the column extents that tick leaves behind, so it must be called
 * before the next tick and with the same rect. draw changes nothing and paints the traces as tick
 * last stored them.
 */
#include "ui/AnalyzerView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/graphics/IGraphics.h"
#include "ui/GraphView.h"
#include "ui/TraceCurve.h"

namespace orvane::ui {

using iplug::igraphics::IColor;
using iplug::igraphics::IColorStop;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IPattern;

namespace {

struct Look {
  int r, g, b, fillAlpha, strokeAlpha;
};
// Indexed by Source, so the rows must stay in the order pre, sidechain, post. Alphas are out of
// 255.
constexpr Look kLooks[AnalyzerView::kSources] = {
    {39, 159, 179, 40, 90},
    {197, 140, 255, 45, 170},
    {53, 230, 255, 90, 200},
};

}  // namespace

AnalyzerView::AnalyzerView(analyzer::FrameRing& ring) : ring(ring) {}

bool AnalyzerView::tick(int64_t now, const Rect& rect, double warp, double sampleRate,
                        bool sidechainSeen, const analyzer::Settings& settings) {
  // Seconds since the previous tick, 0 on the first and at most 1, so a long pause does not
  // advance the spectra in one huge step.
  const double dt = lastTick ? std::min(double(now - lastTick) / 1e9, 1.0) : 0.0;
  lastTick = now;

  analyzer::Spectrum& post = spectra[kPost];
  const double prepared = post.frames.sampleRate;
  // A frozen display keeps its spectra through a sample rate change, unless none was prepared yet.
  // A rate of 0 or less prepares nothing.
  if (sampleRate > 0.0 && sampleRate != prepared && (!settings.freeze || prepared == 0.0))
    for (analyzer::Spectrum& s : spectra) s.prepare(sampleRate);

  chunk.resize(kChunkFrames);
  mono.resize(kChunkFrames);
  if (!ring.frames.empty()) {
    uint64_t taken = 0;
    // The cap is tested before each chunk: a long backlog takes 16 chunks of 4096 frames and
    // leaves the rest for the next tick.
    while (taken < kMaxFramesPerTick) {
      // Both counters keep running past the ring's size; the modulo below finds the slot.
      const uint64_t written = ring.written.load(std::memory_order_acquire);
      const uint64_t read = ring.read.load(std::memory_order_relaxed);
      const int n = int(std::min<uint64_t>(written - read, kChunkFrames));
      if (n == 0) break;
      for (int k = 0; k < n; ++k)
        chunk[k] = ring.frames[(read + uint64_t(k)) % analyzer::kRingFrames];
      // Stored after the copy, with release, so the slots are not given up while they are still
      // being read.
      ring.read.store(read + uint64_t(n), std::memory_order_release);
      taken += uint64_t(n);
      for (int j = 0; j < kSources; ++j) {
        for (int k = 0; k < n; ++k)
          mono[k] = j == kPre ? chunk[k].pre : j == kSidechain ? chunk[k].sidechain : chunk[k].post;
        // Frames for an unprepared spectrum are dropped, but the ring still empties.
        if (spectra[j].prepared()) spectra[j].push(mono.data(), n);
      }
    }
  }

  const double rate = post.frames.sampleRate;
  if (rect.x != lastX || rect.w != lastWidth || warp != lastWarp || rate != lastRate) {
    lastX = rect.x;
    lastWidth = rect.w;
    lastWarp = warp;
    lastRate = rate;
    // One column per whole pixel, at least 2: a width of 800.5 gives 800 columns, the last at u =
    // 799 / 800.5.
    const int count = std::max(int(rect.w), 2);
    frequencies.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      const double u = std::clamp(double(i) / rect.w, 0.0, 1.0);
      frequencies[size_t(i)] = axisFrequency(unwarped(u, warp));
    }
    // One column table serves all three spectra, which are prepared together at the same rate.
    post.columns(frequencies.data(), count, columns);
  }

  const bool visible[kSources] = {settings.pre, sidechainSeen && settings.sidechain, settings.post};
  bool changed = false;
  const size_t count = frequencies.size();
  changedLo.assign(count, std::numeric_limits<float>::infinity());
  changedHi.assign(count, -std::numeric_limits<float>::infinity());
  // Where a trace was and is now, column by column. An empty trace counts as lying on the
  // bottom, where a fill that appears or goes starts.
  auto reach = [&](const std::vector<float>& was, const std::vector<float>& now) {
    if (was == now) return;
    for (size_t i = 0; i < count; ++i) {
      const float a = i < was.size() ? was[i] : rect.bottom();
      const float b = i < now.size() ? now[i] : rect.bottom();
      changedLo[i] = std::min({changedLo[i], a, b});
      changedHi[i] = std::max({changedHi[i], a, b});
    }
  };
  for (int j = 0; j < kSources; ++j) {
    spectra[j].update(dt, settings, visible[j]);
    // Cleared first, so a source that is hidden or unprepared compares as an empty trace and its
    // old one goes.
    scratchMain.clear();
    scratchPeak.clear();
    if (visible[j] && spectra[j].prepared()) {
      trace(rect, j, settings, false, scratchMain);
      if (settings.peakHold) trace(rect, j, settings, true, scratchPeak);
    }
    if (scratchMain != traces[j].main || scratchPeak != traces[j].peak) {
      // Must run before the swaps, which put the new trace in place of the old. The old buffers
      // then serve as scratch for the next source.
      reach(traces[j].main, scratchMain);
      reach(traces[j].peak, scratchPeak);
      std::swap(scratchMain, traces[j].main);
      std::swap(scratchPeak, traces[j].peak);
      changed = true;
    }
  }
  return changed;
}

std::vector<Rect> AnalyzerView::changedParts(const Rect& rect) const {
  // Below every trace each fill is the gradient at that height whatever the traces' shape, so
  // only the pixels near where a trace was or is now change. A 1-pixel stroke's mitred join
  // reaches at most 10 half widths (each 1 px with its fringe) beyond its point, nearly
  // straight up or down, and a segment's stroke a pixel into the columns beside it.
  constexpr int kGroup = 16;
  constexpr int kBeside = 2;
  constexpr float kReach = 12.0f;
  std::vector<Rect> parts;
  const int n = int(changedLo.size());
  for (int first = 0; first < n; first += kGroup) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    // The group from 16 covers columns 16 to 31 but looks at 14 to 33, because strokes spill
    // sideways.
    for (int i = std::max(0, first - kBeside); i < std::min(n, first + kGroup + kBeside); ++i) {
      lo = std::min(lo, changedLo[size_t(i)]);
      hi = std::max(hi, changedHi[size_t(i)]);
    }
    // Extents of 100.25 to 140.5 give 88 to 153 before the limits of rect apply.
    const float top = std::max(rect.y, std::floor(lo - kReach));
    const float bottom = std::min(rect.bottom(), std::ceil(hi + kReach));
    const float left = rect.x + float(first);
    const float right = std::min(rect.right(), left + float(kGroup));
    // A group without changes has lo = +inf and hi = -inf, so it ends up with bottom above top and
    // is skipped.
    if (!(bottom > top) || !(right > left)) continue;
    parts.push_back(Rect{left, top, right - left, bottom - top});
  }
  return parts;
}

void AnalyzerView::trace(const Rect& rect, int source, const analyzer::Settings& settings,
                         bool peak, std::vector<float>& out) const {
  spectra[source].levels(columns, settings, out, peak);
  const double range = analyzer::kRangeDb[std::min<int>(settings.range, 2)];
  bool aboveFloor = false;
  for (float& v : out) {
    // 0 dB or more lands on the top edge, -range or less on the bottom. With a range of 60 over
    // 300 pixels, -15 gives c = 0.25 and y = rect.y + 75.
    const double c = std::clamp(-double(v) / range, 0.0, 1.0);
    if (c < 1.0) aboveFloor = true;
    // Quarter-pixel steps let tiny level changes compare equal in tick, which then reports no
    // change.
    v = rect.y + float(std::round(4.0 * c * rect.h) / 4.0);
  }
  // A trace lying wholly on the floor becomes empty, which draw skips.
  if (!aboveFloor) out.clear();
}

void AnalyzerView::fill(IGraphics& g, const Rect& rect, const std::vector<float>& t,
                        const IColor& colour) const {
  const std::vector<float> bottom(t.size(), rect.bottom());
  IColor clear = colour;
  clear.A = 0;
  // The gradient spans rect, not the trace, so a pixel's colour depends on its height alone.
  // changedParts relies on this.
  fillBetween(g, rect.x, t.data(), bottom.data(), int(t.size()),
              IPattern::CreateLinearGradient(rect.x, rect.y, rect.x, rect.bottom(),
                                             {IColorStop(colour, 0.f), IColorStop(clear, 1.f)}));
}

void AnalyzerView::draw(IGraphics& g, const Rect& rect) const {
  for (int j = 0; j < kSources; ++j) {
    const Look& look = kLooks[j];
    const Trace& t = traces[j];
    if (!t.main.empty()) {
      fill(g, rect, t.main, IColor(look.fillAlpha, look.r, look.g, look.b));
      tracePath(g, rect.x, t.main.data(), int(t.main.size()));
      g.PathStroke(IPattern(IColor(look.strokeAlpha, look.r, look.g, look.b)), 1.f);
    }
    if (!t.peak.empty()) {
      tracePath(g, rect.x, t.peak.data(), int(t.peak.size()));
      // The peak line has half the main line's opacity and no fill: 45 against 90 for pre.
      g.PathStroke(IPattern(IColor(look.strokeAlpha / 2, look.r, look.g, look.b)), 1.f);
    }
  }
}

}  // namespace orvane::ui
