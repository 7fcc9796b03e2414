#include "framework/graphics/NanoVGRenderer.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace iplug {
namespace igraphics {
namespace nvgrender {

namespace {

// ---- Shader programs -------------------------------------------------------------------------

// What a fragment is painted with. Text samples its texture at the vertex's texture coordinate,
// an image at the paint's transform of the position. A linear gradient is a box gradient whose
// box is so large that only one of its edges ever reaches the drawing: its blend is a ramp along
// one direction, a dot product instead of a box distance.
enum class Paint { Flat, Gradient, Image, Text, Linear };
// Whether the fringe coordinate shapes the alpha, and whether fragments under the stroke
// threshold are dropped (the first pass of a stencil stroke).
enum class Edge { None, Fade, FadeDiscard };

constexpr int kTexTypes = 3;  // premultiplied RGBA, straight RGBA, alpha
constexpr int kPrograms = 5 * kTexTypes * 3 * 2;

int programIndex(Paint paint, int texType, Edge edge, bool clip) {
  return ((int(paint) * kTexTypes + texType) * 3 + int(edge)) * 2 + (clip ? 1 : 0);
}

// The per-call values, in the std140 layout of the block "frag". The matrices are three vec4
// columns each.
struct Frag {
  float scissorMat[12];
  float paintMat[12];
  float innerCol[4];
  float outerCol[4];
  float scissorExt[2];
  float scissorScale[2];
  float extent[2];
  float radius;
  float feather;
  float strokeMult;
  float strokeThr;
};

const char* const kVertexSource = R"(#version 150 core
uniform vec2 viewSize;
uniform float depth;
in vec2 vertex;
in vec2 tcoord;
out vec2 ftcoord;
out vec2 fpos;
void main(void) {
  ftcoord = tcoord;
  fpos = vertex;
  gl_Position = vec4(2.0*vertex.x/viewSize.x - 1.0, 1.0 - 2.0*vertex.y/viewSize.y, depth, 1);
}
)";

// Every case computes its colour with the same operations, in the same order, as the general
// shader NanoVG's GL3 back end runs for it, so a case drawn here matches it bit for bit; what a
// case leaves out is what is constant for it (an alpha of 1, a clip of 1). The linear ramp is the
// exception: it reads its direction, prescaled, from extent and its offset from radius, and its
// blend factor, computed without the general shader's large intermediate values, may round to
// one level more or less.
const char* const kFragmentBody = R"(
layout(std140) uniform frag {
  mat3 scissorMat;
  mat3 paintMat;
  vec4 innerCol;
  vec4 outerCol;
  vec2 scissorExt;
  vec2 scissorScale;
  vec2 extent;
  float radius;
  float feather;
  float strokeMult;
  float strokeThr;
};
uniform sampler2D tex;
in vec2 ftcoord;
in vec2 fpos;
out vec4 outColor;

float sdroundrect(vec2 pt, vec2 ext, float rad) {
  vec2 ext2 = ext - vec2(rad,rad);
  vec2 d = abs(pt) - ext2;
  return min(max(d.x,d.y),0.0) + length(max(d,0.0)) - rad;
}
float scissorMask(vec2 p) {
  vec2 sc = (abs((scissorMat * vec3(p,1.0)).xy) - scissorExt);
  sc = vec2(0.5,0.5) - sc * scissorScale;
  return clamp(sc.x,0.0,1.0) * clamp(sc.y,0.0,1.0);
}
float strokeMask() {
  return min(1.0, (1.0-abs(ftcoord.x*2.0-1.0))*strokeMult) * min(1.0, ftcoord.y);
}
vec4 texel(vec2 pt) {
  vec4 color = texture(tex, pt);
#if TEXTYPE == 1
  color = vec4(color.xyz*color.w,color.w);
#elif TEXTYPE == 2
  color = vec4(color.x);
#endif
  return color;
}

void main(void) {
#if CLIP
  float scissor = scissorMask(fpos);
#endif
#if EDGE
  float strokeAlpha = strokeMask();
#if EDGE == 2
  if (strokeAlpha < strokeThr) discard;
#endif
#endif
#if PAINT == 3
  vec4 color = texel(ftcoord);
#if CLIP
  color *= scissor;
#endif
  outColor = color * innerCol;
#else
#if PAINT == 0
  vec4 color = innerCol;
#elif PAINT == 1
  vec2 pt = (paintMat * vec3(fpos,1.0)).xy;
  float d = clamp((sdroundrect(pt, extent, radius) + feather*0.5) / feather, 0.0, 1.0);
  vec4 color = mix(innerCol,outerCol,d);
#elif PAINT == 4
  float d = clamp(dot(fpos, extent) + radius, 0.0, 1.0);
  vec4 color = mix(innerCol,outerCol,d);
#else
  vec2 pt = (paintMat * vec3(fpos,1.0)).xy / extent;
  vec4 color = texel(pt);
  color *= innerCol;
#endif
#if EDGE && CLIP
  color *= strokeAlpha * scissor;
#elif EDGE
  color *= strokeAlpha;
#elif CLIP
  color *= scissor;
#endif
  outColor = color;
#endif
}
)";

// Stencil passes write no colour; the shader only has to exist.
const char* const kStencilSource = R"(#version 150 core
out vec4 outColor;
void main(void) { outColor = vec4(1.0); }
)";

