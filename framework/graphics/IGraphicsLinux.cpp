#include "framework/graphics/IGraphicsLinux.h"

// Before GLX, which pulls in gl.h without the 3.3 entry points NanoVG's back end uses.
#include "framework/graphics/NanoVGGL.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace iplug {
namespace igraphics {

namespace {

// ---- X errors --------------------------------------------------------------------------------

// Xlib's default handler ends the process: a stale parent id or a refused GL context inside
// a host must fail the call instead. The handler is process-wide, so it is only swapped in
// around our own requests and the host's is put back at once.
int gXErrors = 0;
int countError(Display*, XErrorEvent*) {
  ++gXErrors;
  return 0;
}

class TrapXErrors {
 public:
  explicit TrapXErrors(Display* display) : mDisplay(display) {
    XSync(mDisplay, False);
    gXErrors = 0;
    mPrevious = XSetErrorHandler(countError);
  }
  ~TrapXErrors() {
    if (mDisplay) XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
  }
  bool Failed() {
    XSync(mDisplay, False);
    return gXErrors != 0;
  }
  // The connection was closed inside the trapped section: only the handler is put back.
  void Forget() { mDisplay = nullptr; }

 private:
  Display* mDisplay;
  int (*mPrevious)(Display*, XErrorEvent*) = nullptr;
};

// ---- XEmbed ----------------------------------------------------------------------------------

// Messages and flags of the XEmbed protocol, version 0.
enum XEmbedMessage : long {
  kXEmbedEmbeddedNotify = 0,
  kXEmbedWindowActivate = 1,
  kXEmbedWindowDeactivate = 2,
  kXEmbedRequestFocus = 3,
  kXEmbedFocusIn = 4,
  kXEmbedFocusOut = 5,
};
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;

// ---- Keys ------------------------------------------------------------------------------------

int virtualKey(KeySym sym) {
  switch (sym) {
    case XK_BackSpace:
      return kVK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return kVK_TAB;
    case XK_Return:
    case XK_KP_Enter:
      return kVK_RETURN;
    case XK_Escape:
      return kVK_ESCAPE;
    case XK_End:
    case XK_KP_End:
      return kVK_END;
    case XK_Home:
    case XK_KP_Home:
      return kVK_HOME;
    case XK_Left:
    case XK_KP_Left:
      return kVK_LEFT;
    case XK_Right:
    case XK_KP_Right:
      return kVK_RIGHT;
    case XK_Delete:
    case XK_KP_Delete:
      return kVK_DELETE;
    default:
      return kVK_NONE;
  }
}

void appendUtf8(char out[5], unsigned cp) {
  std::memset(out, 0, 5);
  if (cp < 0x80) {
    out[0] = char(cp);
  } else if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
  }
}

// The text a key types. Without an input method: keysyms below 0x100 are Latin-1 code points,
// those from 0x01000000 up carry the Unicode code point itself; anything else is taken from
// XLookupString's Latin-1 bytes.
IKeyPress keyPress(XKeyEvent& ev) {
  char latin1[8] = {0};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&ev, latin1, int(sizeof latin1) - 1, &sym, nullptr);
  const bool shift = ev.state & ShiftMask, ctrl = ev.state & ControlMask, alt = ev.state & Mod1Mask;
  const int vk = virtualKey(sym);
  IKeyPress key("", vk, shift, ctrl, alt);
  if (vk != kVK_NONE) return key;
  unsigned cp = 0;
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
    cp = unsigned(sym);
  else if (sym >= 0x01000100 && sym <= 0x0110FFFF)
    cp = unsigned(sym - 0x01000000);
  else if (n == 1 && static_cast<unsigned char>(latin1[0]) >= 0x20 && latin1[0] != 0x7F)
    cp = static_cast<unsigned char>(latin1[0]);
  if (cp) appendUtf8(key.utf8, cp);
  return key;
}

IMouseMod mouseMod(unsigned state) {
  return IMouseMod(state & Button1Mask, state & Button3Mask, state & ShiftMask, state & ControlMask,
                   state & Mod1Mask);
}

