#pragma once
// The host's event loop as an editor window needs it: a timer for frames and a file
// descriptor for the window system's events. The plug-in layer adapts its host's loop to this,
// so the graphics layer knows nothing of the plug-in format. Callbacks run on the main thread
// from inside the host's loop; none runs once its registration has been destroyed, and a
// callback may destroy its own registration.

#include <functional>
#include <memory>

namespace iplug {
namespace igraphics {

class IEventLoop {
 public:
  // Ends what it registered when destroyed.
  class IRegistration {
   public:
    virtual ~IRegistration() = default;
  };

  virtual ~IEventLoop() = default;

  // Calls onTimer about every intervalMs; null when the host refused.
  virtual std::unique_ptr<IRegistration> AddTimer(unsigned intervalMs,
                                                  std::function<void()> onTimer) = 0;
  // Calls onReady whenever fd has data to read; null when the host refused.
  virtual std::unique_ptr<IRegistration> AddFileDescriptor(int fd,
                                                           std::function<void()> onReady) = 0;
};

}  // namespace igraphics
}  // namespace iplug
