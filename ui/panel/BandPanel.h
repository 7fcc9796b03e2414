#pragma once
// The floating panel over the graph that shows and edits every setting of the selected band,
// with its own pop-up menu for the band type and placement.

#include <functional>

#include "dsp/Processor.h"
#include "ui/EditorModel.h"
#include "ui/NodeGeometry.h"
#include "ui/StoredLayout.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace orvane::ui {

// Attaches the panel and its menu (hidden, untagged) and returns the panel's per-frame tick.
// Everything passed is held by reference for the editor's lifetime.
std::function<void()> attachBandPanel(iplug::igraphics::IGraphics& graphics, EditorModel& model,
                                      const NodeGeometry& geometry, const StoredLayout& layout,
                                      GainChanges& gainChanges);

}  // namespace orvane::ui
