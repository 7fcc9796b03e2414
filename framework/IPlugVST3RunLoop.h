#pragma once
// The host's VST3 run loop behind the graphics layer's event-loop interface.

#include <memory>

#include "framework/graphics/IEventLoop.h"

namespace Steinberg {
namespace Linux {
class IRunLoop;
}
}  // namespace Steinberg

namespace iplug {

// Holds a reference to runLoop while it lives; null when runLoop is.
std::unique_ptr<igraphics::IEventLoop> MakeEventLoop(Steinberg::Linux::IRunLoop* runLoop);

}  // namespace iplug
