#pragma once
// A Linux host's side of an editor window, for the programs and tests that open the built
// bundle's editor in a real X window: the host's run loop (whose timers and descriptor
// handlers the editor registers) and the host's own window with the frame the view gets.
// Needs an X server on $DISPLAY.

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane::host {

using namespace Steinberg;

// ---- The host's loop -----------------------------------------------------------------------

// Timers and fd handlers fire only when the test says so; every registration is counted.
class EditorLoop : public Unowned<Linux::IRunLoop> {
 public:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Linux::ITimerHandler* handler;
    Linux::TimerInterval interval;
    Clock::time_point due;  // for serveFor
  };
  struct Handler {
    Linux::IEventHandler* handler;
    int fd;
  };

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler,
                                          Linux::FileDescriptor fd) override {
    if (!handler) return kInvalidArgument;
    handler->addRef();
    handlers.push_back({handler, fd});
    ++handlerRegistrations;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [&](const Handler& h) { return h.handler == handler; });
    if (it == handlers.end()) return kInvalidArgument;
    handlers.erase(it);
    handler->release();
    ++handlerUnregistrations;
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                   Linux::TimerInterval ms) override {
    if (!handler || ms == 0) return kInvalidArgument;
    handler->addRef();
    timers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
    ++timerRegistrations;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kInvalidArgument;
    timers.erase(it);
    handler->release();
    ++timerUnregistrations;
    return kResultOk;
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
      if (std::none_of(timers.begin(), timers.end(),
                       [&](const Timer& x) { return x.handler == t.handler; }))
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

  // Runs the loop for a while the way a host's does: each timer when it is due (those that
  // fell behind back to back, catching up), each handler when its descriptor is readable, and
  // waits in between. Returns the time spent inside the callbacks; `served` has each call.
  struct Call {
    Clock::time_point start;
    Clock::duration length;
  };
  std::vector<Call> served;
  Clock::duration serveFor(Clock::duration length) {
    const Clock::time_point end = Clock::now() + length;
    Clock::duration busy{};
    served.clear();
    // Whatever fell due while nobody served the loop is not made up for.
    for (Timer& t : timers) t.due = std::max(t.due, Clock::now());
    auto timed = [this, &busy](auto call) {
      const Clock::time_point start = Clock::now();
      call();
      served.push_back({start, Clock::now() - start});
      busy += served.back().length;
    };
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
      Clock::time_point wake = end;
      for (const Timer& t : timers) wake = std::min(wake, t.due);
      std::vector<pollfd> polled;
      for (const Handler& h : handlers) polled.push_back({h.fd, POLLIN, 0});
      const long long wait = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count());
      const timespec timeout{time_t(wait / 1000000000), long(wait % 1000000000)};
      if (ppoll(polled.data(), polled.size(), &timeout, nullptr) > 0) {
        const std::vector<Handler> hs = handlers;
        for (size_t i = 0; i < hs.size() && i < polled.size(); ++i) {
          if (!(polled[i].revents & POLLIN) || !registered(hs[i].handler)) continue;
          hs[i].handler->addRef();
          timed([&] { hs[i].handler->onFDIsSet(hs[i].fd); });
          hs[i].handler->release();
        }
      }
      const std::vector<Timer> ts = timers;
      for (const Timer& t : ts) {
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& x) { return x.handler == t.handler; });
        if (it == timers.end() || it->due > Clock::now()) continue;
        it->due += std::chrono::milliseconds(it->interval);
        t.handler->addRef();
        timed([&] { t.handler->onTimer(); });
        t.handler->release();
      }
    }
    return busy;
  }

  std::vector<Timer> timers;
  std::vector<Handler> handlers;
  int timerRegistrations = 0, timerUnregistrations = 0;
  int handlerRegistrations = 0, handlerUnregistrations = 0;

 private:
  bool registered(Linux::IEventHandler* h) const {
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const Handler& x) { return x.handler == h; });
  }
};

// ---- The host's window and frame -----------------------------------------------------------

// The host side: a plain top-level window on the host's own X connection, and the frame the
// view gets. Like hosts do, resizeView resizes the host window and answers with onSize at once.
class HostFrame : public orvane::host::RunLoopFrame<EditorLoop> {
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

  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* rect) override {
    if (!view || !rect) return kInvalidArgument;
    resizes.push_back(*rect);
    if (refuseResizes) return kResultFalse;
    // A host whose window cannot grow past a limit grants what fits.
    ViewRect granted(0, 0, std::min(rect->getWidth(), maxWidth),
                     std::min(rect->getHeight(), maxHeight));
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
  std::vector<ViewRect> resizes;
  bool refuseResizes = false;
  int maxWidth = 16384, maxHeight = 16384;
};

}  // namespace orvane::host
