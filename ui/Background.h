#pragma once
// The window's ground (tag 0, under everything, deaf to the mouse), and the owner of the
// editor state that lives exactly as long as the editor.

#include "framework/graphics/IControl.h"
#include "plugin/FrameRing.h"
#include "plugin/ParamAccess.h"
#include "ui/AnalyzerView.h"
#include "ui/EditorModel.h"
#include "ui/StoredLayout.h"

namespace iplug {
class IEditorDelegate;
}

namespace orvane::ui {

class Background : public iplug::igraphics::IControl {
 public:
  Background(const iplug::igraphics::IRECT& bounds, iplug::IEditorDelegate* delegate,
             ParamsFunc params, ViewSettings& view, analyzer::FrameRing& ring);
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void Draw(iplug::igraphics::IGraphics& g) override;

  DelegateAccess access;
  BandEdits edits;
  EditorModel model;
  AnalyzerView analyzerView;
  // The band panel holds a reference to this; a re-layout overwrites it in place.
  StoredLayout layout;
};

}  // namespace orvane::ui