GLuint compile(GLenum kind, const std::string& source) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The program of the shared vertex shader and a fragment shader, which it takes; 0 on failure.
GLuint link(GLuint vertex, GLuint fragment) {
  if (!vertex || !fragment) {
    if (fragment) glDeleteShader(fragment);
    return 0;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vertex);
  glAttachShader(id, fragment);
  glBindAttribLocation(id, 0, "vertex");
  glBindAttribLocation(id, 1, "tcoord");
  glLinkProgram(id);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteProgram(id);
    id = 0;
  }
  return id;
}

struct Program {
  GLuint id = 0;
  GLint viewSize = -1;
  float view[2] = {-1.f, -1.f};
  GLint depthLocation = -1;
  float depth = 0.f;
  bool failed = false;
};

// ---- Recorded calls --------------------------------------------------------------------------

struct Texture {
  int id = 0;
  GLuint tex = 0;
  int width = 0, height = 0;
  int type = 0;
  int flags = 0;
};

struct Blend {
  GLenum srcRGB, dstRGB, srcAlpha, dstAlpha;
  bool operator==(const Blend& o) const {
    return srcRGB == o.srcRGB && dstRGB == o.dstRGB && srcAlpha == o.srcAlpha &&
           dstAlpha == o.dstAlpha;
  }
};

struct PathRange {
  int fillOffset = 0, fillCount = 0;
  int strokeOffset = 0, strokeCount = 0;
};

enum class Kind { Fill, ConvexFill, Stroke, Triangles, Geometry };

struct Call {
  Kind kind = Kind::Fill;
  int image = 0;
  int pathOffset = 0, pathCount = 0;
  // The cover quad of a fill, the triangles of text, the interior of given geometry.
  int triangleOffset = 0, triangleCount = 0;
  // The edge triangles of given geometry.
  int edgeOffset = 0, edgeCount = 0;
  // Index of the call's Frag; a stencil stroke has a second one after it for its first pass.
  int uniform = 0;
  Blend blend{};
  Paint paint = Paint::Flat;
  int texType = 0;
  // The shader applies the scissor; otherwise there is none or the GL scissor box does it.
  bool shaderClip = false;
  // A stroke through the stencil passes.
  bool stencil = false;
  // Its depth, and whether it writes it (see SetDepth).
  float depth = 0.f;
  bool depthWrites = false;
  bool boxClip = false;
  GLint box[4] = {0, 0, 0, 0};  // GL window coordinates: x, y, width, height
};

struct Renderer {
  int flags = 0;
  float view[2] = {0.f, 0.f};
  GLuint vertexShader = 0;
  GLuint stencilProgram = 0;
  GLint stencilViewSize = -1;
  float stencilView[2] = {-1.f, -1.f};
  GLint stencilDepthLocation = -1;
  float stencilDepth = 0.f;
  std::array<Program, kPrograms> programs{};
  GLuint vertexArray = 0, vertexBuffer = 0, uniformBuffer = 0;
  int fragStride = 0;
  int dummyTexture = 0;

  std::vector<Texture> textures;
  int lastTextureId = 0;

  std::vector<Call> calls;
  std::vector<PathRange> paths;
  std::vector<NVGvertex> verts;
  std::vector<unsigned char> uniforms;

  std::vector<NVGvertex> nextInterior, nextEdge;
  bool nextGeometry = false;
  bool nextStrokeOnce = false;
  float depth = 0.f;
  bool depthWrites = false;

  // GL state during a flush.
  GLuint currentProgram = 0;
  GLuint boundTexture = 0;
  Blend blend{};
  bool haveBlend = false;
  bool scissorOn = false;
  GLint scissorBox[4] = {0, 0, 0, 0};
  bool depthOn = false;
  int depthMode = -1;  // what the depth function and writes are set to: -1 unknown

  bool antiAlias() const { return (flags & kAntiAlias) != 0; }
  bool stencilStrokes() const { return (flags & kStencilStrokes) != 0; }

  Texture* findTexture(int id) {
    for (Texture& t : textures)
      if (t.id == id && id != 0) return &t;
    return nullptr;
  }

  Frag* frag(int index) {
    return reinterpret_cast<Frag*>(&uniforms[size_t(index) * size_t(fragStride)]);
  }

  int allocFrags(int n) {
    const int first = int(uniforms.size() / size_t(fragStride));
    uniforms.resize(uniforms.size() + size_t(n) * size_t(fragStride), 0);
    return first;
  }

  int allocVerts(int n) {
    const int first = int(verts.size());
    verts.resize(verts.size() + size_t(n));
    return first;
  }

  GLuint program(Paint paint, int texType, Edge edge, bool clip);
  bool create();
  void destroy();
  void resetFrame() {
    calls.clear();
    paths.clear();
    verts.clear();
    uniforms.clear();
    nextGeometry = false;
    nextStrokeOnce = false;
    depth = 0.f;
    depthWrites = false;
    nextInterior.clear();
    nextEdge.clear();
  }
};

