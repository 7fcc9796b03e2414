/*
 * Paints one frame of the band panel from a PanelFace snapshot, in the full form or the one-row
 * form, which the same functions tell apart by l.mini. drawPanel checks that there is a band and a
 * layout, then builds a short-lived Painter whose draw() runs the parts in painting order, later
 * ones over earlier ones. Rectangles come from the layout already in editor pixels and are used as
 * they stand, while most lengths written here are panel units and are multiplied by s. Nothing is
 * written back to the face, so a changed value shows only at the next paint.
 */
#include "ui/panel/PanelDrawing.h"

#include <algorithm>
#include <cmath>

#include "dsp/Pi.h"
#include "plugin/Text.h"
#include "ui/DrawIcon.h"
#include "ui/Icons.h"
#include "ui/panel/KnobLook.h"
#include "ui/Palette.h"
#include "ui/panel/SlopeScale.h"

namespace orvane::ui {

using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IColorStop;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IPattern;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace {

// Alpha of whatever is shown as not in use, about 30 percent of 255; the colour itself stays the
// same.
constexpr int kDim = 77;

IColor knobBody(int a) { return kControlColour.WithAlpha(a); }
IColor knobOutline(int a) { return kControlOutlineColour.WithAlpha(a); }
IColor track(int a) { return kTrackColour.WithAlpha(a); }
IColor amber(int a) { return kAmberColour.WithAlpha(a); }
IColor valueText(int a) { return kValueTextColour.WithAlpha(a); }
IColor labelGrey(int a) { return kLabelGreyColour.WithAlpha(a); }
IColor meterColour(bool up, int a) { return (up ? kBoostColour : kCutColour).WithAlpha(a); }

// Packs red, green and blue as 0xRRGGBB and drops alpha: 1, 2, 3 becomes 0x010203.
uint32_t packed(const IColor& c) {
  return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B);
}

// A point at radius r and angle deg (0 at 12 o'clock, clockwise) around (cx, cy).
float atX(float cx, float r, float deg) { return cx + r * float(std::sin(deg * kPi / 180.0)); }
// Subtracts because y grows downwards on screen: deg 0 gives cy - r, straight above the centre,
// and deg 90 gives cy, level with it.
float atY(float cy, float r, float deg) { return cy - r * float(std::cos(deg * kPi / 180.0)); }

float cxOf(const Rect& r) { return r.x + r.w / 2.f; }
float cyOf(const Rect& r) { return r.y + r.h / 2.f; }

// Keeps references to the face and its layout, so both must outlive it. The constructor reads
// through face.layout, which therefore must not be null.
class Painter {
 public:
  Painter(IGraphics& g, const PanelFace& face)
      : g(g),
        f(face),
        l(*face.layout),
        s(face.layout->scale),
        top(face.layout->rects[panelrect::kBody].y) {}

  void draw();

 private:
  IText text(float size, const IColor& colour, const char* font, EAlign align = EAlign::Center,
             float angle = 0.f) const {
    return IText(textPixels(size, s), colour, font, align, EVAlign::Middle, angle);
  }
  // The section's captions and meter fade together through this. Its knobs don't: each follows its
  // own enabled flag in the face.
  bool dimmed() const { return l.hasDynamics && !f.params.dynamics; }
  int sectionAlpha() const { return dimmed() ? kDim : 255; }

  // The outline is pulled in by half a pixel so that its 1 px stroke stays within r.
  void drawButton(const Rect& r) {
    g.FillRoundRect(kButtonColour, r.toIRECT(), 6.f * s);
    g.DrawRoundRect(kOutlineColour, r.toIRECT().GetPadded(-0.5f), 6.f * s, nullptr, 1.f);
  }
  // Caption row of the one-row panel. Only the horizontal centre of r counts; the height is fixed
  // at 68 units below the panel top, so captions line up under parts of different heights.
  void drawCaption(const char* caption, int alpha, const Rect& r) {
    const float cx = cxOf(r), cy = top + 68.f * s;
    g.DrawText(text(10, labelGrey(alpha), kFontBold), caption,
               IRECT(cx - 32.f * s, cy - 7.f * s, cx + 32.f * s, cy + 7.f * s));
  }
  void drawBody();
  void drawTab();
  void drawRound(const Rect& r, Part part);
  void drawChevronButton();
  void drawKnob(Part part, const char* caption);
  void drawField(const Rect& r, Icons icons, int index, const std::string& label);
  void drawListen(const Rect& r, const char* label, int32_t mode);
  void drawSlope();
  void drawDynamics();
  void drawSidechain();
  void drawMeter();

