// Drawing, fonts and bitmaps of the graphics object, over NanoVG's GL3 back end. Every call
// here expects the back end's GL context to be current, as it is inside OnFrame.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/NanoVGGL.h"
#include "framework/graphics/NanoVGRenderer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace iplug {
namespace igraphics {

namespace {

// Out-of-range values stop at the ends instead of wrapping: 300 becomes 255 and -5 becomes 0,
// where a bare cast would give 44 and 251.
unsigned char channel(int v) { return static_cast<unsigned char>(std::min(std::max(v, 0), 255)); }

NVGcolor toNVG(const IColor& c) {
  return nvgRGBA(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
}

// Our angles: degrees, 0 at 12 o'clock, clockwise. NanoVG's: radians, 0 at 3 o'clock, with y
// down also clockwise.
float toNVGAngle(float degrees) { return (degrees - 90.f) * NVG_PI / 180.f; }

int alignFlags(const IText& text) {
  int flags = 0;
  switch (text.mAlign) {
    case EAlign::Near:
      flags |= NVG_ALIGN_LEFT;
      break;
    case EAlign::Center:
      flags |= NVG_ALIGN_CENTER;
      break;
    case EAlign::Far:
      flags |= NVG_ALIGN_RIGHT;
      break;
  }
  switch (text.mVAlign) {
    case EVAlign::Top:
      flags |= NVG_ALIGN_TOP;
      break;
    case EVAlign::Middle:
      flags |= NVG_ALIGN_MIDDLE;
      break;
    case EVAlign::Bottom:
      flags |= NVG_ALIGN_BOTTOM;
      break;
  }
  return flags;
}

// The point of r the text hangs from. For a box from x 10 to 110, Near gives 10, Far gives 110 and
// Center the middle, 60.
void anchorFor(const IText& text, const IRECT& r, float& x, float& y) {
  x = text.mAlign == EAlign::Near ? r.L : text.mAlign == EAlign::Far ? r.R : r.MW();
  y = text.mVAlign == EVAlign::Top ? r.T : text.mVAlign == EVAlign::Bottom ? r.B : r.MH();
}

// NanoVG's scissor fades out over the pixel at its edge, reckoned from the interpolated
// position, so on a pixel boundary the pixel inside may come out a hair short of whole, and
// differently for scissors of different sizes. Widened by this fraction of a pixel, a
// whole-pixel scissor takes the pixels inside wholly and gives the ones outside too little to
// move them by half a step of 8-bit colour.
constexpr float kScissorSlack = 1.f / 1024.f;

void scissor(NVGcontext* vg, const IRECT& r) {
  nvgScissor(vg, r.L - kScissorSlack, r.T - kScissorSlack, r.W() + 2.f * kScissorSlack,
             r.H() + 2.f * kScissorSlack);
}

void intersectScissor(NVGcontext* vg, const IRECT& r) {
  nvgIntersectScissor(vg, r.L - kScissorSlack, r.T - kScissorSlack, r.W() + 2.f * kScissorSlack,
                      r.H() + 2.f * kScissorSlack);
}

}  // namespace

// ---- Context and frame -----------------------------------------------------------------------

bool IGraphics::CreateDrawContext(ERenderer renderer) {
  if (mVG) return true;
  // Stencil strokes: a translucent stroke that crosses itself is covered once.
  mVG = renderer == ERenderer::StockGL3 ? nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES)
        : renderer == ERenderer::StockGL3OnePass
            ? nvgCreateGL3(NVG_ANTIALIAS)
            : nvgrender::Create(nvgrender::kAntiAlias | nvgrender::kStencilStrokes);
  return mVG != nullptr;
}

void IGraphics::DestroyDrawContext() {
  FreeBitmaps();
  // Either back end is deleted through NanoVG's core, which calls its own delete.
  nvgrender::Delete(mVG);
  mVG = nullptr;
}

namespace {

void scissorTo(const IRECT& r, int height) {
  // GL's rows run bottom up. The rectangle is in whole pixels.
  glScissor(GLint(r.L), GLint(float(height) - r.B), GLsizei(r.W()), GLsizei(r.H()));
}

// Each masked box marks its parts at a depth no pixel holds yet, so a box needs no clearing of
// the depth its parts left before: generation g at window depth 1 - g / 2^21, distinct in 24
// bits, and never the 1 a whole clear leaves. After the last, the depth is cleared once.
constexpr uint32_t kMaskGenerations = 1u << 20;

float maskDepth(uint32_t generation) { return 1.f - float(generation) / float(1u << 20); }

}  // namespace

void IGraphics::BeginDrawFrame(const DamageArea& area) {
  glViewport(0, 0, mWidth, mHeight);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  if (area.parts.empty()) {
    glEnable(GL_SCISSOR_TEST);
    scissorTo(area.box, mHeight);
    glClearColor(float(channel(mClearColor.R)) / 255.f, float(channel(mClearColor.G)) / 255.f,
                 float(channel(mClearColor.B)) / 255.f, float(channel(mClearColor.A)) / 255.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The same view of the whole window for every area: the pixels a control draws inside the
    // area are those of a full redraw.
    nvgBeginFrame(mVG, float(mWidth), float(mHeight), 1.f);
    return;
  }
  if (mMaskGeneration >= kMaskGenerations) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    mMaskGeneration = 0;
  }
  const float depth = maskDepth(++mMaskGeneration);
  // The stencil is left clear by every call that uses it. The parts are painted over in the
  // clear colour, opaque, at this generation's depth; then everything is drawn where that depth
  // is, and nowhere else in the box.
  glEnable(GL_DEPTH_TEST);
  nvgBeginFrame(mVG, float(mWidth), float(mHeight), 1.f);
  nvgrender::SetDepth(mVG, depth, true);
  std::vector<NVGvertex> quads;
  quads.reserve(area.parts.size() * 6);
  for (const IRECT& p : area.parts) {
    const NVGvertex c[4] = {
        {p.L, p.T, 0.5f, 1.f}, {p.R, p.T, 0.5f, 1.f}, {p.L, p.B, 0.5f, 1.f}, {p.R, p.B, 0.5f, 1.f}};
    quads.insert(quads.end(), {c[0], c[1], c[2], c[2], c[1], c[3]});
  }
  nvgBeginPath(mVG);
  SetPaint(IPattern(mClearColor), true, nullptr);
  nvgrender::SetNextFillGeometry(mVG, quads.data(), int(quads.size()), nullptr, 0);
  nvgRect(mVG, area.box.L, area.box.T, area.box.W(), area.box.H());
  nvgFill(mVG);
  nvgBeginPath(mVG);
  nvgrender::SetDepth(mVG, depth, false);
}

void IGraphics::EndDrawFrame(const DamageArea& area) {
  nvgEndFrame(mVG);
  if (!area.parts.empty()) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
}

bool IGraphics::CanMaskDamage() const {
  // Only our renderer keeps the depth test it is given; the parts are painted over in the clear
  // colour, which must hide what was there; and the target needs the depth for the generations.
  if (!mVG || !nvgrender::Owns(mVG) || mClearColor.A != 255) return false;
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  const GLenum attachment = bound ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE) return false;
  GLint bits = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
  return bits >= 24;
}