GLuint Renderer::program(Paint paint, int texType, Edge edge, bool clip) {
  Program& p = programs[size_t(programIndex(paint, texType, edge, clip))];
  if (!p.id && !p.failed) {
    // Compiled the first time a case is drawn: most of the 72 never are.
    std::string source = "#version 150 core\n";
    source += "#define PAINT " + std::to_string(int(paint)) + "\n";
    source += "#define TEXTYPE " + std::to_string(texType) + "\n";
    source += "#define EDGE " + std::to_string(int(edge)) + "\n";
    source += std::string("#define CLIP ") + (clip ? "1" : "0") + "\n";
    source += kFragmentBody;
    const GLuint id = link(vertexShader, compile(GL_FRAGMENT_SHADER, source));
    if (!id) {
      p.failed = true;
      return 0;
    }
    p.id = id;
    p.viewSize = glGetUniformLocation(id, "viewSize");
    p.depthLocation = glGetUniformLocation(id, "depth");
    const GLuint block = glGetUniformBlockIndex(id, "frag");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
    const GLint texLoc = glGetUniformLocation(id, "tex");
    glUseProgram(id);
    if (texLoc >= 0) glUniform1i(texLoc, 0);
    glUseProgram(currentProgram);
  }
  return p.id;
}

bool Renderer::create() {
  vertexShader = compile(GL_VERTEX_SHADER, kVertexSource);
  if (!vertexShader) return false;
  stencilProgram = link(vertexShader, compile(GL_FRAGMENT_SHADER, kStencilSource));
  if (!stencilProgram) return false;
  stencilViewSize = glGetUniformLocation(stencilProgram, "viewSize");
  stencilDepthLocation = glGetUniformLocation(stencilProgram, "depth");
  // The commonest case, compiled now so that a context that cannot run it fails here.
  if (!program(Paint::Flat, 0, Edge::None, false)) return false;

  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &vertexBuffer);
  glGenBuffers(1, &uniformBuffer);
  GLint align = 4;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
  align = std::max(align, 4);
  fragStride = int((sizeof(Frag) + size_t(align) - 1) / size_t(align) * size_t(align));
  return true;
}

void Renderer::destroy() {
  for (Program& p : programs)
    if (p.id) glDeleteProgram(p.id);
  if (stencilProgram) glDeleteProgram(stencilProgram);
  if (vertexShader) glDeleteShader(vertexShader);
  if (uniformBuffer) glDeleteBuffers(1, &uniformBuffer);
  if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
  for (const Texture& t : textures)
    if (t.tex) glDeleteTextures(1, &t.tex);
}

// ---- Paint conversion ------------------------------------------------------------------------

void xformToMat3x4(float* m3, const float* t) {
  const float m[12] = {t[0], t[1], 0.f, 0.f, t[2], t[3], 0.f, 0.f, t[4], t[5], 1.f, 0.f};
  std::memcpy(m3, m, sizeof(m));
}

void premultiplied(float* out, const NVGcolor& c) {
  out[0] = c.r * c.a;
  out[1] = c.g * c.a;
  out[2] = c.b * c.a;
  out[3] = c.a;
}

// The ramp of a paint made by nvgLinearGradient: a box turned to the line, no radius, a feather
// of at least 1, its near edge across the line's middle and its other three 1e5 units or more
// from the line. For start points and lengths within 1e4 units, every pixel of a framebuffer is
// far inside those three, so the box distance is the distance past the near edge and the blend
// (distance + feather/2) / feather is linear in the position: dot(position, ramp[0..1]) +
// ramp[2]. Worked out in double, since the box's coordinates are 1e5 large.
bool linearRamp(const NVGpaint& paint, float* ramp) {
  constexpr float kLarge = 1e5f;
  const float* x = paint.xform;
  if (paint.image != 0 || paint.radius != 0.f || paint.extent[0] != kLarge ||
      !(paint.feather >= 1.f) || x[0] != x[3] || x[1] != -x[2])
    return false;
  const double a = x[0], b = x[1], e = x[4], f = x[5];
  const double det = a * a + b * b;
  const double length = (double(paint.extent[1]) - kLarge) * 2.0;
  const double sx = e - b * kLarge, sy = f + a * kLarge;  // the start: (e, f) + 1e5 (-b, a)
  if (std::fabs(det - 1.0) > 1e-3 || !(length >= 0.0 && length < 1e4) ||
      !(std::fabs(sx) < 1e4 && std::fabs(sy) < 1e4))
    return false;
  const double feather = paint.feather;
  // The box's coordinate across its near edge, (-b, a) . (p - (e, f)) / det.
  ramp[0] = float(-b / (det * feather));
  ramp[1] = float(a / (det * feather));
  ramp[2] = float(((b * e - a * f) / det - double(paint.extent[1]) + feather * 0.5) / feather);
  return true;
}

