#pragma once
// What the editor keeps while it is open: its way to the parameters and its edits through it,
// its model of the bands, the analyser's view and where everything sits.

#include <utility>

#include "plugin/FrameRing.h"
#include "plugin/ParamAccess.h"
#include "ui/AnalyzerView.h"
#include "ui/EditorModel.h"
#include "ui/StoredLayout.h"

namespace iplug {
class IEditorDelegate;
}

namespace orvane::ui {

struct EditorState {
  EditorState(iplug::IEditorDelegate* delegate, ParamsFunc params, ViewSettings& view,
              analyzer::FrameRing& ring)
      : access(delegate), edits(&access), analyzerView(ring) {
    model.edits = &edits;
    model.params = std::move(params);
    model.view = &view;
  }
  // The controls point into it.
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  DelegateAccess access;
  BandEdits edits;
  EditorModel model;
  AnalyzerView analyzerView;
  // The band panel holds a reference to this; a re-layout overwrites it in place.
  StoredLayout layout;
};

}  // namespace orvane::ui
