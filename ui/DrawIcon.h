#pragma once
// The icon families the band panel's fields and its menu draw, and the one dispatcher they
// share.

#include <cstdint>

#include "framework/graphics/IGraphics.h"

namespace orvane::ui {

enum class Icons : int { None = 0, Type = 1, Placement = 2 };

// Icon index of a family at scale s, (x, y) its left edge and vertical centre; hole (0xRRGGBB)
// is the backdrop a placement icon cuts out. Returns the width drawn (0 for None).
float drawIcon(iplug::igraphics::IGraphics& g, Icons icons, int index, float x, float y, float s,
               uint32_t hole);

}  // namespace orvane::ui
