/*
 * Lays out, hit-tests and draws a pop-up menu and its one sub-menu. Both ways of opening go
 * through show(), which takes over the rows, spreads the control over the window and drops the old
 * sub-menu; place() then turns the rows into a List, a box with a scroll range. Painting and mouse
 * handling both work from that List, and rowTop() and rowAt() add up the same heights, so a row's
 * drawn top and its hit area agree. A List only points at its rows, which live in the rows member,
 * so it has to be replaced whenever they are.
 */
#include "ui/PopupList.h"

#include <algorithm>
#include <utility>

#include "framework/graphics/IGraphics.h"
#include "ui/Palette.h"

namespace orvane::ui {

using namespace iplug::igraphics;
using iplug::IMouseMod;

namespace {

constexpr float kTextSize = 12.0f * kTextFactor;

// In units of the look's scale.
float heightOf(const MenuRow& row, const PopupList::Look& look) {
  // An empty label is what marks a row as a separator.
  return row.label.empty() ? look.separatorHeight : look.rowHeight;
}

void fillTriangle(IGraphics& g, const IColor& colour, float x1, float y1, float x2, float y2,
                  float x3, float y3) {
  g.PathClear();
  g.PathMoveTo(x1, y1);
  g.PathLineTo(x2, y2);
  g.PathLineTo(x3, y3);
  g.PathClose();
  g.PathFill(colour);
}

}  // namespace

PopupList::PopupList() : IControl(IRECT()) { Hide(true); }

void PopupList::open(const IRECT& anchor, std::vector<MenuRow> newRows, Callback newCallback) {
  // show() has to come first: place() keeps the address of the vector it is given, so it must get
  // the rows member, already filled, and not the parameter.
  show(std::move(newRows), std::move(newCallback));
  root = place(rows, anchor.MW() - kWidth / 2.0f, anchor.B + kMargin);
}

void PopupList::openAt(float x, float y, const Look& look, std::vector<MenuRow> newRows,
                       Callback newCallback) {
  show(std::move(newRows), std::move(newCallback));
  root = place(rows, x, y, look);
}

void PopupList::show(std::vector<MenuRow> newRows, Callback newCallback) {
  IGraphics* g = GetUI();
  const IRECT window = g ? g->GetBounds() : IRECT();
  SetTargetAndDrawRECTs(window);
  SetMouseIsOver(false);
  OnResize();
  rows = std::move(newRows);
  callback = std::move(newCallback);
  // The old sub-menu points at the children of a row that has just been replaced.
  sub = List();
  subOf = -1;
  // Puts the pointer outside, so no row is lit until the mouse moves over the list.
  pointerX = pointerY = -1.0f;
  // Above the corner grip, so the window's corner belongs to the list while it shows.
  SetOverlay(true);
  Hide(false);
  SetDirty(false);
}

void PopupList::close() {
  if (IsHidden()) return;
  Hide(true);
  SetDirty(false);
  // The list covered other controls, which have to repaint the area it leaves.
  if (IGraphics* g = GetUI()) g->SetAllControlsDirty();
}

PopupList::List PopupList::place(const std::vector<MenuRow>& list, float x, float y,
                                 const Look& look) const {
  const IGraphics* g = GetUI();
  const float W = g ? float(g->Width()) : 0.0f;
  const float H = g ? float(g->Height()) : 0.0f;
  float units = 2.0f * look.padding;
  for (const MenuRow& row : list) units += heightOf(row, look);
  const float h = units * look.scale, width = look.width * look.scale;
  // A list taller than the window is cut to fit and scrolls. With 40 rows of 18 px in a window 600
  // px high, h is 730, t is 596 and maxScroll is 134.
  const float t = std::min(h, H - 2.0f * kMargin);
  List placed;
  // Only the address is kept, so the vector must outlive the List.
  placed.rows = &list;
  placed.look = look;
  // The lower bound is applied last, so in a window too small for the list its top-left corner
  // still shows. Wanted at x = 700 in an 800 px window, a 200 px list lands at 598.
  placed.x = std::max(std::min(x, W - width - kMargin), kMargin);
  placed.y = std::max(std::min(y, H - t - kMargin), kMargin);
  placed.right = placed.x + width;
  placed.bottom = placed.y + t;
  placed.scroll = 0.0f;
  placed.maxScroll = h - t;
  return placed;
}

// Row edges are the list's top plus whole units times the scale, as the look gives them.
float PopupList::rowTop(const List& list, int index) {
  // In the default look, with the list at y = 100 and unscrolled, the third row after a normal row
  // and a separator starts at 100 + 5 + 18 + 7 = 130. An index past the end gives the bottom of
  // the last row.
  float units = list.look.padding;
  if (list.rows) {
    for (int i = 0; i < index && i < int(list.rows->size()); ++i)
      units += heightOf((*list.rows)[size_t(i)], list.look);
  }
  return list.y + units * list.look.scale - list.scroll;
}

int PopupList::rowAt(const List& list, float x, float y) {
  // Padding and the side insets count as no row, but a separator does return its index, so callers
  // have to check the label themselves.
  if (!list.rows || list.rows->empty() || !list.contains(x, y)) return -1;
  const float inset = list.look.rowInset * list.look.scale;
  if (x < list.x + inset || x >= list.right - inset) return -1;
  const float s = list.look.scale;
  float units = list.look.padding;
  for (size_t i = 0; i < list.rows->size(); ++i) {
    const float next = units + heightOf((*list.rows)[i], list.look);
    // The top edge belongs to the row and the bottom edge to the next one, so a point on a shared
    // edge hits exactly one row.
    if (y >= list.y + units * s - list.scroll && y < list.y + next * s - list.scroll) return int(i);
    units = next;
  }
  return -1;
}

void PopupList::hover(float x, float y) {
  pointerX = x;
  pointerY = y;
  const int r = rowAt(root, x, y);
  // The sub-menu stays as it is while the pointer is on one of its rows, on no row at all, or
  // still on the row that opened it. Crossing padding on the way to the sub-menu therefore doesn't
  // close it.
  if (rowAt(sub, x, y) >= 0 || r < 0 || r == subOf) {
    SetDirty(false);
    return;
  }
  sub = List();
  subOf = -1;
  const MenuRow& row = rows[size_t(r)];
  if (!row.children.empty()) {
    const IGraphics* g = GetUI();
    const float W = g ? float(g->Width()) : 0.0f;
    // Opens to the right if the sub-menu fits there, otherwise to the left. In a 1000 px window a
    // root ending at 700 needs 902, so it opens at 700; one spanning 650 to 850 would need 1052,
    // so it opens at 450.
    const float left = W >= root.right + kWidth + kMargin ? root.right : root.x - kWidth;
    // Taking off the padding, which place() counts again above the first row, sets the first child
    // level with its parent at scale 1, unless the window's edge forces a shift.
    sub = place(row.children, left, rowTop(root, r) - kPadding, root.look);
    subOf = r;
  }
  SetDirty(false);
}

void PopupList::OnMouseOver(float x, float y, const IMouseMod&) { hover(x, y); }

void PopupList::OnMouseOut() {
  if (pointerX == -1.0f && pointerY == -1.0f) return;
  pointerX = pointerY = -1.0f;
  SetDirty(false);
}

void PopupList::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // The sub-menu is tested first because it is drawn over the root list.
  const bool onSub = rowAt(sub, x, y) >= 0;
  const List& list = onSub ? sub : root;
  const int r = rowAt(list, x, y);
  if (r >= 0) {
    const MenuRow& row = (*list.rows)[size_t(r)];
    // A row with children never chooses; pressing it only opens its sub-menu.
    if (!row.children.empty()) {
      hover(x, y);
      return;
    }
    if (mod.L && row.enabled && !row.label.empty()) {
      // Read before closing: the callback may open this list again with other rows.
      const int id = row.id;
      // A copy, because reopening the list from inside the callback assigns the callback member
      // while the function is still running.
      Callback chosen = callback;
      close();
      if (chosen) chosen(id);
    } else if (root.look.band) {
      close();
    }
    return;
  }
  // Padding or a scroll arrow.
  if (!root.look.band && (root.contains(x, y) || sub.contains(x, y))) return;
  close();
}

