#pragma once
// A plain reference-counted implementation of one VST3 interface, for the small handler objects
// we hand to a host (timers, run-loop handlers). The host may keep a reference after it
// unregistered one, so the owner detaches itself instead of deleting it.

#include <atomic>

#include "pluginterfaces/base/funknown.h"

namespace iplug {

template <class Interface>
class RefCounted : public Interface {
 public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (!obj) return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override {
    const Steinberg::uint32 left = --mRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<Steinberg::uint32> mRefs{1};
};

}  // namespace iplug
