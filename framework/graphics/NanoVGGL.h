#pragma once
// NanoVG with its GL3 back end, on the system's OpenGL 3.3 core entry points. Only the graphics
// layer's own sources include this.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

#ifndef NANOVG_GL3
#define NANOVG_GL3 1
#endif
#include "nanovg_gl.h"
