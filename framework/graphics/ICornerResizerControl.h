#pragma once
// The grip in the window's bottom-right corner: dragging resizes the window (within the
// graphics object's limits, the platform window following); a double click restores the
// default size.

#include "framework/graphics/IControl.h"

namespace iplug {
namespace igraphics {

class ICornerResizerControl : public IControl {
 public:
  // windowRect: the whole window; the grip is the size × size square in its bottom-right corner.
  ICornerResizerControl(const IRECT& windowRect, float size, const IColor& idleColor,
                        const IColor& mouseOverColor, const IColor& dragColor);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  // Also when the colour to show changed (hover, drag) since the last draw.
  bool IsDirty() override;

  float GetSize() const { return mSize; }
  bool IsDragging() const { return mDragging; }
  // Where the grip goes in a window of this size.
  IRECT GripRect(int width, int height) const;
  // The colour the grip is drawn in now.
  const IColor& CurrentColor() const;

 private:
  float mSize;
  IColor mIdleColor;
  IColor mMouseOverColor;
  IColor mDragColor;
  IColor mDrawnColor;
  bool mDragging = false;
  // Window size minus pointer position at the press: kept while dragging.
  float mOffsetX = 0.f;
  float mOffsetY = 0.f;
};

}  // namespace igraphics
}  // namespace iplug
