/*
 * Hands an icon to its family's drawing routine, turning the vertical centre it receives into a
 * top edge.
 */
#include "ui/DrawIcon.h"

#include "ui/Icons.h"
#include "ui/Palette.h"

namespace orvane::ui {

float drawIcon(iplug::igraphics::IGraphics& g, Icons icons, int index, float x, float y, float s,
               uint32_t hole) {
  switch (icons) {
    case Icons::Type:
      drawTypeIcon(g, static_cast<BandType>(index), x, y - 7.f * s, s, kAmberColour);
      return 24.f * s;
    case Icons::Placement:
      // 8.75 is 7 times the 1.25 scale, which keeps both families centred on y.
      drawPlacementIcon(g, static_cast<Placement>(index), x, y - 8.75f * s, 1.25f * s, hole);
      return 30.f * s;
    case Icons::None:
      break;
  }
  return 0.f;
}

}  // namespace orvane::ui