// Clips are whole pixels: NanoVG's scissor then takes a pixel entirely or not at all, so a
// control clipped to a damaged area paints there exactly what a full redraw paints.
void IGraphics::DrawControl(IControl& control, const IRECT& area) {
  const IRECT clip = control.mRECT.GetPixelBounds().Intersect(GetBounds()).Intersect(area);
  if (clip.Empty()) return;
  mControlClip = clip;
  nvgSave(mVG);
  scissor(mVG, clip);
  PathClear();
  control.Draw(*this);
  nvgRestore(mVG);
  PathClear();
}

void IGraphics::DrawTextEntry(const IRECT& area) {
  const IRECT clip = mEntry.bounds.GetPixelBounds().Intersect(GetBounds()).Intersect(area);
  if (clip.Empty()) return;
  mControlClip = clip;
  nvgSave(mVG);
  scissor(mVG, clip);
  FillRect(mEntry.style.mTextEntryBGColor, mEntry.bounds);
  IText style = mEntry.style;
  style.mFGColor = style.mTextEntryFGColor;
  style.mAngle = 0.f;
  // The caret: after the text before it, within the box the whole text occupies.
  IRECT box = mEntry.bounds;
  MeasureText(style, mEntry.text.c_str(), box);
  auto advanceTo = [&](size_t pos) {
    IRECT prefixBox = mEntry.bounds;
    return MeasureText(style, mEntry.text.substr(0, pos).c_str(), prefixBox);
  };
  const float h = style.mSize;
  const auto [selFirst, selLast] = GetTextEntrySelection();
  if (selFirst != selLast) {
    // The selection shows as a band of the text colour under the text.
    FillRect(style.mTextEntryFGColor.WithAlpha(70),
             IRECT(box.L + advanceTo(selFirst), mEntry.bounds.MH() - 0.6f * h,
                   box.L + advanceTo(selLast), mEntry.bounds.MH() + 0.6f * h));
  }
  DrawText(style, mEntry.text.c_str(), mEntry.bounds);
  const float cx = std::floor(box.L + advanceTo(mEntry.caret)) + 0.5f;
  DrawLine(style.mTextEntryFGColor, cx, mEntry.bounds.MH() - 0.5f * h, cx,
           mEntry.bounds.MH() + 0.5f * h, nullptr, 1.f);
  nvgRestore(mVG);
  PathClear();
}