// Frame pacing measures the work itself, not the editor's clock (which a test may hold still).
int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- Drag and drop (XDND, version 5) ---------------------------------------------------------

struct IGraphicsLinux::Xdnd {
  Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy,
      uriList, property;
  Window source = 0;
  bool offersUris = false;
  bool accept = false;
  bool awaitingData = false;
  float x = 0.f, y = 0.f;

  explicit Xdnd(Display* d) {
    const char* names[] = {"XdndAware",    "XdndEnter",      "XdndPosition",  "XdndStatus",
                           "XdndLeave",    "XdndDrop",       "XdndFinished",  "XdndSelection",
                           "XdndTypeList", "XdndActionCopy", "text/uri-list", "ORVANE_XDND_DATA"};
    Atom atoms[12];
    XInternAtoms(d, const_cast<char**>(names), 12, False, atoms);
    aware = atoms[0];
    enter = atoms[1];
    position = atoms[2];
    status = atoms[3];
    leave = atoms[4];
    drop = atoms[5];
    finished = atoms[6];
    selection = atoms[7];
    typeList = atoms[8];
    actionCopy = atoms[9];
    uriList = atoms[10];
    property = atoms[11];
  }
  void Reset() {
    source = 0;
    offersUris = accept = awaitingData = false;
  }
};

std::vector<std::string> IGraphicsLinux::LocalPathsFromUriList(const std::string& uriList) {
  std::vector<std::string> paths;
  size_t pos = 0;
  while (pos < uriList.size()) {
    size_t end = uriList.find('\n', pos);
    if (end == std::string::npos) end = uriList.size();
    std::string line = uriList.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    static const char kScheme[] = "file://";
    if (line.compare(0, sizeof kScheme - 1, kScheme) != 0) continue;
    const size_t slash = line.find('/', sizeof kScheme - 1);
    if (slash == std::string::npos) continue;
    const std::string host = line.substr(sizeof kScheme - 1, slash - (sizeof kScheme - 1));
    // Another machine's file is not a local path.
    if (!host.empty() && host != "localhost") continue;
    std::string path;
    bool bad = false;
    for (size_t i = slash; i < line.size(); ++i) {
      if (line[i] == '%') {
        const int hi = i + 2 < line.size() ? hexValue(line[i + 1]) : -1;
        const int lo = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          bad = true;
          break;
        }
        path.push_back(char(hi * 16 + lo));
        i += 2;
      } else {
        path.push_back(line[i]);
      }
    }
    // A NUL inside would silently cut the path short for whoever opens it.
    if (bad || path.find('\0') != std::string::npos) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

// ---- Life ------------------------------------------------------------------------------------

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate* delegate, int width, int height, int fps, float)
    : IGraphics(delegate, width, height),
      mFPS(fps > 0 ? std::min(fps, 240) : 60),
      mAlive(std::make_shared<bool>(true)) {}

std::unique_ptr<IGraphics> MakeGraphics(IGEditorDelegate& delegate, int width, int height, int fps,
                                        float scale) {
  return std::make_unique<IGraphicsLinux>(&delegate, width, height, fps, scale);
}

IGraphicsLinux::~IGraphicsLinux() {
  CloseWindow();
  *mAlive = false;
}

unsigned IGraphicsLinux::FrameIntervalMs() const {
  // Never slower than the frame rate asked for: 16 ms at 60 fps.
  return unsigned(std::max(1, 1000 / mFPS));
}

bool IGraphicsLinux::OpenWindow(void* parent, std::unique_ptr<IEventLoop> loop) {
  if (mWindow || !parent || !loop) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  mDisplay = display;
  mParent = reinterpret_cast<unsigned long>(parent);
  mXEmbedAtom = XInternAtom(display, "_XEMBED", False);
  mXdnd.reset(new (std::nothrow) Xdnd(display));
  if (!mXdnd || !CreateWindowAndContext(reinterpret_cast<unsigned long>(parent)) ||
      !CreateDrawContext()) {
    CloseWindow();
    return false;
  }
  mLoop = std::move(loop);
  mEvents = mLoop->AddFileDescriptor(ConnectionNumber(display), [this] { ProcessXEvents(); });
  if (!mEvents) {
    CloseWindow();
    return false;
  }
  XMapWindow(display, Window(mWindow));
  XFlush(display);
  return true;
}

