/*
 * Shows a small box of settings beside the node that is pressed or hovered. Each tick picks the
 * band, finds a place for the box with readoutBox and collects the texts, then marks the control
 * dirty only if something differs from what is shown. Draw works purely from the fields that tick
 * stored.
 */
#include "ui/panel/BandReadout.h"

#include <algorithm>
#include <cmath>

#include "framework/IParam.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Params.h"
#include "ui/ControlAccess.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/panel/ReadoutText.h"
#include "ui/StoredLayout.h"

namespace orvane::ui {

using namespace iplug::igraphics;

namespace {

constexpr float kW = BandReadout::kWidth;
constexpr float kH = BandReadout::kHeight;

bool inside(const Rect& r, const Rect& g) {
  return r.x >= g.x && r.y >= g.y && r.right() <= g.right() && r.bottom() <= g.bottom();
}

bool overlaps(const Rect& p, const Rect& r) {
  return p.x < r.right() && p.y < r.bottom() && r.x < p.right() && r.y < p.bottom();
}

}  // namespace

// Tries above the node, then right, then left, taking the first place inside the graph and clear
// of the panel. Failing that, overlapping the panel is accepted, and as a last resort the upper
// box is pushed into the graph. With the graph starting at 0 and a node at x 50, the upper box
// would begin at -36, so the right one at 64 is tried next. A panel of zero width blocks nothing.
Rect readoutBox(NodePoint node, const Rect& graph, const Rect& panel) {
  const float cx = node.x, cy = node.y;
  const float yc = std::max(std::min(cy - 27.0f, graph.bottom() - kH), graph.y);
  const Rect candidates[3] = {
      {cx - 86.0f, cy - 68.0f, kW, kH}, {cx + 14.0f, yc, kW, kH}, {cx - 186.0f, yc, kW, kH}};
  for (const Rect& c : candidates)
    if (inside(c, graph) && (!(panel.w > 0.0f) || !overlaps(panel, c))) return c;
  for (const Rect& c : candidates)
    if (inside(c, graph)) return c;
  return {std::max(std::min(cx - 86.0f, graph.right() - kW), graph.x),
          std::max(std::min(cy - 68.0f, graph.bottom() - kH), graph.y), kW, kH};
}

BandReadout::BandReadout(const EditorModel& model, const NodeGeometry& geometry,
                         const IControl* panel)
    : IControl(IRECT()), model(model), geometry(geometry), panel(panel) {
  // The box appears close to the pointer; taking mouse events would steal the hover from the node
  // that brought it up.
  SetIgnoreMouse(true);
}

BandReadout::~BandReadout() = default;

void BandReadout::tick() {
  IGraphics* ui = GetUI();
  if (!ui) return;
  // A pressed node outranks a hovered one, so the box stays with the dragged band when the pointer
  // passes over others.
  const int b = model.pressed >= 0 ? model.pressed : model.hovered;
  if (b < 0 || b >= kBandCount) {
    // The frame repaints the place a hidden or moved control leaves, so the box alone is
    // marked.
    if (!IsHidden()) Hide(true);
    return;
  }

  Rect graph = computeLayout(float(ui->Width()), float(ui->Height())).graph;
  if (geometry.notes()) graph.h -= 24.0f;
  const Rect area = panel && !panel->IsHidden() ? Rect::of(panel->GetRECT()) : Rect{};
  const Rect box = readoutBox(geometry.nodeCentre(b), graph, area);

  const BandParams& p = model.snapshot.bands[b];
  const auto label = [this, b](int field, int value) {
    const iplug::IParam* param = paramObject(*this, paramOf(b, field));
    const char* text = param && value >= 0 && value < param->NDisplayTexts()
                           ? param->GetDisplayText(value)
                           : nullptr;
    // Never returns null, because the results are turned into strings below and Draw reads their
    // first character.
    return text ? text : "";
  };
  const std::array<std::string, 2> shown = text::readoutLines(p);
  const int previousBand = band;
  band = b;
  const char* type = label(BandField::Type, p.type);
  const char* placement = label(BandField::Placement, p.placement);

  // Nearly every frame ends here without a redraw. previousBand was saved because band has already
  // been overwritten, and a hidden box always goes on to be shown again.
  if (!IsHidden() && previousBand == b && x == box.x && y == box.y && lines == shown &&
      std::string(typeLabel) == type && std::string(placementLabel) == placement &&
      params.active == p.active && params.type == p.type)
    return;
  x = box.x;
  y = box.y;
  w = box.w;
  h = box.h;
  params = p;
  typeLabel = type;
  placementLabel = placement;
  lines = shown;
  SetTargetAndDrawRECTs(box.toIRECT());
  OnResize();
  Hide(false);
  SetDirty(false);
}

void BandReadout::Draw(IGraphics& g) {
  if (band < 0) return;
  const IColor c = bandColour(band);
  // The fill is the band's colour at 40 percent, slightly transparent: a channel of 200 becomes
  // 80.
  const IColor fill(220, int(std::lround(c.R * 0.4)), int(std::lround(c.G * 0.4)),
                    int(std::lround(c.B * 0.4)));
  const IRECT r(x, y, x + w, y + h);
  g.FillRoundRect(fill, r, 6.0f);
  g.DrawRoundRect(c, r.GetPadded(-0.5f), 6.0f, nullptr, 1.0f);

  const IText style(11.0f * kTextFactor, kBrightTextColour, kFontRegular);
  const float top = y + (h - 45.0f) / 2.0f;
  IRECT measured;
  const float wT = *typeLabel ? g.MeasureText(style, typeLabel, measured) : 0.0f;
  const float wP = *placementLabel ? g.MeasureText(style, placementLabel, measured) : 0.0f;
  // Centres the top row. The 69 units besides the two labels are 21 for each of the first two
  // icons, two gaps of 8 and 11 for the power icon.
  const float x0 = x + (w - (wT + wP + 69.0f)) / 2.0f;
  const float iconTop = top + 7.5f - 5.25f;
  drawTypeIcon(g, BandType(params.type), x0, iconTop, 0.75f, kAmberColour);
  if (*typeLabel)
    g.DrawText(style, typeLabel, IRECT(x0 + 21.0f, top, x0 + 21.0f + wT, top + 15.0f));
  const float x1 = x0 + 21.0f + wT + 8.0f;
  const uint32_t hole = uint32_t(fill.R) << 16 | uint32_t(fill.G) << 8 | uint32_t(fill.B);
  drawPlacementIcon(g, Placement(params.placement), x1, iconTop, 0.75f, hole);
  if (*placementLabel)
    g.DrawText(style, placementLabel, IRECT(x1 + 21.0f, top, x1 + 21.0f + wP, top + 15.0f));
  drawPowerIcon(g, x1 + 21.0f + wP + 8.0f + 5.5f, top + 7.5f, 0.55f,
                params.active ? kAmberColour : kReadoutOffColour);

  if (!lines[0].empty())
    g.DrawText(style, lines[0].c_str(), IRECT(x, top + 15.0f, x + w, top + 30.0f));
  if (!lines[1].empty())
    g.DrawText(style, lines[1].c_str(), IRECT(x, top + 30.0f, x + w, top + 45.0f));
}

}  // namespace orvane::ui
