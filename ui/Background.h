#pragma once
// The window's ground: tag 0, under everything, deaf to the mouse. As the first control it is
// the last the framework deletes, so it keeps the editor's state for the controls that point
// into it.

#include <memory>

#include "framework/graphics/IControl.h"
#include "ui/EditorState.h"

namespace orvane::ui {

class Background : public iplug::igraphics::IControl {
 public:
  Background(const iplug::igraphics::IRECT& bounds, std::unique_ptr<EditorState> state);

  EditorState& state() const { return *kept; }
  void Draw(iplug::igraphics::IGraphics& g) override;

 private:
  std::unique_ptr<EditorState> kept;
};

}  // namespace orvane::ui
