/*
 * Draws each symbol from fixed points in a small unit grid, which Units turns into pixels by
 * scaling with u and adding an origin, so shapes and stroke widths grow together. The origin is
 * the top left for band types and placements and the centre for the power, headphone and delta
 * symbols; the chevron works directly in pixels. Each path starts from PathClear, so nothing left
 * in the graphics object joins it. Logo runs left to right, placing each piece after the measured
 * width of the text before it.
 */
#include "ui/Icons.h"

#include "resources/Assets.h"
#include "ui/Palette.h"
#include "ui/StoredLayout.h"

namespace orvane::ui {

using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IText;

namespace {

// Maps icon units to pixels around an origin.
struct Units {
  IGraphics& g;
  float ox, oy, u;
  void move(float a, float b) { g.PathMoveTo(ox + a * u, oy + b * u); }
  void line(float a, float b) { g.PathLineTo(ox + a * u, oy + b * u); }
  void cubic(float a1, float b1, float a2, float b2, float a3, float b3) {
    g.PathCubicBezierTo(ox + a1 * u, oy + b1 * u, ox + a2 * u, oy + b2 * u, ox + a3 * u,
                        oy + b3 * u);
  }
  void arc(float a, float b, float r, float from, float to) {
    // Only position and radius scale. Angles are degrees clockwise from the top, so 90 points
    // right and 180 down.
    g.PathArc(ox + a * u, oy + b * u, r * u, from, to);
  }
};

void buildTypePath(Units& p, int type) {
  switch (type) {
    case BandType::Bell:
      p.move(1, 11);
      p.cubic(8, 11, 9, 2, 12, 2);
      p.cubic(15, 2, 16, 11, 23, 11);
      break;
    case BandType::LowShelf:
      p.move(1, 3);
      p.line(7, 3);
      p.cubic(11, 3, 13, 11, 17, 11);
      p.line(23, 11);
      break;
    case BandType::HighShelf:
      p.move(1, 11);
      p.line(7, 11);
      p.cubic(11, 11, 13, 3, 17, 3);
      p.line(23, 3);
      break;
    case BandType::LowCut:
      p.move(3, 13);
      p.cubic(6, 4, 8, 3, 12, 3);
      p.line(23, 3);
      break;
    case BandType::HighCut:
      p.move(1, 3);
      p.line(12, 3);
      p.cubic(16, 3, 18, 4, 21, 13);
      break;
    case BandType::Notch:
      p.move(1, 3);
      p.line(9, 3);
      p.cubic(11, 3, 11, 13, 12, 13);
      p.cubic(13, 13, 13, 3, 15, 3);
      p.line(23, 3);
      break;
    case BandType::BandPass:
      p.move(3, 13);
      p.cubic(8, 13, 9, 3, 12, 3);
      p.cubic(15, 3, 16, 13, 21, 13);
      break;
    case BandType::Tilt:
      p.move(1, 11);
      p.line(23, 3);
      break;
    default:
      break;  // an unknown type strokes an empty path
  }
}

// Where the two channel circles overlap; the arcs meet at x = 12.
void buildLens(Units& p) {
  // The left circle's right side runs down from about (12, 2.4) to (12, 11.6), since 9 + 5.5 sin
  // 33° is 12; the right circle's left side runs back up, so the two arcs join into one outline.
  p.arc(9, 7, 5.5f, 33, 147);
  p.arc(15, 7, 5.5f, 213, 327);
  p.g.PathClose();
}

}  // namespace

void drawTypeIcon(IGraphics& g, orvane::BandType type, float x, float y, float u,
                  const IColor& colour) {
  g.PathClear();
  Units p{g, x, y, u};
  buildTypePath(p, type);
  g.PathStroke(colour, 1.8f * u);
}

void drawPlacementIcon(IGraphics& g, orvane::Placement placement, float x, float y, float u,
                       uint32_t hole) {
  const float r = 5.5f * u;
  const float lx = x + 9 * u, rx = x + 15 * u, cy = y + 7 * u;
  Units p{g, x, y, u};
  switch (placement) {
    case Placement::Left:
      g.FillCircle(kAmberColour, lx, cy, r);
      break;
    case Placement::Right:
      g.FillCircle(kAmberColour, rx, cy, r);
      break;
    case Placement::Mid:
      g.PathClear();
      buildLens(p);
      g.PathFill(kAmberColour);
      break;
    case Placement::Side:
      // Both discs are filled whole, then the lens is painted over them in the opaque backdrop
      // colour. Filling the lens first would leave the overlap amber.
      g.FillCircle(kAmberColour, lx, cy, r);
      g.FillCircle(kAmberColour, rx, cy, r);
      g.PathClear();
      buildLens(p);
      // 0x1D2025 unpacks to red 29, green 32, blue 37.
      g.PathFill(IColor(255, int((hole >> 16) & 0xFF), int((hole >> 8) & 0xFF), int(hole & 0xFF)));
      break;
    default:
      break;  // Stereo, and anything unknown, shows just the outlines
  }
  // Drawn last so that the fills do not cover the rings.
  g.DrawCircle(kIconOutlineColour, lx, cy, r, nullptr, 0.9f * u);
  g.DrawCircle(kIconOutlineColour, rx, cy, r, nullptr, 0.9f * u);
}

void drawPowerIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour) {
  Units p{g, cx, cy, u};
  g.PathClear();
  p.move(0, -9);
  p.line(0, -1);
  g.PathStroke(colour, 2.4f * u);
  g.PathClear();
  // Runs clockwise from 45.5 to 314.5 degrees, leaving a 91-degree gap at the top for the stem.
  p.arc(0, 0.2f, 8, 45.5f, 314.5f);
  g.PathStroke(colour, 2.4f * u);
}

void drawHeadphoneIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour) {
  Units p{g, cx, cy, u};
  g.PathClear();
  p.move(-7, 3);
  p.line(-7, 0);
  // Half circle over the top from (-7, 0) to (7, 0), meeting the two short sides.
  p.arc(0, 0, 7, -90, 90);
  p.line(7, 3);
  g.PathStroke(colour, 1.8f * u);
  g.FillRoundRect(colour, IRECT(cx - 8.5f * u, cy + 1 * u, cx - 4.5f * u, cy + 8 * u), 1.5f * u);
  g.FillRoundRect(colour, IRECT(cx + 4.5f * u, cy + 1 * u, cx + 8.5f * u, cy + 8 * u), 1.5f * u);
}

void drawDeltaIcon(IGraphics& g, float cx, float cy, float u, const IColor& colour) {
  Units p{g, cx, cy, u};
  g.PathClear();
  p.move(0, -7);
  p.line(7.5f, 6);
  p.line(-7.5f, 6);
  g.PathClose();
  g.PathStroke(colour, 1.8f * u);
}

void drawChevron(IGraphics& g, float cx, float cy, float halfWidth, float halfHeight, bool up,
                 const IColor& colour, float thickness) {
  // y grows downwards, so a negative d puts the tip above the ends: with cy 10 and halfHeight 3,
  // up gives ends at 13 and the tip at 7.
  const float d = up ? -halfHeight : halfHeight;
  g.PathClear();
  g.PathMoveTo(cx - halfWidth, cy - d);
  g.PathLineTo(cx, cy + d);
  g.PathLineTo(cx + halfWidth, cy - d);
  g.PathStroke(colour, thickness);
}

Logo::Logo(const IRECT& bounds) : IControl(bounds) { SetIgnoreMouse(true); }

// The image itself belongs to the graphics object; only our reference goes.
Logo::~Logo() { bitmap = IBitmap(); }

void Logo::Draw(IGraphics& g) {
  // Worked out again on each draw, so a resize switches the sizes without the control being told.
  const bool compact = computeLayout(float(g.Width()), float(g.Height())).compact;
  const IRECT& r = mRECT;

  const IText title(compact ? 15.73f : 18.15f, kCyanColour, kFontBold, EAlign::Near,
                    EVAlign::Middle);
  // A scratch copy, because MeasureText takes the rectangle by reference and can write to it.
  IRECT measured = r;
  const float w1 = g.MeasureText(title, "Orvane EQ", measured);
  g.DrawText(title, "Orvane EQ", IRECT(r.L, r.T, r.L + w1, r.B));

  const IText by(13.31f, kDimTextColour, kFontRegular, EAlign::Near, EVAlign::Middle);
  const float byLeft = r.L + w1 + (compact ? 4.f : 8.f);
  measured = IRECT(byLeft, r.T, r.R, r.B);
  const float w2 = g.MeasureText(by, "by", measured);
  g.DrawText(by, "by", IRECT(byLeft, r.T, byLeft + w2, r.B));

  if (!bitmap.IsValid()) {
    bitmap = g.LoadBitmap("ValdrunForge.png", orvane::assets::kLogoPng,
                          int(orvane::assets::kLogoPngSize), 1, 1);
    if (!bitmap.IsValid()) return;  // tried again on the next draw
  }
  const float hb = compact ? 12.f : 15.f;
  // Keeps the image's proportions: 300 by 60 pixels at height 15 becomes 75 wide.
  const float wb = hb * float(bitmap.W()) / float(bitmap.H());
  const float left = byLeft + w2 + (compact ? 4.f : 5.f);
  const float top = r.MH() - 0.5f * hb;
  g.DrawFittedBitmap(bitmap, IRECT(left, top, left + wb, top + hb));
}

}  // namespace orvane::ui
