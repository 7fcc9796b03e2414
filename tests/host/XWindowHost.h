#pragma once
// A Linux host's side of an editor in a real X11 window: an Xvfb the tests start themselves,
// the host's run loop whose timers and file-descriptor handlers fire when the test turns it,
// and the host's top-level window with the frame the view gets. Shared by the X tests.
//
// Include it after every VST3 and framework header: Xlib's macros (None, Bool, Status) would
// break them.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace orvane::host {

// ---- The X server --------------------------------------------------------------------------

// One Xvfb for the process, on the first display number it finds free (-displayfd).
class XServer {
 public:
  static XServer& get() {
    static XServer server;
    return server;
  }
  bool running() const { return mPid > 0 && !mDisplay.empty(); }
  const std::string& why() const { return mWhy; }

  ~XServer() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
  }

 private:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      mWhy = "no pipe";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "2000x1200x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0) {
      close(fds[0]);
      mWhy = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    mPid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 200) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
      mWhy = "Xvfb did not report a display";
      return;
    }
    mDisplay = ":" + number;
    setenv("DISPLAY", mDisplay.c_str(), 1);
  }

  pid_t mPid = 0;
  std::string mDisplay;
  std::string mWhy;
};

// ---- The host's loop -----------------------------------------------------------------------

// Timers and fd handlers fire only when the test says so; every registration is counted.
class EditorLoop : public Unowned<Steinberg::Linux::IRunLoop> {
 public:
  struct Timer {
    Steinberg::Linux::ITimerHandler* handler;
    Steinberg::Linux::TimerInterval interval;
  };
  struct Handler {
    Steinberg::Linux::IEventHandler* handler;
    int fd;
  };

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                    Steinberg::Linux::FileDescriptor fd) override {
    if (!handler) return Steinberg::kInvalidArgument;
    handler->addRef();
    handlers.push_back({handler, fd});
    ++handlerRegistrations;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.handler == handler; });
    if (it == handlers.end()) return Steinberg::kInvalidArgument;
    handlers.erase(it);
    handler->release();
    ++handlerUnregistrations;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                             Steinberg::Linux::TimerInterval ms) override {
    if (!handler || ms == 0) return Steinberg::kInvalidArgument;
    handler->addRef();
    timers.push_back({handler, ms});
    ++timerRegistrations;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return Steinberg::kInvalidArgument;
    timers.erase(it);
    handler->release();
    ++timerUnregistrations;
    return Steinberg::kResultOk;
  }

  // One turn of a host's loop: readable descriptors' handlers, then every timer once. A
  // callback may unregister anything, so each is looked up again before it is called.
  void turn() {
    const std::vector<Handler> hs = handlers;
    for (const Handler& h : hs) {
      pollfd p{h.fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) continue;
      if (registered(h.handler)) {
        // Held across the call: the handler may unregister itself inside it.
        h.handler->addRef();
        h.handler->onFDIsSet(h.fd);
        h.handler->release();
      }
    }
    const std::vector<Timer> ts = timers;
    for (const Timer& t : ts) {
      if (std::none_of(timers.begin(), timers.end(), [&](const Timer& x) { return x.handler == t.handler; }))
        continue;
      t.handler->addRef();
      t.handler->onTimer();
      t.handler->release();
    }
  }
  // Turns the loop (a millisecond apart, as the X server answers asynchronously) until done
  // says so or the time is up; at least `minTurns` turns.
  template <class Done>
  bool turnUntil(Done done, int minTurns = 1, int timeoutMs = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int i = 0;; ++i) {
      turn();
      if (i + 1 >= minTurns && done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) turn();
  }

  std::vector<Timer> timers;
  std::vector<Handler> handlers;
  int timerRegistrations = 0, timerUnregistrations = 0;
  int handlerRegistrations = 0, handlerUnregistrations = 0;

 private:
  bool registered(Steinberg::Linux::IEventHandler* h) const {
    return std::any_of(handlers.begin(), handlers.end(), [&](const Handler& x) { return x.handler == h; });
  }
};