// ---- Paint -----------------------------------------------------------------------------------

void IGraphics::SetSolid(const IColor& color, bool fill, const IBlend* blend) {
  // Set for every paint because NanoVG keeps the global alpha until it is changed. Without the 1
  // for a null blend, a shape would inherit the weight of the one before it.
  nvgGlobalAlpha(mVG, blend ? std::min(std::max(blend->mWeight, 0.f), 1.f) : 1.f);
  if (fill)
    nvgFillColor(mVG, toNVG(color));
  else
    nvgStrokeColor(mVG, toNVG(color));
}

void IGraphics::SetPaint(const IPattern& pattern, bool fill, const IBlend* blend) {
  if (pattern.mType == IPattern::kSolid) {
    SetSolid(pattern.mStops[0].mColor, fill, blend);
    return;
  }
  nvgGlobalAlpha(mVG, blend ? std::min(std::max(blend->mWeight, 0.f), 1.f) : 1.f);
  // NanoVG's gradient runs from its start point to its end point; stops inside (0, 1) move
  // those points along the line.
  const float dx = pattern.mX2 - pattern.mX1;
  const float dy = pattern.mY2 - pattern.mY1;
  const float o0 = pattern.mStops[0].mOffset;
  const float o1 = pattern.mStops[1].mOffset;
  const NVGpaint paint = nvgLinearGradient(
      mVG, pattern.mX1 + o0 * dx, pattern.mY1 + o0 * dy, pattern.mX1 + o1 * dx,
      pattern.mY1 + o1 * dy, toNVG(pattern.mStops[0].mColor), toNVG(pattern.mStops[1].mColor));
  if (fill)
    nvgFillPaint(mVG, paint);
  else
    nvgStrokePaint(mVG, paint);
}

// ---- Paths -----------------------------------------------------------------------------------

void IGraphics::ConsumePath() {
  mSubPath.clear();
  mPathStarts = 0;
  mPathAlongX = true;
  nvgBeginPath(mVG);
}

void IGraphics::PathClear() {
  if (!mVG) return;
  ConsumePath();
}

// Only records the point for EndSubPath; the caller has sent the matching command to NanoVG
// itself.
void IGraphics::TrackPoint(float x, float y) { mSubPath.push_back({x, y}); }