bool IGraphicsLinux::StartFrameTimer() {
  if (!mWindow || !mLoop || mTimer) return mTimer != nullptr;
  // The window takes the size the editor opened at before the host's loop runs again.
  FollowSize();
  mTimer = mLoop->AddTimer(FrameIntervalMs(), [this] { OnFrameTimer(); });
  return mTimer != nullptr;
}

void IGraphicsLinux::CloseWindow() {
  // The timer first: no frame may run on controls that are being deleted.
  mTimer.reset();
  mEvents.reset();
  mLoop.reset();
  Display* display = static_cast<Display*>(mDisplay);
  if (display) {
    TrapXErrors trap(display);
    bool current = !mWindowGone && MakeContextCurrent();
    // Our window went with the host's: the context can still be made current without one,
    // so NanoVG's textures and buffers are freed all the same.
    if (!current && mContext)
      current = glXMakeContextCurrent(display, None, None, static_cast<GLXContext>(mContext));
    CloseUI();
    if (current) DestroyDrawContext();
    DestroyWindowAndContext();
  } else {
    CloseUI();
  }
  mXdnd.reset();
  mParent = mEmbedder = 0;
  mXEmbedFocus = false;
  mAncestors.clear();
  mAncestorsMoved = mViewable = mViewableUnknown = true;
  mNextViewableCheckNs = mNextFrameNs = 0;
  if (display) {
    XCloseDisplay(display);
    mDisplay = nullptr;
  }
}