// ---- The host's window and frame -----------------------------------------------------------

// The host side: a plain top-level window on the host's own X connection, and the frame the
// view gets. Like hosts do, resizeView resizes the host window and answers with onSize at once.
class HostFrame : public RunLoopFrame<EditorLoop> {
 public:
  HostFrame() {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(display, DefaultScreen(display));
    window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1280, 720, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel, &attrs);
    XMapWindow(display, window);
    XSync(display, False);
  }
  ~HostFrame() {
    if (!display) return;
    if (window) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* rect) override {
    if (!view || !rect) return Steinberg::kInvalidArgument;
    resizes.push_back(*rect);
    if (refuseResizes) return Steinberg::kResultFalse;
    // A host whose window cannot grow past a limit grants what fits.
    Steinberg::ViewRect granted(0, 0, std::min(rect->getWidth(), maxWidth), std::min(rect->getHeight(), maxHeight));
    XResizeWindow(display, window, unsigned(granted.getWidth()), unsigned(granted.getHeight()));
    XSync(display, False);
    return view->onSize(&granted);
  }

  // The editor's windows inside the host's.
  std::vector<Window> children() const {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &kids, &n) && kids) {
      out.assign(kids, kids + n);
      XFree(kids);
    }
    return out;
  }
  Window editorWindow() const {
    const std::vector<Window> kids = children();
    return kids.size() == 1 ? kids[0] : 0;
  }
  int topLevelWindows() const {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n);
    if (kids) XFree(kids);
    return int(n);
  }
  bool size(Window w, int& width, int& height) const {
    Window root = 0;
    int x = 0, y = 0;
    unsigned cw = 0, ch = 0, border = 0, depth = 0;
    if (!w || !XGetGeometry(display, w, &root, &x, &y, &cw, &ch, &border, &depth)) return false;
    width = int(cw);
    height = int(ch);
    return true;
  }
  // One pixel of a window as 0xRRGGBB (a 24-bit TrueColor screen).
  unsigned long pixel(Window w, int x, int y) const {
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  void send(Window w, XEvent event, long mask) {
    event.xany.display = display;
    event.xany.window = w;
    XSendEvent(display, w, False, mask, &event);
    XSync(display, False);
  }
  void button(Window w, bool press, int button, int x, int y, unsigned state = 0) {
    XEvent e{};
    e.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.button = unsigned(button);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    send(w, e, press ? ButtonPressMask : ButtonReleaseMask);
  }
  void motion(Window w, int x, int y, unsigned state) {
    XEvent e{};
    e.type = MotionNotify;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    send(w, e, PointerMotionMask);
  }

  Display* display = nullptr;
  Window window = 0;
  std::vector<Steinberg::ViewRect> resizes;
  bool refuseResizes = false;
  int maxWidth = 16384, maxHeight = 16384;
};

// The grip's idle colour (alpha 90 of 107, 118, 134) over the right-hand column (21, 23, 27),
// or its mouse-over colour (opaque 107, 118, 134) while the pointer rests on it.
inline bool isGrip(unsigned long p) {
  const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
  const auto near = [&](int R, int G, int B) {
    return std::abs(r - R) <= 3 && std::abs(g - G) <= 3 && std::abs(b - B) <= 3;
  };
  return near(51, 57, 65) || near(107, 118, 134);
}

// A test with one instance of the bundle, initialised, and the host's window on the tests' X
// server; skipped without Xvfb.
class XWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::get().running()) GTEST_SKIP() << XServer::get().why();
    frame = std::make_unique<HostFrame>();
    ASSERT_NE(frame->display, nullptr);
    ASSERT_EQ(plugin.initialize(), Steinberg::kResultOk);
  }

  Plugin plugin;
  std::unique_ptr<HostFrame> frame;
};

}  // namespace orvane::host
