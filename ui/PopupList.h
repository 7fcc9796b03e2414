#pragma once
// The editor's own pop-up menu, drawn by the editor: rows with separators, disabled rows, check
// marks, icons, one level of sub-menus, hover highlighting and wheel scrolling. While it shows
// it covers the whole window, so every press lands on it: a row chooses, anywhere else closes,
// and nothing underneath is reached. The top bar's menus and the band panel's TYPE and PLACE
// lists are two looks of it.

#include <functional>
#include <vector>

#include "framework/graphics/IControl.h"
#include "ui/MenuRow.h"

namespace orvane::ui {

// How a list looks and where its rows lie, sizes in units of scale px; by default the top bar's.
struct PopupLook {
  float width = 200.0f;
  float rowHeight = 18.0f;
  float separatorHeight = 7.0f;
  float padding = 5.0f;   // above the first row and below the last
  float rowInset = 0.0f;  // how far in from the box's sides the rows start
  float scale = 1.0f;
  // The band panel's face: the rows' icons before their labels, the checked row in amber; and
  // any press that chooses nothing closes the list.
  bool band = false;
};

class PopupList : public iplug::igraphics::IControl {
 public:
  static constexpr float kWidth = PopupLook{}.width;
  static constexpr float kRowHeight = PopupLook{}.rowHeight;
  static constexpr float kSeparatorHeight = PopupLook{}.separatorHeight;
  static constexpr float kPadding = PopupLook{}.padding;
  static constexpr float kMargin = 2.0f;
  static constexpr float kWheelStep = 36.0f;

  using Callback = std::function<void(int id)>;

  using Look = PopupLook;
  // The band panel's list at panel scale s.
  static Look bandLook(float s) { return Look{150.0f, 27.0f, 27.0f, 4.0f, 4.0f, s, true}; }

  struct List {
    const std::vector<MenuRow>* rows = nullptr;  // null: nothing shown
    float x = 0.0f, y = 0.0f, right = 0.0f, bottom = 0.0f;
    float scroll = 0.0f;     // how far the content is scrolled up, >= 0
    float maxScroll = 0.0f;  // content height minus box height
    Look look;
    bool contains(float px, float py) const {
      return rows && px >= x && px < right && py >= y && py < bottom && right > x && bottom > y;
    }
  };

  // Hidden until opened.
  PopupList();

  // Shows the rows in a 200 px list centred under the anchor, 2 px below it, replacing any
  // list already open. The callback runs after the list has hidden itself, once per choice.
  void open(const iplug::igraphics::IRECT& anchor, std::vector<MenuRow> rows, Callback callback);
  // Shows the rows in look with the box's top-left corner at (x, y), kept inside the window.
  void openAt(float x, float y, const Look& look, std::vector<MenuRow> rows, Callback callback);
  // Hides the list without a choice and redraws the editor under it; nothing when hidden.
  void close();

  // The rows at the wanted position, kept 2 px inside the window.
  List place(const std::vector<MenuRow>& rows, float x, float y, const Look& look = Look()) const;
  static float rowTop(const List& list, int index);
  static int rowAt(const List& list, float x, float y);

  const List& rootList() const { return root; }
  const List& subList() const { return sub; }
  int subMenuOf() const { return subOf; }
  // The root row under the pointer; -1 for none.
  int hoveredRow() const { return rowAt(root, pointerX, pointerY); }

  void OnMouseDown(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;
  // The lists, not the whole window the control spreads over: a hover repaints only them.
  iplug::igraphics::IRECT GetPaintedRECT() const override;

 private:
  void hover(float x, float y);
  void show(std::vector<MenuRow> rows, Callback callback);
  void drawList(iplug::igraphics::IGraphics& g, const List& list, bool isRoot) const;
  void drawBandList(iplug::igraphics::IGraphics& g, const List& list) const;
  void drawArrows(iplug::igraphics::IGraphics& g, const List& list) const;

  std::vector<MenuRow> rows;
  Callback callback;
  List root;
  List sub;
  int subOf = -1;
  float pointerX = -1.0f, pointerY = -1.0f;
};

}  // namespace orvane::ui
