/*
 * Lays out, draws and hit-tests a column of rows from box and scale, and reports a left click on a
 * row through pick. rowAt and Draw each compute the row geometry, so the 4-unit inset and 27-unit
 * row height must agree in both. Pointer movement changes only hoveredRow and repaints when it
 * differs.
 */
#include "ui/Menu.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Palette.h"

namespace orvane::ui {

using iplug::igraphics::EAlign;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {
// The list's fill behind a placement icon.
uint32_t menuHole() {
  // Packs to 0xRRGGBB without alpha: 29, 32, 37 becomes 0x1D2025.
  return uint32_t(kBandMenuColour.R) << 16 | uint32_t(kBandMenuColour.G) << 8 | uint32_t(kBandMenuColour.B);
}
}  // namespace

Menu::Menu() : IControl(IRECT()) {}

int Menu::rowAt(float x, float y) const {
  const float s = scale;
  for (int i = 0; i < int(labels.size()); ++i) {
    const float l = box.x + 4.f * s, r = box.x + box.w - 4.f * s;
    // Rows touch without overlapping: at scale 1 with box.y 100, row 0 covers 104 up to 131, and
    // 131 itself belongs to row 1.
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
  // A press without the left button counts as off the rows, so it just closes the list.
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

void Menu::Draw(IGraphics& g) {
  const float s = scale;
  g.FillRoundRect(kBandMenuColour, box.toIRECT(), 8.f * s);
  g.DrawRoundRect(kBandMenuBorderColour, box.toIRECT(), 8.f * s);
  for (int i = 0; i < int(labels.size()); ++i) {
    const float left = box.x + 4.f * s, top = box.y + (4.f + 27.f * float(i)) * s;
    const float width = box.w - 8.f * s, height = 27.f * s;
    if (i == hoveredRow) g.FillRoundRect(kBandMenuHoverColour, IRECT(left, top, left + width, top + height), 5.f * s);
    const float iw = drawIcon(g, icons, i, left + 8.f * s, top + 13.5f * s, s, menuHole());
    if (labels[size_t(i)].empty()) continue;
    // Without an icon the text takes its place: at scale 1 it starts 8 px in, against 40 px with a
    // 24 px icon.
    const float textLeft = left + 8.f * s + iw + (iw > 0.f ? 8.f * s : 0.f);
    g.DrawText(IText(13.f * kTextFactor * s, i == current ? kAmberColour : kRowTextColour, kFontRegular, EAlign::Near),
               labels[size_t(i)].c_str(), IRECT(textLeft, top, left + width, top + height));
  }
}

}  // namespace orvane::ui
