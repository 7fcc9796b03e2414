#pragma once
// The preset bar of the top bar: previous arrow, preset name and next arrow in one control. It
// steps through the factory and user presets, offers them in a pop-up menu with the commands
// Save, Save As, Rename, Delete and Open folder, takes typed names for saving and renaming, and
// imports preset files dropped on it. Files are the preset layer's; loading, the current preset
// and the A/B slots are the preset model's.

#include <string>

#include "framework/graphics/IControl.h"
#include "plugin/PresetLoad.h"

namespace orvane::ui {

// New and unattached, over the span of the three items; the layout attaches it.
iplug::igraphics::IControl* makePresetBrowser(const iplug::igraphics::IRECT& bounds,
                                              PresetLoad& presets);

// The text after the last '/' (the whole name when there is none).
std::string leafOf(const std::string& name);

// label cut to fit a width: whole when it fits, else shortened a UTF-8 character at a time and
// ended with "…", keeping a trailing " *" after the ellipsis. fits tells whether a text fits.
template <typename Fits>
std::string shortenLabel(std::string label, const Fits& fits) {
  if (fits(label)) return label;
  const std::string keep = label.size() >= 3 && label.back() == '*' ? " *" : "";
  label.resize(label.size() - keep.size());
  while (!label.empty() && !fits(label + "\xE2\x80\xA6" + keep)) {
    size_t end = label.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) --end;
    label.resize(end);
  }
  return label + "\xE2\x80\xA6" + keep;
}

}  // namespace orvane::ui