void PopupList::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  const bool onSub = sub.rows && sub.contains(x, y);
  List& target = onSub ? sub : root;
  // A positive d moves towards the top. From scroll 20 one step gives 20 - 36 = -16, held at 0; a
  // list that fits has maxScroll 0 and stays put.
  target.scroll = std::max(std::min(target.scroll - kWheelStep * d, target.maxScroll), 0.0f);
  // Scrolling the root moves the row its sub-menu was placed beside, so the sub-menu is dropped;
  // hover() opens the one for the row now under the pointer.
  if (!onSub) {
    sub = List();
    subOf = -1;
  }
  hover(x, y);
}

bool PopupList::IsDirty() {
  if (!IsHidden()) {
    const IGraphics* g = GetUI();
    const IRECT window = g ? g->GetBounds() : IRECT();
    const IRECT& r = GetRECT();
    // show() set the rectangle to the window's bounds, so a difference means the window has
    // changed size since and the list's position no longer fits it.
    if (r.L != window.L || r.T != window.T || r.R != window.R || r.B != window.B) close();
  }
  return IControl::IsDirty();
}

iplug::igraphics::IRECT PopupList::GetPaintedRECT() const {
  // With room for the anti-aliased edge of the outline.
  constexpr float kEdge = 2.0f;
  IRECT painted;
  for (const List* list : {&root, &sub}) {
    if (!list->rows || list->rows->empty()) continue;
    const IRECT box = IRECT(list->x, list->y, list->right, list->bottom).GetPadded(kEdge);
    // The first box is taken as it is; joining it with the empty starting rectangle would stretch
    // the result to the window's origin.
    painted = painted.Empty() ? box
                              : IRECT(std::min(painted.L, box.L), std::min(painted.T, box.T),
                                      std::max(painted.R, box.R), std::max(painted.B, box.B));
  }
  return painted.Intersect(mRECT);
}