// NanoVG's paint and scissor as the shaders read them. False when the paint's image is gone.
bool convertPaint(Renderer& r, Frag& frag, const NVGpaint& paint, const NVGscissor& scissor,
                  float width, float fringe, float strokeThr, int& texType) {
  std::memset(&frag, 0, sizeof(frag));
  premultiplied(frag.innerCol, paint.innerColor);
  premultiplied(frag.outerCol, paint.outerColor);
  float inverse[6];
  if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
    frag.scissorExt[0] = frag.scissorExt[1] = 1.f;
    frag.scissorScale[0] = frag.scissorScale[1] = 1.f;
  } else {
    nvgTransformInverse(inverse, scissor.xform);
    xformToMat3x4(frag.scissorMat, inverse);
    frag.scissorExt[0] = scissor.extent[0];
    frag.scissorExt[1] = scissor.extent[1];
    const float* x = scissor.xform;
    frag.scissorScale[0] = std::sqrt(x[0] * x[0] + x[2] * x[2]) / fringe;
    frag.scissorScale[1] = std::sqrt(x[1] * x[1] + x[3] * x[3]) / fringe;
  }
  frag.extent[0] = paint.extent[0];
  frag.extent[1] = paint.extent[1];
  frag.strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
  frag.strokeThr = strokeThr;
  texType = 0;
  if (paint.image != 0) {
    const Texture* tex = r.findTexture(paint.image);
    if (!tex) return false;
    if (tex->flags & NVG_IMAGE_FLIPY) {
      // Flipped about the middle of the image's extent.
      float m1[6], m2[6];
      nvgTransformTranslate(m1, 0.f, frag.extent[1] * 0.5f);
      nvgTransformMultiply(m1, paint.xform);
      nvgTransformScale(m2, 1.f, -1.f);
      nvgTransformMultiply(m2, m1);
      nvgTransformTranslate(m1, 0.f, -frag.extent[1] * 0.5f);
      nvgTransformMultiply(m1, m2);
      nvgTransformInverse(inverse, m1);
    } else {
      nvgTransformInverse(inverse, paint.xform);
    }
    texType = tex->type == NVG_TEXTURE_ALPHA ? 2 : (tex->flags & NVG_IMAGE_PREMULTIPLIED) ? 0 : 1;
  } else if (float ramp[3]; linearRamp(paint, ramp)) {
    frag.extent[0] = ramp[0];
    frag.extent[1] = ramp[1];
    frag.radius = ramp[2];
    frag.feather = paint.feather;
    nvgTransformInverse(inverse, paint.xform);
  } else {
    frag.radius = paint.radius;
    frag.feather = paint.feather;
    nvgTransformInverse(inverse, paint.xform);
  }
  xformToMat3x4(frag.paintMat, inverse);
  return true;
}

Paint paintOf(const NVGpaint& paint) {
  if (paint.image != 0) return Paint::Image;
  // One colour: the gradient's blend of equal colours is that colour at every pixel.
  if (std::memcmp(&paint.innerColor, &paint.outerColor, sizeof(NVGcolor)) == 0) return Paint::Flat;
  float ramp[3];
  return linearRamp(paint, ramp) ? Paint::Linear : Paint::Gradient;
}

GLenum blendFactor(int factor) {
  switch (factor) {
    case NVG_ZERO:
      return GL_ZERO;
    case NVG_ONE:
      return GL_ONE;
    case NVG_SRC_COLOR:
      return GL_SRC_COLOR;
    case NVG_ONE_MINUS_SRC_COLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case NVG_DST_COLOR:
      return GL_DST_COLOR;
    case NVG_ONE_MINUS_DST_COLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case NVG_SRC_ALPHA:
      return GL_SRC_ALPHA;
    case NVG_ONE_MINUS_SRC_ALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case NVG_DST_ALPHA:
      return GL_DST_ALPHA;
    case NVG_ONE_MINUS_DST_ALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case NVG_SRC_ALPHA_SATURATE:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_INVALID_ENUM;
  }
}

Blend blendOf(const NVGcompositeOperationState& op) {
  Blend b{blendFactor(op.srcRGB), blendFactor(op.dstRGB), blendFactor(op.srcAlpha),
          blendFactor(op.dstAlpha)};
  if (b.srcRGB == GL_INVALID_ENUM || b.dstRGB == GL_INVALID_ENUM || b.srcAlpha == GL_INVALID_ENUM ||
      b.dstAlpha == GL_INVALID_ENUM)
    b = Blend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  return b;
}

bool wholePixel(float v) { return std::floor(v) == v && std::fabs(v) < 1e6f; }

// How a call is clipped. A scissor that is an unrotated, unscaled rectangle on whole pixels
// covers exactly the pixels whose centres lie inside it, and its shader mask is exactly 1 there
// and 0 outside: the GL scissor box does the same without shading a mask.
void chooseClip(Call& call, const NVGscissor& scissor, float fringe, float viewHeight) {
  call.shaderClip = false;
  call.boxClip = false;
  if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) return;
  const float* x = scissor.xform;
  const float l = x[4] - scissor.extent[0], r = x[4] + scissor.extent[0];
  const float t = x[5] - scissor.extent[1], b = x[5] + scissor.extent[1];
  if (x[0] == 1.f && x[1] == 0.f && x[2] == 0.f && x[3] == 1.f && fringe == 1.f && wholePixel(l) &&
      wholePixel(r) && wholePixel(t) && wholePixel(b) && wholePixel(viewHeight)) {
    call.boxClip = true;
    call.box[0] = GLint(l);
    call.box[1] = GLint(viewHeight - b);
    call.box[2] = std::max(GLint(r - l), 0);
    call.box[3] = std::max(GLint(b - t), 0);
    return;
  }
  call.shaderClip = true;
}

