#pragma once
// The two sliders on the graph (tags 16 and 17): the frequency warp and the dB range. They write
// the view settings directly: no parameter, no host gesture.

#include "framework/graphics/IControl.h"
#include "plugin/ViewSettings.h"

namespace orvane::ui {

class Graph;

class GraphSlider : public iplug::igraphics::IControl {
 public:
  enum class Kind { Warp = 0, Range = 1 };

  GraphSlider(const iplug::igraphics::IRECT& bounds, Kind kind, ViewSettings& settings,
              const Graph& graph);

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  // Nodes and the range handle over the slider take the press.
  bool IsHit(float x, float y) const override;
  // A setting changed elsewhere (a restored state) redraws the slider.
  bool IsDirty() override;

  double valueAt(float x, float y) const;

 private:
  std::atomic<double>& setting() const;
  void write(double v);
  double minimum() const { return kind == Kind::Warp ? -1.0 : 6.0; }
  double maximum() const { return kind == Kind::Warp ? 1.0 : 30.0; }
  double defaultValue() const { return kind == Kind::Warp ? 0.0 : 12.0; }

  Kind kind;
  ViewSettings* settings;
  const Graph& graph;
  double lastDrawn = 0.0;
  bool dragging = false;
  // Not clamped: past an end, the pointer comes back as far before the setting moves again.
  double value = 0.0;
};

}  // namespace orvane::ui
