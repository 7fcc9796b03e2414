#pragma once
// One row of a pop-up list: a choice, a separator (empty label) or a sub-menu parent, with the
// icon it shows before its label.

#include <string>
#include <utility>
#include <vector>

#include "ui/DrawIcon.h"

namespace orvane::ui {

struct MenuRow {
  std::string label;  // UTF-8; empty makes a separator
  int id = -1;        // handed to the callback; -1 for headers, separators and parents
  bool enabled = true;
  bool checked = false;
  std::vector<MenuRow> children;  // non-empty makes a sub-menu parent
  Icons icons = Icons::None;      // the family of the row's icon
  int icon = 0;                   // and its index there
};

inline MenuRow menuRow(std::string label, int id, bool enabled = true, bool checked = false) {
  MenuRow r;
  r.label = std::move(label);
  r.id = id;
  r.enabled = enabled;
  r.checked = checked;
  return r;
}

}  // namespace orvane::ui
