#pragma once
// An offscreen drawing target of the graphics layer: a frame buffer object with a colour and
// a depth-stencil render buffer (NanoVG fills through the stencil). Needs the GL context
// current; only the layer's own sources include this.

namespace iplug {
namespace igraphics {

struct GLTarget {
  unsigned framebuffer = 0;
  unsigned color = 0;
  unsigned stencil = 0;
  int width = 0;
  int height = 0;
};

// Makes target (which holds none) at width x height and leaves it bound; false, and nothing
// left behind, when GL cannot complete it.
bool CreateGLTarget(GLTarget& target, int width, int height);
// Frees what target holds; it holds nothing afterwards.
void DestroyGLTarget(GLTarget& target);

}  // namespace igraphics
}  // namespace iplug
