#pragma once
// The graphics layer's own NanoVG back end on OpenGL 3.3 core. NanoVG's core tessellates; this
// renderer draws its calls with one small shader program per case (flat colour, gradient, image,
// text, stencil), each with or without the anti-aliased edge and the clip it needs, so that a
// software rasteriser shades every pixel with only the work its case needs. A NanoVG scissor
// that is an axis-aligned rectangle on whole pixels becomes a GL scissor, and a GL scissor the
// caller set around the frame stays in force for everything drawn, as does a depth test that
// masks what may be drawn (SetDepth).
//
// Only the graphics layer's own sources include this, with the GL context current.

#include "nanovg.h"

namespace iplug {
namespace igraphics {
namespace nvgrender {

enum Flags {
  // Anti-aliased fringes on fills and strokes.
  kAntiAlias = 1 << 0,
  // Strokes through the stencil buffer: a translucent stroke that crosses itself is covered once.
  kStencilStrokes = 1 << 1,
};

// A NanoVG context over this renderer; null when the shaders or buffers cannot be made.
NVGcontext* Create(int flags);
void Delete(NVGcontext* ctx);
// Whether ctx draws through this renderer.
bool Owns(NVGcontext* ctx);

// Geometry for the next nvgFill on ctx, drawn in place of the path's own tessellation: the
// interior as triangles (three vertices each) painted fully, then the edge as triangles whose
// vertices carry NanoVG's fringe coordinates (u = 0.5 opaque, u = 1 transparent; v = 1). The
// fill's paint, global alpha, composite operation and scissor are NanoVG's as usual, so the
// caller makes the fill with a path covering the same bounds. Coordinates are NanoVG's after
// its current transform. The arrays are copied. Only for a context this renderer owns.
void SetNextFillGeometry(NVGcontext* ctx, const NVGvertex* interior, int interiorCount,
                         const NVGvertex* edge, int edgeCount);

// The depth (normalised device z, -1 to 1) of the calls recorded on ctx from now until this is
// called again or the frame ends (then 0, not writing). With the caller's GL depth test on, a
// call that writes draws everywhere and leaves its depth there; any other draws only where the
// depth equals its own. Nothing is drawn differently with the depth test off. Only for a context
// this renderer owns.
void SetDepth(NVGcontext* ctx, float depth, bool writes);

// The next nvgStroke on ctx draws in one pass, without the stencil, for a path the caller knows
// does not cross itself (one sub-path whose x only grows): NanoVG's own joins then cover
// nearly every pixel once, and the two passes the stencil takes are saved. Only for a context
// this renderer owns.
void SetNextStrokeOnce(NVGcontext* ctx);

}  // namespace nvgrender
}  // namespace igraphics
}  // namespace iplug
