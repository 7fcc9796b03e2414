#pragma once
// The right-hand items of the top bar: the phase-mode menu (bound to Phase Mode), the analyser
// and options menus, and the help button that opens the manual in the web browser.

#include "framework/graphics/IControl.h"
#include "plugin/ParamAccess.h"
#include "plugin/ViewSettings.h"

namespace orvane::ui {

// The manual page on the maker's web site.
inline constexpr char kManualUrl[] = "https://valdrunforge.com/orvane-eq/manual/1.0.0/";

// Each control is new and unattached; the layout attaches it.
iplug::igraphics::IControl* makePhaseMenu(const iplug::igraphics::IRECT& bounds, BandEdits& edits);
iplug::igraphics::IControl* makeAnalyzerMenu(const iplug::igraphics::IRECT& bounds,
                                             ViewSettings& view);
iplug::igraphics::IControl* makeOptionsMenu(const iplug::igraphics::IRECT& bounds,
                                            ViewSettings& view);
iplug::igraphics::IControl* makeHelpButton(const iplug::igraphics::IRECT& bounds);

}  // namespace orvane::ui
