#pragma once
// The band panel's interaction state: which band it shows, where it stands, and the drags a
// press started (a knob's, the SLOPE bar's, the body's).

#include "plugin/ParamAccess.h"
#include "ui/EditorModel.h"
#include "ui/KnobDrag.h"
#include "ui/NodeGeometry.h"
#include "ui/panel/PanelLayout.h"

namespace orvane::ui {

struct PanelSession {
  PanelSession(EditorModel& model, const NodeGeometry& geometry, BandEdits& edits)
      : model(model), geometry(geometry), edits(edits) {
    drag.edits = &edits;
    drag.access = edits.access;
  }

  // One host gesture batch of one value.
  void edit(int id, double value);
  // Ends the knob's and the slope's open gestures and forgets a body drag: whatever a press
  // started ends with the press, the band or the band's removal.
  void endDrag();
  // The slope index under the pointer, sent inside one gesture for the whole press.
  void dragSlope(float x, float y);

  EditorModel& model;
  const NodeGeometry& geometry;
  BandEdits& edits;
  PanelLayout layout;
  int band = -1;
  Part hovered = Part::None;
  bool dblAsSingle = false;
  bool flipped = false;
  float bodyTravel = 0.f;
  bool bodyDrag = false;
  bool anchored = false;
  bool shownTop = false;
  bool anchorTop = false;
  NodePoint anchor;
  KnobDrag drag;
  Part knobPart = Part::None;
  bool slopeDrag = false;
  bool slopeGesture = false;
};

// The largest slope index a band type offers on the SLOPE bar; -1 where the slope does not apply.
int maxSlopeIndex(int type);

}  // namespace orvane::ui