bool IGraphicsLinux::CreateWindowAndContext(unsigned long parent) {
  Display* display = static_cast<Display*>(mDisplay);
  const int screen = DefaultScreen(display);
  int glxMajor = 0, glxMinor = 0;
  if (!glXQueryVersion(display, &glxMajor, &glxMinor) || glxMajor < 1 ||
      (glxMajor == 1 && glxMinor < 3))
    return false;
  // NanoVG fills through the stencil buffer; depth masks a repainted box to its parts, and a
  // config without it only repaints such boxes whole.
  GLXFBConfig* configs = nullptr;
  int count = 0;
  for (const int depth : {24, 0}) {
    const int fbAttribs[] = {GLX_X_RENDERABLE,
                             True,
                             GLX_DRAWABLE_TYPE,
                             GLX_WINDOW_BIT,
                             GLX_RENDER_TYPE,
                             GLX_RGBA_BIT,
                             GLX_X_VISUAL_TYPE,
                             GLX_TRUE_COLOR,
                             GLX_RED_SIZE,
                             8,
                             GLX_GREEN_SIZE,
                             8,
                             GLX_BLUE_SIZE,
                             8,
                             GLX_STENCIL_SIZE,
                             8,
                             GLX_DEPTH_SIZE,
                             depth,
                             GLX_DOUBLEBUFFER,
                             True,
                             None};
    if (configs) XFree(configs);
    count = 0;
    configs = glXChooseFBConfig(display, screen, fbAttribs, &count);
    if (configs && count > 0) break;
  }
  if (!configs || count < 1) {
    if (configs) XFree(configs);
    return false;
  }
  GLXFBConfig config = configs[0];
  XFree(configs);
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  if (!visual) return false;

  using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  auto createContext = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (!createContext) {
    XFree(visual);
    return false;
  }

  TrapXErrors trap(display);
  XSetWindowAttributes attrs;
  std::memset(&attrs, 0, sizeof attrs);
  const Window root = RootWindow(display, visual->screen);
  attrs.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  attrs.border_pixel = 0;
  attrs.background_pixel = 0;
  attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                     FocusChangeMask;
  mColormap = attrs.colormap;
  const Window window = XCreateWindow(
      display, Window(parent), 0, 0, unsigned(Width()), unsigned(Height()), 0, visual->depth,
      InputOutput, visual->visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attrs);
  XFree(visual);
  if (trap.Failed() || !window) {
    if (window) XDestroyWindow(display, window);
    return false;
  }
  mWindow = window;
  mWindowWidth = Width();
  mWindowHeight = Height();

  const int ctxAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                            3,
                            GLX_CONTEXT_MINOR_VERSION_ARB,
                            3,
                            GLX_CONTEXT_PROFILE_MASK_ARB,
                            GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                            None};
  GLXContext context = createContext(display, config, nullptr, True, ctxAttribs);
  if (trap.Failed() || !context) {
    if (context) glXDestroyContext(display, context);
    return false;
  }
  mContext = context;
  mFBConfig = config;
  if (!MakeContextCurrent()) return false;
  // A swap that waits for the display's refresh would stall the host's loop: the timer paces us.
  using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
  const char* extensions = glXQueryExtensionsString(display, screen);
  if (extensions && std::strstr(extensions, "GLX_EXT_swap_control")) {
    if (auto swapInterval = reinterpret_cast<SwapIntervalEXT>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
      swapInterval(display, window, 0);
  }
  if (extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
    mCopySubBuffer = reinterpret_cast<void*>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  if (trap.Failed()) return false;

  // XDND: we take drops of text/uri-list.
  const long version = 5;
  XChangeProperty(display, window, mXdnd->aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  // XEmbed: a host's embedding socket recognises us by this and hands us the focus.
  const Atom infoAtom = XInternAtom(display, "_XEMBED_INFO", False);
  const long info[2] = {kXEmbedVersion, kXEmbedMapped};
  XChangeProperty(display, window, infoAtom, infoAtom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  return !trap.Failed();
}

void IGraphicsLinux::DestroyWindowAndContext() {
  Display* display = static_cast<Display*>(mDisplay);
  if (!display) return;
  if (mKept.framebuffer && !mWindowGone && MakeContextCurrent()) DestroyGLTarget(mKept);
  // Without a current context the context's destruction below frees it.
  mKept = GLTarget();
  mCopySubBuffer = nullptr;
  mSwappedWidth = mSwappedHeight = 0;
  if (mContext) {
    if (glXGetCurrentContext() == static_cast<GLXContext>(mContext))
      glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, static_cast<GLXContext>(mContext));
    mContext = nullptr;
  }
  if (mWindow) {
    if (!mWindowGone) XDestroyWindow(display, Window(mWindow));
    mWindow = 0;
  }
  if (mColormap) {
    XFreeColormap(display, Colormap(mColormap));
    mColormap = 0;
  }
  mFBConfig = nullptr;
  XSync(display, False);
}

// ---- GL --------------------------------------------------------------------------------------

bool IGraphicsLinux::MakeContextCurrent() {
  if (!mDisplay || !mContext || !mWindow || mWindowGone) return false;
  GLXContext context = static_cast<GLXContext>(mContext);
  if (glXGetCurrentContext() == context && glXGetCurrentDrawable() == GLXDrawable(mWindow))
    return true;
  return glXMakeCurrent(static_cast<Display*>(mDisplay), GLXDrawable(mWindow), context) == True;
}

bool IGraphicsLinux::BeginPlatformFrame() {
  FollowSize();
  if (!MakeContextCurrent()) return false;
  if (mCopySubBuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    return true;
  }
  if (!EnsureKeptFramebuffer()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, mKept.framebuffer);
  return true;
}

void IGraphicsLinux::EndPlatformFrame() {
  Display* display = static_cast<Display*>(mDisplay);
  if (mCopySubBuffer && (mSwappedWidth != Width() || mSwappedHeight != Height())) {
    // Mesa brings its buffers to a new window size only after a swap, which leaves the back
    // buffer undefined: this frame is swapped, and the next one repaints everything.
    glXSwapBuffers(display, GLXDrawable(mWindow));
    mSwappedWidth = Width();
    mSwappedHeight = Height();
    LoseKeptFrame();
  } else if (mCopySubBuffer) {
    // Only what changed goes to the window; the back buffer keeps the whole frame.
    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
    auto copy = reinterpret_cast<CopySubBuffer>(mCopySubBuffer);
    for (const IRECT& r : GetFrameDamage())
      copy(display, GLXDrawable(mWindow), int(r.L), Height() - int(r.B), int(r.W()), int(r.H()));
  } else {
    // A swap leaves the back buffer undefined: the whole kept frame goes to it each time.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mKept.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, mKept.width, mKept.height, 0, 0, mKept.width, mKept.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glXSwapBuffers(display, GLXDrawable(mWindow));
  }
  XFlush(display);
}

bool IGraphicsLinux::EnsureKeptFramebuffer() {
  if (mKept.framebuffer && mKept.width == Width() && mKept.height == Height()) return true;
  DestroyGLTarget(mKept);
  // A new buffer holds nothing of the frames drawn so far.
  LoseKeptFrame();
  return CreateGLTarget(mKept, Width(), Height());
}

void IGraphicsLinux::FollowSize() {
  // The graphics' size is the truth (host resizes and the grip both go through Resize); the
  // window follows it before the next frame.
  if (!mWindow || mWindowGone || (mWindowWidth == Width() && mWindowHeight == Height())) return;
  mWindowWidth = Width();
  mWindowHeight = Height();
  Display* display = static_cast<Display*>(mDisplay);
  XResizeWindow(display, Window(mWindow), unsigned(mWindowWidth), unsigned(mWindowHeight));
  XSync(display, False);
  mSettleFrames = kSettleFrames;
}

// ---- Frames and events -----------------------------------------------------------------------

void IGraphicsLinux::OnFrameTimer() {
  if (!mWindow) return;
  const int64_t start = steadyNs();
  // Between frames the loop is the host's (its own drawing runs at a lower priority than
  // timers); a hidden window's events still arrive through the descriptor handler.
  if (start < mNextFrameNs) return;
  // Hidden, only a map event (perhaps already read from the connection) or the slow look at
  // the map state brings the frames back.
  if (!mViewable && !mViewableUnknown && start < mNextViewableCheckNs &&
      XEventsQueued(static_cast<Display*>(mDisplay), QueuedAlready) == 0)
    return;
  const std::shared_ptr<bool> alive = mAlive;
  const bool ran = RunFrame(start);
  if (!*alive || !ran) return;
  const int64_t end = steadyNs();
  mNextFrameNs = std::max(start + int64_t(FrameIntervalMs()) * 1000000, end + (end - start));
}

bool IGraphicsLinux::RunFrame(int64_t nowNs) {
  // The host may have destroyed its window (and ours with it) before removing the view:
  // requests on it fail, and must not end the host.
  TrapXErrors trap(static_cast<Display*>(mDisplay));
  const std::shared_ptr<bool> alive = mAlive;
  // Events first, so a frame draws what the pointer did since the last one.
  if (!DrainXEvents()) {
    trap.Forget();
    return false;
  }
  if (!mWindow) return false;
  if (mAncestorsMoved) WatchAncestors();
  if (mViewableUnknown || nowNs >= mNextViewableCheckNs) CheckViewable(nowNs);
  if (!*alive) {
    trap.Forget();
    return false;
  }
  if (!mViewable) return false;
  FollowSize();
  if (mSettleFrames > 0) {
    --mSettleFrames;
    SetAllControlsDirty();
  }
  OnFrame();
  if (!*alive) trap.Forget();
  return true;
}

void IGraphicsLinux::WatchAncestors() {
  mAncestorsMoved = false;
  mAncestors.clear();
  if (mWindowGone) return;
  Display* display = static_cast<Display*>(mDisplay);
  Window w = Window(mWindow);
  // Up to the top-level window: the root is always mapped.
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    // Masks are per connection: the host's own selections on its windows stay as they are.
    XSelectInput(display, parent, StructureNotifyMask);
    mAncestors.push_back(parent);
    w = parent;
  }
}

bool IGraphicsLinux::IsAncestor(unsigned long window) const {
  return std::find(mAncestors.begin(), mAncestors.end(), window) != mAncestors.end();
}

void IGraphicsLinux::CheckViewable(int64_t nowNs) {
  mViewableUnknown = false;
  mNextViewableCheckNs = nowNs + kViewablePollNs;
  if (mWindowGone) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(static_cast<Display*>(mDisplay), Window(mWindow), &attributes)) return;
  SetViewable(attributes.map_state == IsViewable);
}

