// NanoVG's GL3 renderer, compiled once for the layer.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
