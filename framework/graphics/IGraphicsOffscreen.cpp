/*
 * Runs an editor's interface with no window, drawing into an OpenGL framebuffer object under a
 * surfaceless EGL context. Construction builds the context, then the target, then the drawing
 * context, and mValid records whether all three succeeded; frames and read-backs refuse to work
 * without it. Time and input come from the caller: StepFrame moves a manual clock and runs one
 * frame, while the mouse and key methods feed the base class handlers directly. Pixels come back
 * as RGBA rows, top row first.
 */
#include "framework/graphics/IGraphicsOffscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cmath>

#include "framework/graphics/NanoVGGL.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace iplug {
namespace igraphics {

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

EGLDisplay surfacelessDisplay() {
  // The display is the process's one surfaceless display; initialising it again is harmless,
  // and it is never terminated, as other editors may still use it.
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                             reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  // Failure is folded into EGL_NO_DISPLAY, so the caller has one value to test.
  if (!eglInitialize(display, &major, &minor)) return EGL_NO_DISPLAY;
  return display;
}

}  // namespace

IGraphicsOffscreen::IGraphicsOffscreen(IGEditorDelegate* delegate, int width, int height,
                                       ERenderer renderer)
    : IGraphics(delegate, width, height) {
  SetClockFunc([this] { return mNowNs; });
  // Each step needs the one before it, and && stops at the first failure: GL objects can't be made
  // until CreateContext has made the context current.
  mValid = CreateContext() && EnsureFramebuffer() && CreateDrawContext(renderer);
}

IGraphicsOffscreen::~IGraphicsOffscreen() {
  // GL deletions act on the current context, so it has to be ours first. If that fails they are
  // skipped, but the UI is still closed.
  const bool current = MakeContextCurrent();
  CloseUI();
  if (current) {
    DestroyDrawContext();
    DestroyFramebuffer();
  }
  if (mContext) {
    EGLDisplay display = static_cast<EGLDisplay>(mDisplay);
    // Released before destruction because EGL keeps a context alive for as long as it is current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(mContext));
  }
}

bool IGraphicsOffscreen::CreateContext() {
  EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return false;
  // eglCreateContext makes a context for the API bound on this thread, and EGL's default is OpenGL
  // ES, not desktop OpenGL.
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            3,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
  // No surface, so no config: the framebuffer object is the only target.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (context == EGL_NO_CONTEXT) return false;
  // Stored only once creation has succeeded, so a null mContext tells the destructor there is
  // nothing to release.
  mDisplay = display;
  mContext = context;
  return MakeContextCurrent();
}

