// Runs that break the real-time rules inside the bundle. ExpectViolation.cmake runs each and
// passes only when it fails with a report that points into the bundle: proof that a report
// fails a run, not only a death test's expectation, and that the interceptors reach the
// dlopen'ed bundle.

#include "TestHost.h"

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Construction takes the bundle's process-wide construction lock.
TEST(RealtimeCanary, CreatingAnInstance) {
  auto factory = Module::get().factory();
  ASSERT_TRUE(factory) << Module::get().error();
  void* obj = nullptr;
  __rtsan_realtime_enter();
  factory->createInstance(kOrvaneClassId, IComponent::iid, &obj);
  __rtsan_realtime_exit();
  if (obj) static_cast<FUnknown*>(obj)->release();
}

// Saving builds the state blob on the heap. The stream has its room reserved, so only the
// bundle can allocate in the section.
TEST(RealtimeCanary, SavingState) {
  Plugin p;
  ASSERT_TRUE(p.valid()) << Module::get().error();
  ASSERT_EQ(p.initialize(), kResultOk);
  TestStream stream;
  stream.bytes().reserve(1 << 20);
  __rtsan_realtime_enter();
  p.component->getState(&stream);
  __rtsan_realtime_exit();
}

}  // namespace
}  // namespace orvane::host
