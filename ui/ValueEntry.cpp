/*
 * Takes the text field's answer for an open entry and closes the entry, so a second answer is
 * ignored.
 */
#include "ui/ValueEntry.h"

#include <cstring>

namespace orvane::ui {

std::optional<std::string> ValueEntry::typed(const std::string& answer) {
  if (!open) return std::nullopt;
  open = false;
  // strchr also finds the terminating zero, hence the extra test that keeps a zero character from
  // counting as white space.
  size_t end = answer.size();
  // The C locale's white space, whatever locale the host has set.
  while (end > 0 && std::strchr(" \t\n\v\f\r", answer[end - 1]) && answer[end - 1] != '\0') --end;
  return answer.substr(0, end);
}

std::optional<double> ValueEntry::value(const std::string& answer, text::Unit unit, double lowest,
                                        double highest) {
  const std::optional<std::string> t = typed(answer);
  // Unchanged text gives no value, so a rounded display text is not written back.
  if (!t || *t == text) return std::nullopt;
  double v = 0.0;
  if (!text::parseValue(t->c_str(), unit, lowest, highest, v)) return std::nullopt;
  return v;
}

}  // namespace orvane::ui