void IGraphicsLinux::SetViewable(bool viewable) {
  if (viewable == mViewable) return;
  mViewable = viewable;
  if (!viewable) {
    // The host's pointer grab went with its window: the release will not be seen here.
    EndDragWithoutButton(0);
    OnMouseOut();
    return;
  }
  // What the window showed went when it was hidden: the first frame back repaints all of it,
  // at once.
  SetAllControlsDirty();
  mNextFrameNs = 0;
}

void IGraphicsLinux::ProcessXEvents() {
  if (!mDisplay) return;
  TrapXErrors trap(static_cast<Display*>(mDisplay));
  if (!DrainXEvents()) trap.Forget();
}

bool IGraphicsLinux::DrainXEvents() {
  if (mInEvents || !mDisplay) return true;
  mInEvents = true;
  const std::shared_ptr<bool> alive = mAlive;
  Display* display = static_cast<Display*>(mDisplay);
  while (mDisplay && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // Of a burst of motion only the last position matters; a press or release in between
    // keeps its place.
    while (event.type == MotionNotify && XPending(display) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
      XNextEvent(display, &event);
    }
    HandleEvent(&event);
    // A callback may have closed the editor (a host answering a key with closing it).
    if (!*alive) return false;
  }
  mInEvents = false;
  return true;
}

