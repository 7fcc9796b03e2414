/*
 * Puts a std::function behind the host's run loop. The callback is wrapped in a reference-counted
 * handler, which is registered with the host and owned by the Registration returned to the caller.
 * Host calls enter through onTimer or onFDIsSet and reach the callback by way of Run. Destroying
 * the Registration ends delivery: it unregisters first, then detaches, then drops its own
 * reference.
 */
#include "framework/IPlugVST3RunLoop.h"

#include <new>
#include <utility>

#include "framework/RefCounted.h"
#include "pluginterfaces/gui/iplugview.h"

namespace iplug {

namespace {

using igraphics::IEventLoop;
using Steinberg::IPtr;
using Steinberg::kResultOk;
using Steinberg::Linux::IRunLoop;

// The host may keep a handler after it was unregistered, so the registration detaches it
// instead of deleting it; a callback that ends its own registration keeps the handler alive
// until it returns.
template <class Interface>
class Handler : public RefCounted<Interface> {
 public:
  explicit Handler(std::function<void()> callback) : mCallback(std::move(callback)) {}
  void Detach() { mDetached = true; }

 protected:
  void Run() {
    // An empty std::function would throw when called, so it is skipped just like a detached
    // handler.
    if (mDetached || !mCallback) return;
    // The callback may destroy its own Registration, whose release could be the last; this extra
    // reference stops mCallback from being freed while it runs.
    IPtr<Handler> keep(this);
    mCallback();
  }

 private:
  // Kept until the handler goes: the callback may be the one running.
  std::function<void()> mCallback;
  bool mDetached = false;
};

class TimerHandler : public Handler<Steinberg::Linux::ITimerHandler> {
 public:
  using Handler::Handler;
  void PLUGIN_API onTimer() override { Run(); }
};

class DescriptorHandler : public Handler<Steinberg::Linux::IEventHandler> {
 public:
  using Handler::Handler;
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { Run(); }
};

// The handler type selects the overload, which lets Registration and Add stay generic over timers
// and descriptors.
bool Register(IRunLoop& runLoop, TimerHandler* handler, unsigned intervalMs) {
  return runLoop.registerTimer(handler, intervalMs) == kResultOk;
}
bool Register(IRunLoop& runLoop, DescriptorHandler* handler, int fd) {
  return runLoop.registerEventHandler(handler, fd) == kResultOk;
}
void Unregister(IRunLoop& runLoop, TimerHandler* handler) { runLoop.unregisterTimer(handler); }
void Unregister(IRunLoop& runLoop, DescriptorHandler* handler) {
  runLoop.unregisterEventHandler(handler);
}

// Owns one handler; unregisters and detaches it when destroyed.
template <class H>
class Registration : public IEventLoop::IRegistration {
 public:
  Registration(IRunLoop* runLoop, H* handler) : mRunLoop(runLoop), mHandler(handler) {}
  ~Registration() override {
    // False after a refused Start, where the host has nothing to unregister but the handler must
    // still be released.
    if (mRegistered) Unregister(*mRunLoop, mHandler);
    mHandler->Detach();
    // Gives up the count of one that RefCounted starts with; the handler is deleted here only if
    // nobody else holds a reference.
    mHandler->release();
  }
  template <class Arg>
  bool Start(Arg arg) {
    mRegistered = Register(*mRunLoop, mHandler, arg);
    return mRegistered;
  }

 private:
  // Counted, so the loop is still there to unregister from even if the RunLoop that made this
  // registration has gone.
  IPtr<IRunLoop> mRunLoop;
  H* mHandler;
  bool mRegistered = false;
};

class RunLoop : public IEventLoop {
 public:
  explicit RunLoop(IRunLoop* runLoop) : mRunLoop(runLoop) {}

  std::unique_ptr<IRegistration> AddTimer(unsigned intervalMs,
                                          std::function<void()> onTimer) override {
    return Add<TimerHandler>(std::move(onTimer), intervalMs);
  }

  std::unique_ptr<IRegistration> AddFileDescriptor(int fd, std::function<void()> onReady) override {
    return Add<DescriptorHandler>(std::move(onReady), fd);
  }

 private:
  template <class H, class Arg>
  std::unique_ptr<IRegistration> Add(std::function<void()> callback, Arg arg) {
    auto* handler = new (std::nothrow) H(std::move(callback));
    if (!handler) return nullptr;
    std::unique_ptr<Registration<H>> registration(new (std::nothrow)
                                                      Registration<H>(mRunLoop.get(), handler));
    // Nothing owns the handler yet, so it is released by hand; from here on the Registration's
    // destructor does that, including when Start fails.
    if (!registration) {
      handler->release();
      return nullptr;
    }
    if (!registration->Start(arg)) return nullptr;
    return registration;
  }

  IPtr<IRunLoop> mRunLoop;
};

}  // namespace

std::unique_ptr<IEventLoop> MakeEventLoop(IRunLoop* runLoop) {
  if (!runLoop) return nullptr;
  return std::unique_ptr<IEventLoop>(new (std::nothrow) RunLoop(runLoop));
}

}  // namespace iplug
