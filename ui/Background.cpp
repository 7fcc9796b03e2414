#include "ui/Background.h"

#include <utility>

#include "framework/graphics/IGraphics.h"
#include "ui/Palette.h"

namespace orvane::ui {

using iplug::igraphics::IRECT;

Background::Background(const IRECT& bounds, std::unique_ptr<EditorState> state)
    : IControl(bounds), kept(std::move(state)) {
  SetIgnoreMouse(true);
}

void Background::Draw(iplug::igraphics::IGraphics& g) {
  // From the window's size now, not the stored layout, which a resize may not have reached.
  const StoredLayout l = computeLayout(float(g.Width()), float(g.Height()));
  // The ground itself is the window colour every repainted area is cleared to (the layout sets
  // it), so only the bars and lines are drawn.
  g.FillRect(kBarColour, l.topBar.toIRECT());
  g.FillRect(kBarColour, l.side.toIRECT());
  g.FillRect(kSeparatorColour,
             IRECT(0.0f, l.topBar.bottom() - 1.0f, l.topBar.right(), l.topBar.bottom()));
  g.FillRect(kSeparatorColour, IRECT(l.side.x, l.side.y, l.side.x + 1.0f, l.side.bottom()));
}

}  // namespace orvane::ui
