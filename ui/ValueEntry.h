#pragma once
// A typed value over a control: armed by a click on the value, opened 260 ms later (so that a
// double click can cancel it), answered by the framework's text field. Every typed field of the
// editor opens, notices its loss and closes through here.

#include <optional>
#include <string>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Text.h"

namespace orvane::ui {

// How long a click on a value waits before it opens a field: longer than a double click.
inline constexpr double kEntryDelayMs = 260.0;

struct ValueEntry {
  // The answer, trailing white space removed; nothing unless a field is open, which this
  // closes.
  std::optional<std::string> typed(const std::string& answer);
  // The typed value parsed for unit and clamped to [lowest, highest]; nothing when no field is
  // open, the text is the one offered, or it does not parse.
  std::optional<double> value(const std::string& answer, text::Unit unit, double lowest,
                              double highest);
  // A click on the value was released at nowMs: the field opens after kEntryDelayMs.
  void arm(double nowMs) {
    pending = true;
    releaseTime = nowMs;
  }
  // True once, when the armed field is due to open at nowMs; it is no longer pending then.
  bool due(double nowMs) {
    if (!pending || nowMs - releaseTime < kEntryDelayMs) return false;
    pending = false;
    return true;
  }

  // Opens the framework's field for owner over rect, offering text, in the look every field
  // shares: white text of size in font, centred on the field ground.
  void openField(
      iplug::igraphics::IControl& owner, float size, const char* font,
      const iplug::igraphics::IRECT& rect, const std::string& offered,
      iplug::igraphics::EPressElsewhere pressElsewhere = iplug::igraphics::EPressElsewhere::Commit);
  // True once when the open field went without an answer: dismissed, or replaced by another
  // control's (whose answer is not owner's). The entry is closed then.
  bool lost(const iplug::igraphics::IControl& owner);
  // Closes the field, taking it off the screen when it is still owner's.
  void dismiss(iplug::igraphics::IControl& owner);

  std::string text;          // what the field was opened with
  double releaseTime = 0.0;  // ms, monotonic: the release of the click that armed the entry
  bool pending = false;
  bool open = false;
};

}  // namespace orvane::ui
