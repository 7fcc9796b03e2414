#pragma once
// The plug-in's VST3 view: its size, the host's resizing, the host frame (whose run loop
// drives the editor, and the idle timer when the host gave none before), and the editor's
// life: opened in the host's X11 window on attached, closed on removed or with the view.

#include <cstring>

#include "pluginterfaces/base/smartpointer.h"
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
    CloseEditor();
    ForgetFrame();
    mPlug.release();
  }

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override {
    return type && std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0
               ? Steinberg::kResultTrue
               : Steinberg::kResultFalse;
  }

  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override {
    if (!parent || isPlatformTypeSupported(type) != Steinberg::kResultTrue || mEditorOpen)
      return Steinberg::kResultFalse;
    mPlug.LookForRunLoop();
    // The frame's loop serves the window it belongs to; the host context's is the fallback.
    Steinberg::Linux::IRunLoop* runLoop = mFrameRunLoop ? mFrameRunLoop.get() : mPlug.GetRunLoop();
    if (!runLoop || !mPlug.OpenEditor(parent, runLoop)) return Steinberg::kResultFalse;
    mEditorOpen = true;
    mPlug.SetEditorView(this);
    rect = Steinberg::ViewRect(0, 0, mPlug.GetEditorWidth(), mPlug.GetEditorHeight());
    return Steinberg::CPluginView::attached(parent, type);
  }

  Steinberg::tresult PLUGIN_API removed() override {
    CloseEditor();
    mPlug.LookForRunLoop();
    return Steinberg::CPluginView::removed();
  }

  // Keys the host passes on: only those the editor takes are answered as handled, so the
  // host's own shortcuts keep working.
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override {
    return mPlug.OnHostKey(key, keyCode, modifiers, false) ? Steinberg::kResultTrue
                                                           : Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override {
    return mPlug.OnHostKey(key, keyCode, modifiers, true) ? Steinberg::kResultTrue
                                                          : Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override {
    mHasFocus = state != 0;
    return Steinberg::kResultTrue;
  }
  bool HasFocus() const { return mHasFocus; }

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
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    if (frame &&
        frame->queryInterface(Steinberg::Linux::IRunLoop::iid,
                              reinterpret_cast<void**>(&runLoop)) == Steinberg::kResultOk &&
        runLoop) {
      mFrameRunLoop = runLoop;
      runLoop->release();
    }
    // The handler first: when it offers a loop, the idle timer stays off the frame's.
    mPlug.LookForRunLoop();
    mPlug.OfferRunLoop(Plug::RunLoopSource::Frame, mFrameRunLoop.get());
    return Steinberg::kResultTrue;
  }

  Steinberg::IPlugFrame* GetFrame() const { return plugFrame; }

 protected:
  Plug& mPlug;

 private:
  // The frame's run loop goes with the frame. An open editor keeps its own reference to the
  // loop it registered on, so it can still let go of it there.
  void ForgetFrame() {
    if (mFrameRunLoop) mPlug.WithdrawRunLoop(Plug::RunLoopSource::Frame, mFrameRunLoop.get());
    mFrameRunLoop = nullptr;
    plugFrame = nullptr;
  }

  void CloseEditor() {
    if (!mEditorOpen) return;
    mEditorOpen = false;
    mPlug.CloseEditor();
  }

  bool mEditorOpen = false;
  bool mHasFocus = false;
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> mFrameRunLoop;
};

}  // namespace iplug
