#pragma once
// Curves drawn from one value per pixel column: runs that a straight segment passes within
// 0.05 px of are drawn as that one segment, so a smooth curve costs a few path points.

#include <functional>

#include "framework/graphics/IGraphicsStructs.h"

namespace iplug::igraphics {
class IGraphics;
}

namespace orvane::ui {

using PointFunc = std::function<void(float x, float y)>;

// The points are (x0 + i, values[i]).
void traceCurve(float x0, const float* values, int count, const PointFunc& moveTo,
                const PointFunc& lineTo);

// traceCurve onto the graphics object's current path.
void tracePath(iplug::igraphics::IGraphics& g, float x0, const float* values, int count);

// The same points from the last to the first, continuing the current path with lines.
void tracePathBackward(iplug::igraphics::IGraphics& g, float x0, const float* values, int count);

// Fills the region between two curves of one value per column (upper and lower may cross).
// Against a flat curve that the other never crosses (a spectrum down to the floor, a band's
// curve to the 0 dB line) it is an area down to a baseline, which the graphics draw directly.
// Otherwise it is a path, and NanoVG treats a path wound the other way as a hole and grows its
// edge outwards, so the region is always wound as a solid: along the lower curve first.
void fillBetween(iplug::igraphics::IGraphics& g, float x0, const float* a, const float* b,
                 int count, const iplug::igraphics::IPattern& pattern);

}  // namespace orvane::ui
