#pragma once
// The A/B buttons of the top bar: the toggle swaps the live setting with the hidden slot, the
// copy button copies the live setting into it. Both work on the plug-in's preset model, which
// holds the slots; the buttons only remember which setting they drew as live.

#include "framework/graphics/IControl.h"
#include "plugin/PresetLoad.h"

namespace orvane::ui {

// New and unattached; the layout attaches them.
iplug::igraphics::IControl* makeABToggle(const iplug::igraphics::IRECT& bounds,
                                         PresetLoad& presets);
iplug::igraphics::IControl* makeABCopy(const iplug::igraphics::IRECT& bounds, PresetLoad& presets);

}  // namespace orvane::ui
