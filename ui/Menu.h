#pragma once
// The band panel's own pop-up list: one column of rows, each an icon and a name. While shown
// it covers the whole editor, so a press anywhere reaches it: on a row it picks that row,
// elsewhere it only closes the list.

#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "ui/DrawIcon.h"
#include "ui/Rect.h"

namespace orvane::ui {

class Menu : public iplug::igraphics::IControl {
 public:
  Menu();

  // The first row containing the point (left and top edges inside); -1 for none.
  int rowAt(float x, float y) const;
  // Hides the list and repaints what lay under it; nothing when already hidden.
  void close();

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  // The list's box, not the whole editor the control spreads over: a hover repaints only it.
  iplug::igraphics::IRECT GetPaintedRECT() const override;

  Icons icons = Icons::Type;
  std::vector<std::string> labels;
  int current = 0;
  float scale = 1.f;
  std::function<void(int row)> pick;
  Rect box;  // the list itself, in editor pixels
  int hoveredRow = -1;
};

}  // namespace orvane::ui