bool IGraphicsOffscreen::MakeContextCurrent() {
  if (!mContext) return false;
  EGLDisplay display = static_cast<EGLDisplay>(mDisplay);
  EGLContext context = static_cast<EGLContext>(mContext);
  if (eglGetCurrentContext() == context) return true;
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

// Needs the context current. The target is kept while its size matches Width() and Height(), and
// rebuilt otherwise.
bool IGraphicsOffscreen::EnsureFramebuffer() {
  if (mTarget.framebuffer && mTarget.width == Width() && mTarget.height == Height()) return true;
  DestroyFramebuffer();
  // A new target holds nothing of the frames drawn so far.
  LoseKeptFrame();
  return CreateGLTarget(mTarget, Width(), Height());
}

void IGraphicsOffscreen::DestroyFramebuffer() { DestroyGLTarget(mTarget); }

bool IGraphicsOffscreen::BeginPlatformFrame() {
  if (!mValid || !MakeContextCurrent() || !EnsureFramebuffer()) return false;
  // Bound for each frame, since other code may have left a different framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer);
  return true;
}

// There is no surface to swap, so this waits until GL has completed the drawing.
void IGraphicsOffscreen::EndPlatformFrame() { glFinish(); }

// ---- Frames and input ------------------------------------------------------------------------

void IGraphicsOffscreen::AdvanceTimeMs(double ms) {
  // NaN, infinite, zero and negative steps leave the clock where it was. A step of 2.5 ms adds
  // 2500000 ns.
  if (std::isfinite(ms) && ms > 0.0) mNowNs += int64_t(std::llround(ms * 1e6));
}

bool IGraphicsOffscreen::StepFrame(double advanceMs) {
  // The clock moves first so that the frame sees the new time; an advance of 0 runs a frame at the
  // same time.
  AdvanceTimeMs(advanceMs);
  return OnFrame();
}

void IGraphicsOffscreen::MouseDown(float x, float y, const IMouseMod& mod) {
  OnMouseDown(x, y, mod);
}

void IGraphicsOffscreen::MouseUp(float x, float y, const IMouseMod& mod) { OnMouseUp(x, y, mod); }

void IGraphicsOffscreen::MouseMove(float x, float y, const IMouseMod& mod) {
  OnMouseMove(x, y, mod);
}

void IGraphicsOffscreen::Click(float x, float y, const IMouseMod& mod) {
  OnMouseDown(x, y, mod);
  OnMouseUp(x, y, mod);
}

void IGraphicsOffscreen::Wheel(float x, float y, float delta, const IMouseMod& mod) {
  OnMouseWheel(x, y, mod, delta);
}

// Sends one key press and release per UTF-8 character. Returns true only if every key-down was
// handled, which makes an empty string true and null false.
bool IGraphicsOffscreen::TypeText(const char* utf8) {
  if (!utf8) return false;
  bool handled = true;
  for (const char* p = utf8; *p;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The lead byte gives the length: "é" is C3 A9, and 0xC3 selects 2, so both bytes travel in
    // one key press.
    const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char ch[5] = {0, 0, 0, 0, 0};
    // Stops at the terminator, so a sequence cut short is not read past its end. The fifth byte of
    // ch stays zero.
    for (int i = 0; i < n && p[i]; ++i) ch[i] = p[i];
    const IKeyPress key(ch, kVK_NONE);
    // The call stands left of && so that later characters are still sent after one is refused.
    handled = OnKeyDown(0.f, 0.f, key) && handled;
    OnKeyUp(0.f, 0.f, key);
    for (int i = 0; i < n && *p; ++i) ++p;
  }
  return handled;
}

bool IGraphicsOffscreen::CompleteTextEntryWith(const char* text) {
  // The result says only that a text entry was open, not that its new text was accepted.
  if (!IsInPlatformTextEntry()) return false;
  // The user clears the field and types; Return commits.
  OnKeyDown(0.f, 0.f, IKeyPress("", kVK_END));
  while (!GetTextEntryText().empty()) OnKeyDown(0.f, 0.f, IKeyPress("", kVK_BACK));
  // Null types nothing, so the cleared field is committed empty.
  TypeText(text);
  OnKeyDown(0.f, 0.f, IKeyPress("", kVK_RETURN));
  return true;
}

// ---- Read-back -------------------------------------------------------------------------------

std::vector<uint8_t> IGraphicsOffscreen::ReadTarget(const GLTarget& target) {
  // The caller must have made the context current. The target is left bound on return.
  std::vector<uint8_t> pixels;
  const int w = target.width, h = target.height;
  std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4u);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL's rows run bottom up.
  pixels.resize(raw.size());
  const size_t row = size_t(w) * 4u;
  // With h = 3, output row 0 is copied from raw row 2, row 1 from row 1 and row 2 from row 0.
  for (int y = 0; y < h; ++y) {
    std::copy(raw.begin() + long(size_t(h - 1 - y) * row), raw.begin() + long(size_t(h - y) * row),
              pixels.begin() + long(size_t(y) * row));
  }
  return pixels;
}

std::vector<uint8_t> IGraphicsOffscreen::ReadPixels() {
  if (!mValid || !mTarget.framebuffer || !MakeContextCurrent()) return {};
  return ReadTarget(mTarget);
}

// Draws the whole window into a temporary target, leaving mTarget's pixels out of it, so the
// result can be compared with what ReadPixels returns.
std::vector<uint8_t> IGraphicsOffscreen::ReadFullRedraw() {
  if (!mValid || !GetDrawContext() || !MakeContextCurrent()) return {};
  GLTarget whole;
  if (!CreateGLTarget(whole, Width(), Height())) return {};
  DrawWholeWindow();
  glFinish();
  std::vector<uint8_t> pixels = ReadTarget(whole);
  DestroyGLTarget(whole);
  // ReadTarget bound the temporary target, so the window's own is put back.
  glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer);
  return pixels;
}

IColor IGraphicsOffscreen::GetPixel(int x, int y) {
  // Out of range or unreadable gives transparent black, which a real pixel can also hold.
  if (!mValid || !mTarget.framebuffer || x < 0 || y < 0 || x >= mTarget.width ||
      y >= mTarget.height || !MakeContextCurrent())
    return IColor(0, 0, 0, 0);
  unsigned char p[4] = {0, 0, 0, 0};
  glBindFramebuffer(GL_FRAMEBUFFER, mTarget.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // y counts from the top but GL counts from the bottom: at height 100, y = 0 reads GL row 99.
  glReadPixels(x, mTarget.height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // IColor takes alpha first, while GL returned it last.
  return IColor(p[3], p[0], p[1], p[2]);
}

bool IGraphicsOffscreen::WritePNG(const char* path) {
  if (!path || !*path) return false;
  const std::vector<uint8_t> pixels = ReadPixels();
  // Empty pixels mean the read-back failed, so no file is written.
  if (pixels.empty()) return false;
  return stbi_write_png(path, mTarget.width, mTarget.height, 4, pixels.data(), mTarget.width * 4) !=
         0;
}

}  // namespace igraphics
}  // namespace iplug
