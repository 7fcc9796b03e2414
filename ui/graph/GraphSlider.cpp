/*
 * Maps pointer positions to the warp or the dB range in the shared view settings and draws the
 * knob at the stored value. A press sets an unclamped working value, drags add to it, and write()
 * clamps it into the atomic setting. The graph is only consulted for hit tests.
 */
#include "ui/graph/GraphSlider.h"

#include <algorithm>

#include "framework/graphics/IGraphics.h"
#include "ui/graph/Graph.h"
#include "ui/Palette.h"

namespace orvane::ui {

using iplug::IMouseMod;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

GraphSlider::GraphSlider(const IRECT& bounds, Kind kind, ViewSettings& settings, const Graph& graph)
    : IControl(bounds), kind(kind), settings(&settings), graph(graph) {
  lastDrawn = setting().load();
}

std::atomic<double>& GraphSlider::setting() const {
  return kind == Kind::Warp ? settings->warp : settings->dbRange;
}

void GraphSlider::write(double v) {
  setting().exchange(std::clamp(v, minimum(), maximum()));
  SetDirty(false);
}

// Inverse of the knob position in Draw, with 8 px left free at both ends. The middle of the warp
// slider gives 0; the range runs from 6 at the bottom to 30 at the top. The result is not clamped.
double GraphSlider::valueAt(float x, float y) const {
  const IRECT& r = mRECT;
  if (kind == Kind::Warp) return (double(x) - r.L - 8.0) / (r.W() - 16.0) * 2.0 - 1.0;
  return (r.B - 8.0 - double(y)) / (r.H() - 16.0) * 24.0 + 6.0;
}

void GraphSlider::OnMouseDown(float x, float y, const IMouseMod& mod) {
  dragging = mod.L;
  if (!dragging) return;
  // With Shift the current value is the start, so a fine drag begins without a jump.
  value = mod.S ? setting().load() : valueAt(x, y);
  write(value);
}

void GraphSlider::OnMouseUp(float, float, const IMouseMod&) { dragging = false; }

void GraphSlider::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  if (!dragging) return;
  // Subtracting two positions cancels the offset and leaves the change alone: on a range slider
  // 256 px high, 10 px upwards are 1 dB.
  const double change = valueAt(mRECT.L + dX, mRECT.T + dY) - valueAt(mRECT.L, mRECT.T);
  value += change * (mod.S ? 0.1 : 1.0);
  write(value);
}

void GraphSlider::OnMouseDblClick(float, float, const IMouseMod& mod) {
  // Movement after the double click must not overwrite the default.
  dragging = false;
  if (mod.L) write(defaultValue());
}

bool GraphSlider::IsHit(float x, float y) const {
  if (!mRECT.Contains(x, y)) return false;
  const GraphView v = graph.view();
  return graph.gestures.nodeAt(x, y, v) < 0 && !graph.gestures.onRangeHandle(x, y, v);
}

bool GraphSlider::IsDirty() {
  if (setting().load() != lastDrawn) SetDirty(false);
  return IControl::IsDirty();
}

void GraphSlider::Draw(IGraphics& g) {
  const double v = setting().load();
  // Remembered so that IsDirty() can tell when the setting no longer matches the screen.
  lastDrawn = v;
  const IRECT& r = mRECT;
  const float cx = (r.L + r.R) / 2.0f;
  const float cy = (r.T + r.B) / 2.0f;
  const IRECT track = kind == Kind::Warp ? IRECT(r.L, cy - 8.0f, r.R, cy + 8.0f)
                                         : IRECT(cx - 8.0f, r.T, cx + 8.0f, r.B);
  g.FillRoundRect(kControlColour, track, 5.0f);
  g.DrawRoundRect(kControlOutlineColour,
                  IRECT(track.L + 0.5f, track.T + 0.5f, track.R - 0.5f, track.B - 0.5f), 5.0f,
                  nullptr, 1.0f);
  float kx, ky;
  if (kind == Kind::Warp) {
    g.DrawLine(kLabelGreyColour, cx, cy - 4.0f, cx, cy + 4.0f, nullptr, 1.0f);
    kx = r.L + 8.0f + float((v + 1.0) / 2.0) * (r.W() - 16.0f);
    ky = cy;
  } else {
    kx = cx;
    ky = r.B - 8.0f - float((v - 6.0) / 24.0) * (r.H() - 16.0f);
  }
  g.FillCircle(kAmberColour.WithAlpha(70), kx, ky, 7.0f);
  g.FillCircle(kAmberColour, kx, ky, 4.5f);
}

}  // namespace orvane::ui
