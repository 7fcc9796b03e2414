#pragma once
// Shared by the top-bar tests: a temporary preset folder, the pop-up list that is showing, and
// presses on its rows by label.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "tests/support/TempFolder.h"
#include "ui/PopupList.h"

namespace uitest {

// A preset folder inside a fresh temporary folder, removed with everything in it at the end.
struct TempFolder {
  std::string read(const std::string& file) const {
    std::ifstream in(std::filesystem::path(folder) / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write(const std::string& file, const std::string& text) const {
    std::filesystem::create_directories(folder);
    std::ofstream(std::filesystem::path(folder) / file, std::ios::binary) << text;
  }
  bool exists(const std::string& file) const {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::symlink_status(std::filesystem::path(folder) / file, ec));
  }

  const orvane::test::TempFolder temp{"topbar"};
  const std::filesystem::path root = temp.path();
  const std::string folder = (root / "Orvane EQ").string();
};

// The pop-up list that shows, or null.
inline orvane::ui::PopupList* shownList(iplug::igraphics::IGraphics& g) {
  for (int i = g.NControls() - 1; i >= 0; --i) {
    auto* list = dynamic_cast<orvane::ui::PopupList*>(g.GetControl(i));
    if (list && !list->IsHidden()) return list;
  }
  return nullptr;
}

// The labels of a list's rows, with "[x]" before checked ones and "(-)" before disabled ones.
inline std::vector<std::string> labelsOf(const std::vector<orvane::ui::MenuRow>& rows) {
  std::vector<std::string> out;
  for (const orvane::ui::MenuRow& r : rows)
    out.push_back(std::string(r.checked ? "[x]" : "") + (r.enabled ? "" : "(-)") + r.label);
  return out;
}

// Presses the row with the label in the showing root list or, through its parent, in a
// sub-menu ("Speed/Fast"); false when there is no such row.
template <typename Graphics>
bool pressRow(Graphics& g, const std::string& path) {
  using orvane::ui::PopupList;
  PopupList* list = shownList(g);
  if (!list) return false;
  const size_t slash = path.find('/');
  const std::string first = path.substr(0, slash);
  const PopupList::List& root = list->rootList();
  for (size_t i = 0; i < root.rows->size(); ++i) {
    if ((*root.rows)[i].label != first) continue;
    const float y = PopupList::rowTop(root, int(i)) + 9.0f;
    g.Click(root.x + 30.0f, y);
    if (slash == std::string::npos) return true;
    const PopupList::List& sub = list->subList();
    if (!sub.rows) return false;
    const std::string second = path.substr(slash + 1);
    for (size_t j = 0; j < sub.rows->size(); ++j) {
      if ((*sub.rows)[j].label != second) continue;
      g.Click(sub.x + 30.0f, PopupList::rowTop(sub, int(j)) + 9.0f);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace uitest
