#pragma once
// Curves drawn from one value per pixel column: runs that a straight segment passes within
// 0.05 px of are drawn as that one segment, so a smooth curve costs a few path points.

#include <functional>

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

}  // namespace orvane::ui
