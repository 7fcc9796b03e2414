#pragma once
// The band state the graph, the band panel and the readout share.

#include <functional>

#include "plugin/ParamAccess.h"
#include "plugin/Params.h"
#include "plugin/ViewSettings.h"

namespace orvane::ui {

// The parameter values, band gains as set (no Gain Scale applied), and the sample rate they
// run at.
struct ParamSnapshot {
  Params params;
  double sampleRate = 0.0;
};
using ParamsFunc = std::function<ParamSnapshot()>;

struct EditorModel {
  // Refreshes snapshot, sampleRate and inUse; a selected band that went out of use is dropped.
  void poll();
  // Removes the selected band unless a graph drag holds host gestures; true when one was
  // selected.
  bool removeSelected();

  BandEdits* edits = nullptr;
  ParamsFunc params;
  ViewSettings* view = nullptr;
  Params snapshot;
  double sampleRate = 0.0;
  bool inUse[kBandCount] = {};
  int selected = -1;
  int hovered = -1;
  int pressed = -1;
  int soloBand = -1;
  bool gestureBegun = false;
  bool sidechainAvailable = false;
  bool sidechainSeen = false;
  // Runs before removeSelected writes the band's defaults: controls end the gestures their
  // drags hold (the band panel's knob), so that no gesture spans the removal.
  std::function<void()> beforeRemove;
};

}  // namespace orvane::ui