void copyPaths(Renderer& r, Call& call, const NVGpath* paths, int npaths, bool fills) {
  call.pathOffset = int(r.paths.size());
  call.pathCount = npaths;
  int count = 0;
  for (int i = 0; i < npaths; ++i) count += (fills ? paths[i].nfill : 0) + paths[i].nstroke;
  int offset = r.allocVerts(count);
  for (int i = 0; i < npaths; ++i) {
    const NVGpath& path = paths[i];
    PathRange range;
    if (fills && path.nfill > 0) {
      range.fillOffset = offset;
      range.fillCount = path.nfill;
      std::copy(path.fill, path.fill + path.nfill, r.verts.begin() + offset);
      offset += path.nfill;
    }
    if (path.nstroke > 0) {
      range.strokeOffset = offset;
      range.strokeCount = path.nstroke;
      std::copy(path.stroke, path.stroke + path.nstroke, r.verts.begin() + offset);
      offset += path.nstroke;
    }
    r.paths.push_back(range);
  }
}

// ---- NVGparams -------------------------------------------------------------------------------

Renderer& self(void* uptr) { return *static_cast<Renderer*>(uptr); }

// How NanoVG's texture types are stored and uploaded: colour as RGBA (BGR as RGB), alpha as red.
struct TexelFormat {
  GLint internal;
  GLenum format;
};

TexelFormat texelFormat(int type) {
  switch (type) {
    case NVG_TEXTURE_BGR:
      return {GL_RGB, GL_BGR};
    case NVG_TEXTURE_BGRA:
      return {GL_RGBA, GL_BGRA};
    case NVG_TEXTURE_RGB:
      return {GL_RGBA, GL_RGB};
    case NVG_TEXTURE_RGBA:
      return {GL_RGBA, GL_RGBA};
    default:
      return {GL_RED, GL_RED};
  }
}

