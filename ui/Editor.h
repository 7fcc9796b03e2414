#pragma once
// The editor's assembly: builds it in the graphics object on the first call, re-lays it out on
// every later one (the framework calls it when the window opens and after every resize).

#include "framework/graphics/IGraphicsStructs.h"
#include "ui/EditorFeed.h"
#include "ui/EditorModel.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace orvane::ui {

// What feed refers to is held by reference for the editor's lifetime.
void layoutEditor(iplug::igraphics::IGraphics& graphics, const EditorFeed& feed);

// Delete and Backspace, on key-down, remove the selected band; true when handled.
bool handleEditorKey(EditorModel& model, const iplug::IKeyPress& key, bool isUp);

}  // namespace orvane::ui
