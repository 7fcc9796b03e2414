#pragma once
// The EQ graph (tag 1): the sixteen bands as nodes over the warped frequency axis, the
// pointer's gestures on them, and the grid, analyser traces and curves behind them. The node
// layer draws the nodes above everything attached between the two.

#include <vector>

#include "dsp/Processor.h"
#include "framework/graphics/IControl.h"
#include "plugin/ViewSettings.h"
#include "ui/AnalyzerView.h"
#include "ui/graph/CurveSet.h"
#include "ui/EditorModel.h"
#include "ui/GraphView.h"
#include "ui/NodeGeometry.h"
#include "ui/graph/NodeGestures.h"

namespace orvane::ui {

class Graph : public iplug::igraphics::IControl, public NodeGeometry {
 public:
  Graph(const iplug::igraphics::IRECT& bounds, EditorModel& model, ViewSettings& settings,
        GainChanges& gainChanges, AnalyzerView& analyzer);
  // A drag still holding host gestures ends them: the editor may close mid-drag.
  ~Graph() override;

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnAttached() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  bool notes() const override;
  NodePoint nodeCentre(int band) const override;

  // The view as of the last read.
  GraphView view() const;
  void refresh();
  // Once per frame: marks the graph dirty when the analyser changed, or anything it shows.
  void follow(bool changed, bool analyserTicked);
  void hoverAt(float x, float y);
  void ghostAt(bool visible, float x, float y);
  float ghostStrength() const;
  // Takes the settings, the snapshot and the live gain changes; true when something visible
  // changed.
  bool read();
  // One y per value, clamped to at most 10 px outside the area.
  std::vector<float> ys(const Rect& area, const std::vector<double>& curve) const;
  void drawNode(iplug::igraphics::IGraphics& g, int band) const;

  // What the node layer draws, refreshed by read.
  struct Display {
    bool inUse = false, active = false;
    int type = 0;
    double freq = 0.0, gain = 0.0;
    int placement = 0;
    bool dynamicsShown = false;
    double range = 0.0, dynGain = 0.0;
    bool operator==(const Display& o) const {
      return inUse == o.inUse && active == o.active && type == o.type && freq == o.freq &&
             gain == o.gain && placement == o.placement && dynamicsShown == o.dynamicsShown &&
             range == o.range && dynGain == o.dynGain;
    }
  };

  EditorModel& model;
  ViewSettings& settings;
  GainChanges& gainChanges;
  AnalyzerView& analyzer;
  NodeGestures gestures;
  CurveSet curves;
  Display display[kBandCount];

 private:
  void drawGrid(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  void drawSoloShade(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  void drawBands(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  void drawTotals(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  void drawGhost(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  void drawNoteStrip(iplug::igraphics::IGraphics& g, const GraphView& v) const;
  // Some other band than this one is soloed.
  bool fadedFor(int band) const { return model.soloBand >= 0 && model.soloBand != band; }

  double warp = 0.0;
  double dbRange = 12.0;
  bool notesShown = false;
  bool showAllRanges = false;
  bool analyserTicked = false;
  int lastSolo = -1;
  int lastSelected = -1;
  int lastHovered = -1;
  bool ghostVisible = false;
  float ghostX = 0.0f, ghostY = 0.0f;
  float hoverX = 0.0f, hoverY = 0.0f;
  CurveSet::Inputs inputs;
};

}  // namespace orvane::ui