int renderCreateTexture(void* uptr, int type, int w, int h, int imageFlags,
                        const unsigned char* data) {
  Renderer& r = self(uptr);
  Texture* slot = nullptr;
  for (Texture& t : r.textures)
    if (t.id == 0) slot = &t;
  if (!slot) {
    r.textures.emplace_back();
    slot = &r.textures.back();
  }
  *slot = Texture{};
  slot->id = ++r.lastTextureId;
  slot->width = w;
  slot->height = h;
  slot->type = type;
  slot->flags = imageFlags;
  glGenTextures(1, &slot->tex);
  glBindTexture(GL_TEXTURE_2D, slot->tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  const TexelFormat f = texelFormat(type);
  glTexImage2D(GL_TEXTURE_2D, 0, f.internal, w, h, 0, f.format, GL_UNSIGNED_BYTE, data);
  const bool nearest = (imageFlags & NVG_IMAGE_NEAREST) != 0;
  const bool mipmaps = (imageFlags & NVG_IMAGE_GENERATE_MIPMAPS) != 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmaps ? (nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                          : (nearest ? GL_NEAREST : GL_LINEAR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                  (imageFlags & NVG_IMAGE_REPEATX) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                  (imageFlags & NVG_IMAGE_REPEATY) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  return slot->id;
}

int renderCreate(void* uptr, void* /*otherUptr*/) {
  Renderer& r = self(uptr);
  if (!r.create()) return 0;
  // A texture is always bound: sampling without one is undefined on some drivers.
  r.dummyTexture = renderCreateTexture(uptr, NVG_TEXTURE_ALPHA, 1, 1, 0, nullptr);
  return r.dummyTexture != 0 ? 1 : 0;
}

int renderDeleteTexture(void* uptr, int image) {
  Renderer& r = self(uptr);
  Texture* t = r.findTexture(image);
  if (!t) return 0;
  if (t->tex) glDeleteTextures(1, &t->tex);
  *t = Texture{};
  return 1;
}

int renderUpdateTexture(void* uptr, int image, int x, int y, int w, int h,
                        const unsigned char* data) {
  Renderer& r = self(uptr);
  const Texture* t = r.findTexture(image);
  if (!t) return 0;
  glBindTexture(GL_TEXTURE_2D, t->tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, t->width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, texelFormat(t->type).format, GL_UNSIGNED_BYTE,
                  data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 1;
}

int renderGetTextureSize(void* uptr, int image, int* w, int* h) {
  const Texture* t = self(uptr).findTexture(image);
  if (!t) return 0;
  *w = t->width;
  *h = t->height;
  return 1;
}

void renderViewport(void* uptr, float width, float height, float /*devicePixelRatio*/) {
  Renderer& r = self(uptr);
  r.view[0] = width;
  r.view[1] = height;
}

void renderCancel(void* uptr) { self(uptr).resetFrame(); }

Call& newCall(Renderer& r, Kind kind, const NVGpaint& paint, const NVGcompositeOperationState& op,
              const NVGscissor& scissor, float fringe) {
  r.calls.emplace_back();
  Call& call = r.calls.back();
  call.kind = kind;
  call.image = paint.image;
  call.blend = blendOf(op);
  call.paint = paintOf(paint);
  chooseClip(call, scissor, fringe, r.view[1]);
  call.depth = r.depth;
  call.depthWrites = r.depthWrites;
  return call;
}

// Rolls back a call whose paint could not be converted (its image was deleted).
void dropLastCall(Renderer& r) { r.calls.pop_back(); }

void renderFill(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                float fringe, const float* bounds, const NVGpath* paths, int npaths) {
  Renderer& r = self(uptr);
  Call& call = newCall(r, Kind::Fill, *paint, op, *scissor, fringe);
  if (r.nextGeometry) {
    call.kind = Kind::Geometry;
    call.triangleOffset = r.allocVerts(int(r.nextInterior.size()));
    call.triangleCount = int(r.nextInterior.size());
    std::copy(r.nextInterior.begin(), r.nextInterior.end(), r.verts.begin() + call.triangleOffset);
    call.edgeOffset = r.allocVerts(int(r.nextEdge.size()));
    call.edgeCount = int(r.nextEdge.size());
    std::copy(r.nextEdge.begin(), r.nextEdge.end(), r.verts.begin() + call.edgeOffset);
    r.nextGeometry = false;
    r.nextInterior.clear();
    r.nextEdge.clear();
  } else {
    const bool convex = npaths == 1 && paths[0].convex;
    call.kind = convex ? Kind::ConvexFill : Kind::Fill;
    copyPaths(r, call, paths, npaths, true);
    if (!convex) {
      // The quad over the bounds that covers what the stencil marked.
      call.triangleOffset = r.allocVerts(4);
      call.triangleCount = 4;
      NVGvertex* quad = &r.verts[size_t(call.triangleOffset)];
      quad[0] = NVGvertex{bounds[2], bounds[3], 0.5f, 1.f};
      quad[1] = NVGvertex{bounds[2], bounds[1], 0.5f, 1.f};
      quad[2] = NVGvertex{bounds[0], bounds[3], 0.5f, 1.f};
      quad[3] = NVGvertex{bounds[0], bounds[1], 0.5f, 1.f};
    }
  }
  call.uniform = r.allocFrags(1);
  if (!convertPaint(r, *r.frag(call.uniform), *paint, *scissor, fringe, fringe, -1.f, call.texType))
    dropLastCall(r);
}

void renderStroke(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                  float fringe, float strokeWidth, const NVGpath* paths, int npaths) {
  Renderer& r = self(uptr);
  Call& call = newCall(r, Kind::Stroke, *paint, op, *scissor, fringe);
  copyPaths(r, call, paths, npaths, false);
  const bool stencil = r.stencilStrokes() && !r.nextStrokeOnce;
  r.nextStrokeOnce = false;
  call.stencil = stencil;
  call.uniform = r.allocFrags(stencil ? 2 : 1);
  bool ok = convertPaint(r, *r.frag(call.uniform), *paint, *scissor, strokeWidth, fringe, -1.f,
                         call.texType);
  // The first stencil pass draws only what is nearly opaque, once.
  if (ok && stencil)
    ok = convertPaint(r, *r.frag(call.uniform + 1), *paint, *scissor, strokeWidth, fringe,
                      1.f - 0.5f / 255.f, call.texType);
  if (!ok) dropLastCall(r);
}

void renderTriangles(void* uptr, NVGpaint* paint, NVGcompositeOperationState op,
                     NVGscissor* scissor, const NVGvertex* verts, int nverts, float fringe) {
  Renderer& r = self(uptr);
  Call& call = newCall(r, Kind::Triangles, *paint, op, *scissor, fringe);
  // NanoVG's triangles are glyphs, sampled at the vertices' texture coordinates.
  call.paint = Paint::Text;
  call.triangleOffset = r.allocVerts(nverts);
  call.triangleCount = nverts;
  std::copy(verts, verts + nverts, r.verts.begin() + call.triangleOffset);
  call.uniform = r.allocFrags(1);
  if (!convertPaint(r, *r.frag(call.uniform), *paint, *scissor, 1.f, fringe, -1.f, call.texType))
    dropLastCall(r);
}

// ---- Flush -----------------------------------------------------------------------------------

void bindTexture(Renderer& r, GLuint tex) {
  if (r.boundTexture != tex) {
    r.boundTexture = tex;
    glBindTexture(GL_TEXTURE_2D, tex);
  }
}

// Binds the case's program and the call's values; false when the case cannot be drawn.
bool use(Renderer& r, const Call& call, Edge edge, int uniform) {
  const int texType = call.paint == Paint::Image || call.paint == Paint::Text ? call.texType : 0;
  const GLuint id = r.program(call.paint, texType, edge, call.shaderClip);
  if (!id) return false;
  if (r.currentProgram != id) {
    r.currentProgram = id;
    glUseProgram(id);
  }
  Program& p = r.programs[size_t(programIndex(call.paint, texType, edge, call.shaderClip))];
  if (p.view[0] != r.view[0] || p.view[1] != r.view[1]) {
    p.view[0] = r.view[0];
    p.view[1] = r.view[1];
    glUniform2fv(p.viewSize, 1, r.view);
  }
  if (p.depth != call.depth) {
    p.depth = call.depth;
    glUniform1f(p.depthLocation, call.depth);
  }
  glBindBufferRange(GL_UNIFORM_BUFFER, 0, r.uniformBuffer,
                    GLintptr(uniform) * GLintptr(r.fragStride), GLsizeiptr(sizeof(Frag)));
  const Texture* tex = call.image ? r.findTexture(call.image) : nullptr;
  if (!tex) tex = r.findTexture(r.dummyTexture);
  bindTexture(r, tex ? tex->tex : 0);
  return true;
}

void useStencil(Renderer& r, const Call& call) {
  if (r.currentProgram != r.stencilProgram) {
    r.currentProgram = r.stencilProgram;
    glUseProgram(r.stencilProgram);
  }
  if (r.stencilView[0] != r.view[0] || r.stencilView[1] != r.view[1]) {
    r.stencilView[0] = r.view[0];
    r.stencilView[1] = r.view[1];
    glUniform2fv(r.stencilViewSize, 1, r.view);
  }
  if (r.stencilDepth != call.depth) {
    r.stencilDepth = call.depth;
    glUniform1f(r.stencilDepthLocation, call.depth);
  }
}

// The box a call draws in: its own, within the caller's.
void applyClip(Renderer& r, const Call& call, bool callerOn, const GLint* callerBox) {
  bool on = callerOn || call.boxClip;
  GLint box[4] = {0, 0, 0, 0};
  if (callerOn && call.boxClip) {
    const GLint l = std::max(callerBox[0], call.box[0]);
    const GLint b = std::max(callerBox[1], call.box[1]);
    const GLint rgt = std::min(callerBox[0] + callerBox[2], call.box[0] + call.box[2]);
    const GLint t = std::min(callerBox[1] + callerBox[3], call.box[1] + call.box[3]);
    box[0] = l;
    box[1] = b;
    box[2] = std::max(rgt - l, 0);
    box[3] = std::max(t - b, 0);
  } else if (call.boxClip) {
    std::copy(call.box, call.box + 4, box);
  } else if (callerOn) {
    std::copy(callerBox, callerBox + 4, box);
  }
  if (on != r.scissorOn) {
    r.scissorOn = on;
    if (on)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
  }
  if (on && !std::equal(box, box + 4, r.scissorBox)) {
    std::copy(box, box + 4, r.scissorBox);
    glScissor(box[0], box[1], box[2], box[3]);
  }
}

void drawFill(Renderer& r, const Call& call) {
  const PathRange* paths = &r.paths[size_t(call.pathOffset)];
  // Non-zero winding into the stencil buffer, front faces up, back faces down.
  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xff);
  glStencilFunc(GL_ALWAYS, 0, 0xff);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  useStencil(r, call);
  glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  glDisable(GL_CULL_FACE);
  for (int i = 0; i < call.pathCount; ++i)
    glDrawArrays(GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
  glEnable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // The fringes outside the marked area.
  if (r.antiAlias() && use(r, call, Edge::Fade, call.uniform)) {
    glStencilFunc(GL_EQUAL, 0x00, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int i = 0; i < call.pathCount; ++i)
      glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
  }
  // The cover, which also clears the stencil it passes.
  glStencilFunc(GL_NOTEQUAL, 0x0, 0xff);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  if (use(r, call, Edge::None, call.uniform))
    glDrawArrays(GL_TRIANGLE_STRIP, call.triangleOffset, call.triangleCount);
  glDisable(GL_STENCIL_TEST);
}

void drawConvexFill(Renderer& r, const Call& call) {
  const PathRange* paths = &r.paths[size_t(call.pathOffset)];
  // The fan's vertices all sit mid-fringe (full alpha): only the fringe needs the fade.
  if (use(r, call, Edge::None, call.uniform))
    for (int i = 0; i < call.pathCount; ++i)
      glDrawArrays(GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
  if (use(r, call, r.antiAlias() ? Edge::Fade : Edge::None, call.uniform))
    for (int i = 0; i < call.pathCount; ++i)
      if (paths[i].strokeCount > 0)
        glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
}

void drawStroke(Renderer& r, const Call& call) {
  const PathRange* paths = &r.paths[size_t(call.pathOffset)];
  auto strips = [&] {
    for (int i = 0; i < call.pathCount; ++i)
      glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
  };
  if (!call.stencil) {
    if (use(r, call, r.antiAlias() ? Edge::Fade : Edge::None, call.uniform)) strips();
    return;
  }
  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xff);
  // The stroke's solid part, each pixel once.
  glStencilFunc(GL_EQUAL, 0x0, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  if (use(r, call, r.antiAlias() ? Edge::FadeDiscard : Edge::None, call.uniform + 1)) strips();
  // Its anti-aliased rim where nothing was drawn yet.
  glStencilFunc(GL_EQUAL, 0x00, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  if (use(r, call, r.antiAlias() ? Edge::Fade : Edge::None, call.uniform)) strips();
  // The stencil cleared again.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilFunc(GL_ALWAYS, 0x0, 0xff);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  useStencil(r, call);
  strips();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
}

void drawTriangles(Renderer& r, const Call& call) {
  if (use(r, call, Edge::None, call.uniform))
    glDrawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
}

void drawGeometry(Renderer& r, const Call& call) {
  // Given geometry is wound either way.
  glDisable(GL_CULL_FACE);
  if (call.triangleCount > 0 && use(r, call, Edge::None, call.uniform))
    glDrawArrays(GL_TRIANGLES, call.triangleOffset, call.triangleCount);
  if (call.edgeCount > 0 && use(r, call, Edge::Fade, call.uniform))
    glDrawArrays(GL_TRIANGLES, call.edgeOffset, call.edgeCount);
  glEnable(GL_CULL_FACE);
}

void renderFlush(void* uptr) {
  Renderer& r = self(uptr);
  if (!r.calls.empty()) {
    // The caller's scissor (a damaged area of a kept frame) bounds everything drawn.
    const bool callerOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    GLint callerBox[4] = {0, 0, 0, 0};
    if (callerOn) glGetIntegerv(GL_SCISSOR_BOX, callerBox);
    r.scissorOn = callerOn;
    std::copy(callerBox, callerBox + 4, r.scissorBox);

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    // The caller's depth test stays on or off; on, each call sets the function and writes it
    // needs, and the caller's are put back after.
    r.depthOn = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    r.depthMode = -1;
    GLint callerDepthFunc = GL_LESS;
    GLboolean callerDepthWrites = GL_TRUE;
    if (r.depthOn) {
      glGetIntegerv(GL_DEPTH_FUNC, &callerDepthFunc);
      glGetBooleanv(GL_DEPTH_WRITEMASK, &callerDepthWrites);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xffffffff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_ALWAYS, 0, 0xffffffff);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    r.boundTexture = 0;
    r.haveBlend = false;
    r.currentProgram = 0;

    glBindBuffer(GL_UNIFORM_BUFFER, r.uniformBuffer);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(r.uniforms.size()), r.uniforms.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(r.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, r.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.verts.size() * sizeof(NVGvertex)), r.verts.data(),
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(NVGvertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(NVGvertex),
                          reinterpret_cast<const void*>(2 * sizeof(float)));

    for (const Call& call : r.calls) {
      if (!r.haveBlend || !(r.blend == call.blend)) {
        r.blend = call.blend;
        r.haveBlend = true;
        glBlendFuncSeparate(call.blend.srcRGB, call.blend.dstRGB, call.blend.srcAlpha,
                            call.blend.dstAlpha);
      }
      applyClip(r, call, callerOn, callerBox);
      if (r.scissorOn && (r.scissorBox[2] <= 0 || r.scissorBox[3] <= 0)) continue;
      if (r.depthOn && r.depthMode != int(call.depthWrites)) {
        r.depthMode = int(call.depthWrites);
        glDepthFunc(call.depthWrites ? GL_ALWAYS : GL_EQUAL);
        glDepthMask(call.depthWrites ? GL_TRUE : GL_FALSE);
      }
      switch (call.kind) {
        case Kind::Fill:
          drawFill(r, call);
          break;
        case Kind::ConvexFill:
          drawConvexFill(r, call);
          break;
        case Kind::Stroke:
          drawStroke(r, call);
          break;
        case Kind::Triangles:
          drawTriangles(r, call);
          break;
        case Kind::Geometry:
          drawGeometry(r, call);
          break;
      }
    }

    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (r.depthOn) {
      glDepthFunc(GLenum(callerDepthFunc));
      glDepthMask(callerDepthWrites);
    }
    // The scissor as the caller had it.
    if (callerOn) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(callerBox[0], callerBox[1], callerBox[2], callerBox[3]);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }
  r.resetFrame();
}

void renderDelete(void* uptr) {
  Renderer* r = static_cast<Renderer*>(uptr);
  if (!r) return;
  r->destroy();
  delete r;
}

}  // namespace

NVGcontext* Create(int flags) {
  Renderer* r = new (std::nothrow) Renderer;
  if (!r) return nullptr;
  r->flags = flags;
  NVGparams params;
  std::memset(&params, 0, sizeof(params));
  params.userPtr = r;
  params.edgeAntiAlias = (flags & kAntiAlias) ? 1 : 0;
  params.renderCreate = renderCreate;
  params.renderCreateTexture = renderCreateTexture;
  params.renderDeleteTexture = renderDeleteTexture;
  params.renderUpdateTexture = renderUpdateTexture;
  params.renderGetTextureSize = renderGetTextureSize;
  params.renderViewport = renderViewport;
  params.renderCancel = renderCancel;
  params.renderFlush = renderFlush;
  params.renderFill = renderFill;
  params.renderStroke = renderStroke;
  params.renderTriangles = renderTriangles;
  params.renderDelete = renderDelete;
  // On failure NanoVG calls renderDelete, which frees the renderer.
  return nvgCreateInternal(&params, nullptr);
}

void Delete(NVGcontext* ctx) {
  if (ctx) nvgDeleteInternal(ctx);
}

bool Owns(NVGcontext* ctx) { return ctx && nvgInternalParams(ctx)->renderFill == renderFill; }

void SetNextFillGeometry(NVGcontext* ctx, const NVGvertex* interior, int interiorCount,
                         const NVGvertex* edge, int edgeCount) {
  if (!Owns(ctx)) return;
  Renderer& r = self(nvgInternalParams(ctx)->userPtr);
  r.nextInterior.assign(interior, interior + std::max(interiorCount, 0));
  r.nextEdge.assign(edge, edge + std::max(edgeCount, 0));
  r.nextGeometry = true;
}

void SetDepth(NVGcontext* ctx, float depth, bool writes) {
  if (!Owns(ctx)) return;
  Renderer& r = self(nvgInternalParams(ctx)->userPtr);
  r.depth = depth;
  r.depthWrites = writes;
}

void SetNextStrokeOnce(NVGcontext* ctx) {
  if (!Owns(ctx)) return;
  self(nvgInternalParams(ctx)->userPtr).nextStrokeOnce = true;
}

}  // namespace nvgrender
}  // namespace igraphics
}  // namespace iplug