void IGraphicsLinux::EndDragWithoutButton(unsigned state) {
  // A host that hides its window mid-drag takes our pointer grab with it, and the release goes
  // elsewhere: the drag would otherwise follow the pointer with no button held.
  if (!GetCapturedControl() || (state & (Button1Mask | Button3Mask))) return;
  IMouseMod mod = mouseMod(state);
  mod.L = !mCaptureRight;
  mod.R = mCaptureRight;
  OnMouseReleaseLost(mod);
}

void IGraphicsLinux::HandleEvent(void* e) {
  XEvent& event = *static_cast<XEvent*>(e);
  // Whether anything is drawn follows the map state of our window and of every one above it.
  if (event.xany.window == Window(mWindow) || IsAncestor(event.xany.window)) {
    if (event.type == UnmapNotify) SetViewable(false);
    if (event.type == MapNotify) mViewableUnknown = true;
    if (event.type == ReparentNotify) mAncestorsMoved = mViewableUnknown = true;
  }
  if (event.type != ClientMessage && event.type != SelectionNotify &&
      event.xany.window != Window(mWindow))
    return;
  switch (event.type) {
    case ButtonPress: {
      const XButtonEvent& b = event.xbutton;
      const float x = float(b.x), y = float(b.y);
      IMouseMod mod = mouseMod(b.state);
      if (b.button == Button1 || b.button == Button3) {
        TakeFocus(b.time);
        EndDragWithoutButton(b.state);
        mod.L = b.button == Button1;
        mod.R = b.button == Button3;
        const bool held = GetCapturedControl() != nullptr;
        OnMouseDown(x, y, mod);
        if (!held && GetCapturedControl()) mCaptureRight = mod.R;
      } else if (b.button == Button4 || b.button == Button5) {
        OnMouseWheel(x, y, mod, b.button == Button4 ? 1.f : -1.f);
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      if (b.button != Button1 && b.button != Button3) break;
      IMouseMod mod = mouseMod(b.state);
      mod.L = b.button == Button1;
      mod.R = b.button == Button3;
      OnMouseUp(float(b.x), float(b.y), mod);
      break;
    }
    case MotionNotify:
      EndDragWithoutButton(event.xmotion.state);
      OnMouseMove(float(event.xmotion.x), float(event.xmotion.y), mouseMod(event.xmotion.state));
      break;
    case LeaveNotify:
      OnMouseOut();
      break;
    case KeyPress:
    case KeyRelease: {
      if (IsBouncedKey(e)) break;
      const IKeyPress key = keyPress(event.xkey);
      const float x = float(event.xkey.x), y = float(event.xkey.y);
      bool handled = false;
      if (key.VK != kVK_NONE || key.utf8[0]) {
        const std::shared_ptr<bool> alive = mAlive;
        handled = event.type == KeyPress ? OnKeyDown(x, y, key) : OnKeyUp(x, y, key);
        if (!*alive) return;
      }
      // A release goes where its press went: one the editor took stays here.
      const unsigned code = event.xkey.keycode & 0xFF;
      const uint64_t bit = uint64_t(1) << (code & 63);
      uint64_t& down = mForwardedDown[code >> 6];
      if (event.type == KeyPress) {
        if (handled) {
          down &= ~bit;
        } else {
          down |= bit;
          ForwardKey(e);
        }
      } else if (!handled && (down & bit)) {
        down &= ~bit;
        ForwardKey(e);
      }
      break;
    }
    case ConfigureNotify:
      mWindowWidth = event.xconfigure.width;
      mWindowHeight = event.xconfigure.height;
      mSettleFrames = kSettleFrames;
      SetAllControlsDirty();
      break;
    case Expose:
      if (event.xexpose.count == 0) SetAllControlsDirty();
      break;
    case DestroyNotify:
      // The host destroyed its window before removing the view.
      if (event.xdestroywindow.window == Window(mWindow)) mWindowGone = true;
      break;
    case ClientMessage:
      HandleClientMessage(e);
      break;
    case SelectionNotify:
      HandleSelection(e);
      break;
    default:
      break;
  }
}

void IGraphicsLinux::HandleClientMessage(void* e) {
  const XClientMessageEvent& m = static_cast<XEvent*>(e)->xclient;
  if (m.message_type == Atom(mXEmbedAtom) && mXEmbedAtom) {
    HandleXEmbed(e);
    return;
  }
  if (!mXdnd || m.window != Window(mWindow) || m.format != 32) return;
  Display* display = static_cast<Display*>(mDisplay);
  Xdnd& dnd = *mXdnd;
  if (m.message_type == dnd.enter) {
    dnd.Reset();
    dnd.source = Window(m.data.l[0]);
    if (m.data.l[1] & 1) {
      // More than three types: the full list is on the source.
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      TrapXErrors trap(display);
      if (XGetWindowProperty(display, dnd.source, dnd.typeList, 0, 1024, False, XA_ATOM, &type,
                             &format, &n, &after, &data) == Success &&
          data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < n; ++i)
          dnd.offersUris = dnd.offersUris || atoms[i] == dnd.uriList;
      }
      if (data) XFree(data);
    } else {
      for (int i = 2; i < 5; ++i)
        dnd.offersUris = dnd.offersUris || Atom(m.data.l[i]) == dnd.uriList;
    }
  } else if (m.message_type == dnd.position) {
    if (Window(m.data.l[0]) != dnd.source) return;
    const int rootX = int((m.data.l[2] >> 16) & 0xFFFF), rootY = int(m.data.l[2] & 0xFFFF);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, DefaultRootWindow(display), Window(mWindow), rootX, rootY, &x,
                          &y, &child);
    dnd.x = float(x);
    dnd.y = float(y);
    dnd.accept = dnd.offersUris && GetControlAt(dnd.x, dnd.y) != nullptr;
    SendXdndStatus(dnd.accept);
  } else if (m.message_type == dnd.leave) {
    dnd.Reset();
  } else if (m.message_type == dnd.drop) {
    if (Window(m.data.l[0]) != dnd.source) return;
    if (!dnd.accept) {
      SendXdndFinished(false);
      dnd.Reset();
      return;
    }
    dnd.awaitingData = true;
    XConvertSelection(display, dnd.selection, dnd.uriList, dnd.property, Window(mWindow),
                      Time(m.data.l[2]));
    XFlush(display);
  }
}