// Has to run before the next sub-path is begun and before a fill or stroke, because nvgPathWinding
// acts on the latest sub-path NanoVG holds. Called after nvgMoveTo, it would mark the new sub-path
// instead. With fewer than three points there is no area, and NanoVG's default stays.
void IGraphics::EndSubPath() {
  // NanoVG forces every sub-path to one orientation unless told its winding. Telling it each
  // sub-path's own orientation leaves the stencil fill to do true non-zero winding.
  if (mSubPath.size() >= 3) {
    // Twice the signed area, summed over a fan of triangles from the first point. For (0,0),
    // (10,0), (10,10) the one triangle gives 10*0 - 10*10 = -100, which is negative and so
    // clockwise on screen. An area of exactly zero counts as counter-clockwise.
    float area = 0.f;
    const SubPathPoint& a = mSubPath[0];
    for (size_t i = 2; i < mSubPath.size(); ++i) {
      const SubPathPoint& b = mSubPath[i - 1];
      const SubPathPoint& c = mSubPath[i];
      // NanoVG's own sign convention.
      area += (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
    }
    nvgPathWinding(mVG, area < 0.f ? NVG_CW : NVG_CCW);
  }
  mSubPath.clear();
}

void IGraphics::PathMoveTo(float x, float y) {
  if (!mVG) return;
  EndSubPath();
  nvgMoveTo(mVG, x, y);
  TrackPoint(x, y);
  ++mPathStarts;
  mPathLastX = x;
}

void IGraphics::PathLineTo(float x, float y) {
  if (!mVG) return;
  nvgLineTo(mVG, x, y);
  TrackPoint(x, y);
  mPathAlongX = mPathAlongX && x > mPathLastX;
  mPathLastX = x;
}

void IGraphics::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) {
  if (!mVG) return;
  nvgBezierTo(mVG, c1x, c1y, c2x, c2y, x2, y2);
  mPathAlongX = false;
  TrackPoint(c1x, c1y);
  TrackPoint(c2x, c2y);
  TrackPoint(x2, y2);
}

void IGraphics::PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding) {
  if (!mVG) return;
  const int dir = winding == EWinding::CW ? NVG_CW : NVG_CCW;
  nvgArc(mVG, cx, cy, r, toNVGAngle(a1), toNVGAngle(a2), dir);
  mPathAlongX = false;
  // The sweep as NanoVG takes it, sampled for the winding estimate.
  float sweep = a2 - a1;
  if (winding == EWinding::CW) {
    if (std::fabs(sweep) >= 360.f) sweep = 360.f;
    while (sweep < 0.f) sweep += 360.f;
  } else {
    if (std::fabs(sweep) >= 360.f) sweep = -360.f;
    while (sweep > 0.f) sweep -= 360.f;
  }
  for (int i = 0; i <= 8; ++i) {
    const float t = (a1 + sweep * float(i) / 8.f) * NVG_PI / 180.f;
    TrackPoint(cx + r * std::sin(t), cy - r * std::cos(t));
  }
}

void IGraphics::PathClose() {
  if (!mVG) return;
  nvgClosePath(mVG);
  mPathAlongX = false;
}

void IGraphics::PathRect(const IRECT& b) {
  if (!mVG) return;
  EndSubPath();
  nvgRect(mVG, b.L, b.T, b.W(), b.H());
  mPathAlongX = false;
}

void IGraphics::PathRoundRect(const IRECT& b, float cornerRadius) {
  if (!mVG) return;
  EndSubPath();
  nvgRoundedRect(mVG, b.L, b.T, b.W(), b.H(), cornerRadius);
  mPathAlongX = false;
}

void IGraphics::PathCircle(float cx, float cy, float r) {
  if (!mVG) return;
  EndSubPath();
  nvgCircle(mVG, cx, cy, r);
  mPathAlongX = false;
}

void IGraphics::PathFill(const IPattern& pattern, const IFillOptions& options,
                         const IBlend* blend) {
  if (!mVG) return;
  // The last sub-path has no later move to settle it, so that happens here, before NanoVG flattens
  // the path.
  EndSubPath();
  SetPaint(pattern, true, blend);
  nvgFill(mVG);
  // With mPreserve the path stays for another call, such as a stroke around the shape just filled.
  if (!options.mPreserve) ConsumePath();
}

void IGraphics::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                           const IBlend* blend) {
  if (!mVG) return;
  EndSubPath();
  SetPaint(pattern, false, blend);
  nvgStrokeWidth(mVG, thickness);
  nvgLineJoin(mVG, options.mLineJoin == ELineJoin::Round   ? NVG_ROUND
                   : options.mLineJoin == ELineJoin::Bevel ? NVG_BEVEL
                                                           : NVG_MITER);
  nvgLineCap(mVG, options.mLineCap == ELineCap::Round    ? NVG_ROUND
                  : options.mLineCap == ELineCap::Square ? NVG_SQUARE
                                                         : NVG_BUTT);
  nvgMiterLimit(mVG, options.mMiterLimit);
  // A curve across the columns (a spectrum, a response) cannot cross itself: one pass does.
  if (mPathStarts == 1 && mPathAlongX && nvgrender::Owns(mVG)) nvgrender::SetNextStrokeOnce(mVG);
  nvgStroke(mVG);
  if (!options.mPreserve) ConsumePath();
}