  IGraphics& g;
  const PanelFace& f;
  const PanelLayout& l;
  const float s;
  const float top;
};

// The body goes first because its fill would cover everything else. The dynamics part is skipped
// without hasDynamics, since panelLayout places those rectangles only for a layout that has it.
void Painter::draw() {
  drawBody();
  drawTab();
  drawRound(l.rects[panelrect::kPowerButton], Part::Power);
  drawRound(l.rects[panelrect::kRemoveButton], Part::Remove);
  drawChevronButton();
  drawKnob(Part::Freq, "FREQ");
  drawKnob(Part::Gain, "GAIN");
  drawKnob(Part::Q, "Q");
  drawField(l.rects[panelrect::kTypeField], Icons::Type, f.params.type, f.typeLabel);
  drawField(l.rects[panelrect::kPlaceField], Icons::Placement, f.params.placement,
            f.placementLabel);
  drawListen(l.rects[panelrect::kSoloButton], "Solo", 1);
  drawListen(l.rects[panelrect::kDeltaButton], "Delta", 2);
  drawSlope();
  if (l.hasDynamics) drawDynamics();
}

void Painter::drawBody() {
  const Rect& r = l.rects[panelrect::kBody];
  g.PathClear();
  g.PathRoundRect(r.toIRECT(), 10.f * s);
  g.PathFill(IPattern::CreateLinearGradient(
      r.x, r.y, r.x, r.bottom(),
      {IColorStop(kPanelTopColour, 0.f), IColorStop(kPanelBottomColour, 1.f)}));
  g.DrawRoundRect(kPanelOutlineColour, r.toIRECT().GetPadded(-0.5f), 10.f * s, nullptr, 1.f);
  // The top edge in the band's colour, following the rounded corners.
  g.PathClipRegion(IRECT(r.x, r.y, r.right(), r.y + std::max(2.f * s, 2.f)));
  g.FillRoundRect(bandColour(f.band), r.toIRECT(), 10.f * s);
  // Called without a rectangle, this lifts the clip; otherwise all later drawing would be cut to
  // the strip.
  g.PathClipRegion();
  if (l.hasDynamics) {
    const Rect& d = l.rects[panelrect::kDynamicsDivider];
    // The divider's rectangle is wider than the line, which is one unit wide and runs down its
    // middle.
    g.FillRect(kPanelDividerColour, IRECT(cxOf(d) - s / 2.f, d.y, cxOf(d) + s / 2.f, d.bottom()));
  }
}

// A bell-shaped bump on the panel's bottom edge. Two mirrored curves, with control points at 26/84
// and 58/84 of the width, rise from the bottom corners to a flat top, so the shape stretches with
// r.
void Painter::drawTab() {
  const Rect& whole = l.rects[panelrect::kBody];
  const Rect& r = l.rects[panelrect::kNumberTab];
  const float x = r.x, t = r.y, w = r.w, h = r.h, b = t + h;
  // Stops one pixel above the body's bottom edge, where the panel outline runs, so the tab doesn't
  // paint over it.
  g.PathClipRegion(IRECT(whole.x, whole.y, whole.right(), whole.bottom() - 1.f));
  g.PathClear();
  g.PathMoveTo(x, b);
  g.PathCubicBezierTo(x + 26.f * w / 84.f, b, x + 26.f * w / 84.f, t + h / 20.f, x + w / 2.f,
                      t + h / 20.f);
  g.PathCubicBezierTo(x + 58.f * w / 84.f, t + h / 20.f, x + 58.f * w / 84.f, b, x + w, b);
  g.PathClose();
  g.PathFill(bandColour(f.band));
  g.PathClipRegion();
  // Bands count from 0 inside and from 1 on screen.
  g.DrawText(text(12, kTabTextColour, kFontBold), std::to_string(f.band + 1).c_str(),
             IRECT(x, b - 15.f * s, x + w, b));
}

void Painter::drawRound(const Rect& r, Part part) {
  // The icons are laid out for a button 48 wide, so u comes from the button and not from s: a
  // button 30 px wide gives u = 0.625 and cross arms reaching 3.75 px from the centre.
  const float cx = cxOf(r), cy = cyOf(r), R = r.w / 2.f, u = r.w / 48.f;
  // Only Dyn and Power have an on state; Remove stays false and can turn red on hover instead.
  const bool on = part == Part::Dyn     ? f.params.dynamics
                  : part == Part::Power ? f.params.active
                                        : false;
  const bool hovered = f.hovered == part;
  const bool redRemove = part == Part::Remove && hovered;
  g.FillCircle(on ? kAmberColour : kButtonColour, cx, cy, R);
  // The order sets the priority: on wins over hover, so a lit button looks the same under the
  // mouse.
  const IColor border = on          ? kAmberColour
                        : redRemove ? kAlertColour
                        : hovered   ? kButtonHoverColour
                                    : kOutlineColour;
  g.DrawCircle(border, cx, cy, R - 0.5f, nullptr, 1.f);
  const IColor icon = on ? kDarkTextColour : redRemove ? kAlertColour : kButtonIconColour;
  if (part == Part::Remove) {
    g.PathClear();
    g.PathMoveTo(cx - 6.f * u, cy - 6.f * u);
    g.PathLineTo(cx + 6.f * u, cy + 6.f * u);
    g.PathMoveTo(cx + 6.f * u, cy - 6.f * u);
    g.PathLineTo(cx - 6.f * u, cy + 6.f * u);
    g.PathStroke(icon, 2.4f * u);
  } else {
    drawPowerIcon(g, cx, cy, u, icon);
  }
}

void Painter::drawChevronButton() {
  const Rect& r = l.rects[panelrect::kChevronButton];
  const float R = r.w / 2.f, cx = cxOf(r), cy = cyOf(r);
  g.FillCircle(f.hovered == Part::Chevron ? kOutlineColour : kButtonColour, cx, cy, R);
  g.DrawCircle(kAmberColour, cx, cy, R - 0.5f, nullptr, 1.f);
  // The flag is true for a one-row panel with shownTop false and for a full panel with shownTop
  // true, and false for the other two cases, so changing either state turns the chevron over.
  drawChevron(g, cx, cy, 0.38f * R, 0.2f * R, l.mini != f.shownTop, kAmberColour, 0.16f * R);
}

void Painter::drawKnob(Part part, const char* caption) {
  const PartRow& row = partInfo(part);
  // Parts without a rectangle or look end here, before the part is used as an index into l.rects
  // and f.knobs.
  if (row.rect < 0 || !row.look) return;
  const Rect& r = l.rects[row.rect];
  // The one-row panel gives all knobs the same field look; its arc, body and pointer sizes are
  // zero and the branch below doesn't use them.
  const KnobLook& look = l.mini ? kMiniFieldLook : *row.look;
  const KnobFace& k = f.knobs[int(part)];
  const int a = k.enabled ? 255 : kDim;
  const float cx = cxOf(r), cy = cyOf(r);
  if (l.mini) {
    g.FillRoundRect(knobBody(a), r.toIRECT(), 6.f * s);
    g.DrawRoundRect(knobOutline(a), r.toIRECT().GetPadded(-0.5f), 6.f * s, nullptr, 1.f);
  } else {
    const float arc = look.arcRadius * s, width = look.arcWidth * s;
    g.FillCircle(knobBody(a), cx, cy, look.bodyRadius * s);
    g.DrawCircle(knobOutline(a), cx, cy, look.bodyRadius * s, nullptr, 1.5f);
    g.DrawArc(track(a), cx, cy, arc, -135.f, 135.f, nullptr, width);
    // Maps 0..1 onto a 270 degree sweep with 0.5 at 12 o'clock. The clamp keeps the pointer within
    // the track if the normalized value runs outside that range.
    const float theta = -135.f + 270.f * float(std::clamp(k.normalized, 0.0, 1.0));
    // Gain and Range fill from the middle, the others from the left end. Gain at 0.25 gives theta
    // = -67.5, so its arc covers -67.5 to 0; a Freq at 0.25 covers -135 to -67.5.
    const float start = part == Part::Gain || part == Part::Range ? 0.f : -135.f;
    // An arc of half a degree or less is left out, so a knob at its start shows just the track and
    // the pointer. Min and max put the smaller angle first, as theta lies below start when Gain or
    // Range is under its middle.
    if (std::fabs(theta - start) > 0.5f)
      g.DrawArc(amber(a), cx, cy, arc, std::min(theta, start), std::max(theta, start), nullptr,
                width);
    g.DrawLine(amber(a), atX(cx, look.pointerInner * s, theta),
               atY(cy, look.pointerInner * s, theta), atX(cx, look.pointerOuter * s, theta),
               atY(cy, look.pointerOuter * s, theta), nullptr, look.pointerWidth * s);
  }
  const KnobTexts t = knobTexts(look, r, s, row.unit, k.value);
  g.DrawText(IText(t.value.pixels, valueText(a), kFontBold), t.value.text.c_str(),
             t.value.box.toIRECT());
  if (caption) {
    if (l.mini) {
      drawCaption(caption, a, r);
    } else {
      const float h = look.captionSize * s, y = cy + look.captionOffset * s;
      g.DrawText(text(look.captionSize, labelGrey(a), kFontBold), caption,
                 IRECT(r.x, y - h, r.right(), y + h));
    }
  }
  if (!t.unit.text.empty())
    g.DrawText(IText(t.unit.pixels, labelGrey(a), kFontBold), t.unit.text.c_str(),
               t.unit.box.toIRECT());
  // Frames the text entry box while this knob's value is being typed, 1.5 px outside it so the
  // entry doesn't hide the frame.
  if (f.entryPart == part) g.DrawRect(kAmberColour, f.entryRect.toIRECT().GetPadded(1.5f));
}

// The full panel shows icon, label and chevron; the one-row panel shows only the icon over a fixed
// caption and ignores label.
void Painter::drawField(const Rect& r, Icons icons, int index, const std::string& label) {
  drawButton(r);
  const float cx = cxOf(r), cy = cyOf(r);
  if (l.mini) {
    // drawIcon gets the left edge, so the shift is half the icon width: 12 of 24 units for a type,
    // 15 of 30 for a placement.
    drawIcon(g, icons, index, cx - (icons == Icons::Type ? 12.f : 15.f) * s, cy, s,
             packed(kButtonColour));
    drawCaption(icons == Icons::Type ? "TYPE" : "PLACE", 255, r);
    return;
  }
  const IText style = text(12, kRowTextColour, kFontRegular, EAlign::Near);
  // Centre of the space left of the chevron, for which 14 units are kept free on the right.
  const float cxL = r.x + (r.w - 14.f * s) / 2.f;
  IRECT measured(cxL - 100.f * s, cy - 10.f * s, cxL + 100.f * s, cy + 10.f * s);
  const float tw = label.empty() ? 0.f : g.MeasureText(style, label.c_str(), measured);
  const float iconW = (icons == Icons::Type ? 24.f : 30.f) * s;
  // Centres icon, gap and text as one group. At s = 1 with a 108 wide field, a type icon and a 40
  // wide text, the group is 70 wide, so the icon starts 12 from the left edge and the text 42.
  const float x0 = cxL - (tw + iconW + 6.f * s) / 2.f;
  drawIcon(g, icons, index, x0, cy, s, packed(kButtonColour));
  if (!label.empty()) {
    const float lx = x0 + iconW + 6.f * s;
    g.DrawText(style, label.c_str(), IRECT(lx, cy - 10.f * s, lx + tw + 2.f * s, cy + 10.f * s));
  }
  drawChevron(g, r.right() - 10.f * s, cy, 5.f * s, 2.5f * s, false, kButtonIconColour, 2.f * s);
}

void Painter::drawListen(const Rect& r, const char* label, int32_t mode) {
  // Both must match: listening to another band leaves this band's buttons unlit.
  const bool on = f.listenMode == mode && f.listenBand == f.band;
  drawButton(r);
  if (on) g.FillRoundRect(kAmberColour, r.toIRECT(), 6.f * s);
  const IColor content = on ? kDarkTextColour : kSwitchTextColour;
  const float cx = cxOf(r), cy = cyOf(r);
  const auto icon = [&](float x) {
    if (mode == 1)
      drawHeadphoneIcon(g, x, cy, s, content);
    else
      drawDeltaIcon(g, x, cy, s, content);
  };
  if (l.mini) {
    icon(cx);
    drawCaption(mode == 1 ? "SOLO" : "DELTA", 255, r);
    return;
  }
  const IText style = text(12, content, kFontBold, EAlign::Near);
  IRECT measured(cx - 100.f * s, cy - 10.f * s, cx + 100.f * s, cy + 10.f * s);
  const float tw = g.MeasureText(style, label, measured);
  // 17 units of icon and a gap of 6, centred with the text. The icon functions take a centre,
  // hence 8.5 below, and the text starts at 17 + 6 = 23.
  const float x0 = cx - (tw + 17.f * s + 6.f * s) / 2.f;
  icon(x0 + 8.5f * s);
  g.DrawText(style, label,
             IRECT(x0 + 23.f * s, cy - 10.f * s, x0 + 23.f * s + tw + 2.f * s, cy + 10.f * s));
}

void Painter::drawSlope() {
  const SlopeScale scale = slopeScaleOf(f.params.type);
  const int a = scale.applies ? 255 : kDim;
  // slopeIndex is the parameter's list index; the drawing below works in positions on this type's
  // scale, so it has to be converted first.
  const int current = slopePosition(scale, f.slopeIndex);
  const int last = scale.positions - 1;
  const Rect& r = l.rects[panelrect::kSlopeSelector];
  const float x = r.x, y = r.y, w = r.w, h = r.h;
  if (!l.mini) {
    g.FillRoundRect(knobBody(a), IRECT(x, y, x + 18.f * s, y + h), 6.f * s);
    g.DrawRoundRect(knobOutline(a), IRECT(x, y, x + 18.f * s, y + h).GetPadded(-0.5f), 6.f * s,
                    nullptr, 1.f);
    // Position 0 sits at the bottom, and 9 units stay free at each end so the halo of radius 8
    // fits in the bar. With h = 142, s = 1 and five positions the steps are 124 / 4 = 31. The
    // division by last needs a scale of at least two positions.
    const auto yAt = [&](int i) {
      return y + h - 9.f * s - float(i) * (h - 18.f * s) / float(last);
    };
    const IText style = text(12, kRowTextColour.WithAlpha(a), kFontRegular, EAlign::Near);
    for (int i = 0; i < scale.positions; ++i) {
      const float yi = yAt(i);
      g.DrawLine(labelGrey(a), x + 20.f * s, yi, x + 24.f * s, yi, nullptr, 1.f);
      const std::string label = slopeLabel(scale, i);
      // The badge is painted where the current label would be, so that label is left out.
      if (!label.empty() && !(scale.badge && i == current))
        g.DrawText(style, label.c_str(), IRECT(x + 27.f * s, yi - 8.f * s, x + w, yi + 8.f * s));
    }
    // A type that doesn't use a slope keeps the dimmed bar and its ticks but gets no handle.
    if (scale.applies) {
      const float yc = yAt(current);
      g.FillCircle(kAmberHaloColour, x + 9.f * s, yc, 8.f * s);
      g.FillCircle(kAmberColour, x + 9.f * s, yc, 5.f * s);
      if (scale.badge) {
        g.FillRoundRect(kButtonColour,
                        IRECT(x + 24.f * s, yc - 7.5f * s, x + 45.f * s, yc + 7.5f * s), 4.f * s);
        // Reads the table by position, so on a scale with a badge the positions must follow the
        // table's order.
        g.DrawText(text(12, kAmberColour, kFontBold, EAlign::Near),
                   std::to_string(kSlopesDbPerOct[current]).c_str(),
                   IRECT(x + 27.f * s, yc - 8.f * s, x + w, yc + 8.f * s));
      }
    }
    const float cx = x + 9.f * s;
    g.DrawText(text(11, labelGrey(a), kFontBold), "SLOPE",
               IRECT(cx - 25.f * s, y + h + 16.f * s, cx + 25.f * s, y + h + 32.f * s));
    return;
  }
  // The one-row form lies flat: its height comes from the panel top, and the selector's rectangle
  // gives only x and width. Here no label is skipped, because the badge sits above the track and
  // the labels below it.
  const float yb = top + 33.f * s;
  g.FillRoundRect(track(a), IRECT(x, yb - 3.5f * s, x + w, yb + 3.5f * s), 3.5f * s);
  const auto xAt = [&](int i) { return x + 9.f * s + float(i) * (w - 18.f * s) / float(last); };
  const IText style = text(9, kRowTextColour.WithAlpha(a), kFontRegular);
  for (int i = 0; i < scale.positions; ++i) {
    const float xi = xAt(i);
    g.DrawLine(labelGrey(a), xi, yb + 5.5f * s, xi, yb + 8.5f * s, nullptr, 1.f);
    const std::string label = slopeLabel(scale, i);
    if (!label.empty())
      g.DrawText(style, label.c_str(),
                 IRECT(xi - 12.f * s, yb + 9.f * s, xi + 12.f * s, yb + 21.f * s));
  }
  if (scale.applies) {
    const float xc = xAt(current);
    g.FillCircle(kAmberHaloColour, xc, yb, 7.f * s);
    g.FillCircle(kAmberColour, xc, yb, 4.5f * s);
    if (scale.badge) {
      g.FillRoundRect(kButtonColour,
                      IRECT(xc - 11.f * s, yb - 23.f * s, xc + 11.f * s, yb - 8.f * s), 4.f * s);
      g.DrawText(text(11, kAmberColour, kFontBold),
                 std::to_string(kSlopesDbPerOct[current]).c_str(),
                 IRECT(xc - 12.f * s, yb - 21.5f * s, xc + 12.f * s, yb - 9.5f * s));
    }
  }
  drawCaption("SLOPE", a, r);
}

void Painter::drawDynamics() {
  drawRound(l.rects[panelrect::kDynButton], Part::Dyn);
  // Turned a quarter so that the word runs along the height of its narrow box.
  g.DrawText(text(l.mini ? 11.f : 15.f, kDimTextColour, kFontBold, EAlign::Center, -90.f),
             l.mini ? "DYN" : "DYNAMICS", l.rects[panelrect::kDynLabel].toIRECT());
  // The full panel writes these four captions beside the knobs instead.
  drawKnob(Part::Range, l.mini ? "RANGE" : nullptr);
  drawKnob(Part::Ratio, l.mini ? "RATIO" : nullptr);
  drawKnob(Part::Attack, l.mini ? "ATTACK" : nullptr);
  drawKnob(Part::Release, l.mini ? "RELEASE" : nullptr);
  // THRESH is passed in both forms because kBigKnobLook keeps a line for it between value and
  // unit. kDynamicsKnobLook has its caption offset at 0, where it would run into the value at -4.
  drawKnob(Part::Threshold, "THRESH");
  if (!l.mini) {
    const int a = sectionAlpha();
    // Range and Ratio have their captions on the left, so the text is aligned right, towards the
    // knob; Attack and Release are the mirror image.
    const IText far = text(12, labelGrey(a), kFontBold, EAlign::Far);
    const IText near = text(12, labelGrey(a), kFontBold, EAlign::Near);
    g.DrawText(far, "RANGE", l.rects[panelrect::kRangeCaption].toIRECT());
    g.DrawText(far, "RATIO", l.rects[panelrect::kRatioCaption].toIRECT());
    g.DrawText(near, "ATTACK", l.rects[panelrect::kAttackCaption].toIRECT());
    g.DrawText(near, "RELEASE", l.rects[panelrect::kReleaseCaption].toIRECT());
  }
  drawSidechain();
  drawMeter();
}

void Painter::drawSidechain() {
  const Rect& r = l.rects[panelrect::kSidechainSwitch];
  // Dimmed unless dynamics are on and the sidechain is shown. The chosen half stays marked even
  // then, in faded amber.
  const int a = f.params.dynamics && f.sidechainShown ? 255 : kDim;
  g.FillRoundRect(track(a), r.toIRECT(), 6.f * s);
  g.DrawRoundRect(kOutlineColour.WithAlpha(a), r.toIRECT().GetPadded(-0.5f), 6.f * s, nullptr, 1.f);
  const char* labels[2] = {"Int", "Ext"};
  for (int i = 0; i < 2; ++i) {
    // The two halves lie side by side in the full panel and one above the other in the one-row
    // panel.
    const IRECT seg =
        l.mini ? IRECT(r.x, r.y + float(i) * r.h / 2.f, r.right(), r.y + float(i + 1) * r.h / 2.f)
               : IRECT(r.x + float(i) * r.w / 2.f, r.y, r.x + float(i + 1) * r.w / 2.f, r.bottom());
    const bool current = f.params.sidechain == i;
    if (current) g.FillRoundRect(amber(a), seg, 6.f * s);
    g.DrawText(text(11, current ? kDarkTextColour.WithAlpha(a) : kSwitchTextColour.WithAlpha(a),
                    kFontBold),
               labels[i], seg);
  }
  if (l.mini) drawCaption("SIDECH", a, r);
  if (f.warnShown) {
    const IRECT w = l.rects[panelrect::kSidechainWarning].toIRECT();
    const IText style = text(l.mini ? 9.f : 12.f, kLabelGreyColour, kFontBold,
                             l.mini ? EAlign::Center : EAlign::Near);
    // MeasureText shrinks the rectangle it is given to the text, so it works on a copy. The strike
    // line then spans the word itself, 2 units over at each end, and not the whole box.
    IRECT measured = w;
    g.MeasureText(style, "SIG", measured);
    g.DrawText(style, "SIG", w);
    const float my = (measured.T + measured.B) / 2.f;
    g.DrawLine(kStrikeColour, measured.L - 2.f * s, my, measured.R + 2.f * s, my, nullptr, 2.f);
  }
}

void Painter::drawMeter() {
  const int a = sectionAlpha();
  const IColor c = meterColour(f.meterUp, a);
  // Share of the scale, held at 1 so larger changes stop at the end. meterScale must be above
  // zero.
  const auto frac = [&](float v) { return std::min(v / f.meterScale, 1.f); };
  const bool up = f.meterUp;
  if (!l.mini) {
    const Rect& k = l.rects[panelrect::kThresholdKnob];
    const float cx = cxOf(k), cy = cyOf(k), R = 81.f * s;
    // The arc bends round the right side of the THRESH knob. Cuts start at 36 degrees near the top
    // and grow down; boosts start at 144 and grow up. On a scale of 3, a cut of 1 ends at 72 and a
    // boost of 1 at 108.
    const auto angle = [&](float v) {
      return up ? 144.f - 108.f * frac(v) : 36.f + 108.f * frac(v);
    };
    g.DrawArc(track(a), cx, cy, R, 36.f, 144.f, nullptr, 7.f * s);
    // Circles of half the track's width round off its two ends.
    for (float end : {36.f, 144.f})
      g.FillCircle(track(a), atX(cx, R, end), atY(cy, R, end), 3.5f * s);
    if (f.grCurrent > 0.f) {
      if (up)
        g.DrawArc(c, cx, cy, R, angle(f.grCurrent), 144.f, nullptr, 7.f * s);
      else
        g.DrawArc(c, cx, cy, R, 36.f, angle(f.grCurrent), nullptr, 7.f * s);
    }
    if (f.grHeld > 0.f) {
      const float h = angle(f.grHeld);
      // The held mark is a short line across the track, from 81 - 3.5 to 81 + 3.5 units.
      g.DrawLine(c, atX(cx, 77.5f * s, h), atY(cy, 77.5f * s, h), atX(cx, 84.5f * s, h),
                 atY(cy, 84.5f * s, h), nullptr, 2.f * s);
    }
    const IText label = text(10, labelGrey(a), kFontBold, EAlign::Near);
    for (int i = 0; i < 4; ++i) {
      const float v = float(i) * f.meterScale / 3.f, at = angle(v);
      const float lx = atX(cx, 89.f * s, at), ly = atY(cy, 89.f * s, at);
      g.DrawText(label, meterScaleLabel(i, f.meterScale, up).c_str(),
                 IRECT(lx, ly - 8.f * s, lx + 24.f * s, ly + 8.f * s));
    }
    // onMeter in PanelLayout.cpp tests this same box, -6 to 38 and -93 to -77 units from the
    // knob's centre, so change both together.
    g.DrawText(text(13, c, kFontBold, EAlign::Far), meterReadout(f.grHeld, up).c_str(),
               IRECT(cx - 6.f * s, cy - 93.f * s, cx + 38.f * s, cy - 77.f * s));
    return;
  }
  const Rect& r = l.rects[panelrect::kMeterBox];
  // W matches the width miniUnits gives the meter box. Zero is at the left for cuts and at the
  // right for boosts: a change of 1 on a scale of 3 fills 24 units from that side.
  const float x = r.x, t = r.y, W = 72.f * s;
  g.FillRoundRect(track(a), IRECT(x, t + 15.5f * s, x + W, t + 22.5f * s), 3.5f * s);
  if (f.grCurrent > 0.f) {
    const float len = W * frac(f.grCurrent);
    const IRECT bar = up ? IRECT(x + W - len, t + 15.5f * s, x + W, t + 22.5f * s)
                         : IRECT(x, t + 15.5f * s, x + len, t + 22.5f * s);
    g.FillRoundRect(c, bar, 3.5f * s);
  }
  if (f.grHeld > 0.f) {
    const float mx = up ? x + W - W * frac(f.grHeld) : x + W * frac(f.grHeld);
    g.FillRect(c, IRECT(mx - s, t + 14.5f * s, mx + s, t + 23.5f * s));
  }
  const IText label = text(9, labelGrey(a), kFontBold);
  for (int i = 0; i < 4; ++i) {
    // A third of the 72 unit bar per label, counted from the same side as the bar's zero.
    const float lx = up ? x + W - 24.f * s * float(i) : x + 24.f * s * float(i);
    g.DrawText(label, meterScaleLabel(i, f.meterScale, up).c_str(),
               IRECT(lx - 12.f * s, t + 28.f * s, lx + 12.f * s, t + 40.f * s));
  }
  g.DrawText(text(13, c, kFontBold, EAlign::Far), meterReadout(f.grHeld, up).c_str(),
             IRECT(x, t, x + W, t + 14.f * s));
  drawCaption("GR", a, r);
}

}  // namespace

std::string meterScaleLabel(int k, float meterScale, bool up) {
  // Below 0.5 the sign is dropped so that the zero mark carries none. Label 2 on a scale of 6
  // stands for 4, with a plus for boosts and a minus for cuts.
  const float v = float(k) * meterScale / 3.f;
  return (v < 0.5f ? "" : up ? "+" : "-") + text::number(v, 0);
}

std::string meterReadout(float held, bool up) {
  // Under 0.05, half of the last shown digit, there is no sign, so a resting meter doesn't read as
  // a cut.
  return (held < 0.05f ? "" : up ? "+" : "-") + text::number(held, 1);
}

void drawPanel(IGraphics& g, const PanelFace& face) {
  // Must come before the Painter is built, as its constructor already reads the layout.
  if (face.band < 0 || !face.layout) return;
  Painter(g, face).draw();
}

}  // namespace orvane::ui
