#include "ui/Menu.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Palette.h"

namespace orvane::ui {

using iplug::igraphics::EAlign;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {
const IColor kMenuFill(255, 29, 32, 37);
const IColor kMenuBorder(34, 255, 255, 255);
const IColor kHoverFill(16, 255, 255, 255);
const IColor kRowText(255, 230, 233, 238);
constexpr uint32_t kMenuHole = 0x1D2025;  // the list's fill behind a placement icon
}  // namespace

Menu::Menu() : IControl(IRECT()) {}

int Menu::rowAt(float x, float y) const {
  const float s = scale;
  for (int i = 0; i < int(labels.size()); ++i) {
    const float l = box.x + 4.f * s, r = box.x + box.w - 4.f * s;
    const float t = box.y + (4.f + 27.f * float(i)) * s, b = box.y + (31.f + 27.f * float(i)) * s;
    if (x >= l && x < r && y >= t && y < b) return i;
  }
  return -1;
}

void Menu::close() {
  if (IsHidden()) return;
  Hide(true);
  SetDirty(false);
  if (IGraphics* g = GetUI()) g->SetAllControlsDirty();
}

void Menu::OnMouseDown(float x, float y, const iplug::IMouseMod& mod) {
  const int row = mod.L ? rowAt(x, y) : -1;
  // Closing may be followed by the pick reopening a list; keep the callback of this one.
  const std::function<void(int)> chosen = pick;
  close();
  if (row >= 0 && chosen) chosen(row);
}

void Menu::OnMouseOver(float x, float y, const iplug::IMouseMod&) {
  const int row = rowAt(x, y);
  if (row != hoveredRow) {
    hoveredRow = row;
    SetDirty(false);
  }
}

void Menu::OnMouseOut() {
  if (hoveredRow != -1) {
    hoveredRow = -1;
    SetDirty(false);
  }
}

IRECT Menu::GetPaintedRECT() const {
  // With room for the outline's anti-aliased edge, which straddles the box.
  return box.toIRECT().GetPadded(2.f).Intersect(mRECT);
}

void Menu::Draw(IGraphics& g) {
  const float s = scale;
  g.FillRoundRect(kMenuFill, box.toIRECT(), 8.f * s);
  g.DrawRoundRect(kMenuBorder, box.toIRECT(), 8.f * s);
  for (int i = 0; i < int(labels.size()); ++i) {
    const float left = box.x + 4.f * s, top = box.y + (4.f + 27.f * float(i)) * s;
    const float width = box.w - 8.f * s, height = 27.f * s;
    if (i == hoveredRow) g.FillRoundRect(kHoverFill, IRECT(left, top, left + width, top + height), 5.f * s);
    const float iw = drawIcon(g, icons, i, left + 8.f * s, top + 13.5f * s, s, kMenuHole);
    if (labels[size_t(i)].empty()) continue;
    const float textLeft = left + 8.f * s + iw + (iw > 0.f ? 8.f * s : 0.f);
    g.DrawText(IText(13.f * 1.21f * s, i == current ? kAmberColour : kRowText, kFontRegular, EAlign::Near),
               labels[size_t(i)].c_str(), IRECT(textLeft, top, left + width, top + height));
  }
}

}  // namespace orvane::ui