void IGraphics::PathClipRegion(const IRECT r) {
  if (!mVG) return;
  scissor(mVG, mControlClip);
  if (r.Empty()) return;
  // A clip cuts what is drawn to a shape: to the nearest pixel edges, so a band 2 px high
  // stays 2 px high, but never to nothing.
  const IRECT outer = r.GetPixelBounds();
  IRECT p(std::round(r.L), std::round(r.T), std::round(r.R), std::round(r.B));
  if (!(p.R > p.L)) p.L = outer.L, p.R = outer.R;
  if (!(p.B > p.T)) p.T = outer.T, p.B = outer.B;
  intersectScissor(mVG, p);
}

// ---- Areas down to a baseline ----------------------------------------------------------------

namespace {

// Columns per group: each group's area below the polyline's lowest inner edge is one rectangle,
// which a tiled rasteriser covers in whole blocks.
constexpr float kGroupColumns = 16.f;

// The triangles of an area between a polyline and a baseline, built piece by piece: a piece is
// a stretch of one segment inside one column group.
struct AreaMesh {
  std::vector<NVGvertex> interior, edge;
  // Each group's rectangle down to the baseline, kept apart: x1, y1, x2, y2.
  struct Box {
    float x1, y1, x2, y2;
  };
  std::vector<Box> boxes;
  float side = 1.f;  // +1: the area lies below the polyline (y grows downwards); -1: above
  float baseline = 0.f;

  // A trapezoid with vertical sides at x1 and x2, from a to b on each side.
  static void trapezoid(std::vector<NVGvertex>& out, float x1, float a1, float b1, float x2,
                        float a2, float b2, float ua, float ub) {
    const NVGvertex p[4] = {
        {x1, a1, ua, 1.f}, {x2, a2, ua, 1.f}, {x1, b1, ub, 1.f}, {x2, b2, ub, 1.f}};
    out.insert(out.end(), {p[0], p[1], p[2], p[2], p[1], p[3]});
  }

  // The inner edge may not pass the baseline: where the polyline runs along it, the area is
  // only its fading edge.
  float limit(float y) const { return side > 0.f ? std::min(y, baseline) : std::max(y, baseline); }

  struct Piece {
    float x1, y1, x2, y2, h;
  };

  void group(const std::vector<Piece>& pieces) {
    if (pieces.empty()) return;
    // The group's inner edge nearest the baseline is where its rectangle starts.
    float deepest = limit(pieces.front().y1 + side * pieces.front().h);
    for (const Piece& p : pieces) {
      const float i1 = limit(p.y1 + side * p.h), i2 = limit(p.y2 + side * p.h);
      deepest = side > 0.f ? std::max({deepest, i1, i2}) : std::min({deepest, i1, i2});
      // The 1-pixel fade across the polyline: opaque half a pixel inside (u = 0.5), clear half
      // a pixel outside (u = 1), the half pixel measured across the segment.
      trapezoid(edge, p.x1, p.y1 - side * p.h, i1, p.x2, p.y2 - side * p.h, i2, 1.f, 0.5f);
    }
    for (const Piece& p : pieces) {
      const float i1 = limit(p.y1 + side * p.h), i2 = limit(p.y2 + side * p.h);
      if (i1 != deepest || i2 != deepest)
        trapezoid(interior, p.x1, i1, deepest, p.x2, i2, deepest, 0.5f, 0.5f);
    }
    if (deepest != baseline)
      boxes.push_back({pieces.front().x1, std::min(deepest, baseline), pieces.back().x2,
                       std::max(deepest, baseline)});
  }
};

}  // namespace