void IGraphicsLinux::HandleXEmbed(void* e) {
  const XClientMessageEvent& m = static_cast<XEvent*>(e)->xclient;
  if (m.window != Window(mWindow) || m.format != 32) return;
  switch (m.data.l[1]) {
    case kXEmbedEmbeddedNotify:
      mEmbedder = static_cast<unsigned long>(m.data.l[3]);
      break;
    case kXEmbedFocusIn:
      mXEmbedFocus = true;
      break;
    case kXEmbedFocusOut:
      mXEmbedFocus = false;
      break;
    default:
      break;
  }
}

void IGraphicsLinux::TakeFocus(unsigned long time) {
  Display* display = static_cast<Display*>(mDisplay);
  if (!mEmbedder) {
    // A plain parent window: nobody else hands out the focus.
    XSetInputFocus(display, Window(mWindow), RevertToParent, time);
    return;
  }
  // The embedder holds the X focus and forwards our keys; setting the focus ourselves would
  // race it and the window manager.
  if (mXEmbedFocus) return;
  XEvent request;
  std::memset(&request, 0, sizeof request);
  request.xclient.type = ClientMessage;
  request.xclient.window = Window(mEmbedder);
  request.xclient.message_type = Atom(mXEmbedAtom);
  request.xclient.format = 32;
  request.xclient.data.l[0] = long(time);
  request.xclient.data.l[1] = kXEmbedRequestFocus;
  TrapXErrors trap(display);
  XSendEvent(display, Window(mEmbedder), False, NoEventMask, &request);
}

