#pragma once
// The plug-in's VST3 view: its size, the host's resizing, and the host frame (whose run loop
// can drive the idle timer when the host gave none before). The editor window inside the
// host's X11 window is created when a window back end is attached to the framework.

#include <cstring>

#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/common/pluginview.h"

namespace iplug {

template <class Plug>
class IPlugVST3View : public Steinberg::CPluginView {
 public:
  explicit IPlugVST3View(Plug& plug) : mPlug(plug) {
    mPlug.addRef();
    rect = Steinberg::ViewRect(0, 0, mPlug.GetEditorWidth(), mPlug.GetEditorHeight());
  }
  ~IPlugVST3View() override {
    ForgetFrame();
    mPlug.release();
  }

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override {
    return type && std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0
               ? Steinberg::kResultTrue
               : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override {
    if (!parent || isPlatformTypeSupported(type) != Steinberg::kResultTrue) return Steinberg::kResultFalse;
    // No window back end yet: the host keeps its generic editor.
    return Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override {
    if (!size) return Steinberg::kInvalidArgument;
    *size = Steinberg::ViewRect(0, 0, mPlug.GetEditorWidth(), mPlug.GetEditorHeight());
    return Steinberg::kResultTrue;
  }

  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override {
    if (!newSize) return Steinberg::kInvalidArgument;
    rect = *newSize;
    mPlug.OnParentWindowResize(newSize->getWidth(), newSize->getHeight());
    return Steinberg::kResultTrue;
  }

  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }

  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override {
    if (frame == plugFrame) return Steinberg::kResultTrue;
    ForgetFrame();
    plugFrame = frame;
    if (frame && !mPlug.HasRunLoop()) {
      Steinberg::Linux::IRunLoop* runLoop = nullptr;
      if (frame->queryInterface(Steinberg::Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) ==
              Steinberg::kResultOk && runLoop) {
        mPlug.AttachRunLoop(runLoop);
        mRunLoopFromFrame = mPlug.HasRunLoop();
        runLoop->release();
      }
    }
    return Steinberg::kResultTrue;
  }

  Steinberg::IPlugFrame* GetFrame() const { return plugFrame; }

 protected:
  Plug& mPlug;

 private:
  // The frame's run loop goes with the frame.
  void ForgetFrame() {
    if (mRunLoopFromFrame) mPlug.DetachRunLoop();
    mRunLoopFromFrame = false;
    plugFrame = nullptr;
  }

  bool mRunLoopFromFrame = false;
};

}  // namespace iplug
