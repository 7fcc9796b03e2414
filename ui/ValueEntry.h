#pragma once
// A typed value over a control: armed by a click on the value, opened 260 ms later (so that a
// double click can cancel it), answered by the framework's text field.

#include <optional>
#include <string>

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

  std::string text;          // what the field was opened with
  double releaseTime = 0.0;  // ms, monotonic: the release of the click that armed the entry
  bool pending = false;
  bool open = false;
};

}  // namespace orvane::ui
