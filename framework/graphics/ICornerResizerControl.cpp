/*
 * Turns pointer drags on a corner triangle into window resizes. A left press records how far the
 * pointer is from the window's bottom-right edges, and each drag adds that distance back to get
 * the new size. The drag and hover flags choose the colour, and IsDirty compares it with the one
 * last drawn.
 */
#include "framework/graphics/ICornerResizerControl.h"

#include <cmath>

#include "framework/graphics/IGraphics.h"

namespace iplug {
namespace igraphics {

ICornerResizerControl::ICornerResizerControl(const IRECT& windowRect, float size,
                                             const IColor& idleColor, const IColor& mouseOverColor,
                                             const IColor& dragColor)
    : IControl(IRECT(windowRect.R - size, windowRect.B - size, windowRect.R, windowRect.B)),
      mSize(size),
      mIdleColor(idleColor),
      mMouseOverColor(mouseOverColor),
      mDragColor(dragColor) {}

IRECT ICornerResizerControl::GripRect(int width, int height) const {
  return IRECT(float(width) - mSize, float(height) - mSize, float(width), float(height));
}

// Dragging wins over hovering, so the colour holds even if the pointer leaves the grip.
const IColor& ICornerResizerControl::CurrentColor() const {
  if (mDragging) return mDragColor;
  return mMouseIsOver ? mMouseOverColor : mIdleColor;
}

void ICornerResizerControl::Draw(IGraphics& g) {
  // A right triangle filling the corner, hypotenuse from bottom left to top right.
  const IRECT& r = mRECT;
  g.PathClear();
  g.PathMoveTo(r.R, r.T);
  g.PathLineTo(r.R, r.B);
  g.PathLineTo(r.L, r.B);
  g.PathClose();
  g.PathFill(CurrentColor());
  mDrawnColor = CurrentColor();
}

bool ICornerResizerControl::IsDirty() {
  // SetMouseIsOver changes only its flag, without marking the control dirty; the colour comparison
  // is what gets a hover change repainted.
  return IControl::IsDirty() || CurrentColor() != mDrawnColor;
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  IGraphics* ui = GetUI();
  if (!mod.L || !ui) return;
  mDragging = true;
  // In an 800-wide window, a press at x = 790 stores 10; dragging to 850 then asks for 860, so the
  // window doesn't jump to the pointer.
  mOffsetX = float(ui->Width()) - x;
  mOffsetY = float(ui->Height()) - y;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  if (!mDragging) return;
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* ui = GetUI();
  if (!mDragging || !ui) return;
  const float w = x + mOffsetX;
  const float h = y + mOffsetY;
  // lround has no meaningful result for NaN or infinity.
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  // Resize clamps to the window limits.
  ui->Resize(int(std::lround(w)), int(std::lround(h)), 1.f, true);
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod& mod) {
  IGraphics* ui = GetUI();
  if (!mod.L || !ui) return;
  // The press of a double click still ends with a mouse-up, which finds no drag.
  mDragging = false;
  ui->Resize(ui->GetDefaultWidth(), ui->GetDefaultHeight(), 1.f, true);
}

}  // namespace igraphics
}  // namespace iplug