bool IGraphics::FillToBaseline(const IPattern& pattern, const float* xs, const float* ys, int count,
                               float baseline, const IBlend* blend) {
  if (!mVG || !nvgrender::Owns(mVG)) return false;
  ConsumePath();
  if (!xs || !ys || count < 2 || !std::isfinite(baseline)) return true;
  AreaMesh mesh;
  mesh.baseline = baseline;
  double below = 0.0;
  for (int i = 0; i < count; ++i) below += double(baseline) - double(ys[i]);
  mesh.side = below >= 0.0 ? 1.f : -1.f;

  std::vector<AreaMesh::Piece> pieces;
  float groupEnd = -std::numeric_limits<float>::infinity();
  for (int i = 0; i + 1 < count; ++i) {
    const float xa = xs[i], ya = ys[i], xb = xs[i + 1], yb = ys[i + 1];
    if (!(xb > xa) || !std::isfinite(xa) || !std::isfinite(xb) || !std::isfinite(ya) ||
        !std::isfinite(yb) || mesh.side * (baseline - ya) < 0.f ||
        mesh.side * (baseline - yb) < 0.f)
      continue;
    const float slope = (yb - ya) / (xb - xa);
    // Half a pixel across the segment, measured vertically.
    const float h = 0.5f * std::sqrt(1.f + slope * slope);
    float x = xa, y = ya;
    while (x < xb) {
      if (x >= groupEnd) {
        mesh.group(pieces);
        pieces.clear();
        groupEnd = (std::floor(x / kGroupColumns) + 1.f) * kGroupColumns;
      }
      const float x2 = std::min(xb, groupEnd);
      const float y2 = x2 == xb ? yb : ya + (x2 - xa) * slope;
      pieces.push_back({x, y, x2, y2, h});
      x = x2;
      y = y2;
    }
  }
  mesh.group(pieces);
  if (mesh.interior.empty() && mesh.edge.empty() && mesh.boxes.empty()) return true;

  // NanoVG's current transform, as its own paths get it.
  float xf[6];
  nvgCurrentTransform(mVG, xf);
  float l = std::numeric_limits<float>::infinity(), t = l, r = -l, b = -l;
  auto bound = [&](float x, float y) {
    l = std::min(l, x);
    t = std::min(t, y);
    r = std::max(r, x);
    b = std::max(b, y);
  };
  for (std::vector<NVGvertex>* list : {&mesh.interior, &mesh.edge}) {
    for (NVGvertex& v : *list) {
      const float x = v.x, y = v.y;
      v.x = x * xf[0] + y * xf[2] + xf[4];
      v.y = x * xf[1] + y * xf[3] + xf[5];
      bound(x, y);
    }
  }
  // The rectangles hold most of the area's pixels: where only some parts of the box being
  // drawn change, they are cut to those parts, so the rasteriser never visits the rest.
  const bool upright = xf[1] == 0.f && xf[2] == 0.f;
  for (const AreaMesh::Box& box : mesh.boxes) {
    bound(box.x1, box.y1);
    bound(box.x2, box.y2);
    const float x1 = box.x1 * xf[0] + xf[4], x2 = box.x2 * xf[0] + xf[4];
    const float y1 = box.y1 * xf[3] + xf[5], y2 = box.y2 * xf[3] + xf[5];
    if (!upright) {
      auto at = [&](float x, float y) {
        return NVGvertex{x * xf[0] + y * xf[2] + xf[4], x * xf[1] + y * xf[3] + xf[5], 0.5f, 1.f};
      };
      const NVGvertex p[4] = {at(box.x1, box.y1), at(box.x2, box.y1), at(box.x1, box.y2),
                              at(box.x2, box.y2)};
      mesh.interior.insert(mesh.interior.end(), {p[0], p[1], p[2], p[2], p[1], p[3]});
      continue;
    }
    const IRECT whole(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    auto emit = [&](const IRECT& c) {
      if (c.Empty()) return;
      AreaMesh::trapezoid(mesh.interior, c.L, c.T, c.B, c.R, c.T, c.B, 0.5f, 0.5f);
    };
    if (!mDrawParts) {
      emit(whole);
    } else {
      for (const IRECT& part : *mDrawParts) emit(whole.Intersect(part));
    }
  }
  if (mesh.interior.empty() && mesh.edge.empty()) return true;

  // NanoVG makes the paint, alpha, composite operation and scissor from a fill over the same
  // bounds; the renderer draws the mesh in place of that fill's tessellation.
  SetPaint(pattern, true, blend);
  nvgrender::SetNextFillGeometry(mVG, mesh.interior.data(), int(mesh.interior.size()),
                                 mesh.edge.data(), int(mesh.edge.size()));
  nvgRect(mVG, l, t, std::max(r - l, 1.f), std::max(b - t, 1.f));
  nvgFill(mVG);
  ConsumePath();
  return true;
}

// ---- Shapes ----------------------------------------------------------------------------------

void IGraphics::FillRect(const IColor& color, const IRECT& b, const IBlend* blend) {
  // Drops any path the caller had begun, which would otherwise be painted together with the
  // rectangle. The other shape calls do the same.
  PathClear();
  PathRect(b);
  PathFill(color, IFillOptions(), blend);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& b, const IBlend* blend,
                         float thickness) {
  PathClear();
  PathRect(b);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& b, float cornerRadius,
                              const IBlend* blend) {
  PathClear();
  PathRoundRect(b, cornerRadius);
  PathFill(color, IFillOptions(), blend);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& b, float cornerRadius,
                              const IBlend* blend, float thickness) {
  PathClear();
  PathRoundRect(b, cornerRadius);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend) {
  PathClear();
  PathCircle(cx, cy, r);
  PathFill(color, IFillOptions(), blend);
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend,
                           float thickness) {
  PathClear();
  PathCircle(cx, cy, r);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                         const IBlend* blend, float thickness) {
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

// Puts the dashes into one path as separate sub-paths and strokes them together.
void IGraphics::DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2,
                               const IBlend* blend, float thickness, float dashLen) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero length would divide by zero below, and a dashLen of zero would never advance the loop.
  // Written as !(x > 0), the tests reject NaN too.
  if (!(length > 0.f) || !(dashLen > 0.f) || !std::isfinite(length)) return;
  const float ux = dx / length;
  const float uy = dy / length;
  PathClear();
  // Dash and gap are both dashLen long, and the last dash is cut at the line's end: length 8 with
  // dashLen 3 gives dashes from 0 to 3 and from 6 to 8.
  for (float d = 0.f; d < length; d += 2.f * dashLen) {
    const float e = std::min(d + dashLen, length);
    PathMoveTo(x1 + ux * d, y1 + uy * d);
    PathLineTo(x1 + ux * e, y1 + uy * e);
  }
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend, float thickness) {
  PathClear();
  PathArc(cx, cy, r, a1, a2);
  PathStroke(color, thickness, IStrokeOptions(), blend);
}

