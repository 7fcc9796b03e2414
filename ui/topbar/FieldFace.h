#pragma once
// The face the top bar's fields and buttons share: a rounded fill with a 1 px outline inside
// its edge, and their text size.

#include "framework/graphics/IGraphics.h"
#include "ui/Palette.h"

namespace orvane::ui {

inline constexpr float kFieldTextSize = 12.0f * kTextFactor;

inline void drawFieldFace(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
                          float radius = 4.0f, const IColor& border = kFieldBorderColour) {
  g.FillRoundRect(kFieldColour, r, radius);
  g.DrawRoundRect(border, r.GetPadded(-0.5f), radius);
}

}  // namespace orvane::ui