bool IGraphicsLinux::IsBouncedKey(const void* e) const {
  const XKeyEvent& k = static_cast<const XEvent*>(e)->xkey;
  return k.send_event && mForwarded.type == k.type && mForwarded.keycode == k.keycode &&
         mForwarded.state == k.state && mForwarded.time == k.time;
}

void IGraphicsLinux::ForwardKey(void* e) {
  if (!mParent || !mDisplay) return;
  Display* display = static_cast<Display*>(mDisplay);
  XEvent event = *static_cast<XEvent*>(e);
  mForwarded = {event.type, event.xkey.keycode, event.xkey.state, event.xkey.time};
  // Our window sits at the parent's origin: the coordinates stay as they are.
  event.xkey.window = Window(mParent);
  event.xkey.subwindow = 0;
  TrapXErrors trap(display);
  XSendEvent(display, Window(mParent), False,
             event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

void IGraphicsLinux::HandleSelection(void* e) {
  const XSelectionEvent& s = static_cast<XEvent*>(e)->xselection;
  if (!mXdnd || s.requestor != Window(mWindow) || !mXdnd->awaitingData) return;
  Xdnd& dnd = *mXdnd;
  Display* display = static_cast<Display*>(mDisplay);
  std::string text;
  if (s.property == dnd.property) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Preset files are small; a megabyte of URIs is more than anyone drops.
    if (XGetWindowProperty(display, Window(mWindow), dnd.property, 0, 1 << 18, True,
                           AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
      text.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
  }
  bool taken = false;
  const std::shared_ptr<bool> alive = mAlive;
  const float x = dnd.x, y = dnd.y;
  const Window source = dnd.source;
  for (const std::string& path : LocalPathsFromUriList(text)) {
    taken = OnDrop(x, y, path.c_str()) || taken;
    if (!*alive) return;
  }
  if (mXdnd && mXdnd->source == source) {
    SendXdndFinished(taken);
    mXdnd->Reset();
  }
}

void IGraphicsLinux::SendXdndReply(unsigned long messageType, long data1, long data2, long data4) {
  Display* display = static_cast<Display*>(mDisplay);
  XEvent reply;
  std::memset(&reply, 0, sizeof reply);
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display;
  reply.xclient.window = mXdnd->source;
  reply.xclient.message_type = messageType;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = long(mWindow);
  reply.xclient.data.l[1] = data1;
  reply.xclient.data.l[2] = data2;
  reply.xclient.data.l[4] = data4;
  TrapXErrors trap(display);
  XSendEvent(display, mXdnd->source, False, NoEventMask, &reply);
}

void IGraphicsLinux::SendXdndStatus(bool accept) {
  // Bit 1: keep sending positions, the answer depends on the control under the pointer.
  SendXdndReply(mXdnd->status, (accept ? 1 : 0) | 2, 0, accept ? long(mXdnd->actionCopy) : 0);
}

void IGraphicsLinux::SendXdndFinished(bool accepted) {
  SendXdndReply(mXdnd->finished, accepted ? 1 : 0, accepted ? long(mXdnd->actionCopy) : 0, 0);
}
}  // namespace igraphics
}  // namespace iplug