void IGraphics::FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend) {
  PathClear();
  // Starting at the centre makes the arc call add one straight edge of the wedge, and PathClose
  // adds the other.
  PathMoveTo(cx, cy);
  PathArc(cx, cy, r, a1, a2);
  PathClose();
  PathFill(color, IFillOptions(), blend);
}

// ---- Text ------------------------------------------------------------------------------------

bool IGraphics::LoadFont(const char* fontID, const void* data, int dataSize) {
  // NanoVG keeps the pointer rather than a copy, so the data has to outlive mVG.
  if (!mVG || !fontID || !*fontID || !data || dataSize <= 0) return false;
  // A font ID that is already loaded counts as success and keeps its first data; the new bytes are
  // ignored.
  if (nvgFindFont(mVG, fontID) >= 0) return true;
  // NanoVG only reads the data; free-data 0 leaves static arrays alone.
  return nvgCreateFontMem(mVG, fontID, static_cast<unsigned char*>(const_cast<void*>(data)),
                          dataSize, 0) >= 0;
}

// Gives -1 without a context, for an empty name or for a font that was not loaded. DrawText then
// draws nothing, and MeasureText returns 0 and leaves its bounds alone.
int IGraphics::FindFont(const IText& text) const {
  if (!mVG || text.mFont.empty()) return -1;
  return nvgFindFont(mVG, text.mFont.c_str());
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds,
                         const IBlend* blend) {
  const int font = FindFont(text);
  if (font < 0 || !str || !*str) return;
  float x = 0.f, y = 0.f;
  anchorFor(text, bounds, x, y);
  nvgFontFaceId(mVG, font);
  nvgFontSize(mVG, text.mSize);
  nvgTextAlign(mVG, alignFlags(text));
  SetSolid(text.mFGColor, true, blend);
  if (text.mAngle != 0.f) {
    // Turns the text about the middle of its bounds. NanoVG applies the latest transform to the
    // points first, so read upwards: the middle moves to the origin, the text turns, and it moves
    // back. The scissor was fixed when it was set and does not turn.
    nvgSave(mVG);
    nvgTranslate(mVG, bounds.MW(), bounds.MH());
    nvgRotate(mVG, text.mAngle * NVG_PI / 180.f);
    nvgTranslate(mVG, -bounds.MW(), -bounds.MH());
    nvgText(mVG, x, y, str, nullptr);
    nvgRestore(mVG);
  } else {
    nvgText(mVG, x, y, str, nullptr);
  }
}

