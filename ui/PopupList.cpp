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

float heightOf(const MenuRow& row) {
  return row.label.empty() ? PopupList::kSeparatorHeight : PopupList::kRowHeight;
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
  IGraphics* g = GetUI();
  const IRECT window = g ? g->GetBounds() : IRECT();
  SetTargetAndDrawRECTs(window);
  SetMouseIsOver(false);
  OnResize();
  rows = std::move(newRows);
  callback = std::move(newCallback);
  root = place(rows, anchor.MW() - kWidth / 2.0f, anchor.B + kMargin);
  sub = List();
  subOf = -1;
  pointerX = pointerY = -1.0f;
  // Above the corner grip, so the window's corner belongs to the list while it shows.
  SetOverlay(true);
  Hide(false);
  SetDirty(false);
}

void PopupList::close() {
  Hide(true);
  SetDirty(false);
  if (IGraphics* g = GetUI()) g->SetAllControlsDirty();
}

PopupList::List PopupList::place(const std::vector<MenuRow>& list, float x, float y) const {
  const IGraphics* g = GetUI();
  const float W = g ? float(g->Width()) : 0.0f;
  const float H = g ? float(g->Height()) : 0.0f;
  float h = 2.0f * kPadding;
  for (const MenuRow& row : list) h += heightOf(row);
  const float t = std::min(h, H - 2.0f * kMargin);
  List placed;
  placed.rows = &list;
  placed.x = std::max(std::min(x, W - kWidth - kMargin), kMargin);
  placed.y = std::max(std::min(y, H - t - kMargin), kMargin);
  placed.right = placed.x + kWidth;
  placed.bottom = placed.y + t;
  placed.scroll = 0.0f;
  placed.maxScroll = h - t;
  return placed;
}

float PopupList::rowTop(const List& list, int index) {
  float top = list.y + kPadding - list.scroll;
  if (!list.rows) return top;
  for (int i = 0; i < index && i < int(list.rows->size()); ++i) top += heightOf((*list.rows)[size_t(i)]);
  return top;
}

int PopupList::rowAt(const List& list, float x, float y) {
  if (!list.rows || list.rows->empty() || !list.contains(x, y)) return -1;
  float top = list.y + kPadding - list.scroll;
  for (size_t i = 0; i < list.rows->size(); ++i) {
    const float bottom = top + heightOf((*list.rows)[i]);
    if (y >= top && y < bottom) return int(i);
    top = bottom;
  }
  return -1;
}

void PopupList::hover(float x, float y) {
  pointerX = x;
  pointerY = y;
  const int r = rowAt(root, x, y);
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
    const float left = W >= root.right + kWidth + kMargin ? root.right : root.x - kWidth;
    sub = place(row.children, left, rowTop(root, r) - kPadding);
    subOf = r;
  }
  SetDirty(false);
}

void PopupList::OnMouseOver(float x, float y, const IMouseMod&) { hover(x, y); }

void PopupList::OnMouseDown(float x, float y, const IMouseMod& mod) {
  const bool onSub = rowAt(sub, x, y) >= 0;
  const List& list = onSub ? sub : root;
  const int r = rowAt(list, x, y);
  if (r >= 0) {
    const MenuRow& row = (*list.rows)[size_t(r)];
    if (!row.children.empty()) {
      hover(x, y);
      return;
    }
    if (mod.L && row.enabled && !row.label.empty()) {
      // Read before closing: the callback may open this list again with other rows.
      const int id = row.id;
      Callback chosen = callback;
      close();
      if (chosen) chosen(id);
    }
    return;
  }
  if (root.contains(x, y) || sub.contains(x, y)) return;  // padding or a scroll arrow
  close();
}

void PopupList::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  const bool onSub = sub.rows && sub.contains(x, y);
  List& target = onSub ? sub : root;
  target.scroll = std::max(std::min(target.scroll - kWheelStep * d, target.maxScroll), 0.0f);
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
    if (r.L != window.L || r.T != window.T || r.R != window.R || r.B != window.B) close();
  }
  return IControl::IsDirty();
}

void PopupList::drawList(IGraphics& g, const List& list, bool isRoot) const {
  const IRECT box(list.x, list.y, list.right, list.bottom);
  g.FillRoundRect(kListColour, box, 4.0f);
  g.PathClipRegion(IRECT(list.x, list.y + 1.0f, list.right, list.bottom - 1.0f));
  const int under = rowAt(list, pointerX, pointerY);
  for (size_t i = 0; i < list.rows->size(); ++i) {
    const MenuRow& row = (*list.rows)[i];
    const float top = rowTop(list, int(i));
    const float bottom = top + heightOf(row);
    if (bottom < list.y || top > list.bottom) continue;
    const float mid = (top + bottom) / 2.0f;
    if (row.label.empty()) {
      g.FillRect(kOutlineColour, IRECT(list.x + 6.0f, mid, list.right - 6.0f, mid + 1.0f));
      continue;
    }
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
  g.PathClipRegion();
  if (list.scroll > 0.0f)
    fillTriangle(g, kCaretColour, list.right - 14.0f, list.y + 8.0f, list.right - 6.0f,
                 list.y + 8.0f, list.right - 10.0f, list.y + 3.0f);
  if (list.maxScroll > list.scroll)
    fillTriangle(g, kCaretColour, list.right - 14.0f, list.bottom - 8.0f, list.right - 6.0f,
                 list.bottom - 8.0f, list.right - 10.0f, list.bottom - 3.0f);
  g.DrawRoundRect(kOutlineColour, box.GetPadded(-0.5f), 4.0f);
}

void PopupList::Draw(IGraphics& g) {
  if (root.rows && !root.rows->empty()) drawList(g, root, true);
  if (sub.rows && !sub.rows->empty()) drawList(g, sub, false);
}

}  // namespace orvane::ui