void PopupList::drawList(IGraphics& g, const List& list, bool isRoot) const {
  const IRECT box(list.x, list.y, list.right, list.bottom);
  g.FillRoundRect(kListColour, box, 4.0f);
  g.PathClipRegion(IRECT(list.x, list.y + 1.0f, list.right, list.bottom - 1.0f));
  const int under = rowAt(list, pointerX, pointerY);
  for (size_t i = 0; i < list.rows->size(); ++i) {
    const MenuRow& row = (*list.rows)[i];
    const float top = rowTop(list, int(i));
    const float bottom = top + heightOf(row, list.look);
    if (bottom < list.y || top > list.bottom) continue;
    const float mid = (top + bottom) / 2.0f;
    if (row.label.empty()) {
      g.FillRect(kOutlineColour, IRECT(list.x + 6.0f, mid, list.right - 6.0f, mid + 1.0f));
      continue;
    }
    // The root row whose sub-menu is open stays lit while the pointer is in the sub-menu. subOf
    // counts root rows, so it means nothing for the sub-menu's own rows.
    const bool lit = row.enabled && (under == int(i) || (isRoot && subOf == int(i)));
    if (lit) g.FillRect(kHighlightColour, IRECT(list.x + 2.0f, top, list.right - 2.0f, bottom));
    const IColor text = !row.enabled ? kDimTextColour : lit ? kBrightTextColour : kRowTextColour;
    g.DrawText(IText(kTextSize, text, kFontRegular, EAlign::Near, EVAlign::Middle),
               row.label.c_str(), IRECT(list.x + 18.0f, top, list.right - 14.0f, bottom));
    if (row.checked) g.FillCircle(text, list.x + 9.0f, mid, 2.5f);
    if (!row.children.empty())
      fillTriangle(g, text, list.right - 11.0f, mid - 4.0f, list.right - 11.0f, mid + 4.0f,
                   list.right - 6.0f, mid);
  }
  // Lifts the clip, so the arrows and the outline are drawn whole over the rows.
  g.PathClipRegion();
  drawArrows(g, list);
  g.DrawRoundRect(kOutlineColour, box.GetPadded(-0.5f), 4.0f);
}