// bounds goes in as the box to lay the text out in and comes back as the box the text covers, so a
// caller that needs the layout box again must pass a copy. The return value is the horizontal
// advance.
float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const {
  const int font = FindFont(text);
  if (font < 0 || !str) return 0.f;
  float x = 0.f, y = 0.f;
  anchorFor(text, bounds, x, y);
  nvgFontFaceId(mVG, font);
  nvgFontSize(mVG, text.mSize);
  nvgTextAlign(mVG, alignFlags(text));
  float box[4] = {0.f, 0.f, 0.f, 0.f};
  const float advance = nvgTextBounds(mVG, x, y, str, nullptr, box);
  bounds = IRECT(box[0], box[1], box[2], box[3]);
  return advance;
}

// ---- Bitmaps ---------------------------------------------------------------------------------

IBitmap IGraphics::LoadBitmap(const char* name, const void* data, int dataSize, int nStates,
                              int scale) {
  if (!mVG || !name || !data || dataSize <= 0) return IBitmap();
  for (const LoadedBitmap& b : mBitmaps) {
    if (b.name == name) return b.bitmap;
  }
  if (!mInFrame && !MakeContextCurrent()) return IBitmap();
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(static_cast<const stbi_uc*>(data), dataSize, &w, &h, &channels, 4);
  if (!pixels) return IBitmap();
  const int image = nvgCreateImageRGBA(mVG, w, h, 0, pixels);
  stbi_image_free(pixels);
  if (image <= 0) return IBitmap();
  IBitmap bitmap(image, w, h, std::max(nStates, 1), std::max(scale, 1), name);
  mBitmaps.push_back({name, bitmap});
  return bitmap;
}

void IGraphics::FreeBitmaps() {
  if (mVG && !mBitmaps.empty() && MakeContextCurrent()) {
    for (const LoadedBitmap& b : mBitmaps) nvgDeleteImage(mVG, b.bitmap.GetImage());
  }
  // The list is emptied even if the context could not be made current, so a later load under the
  // same name decodes the image afresh.
  mBitmaps.clear();
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY,
                           const IBlend* blend) {
  if (!mVG || !bitmap.IsValid()) return;
  const float w = std::min(bounds.W(), float(bitmap.W() - srcX));
  const float h = std::min(bounds.H(), float(bitmap.H() - srcY));
  if (!(w > 0.f) || !(h > 0.f)) return;
  const NVGpaint paint =
      nvgImagePattern(mVG, bounds.L - float(srcX), bounds.T - float(srcY), float(bitmap.W()),
                      float(bitmap.H()), 0.f, bitmap.GetImage(), 1.f);
  nvgGlobalAlpha(mVG, blend ? std::min(std::max(blend->mWeight, 0.f), 1.f) : 1.f);
  ConsumePath();
  nvgRect(mVG, bounds.L, bounds.T, w, h);
  nvgFillPaint(mVG, paint);
  nvgFill(mVG);
  ConsumePath();
}

void IGraphics::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend) {
  if (!mVG || !bitmap.IsValid() || bounds.Empty()) return;
  const NVGpaint paint =
      nvgImagePattern(mVG, bounds.L, bounds.T, bounds.W(), bounds.H(), 0.f, bitmap.GetImage(), 1.f);
  nvgGlobalAlpha(mVG, blend ? std::min(std::max(blend->mWeight, 0.f), 1.f) : 1.f);
  ConsumePath();
  nvgRect(mVG, bounds.L, bounds.T, bounds.W(), bounds.H());
  nvgFillPaint(mVG, paint);
  nvgFill(mVG);
  ConsumePath();
}

}  // namespace igraphics
}  // namespace iplug