void PopupList::drawArrows(IGraphics& g, const List& list) const {
  // An arrow shows only on a side with more rows to scroll to.
  if (list.scroll > 0.0f)
    fillTriangle(g, kCaretColour, list.right - 14.0f, list.y + 8.0f, list.right - 6.0f,
                 list.y + 8.0f, list.right - 10.0f, list.y + 3.0f);
  if (list.maxScroll > list.scroll)
    fillTriangle(g, kCaretColour, list.right - 14.0f, list.bottom - 8.0f, list.right - 6.0f,
                 list.bottom - 8.0f, list.right - 10.0f, list.bottom - 3.0f);
}

// One column of rows, each its icon and label, the checked row's label in amber.
void PopupList::drawBandList(IGraphics& g, const List& list) const {
  const float s = list.look.scale;
  const IRECT box(list.x, list.y, list.right, list.bottom);
  g.FillRoundRect(kBandMenuColour, box, 8.0f * s);
  g.DrawRoundRect(kBandMenuBorderColour, box, 8.0f * s);
  // The list's fill behind a placement icon.
  const uint32_t hole = uint32_t(kBandMenuColour.R) << 16 | uint32_t(kBandMenuColour.G) << 8 |
                        uint32_t(kBandMenuColour.B);
  const bool scrolls = list.maxScroll > 0.0f;
  if (scrolls) g.PathClipRegion(IRECT(list.x, list.y + 1.0f, list.right, list.bottom - 1.0f));
  const int under = rowAt(list, pointerX, pointerY);
  const float left = list.x + list.look.rowInset * s;
  const float width = list.look.width * s - 2.0f * list.look.rowInset * s;
  for (size_t i = 0; i < list.rows->size(); ++i) {
    const MenuRow& row = (*list.rows)[i];
    const float top = rowTop(list, int(i)), height = heightOf(row, list.look) * s;
    if (top + height < list.y || top > list.bottom) continue;
    if (under == int(i))
      g.FillRoundRect(kBandMenuHoverColour, IRECT(left, top, left + width, top + height), 5.0f * s);
    const float iw =
        drawIcon(g, row.icons, row.icon, left + 8.0f * s, top + height / 2.0f, s, hole);
    if (row.label.empty()) continue;
    // The gap after the icon is added only if an icon took up width. At scale 1 and list.x = 0 the
    // label starts at 12 without an icon and at 36 after one 16 px wide.
    const float textLeft = left + 8.0f * s + iw + (iw > 0.0f ? 8.0f * s : 0.0f);
    g.DrawText(IText(13.0f * kTextFactor * s, row.checked ? kAmberColour : kRowTextColour,
                     kFontRegular, EAlign::Near),
               row.label.c_str(), IRECT(textLeft, top, left + width, top + height));
  }
  if (scrolls) {
    g.PathClipRegion();
    drawArrows(g, list);
  }
}

void PopupList::Draw(IGraphics& g) {
  if (root.rows && !root.rows->empty()) {
    if (root.look.band)
      drawBandList(g, root);
    else
      drawList(g, root, true);
  }
  // Drawn last, so it lies over the root where the two overlap.
  if (sub.rows && !sub.rows->empty()) drawList(g, sub, false);
}

}  // namespace orvane::ui
