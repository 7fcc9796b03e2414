#pragma once
// The editor window inside a Linux host: an X11 child of the host's window on a display
// connection of its own, an OpenGL 3.3 core context through GLX, and the frame timer and X
// events through the host's event loop. Nothing here starts a thread: everything runs when the
// host's loop calls the timer or the connection's file descriptor handler.
//
// Xlib and GLX stay out of this header: their macros (None, Bool, Status, …) would leak into
// every file that includes the framework.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/GLTarget.h"
#include "framework/graphics/IGraphics.h"

namespace iplug {
namespace igraphics {

class IGraphicsLinux : public IGraphics {
 public:
  IGraphicsLinux(IGEditorDelegate* delegate, int width, int height, int fps = 60,
                 float scale = 1.f);
  ~IGraphicsLinux() override;

  // Opens the display, creates the child window of parent (an X11 window id) at the current
  // size, its GL context and the drawing context, maps it and listens to the connection on
  // loop. False (and nothing left behind) when any of it fails.
  bool OpenWindow(void* parent, std::unique_ptr<IEventLoop> loop) override;
  // Frames start: a timer of about one frame on the loop. False without an open window.
  bool StartFrameTimer() override;
  // Stops the timer and the event handler, closes the UI (every control is deleted, a capture
  // is ended), then frees the GL context, the window and the display. Idempotent.
  void CloseWindow() override;

  bool IsWindowOpen() const { return mWindow != 0; }
  // The child window's id, 0 when none.
  unsigned long GetWindow() const { return mWindow; }
  int FPS() const { return mFPS; }
  // An embedder that speaks XEmbed announced itself; it then owns the keyboard focus and hands
  // it to us on request.
  bool IsXEmbedded() const { return mEmbedder != 0; }
  // The embedder gave us the focus (XEMBED_FOCUS_IN) and has not taken it back.
  bool HasXEmbedFocus() const { return mXEmbedFocus; }
  unsigned FrameIntervalMs() const;

  // What the timer and the event handler run; callable directly, guarded against re-entry.
  void OnFrameTimer();
  void ProcessXEvents();

  // The local paths of the file:// URIs in a text/uri-list (percent-decoded, comments and
  // other schemes skipped, host part "localhost" or empty only).
  static std::vector<std::string> LocalPathsFromUriList(const std::string& uriList);

 protected:
  bool MakeContextCurrent() override;
  bool BeginPlatformFrame() override;
  void EndPlatformFrame() override;

 private:
  struct Xdnd;

  bool CreateWindowAndContext(unsigned long parent);
  void DestroyWindowAndContext();
  void FollowSize();
  // Events, then the frame unless the window is hidden; true when a frame ran.
  bool RunFrame(int64_t nowNs);
  // Listens to the map state of every window above ours; again after one of them moves.
  void WatchAncestors();
  bool IsAncestor(unsigned long window) const;
  // Asks the server whether the window can be seen now.
  void CheckViewable(int64_t nowNs);
  void SetViewable(bool viewable);
  // False when a callback destroyed this object (nothing of it may be touched then).
  bool DrainXEvents();
  void HandleEvent(void* event);
  // Ends a drag whose button the event's state no longer holds.
  void EndDragWithoutButton(unsigned state);
  void HandleClientMessage(void* event);
  void HandleSelection(void* event);
  void SendXdndReply(unsigned long messageType, long data1, long data2, long data4);
  void SendXdndStatus(bool accept);
  void SendXdndFinished(bool accepted);
  void HandleXEmbed(void* event);
  void TakeFocus(unsigned long time);
  // A key the editor did not take goes on to the host's window, so its shortcuts still work.
  void ForwardKey(void* event);
  bool IsBouncedKey(const void* event) const;

  int mFPS = 60;
  void* mDisplay = nullptr;  // Display*
  unsigned long mWindow = 0;
  unsigned long mParent = 0;
  unsigned long mXEmbedAtom = 0;
  unsigned long mEmbedder = 0;
  bool mXEmbedFocus = false;
  // The button whose press captured a control: the right one, else the left.
  bool mCaptureRight = false;
  // The last key sent on to the parent: a host that sends it back is not answered again.
  struct ForwardedKey {
    int type = 0;
    unsigned keycode = 0, state = 0;
    unsigned long time = 0;
  } mForwarded;
  // Keys whose press went on to the parent, by keycode.
  uint64_t mForwardedDown[4] = {0, 0, 0, 0};
  unsigned long mColormap = 0;
  void* mFBConfig = nullptr;  // GLXFBConfig
  void* mContext = nullptr;   // GLXContext
  // The kept frame: the back buffer, never swapped, its damage copied to the window, where
  // Mesa offers glXCopySubBufferMESA; else a frame buffer object blitted to the back buffer
  // before each swap.
  void* mCopySubBuffer = nullptr;  // PFNGLXCOPYSUBBUFFERMESAPROC
  // The window size Mesa's buffers took at the last swap.
  int mSwappedWidth = 0;
  int mSwappedHeight = 0;
  GLTarget mKept;
  bool EnsureKeptFramebuffer();
  bool mWindowGone = false;
  int mWindowWidth = 0;
  int mWindowHeight = 0;
  std::unique_ptr<IEventLoop> mLoop;
  std::unique_ptr<IEventLoop::IRegistration> mTimer;
  std::unique_ptr<IEventLoop::IRegistration> mEvents;
  bool mInEvents = false;
  std::vector<unsigned long> mAncestors;
  bool mAncestorsMoved = true;
  // The window and every window above it are mapped. A hidden editor (a host that hides its
  // window instead of closing the editor) runs no frame until shown again.
  bool mViewable = true;
  bool mViewableUnknown = true;
  // A missed event (a window the chain was not yet watching) is caught by asking this often.
  static constexpr int64_t kViewablePollNs = 250000000;
  int64_t mNextViewableCheckNs = 0;
  // Frames keep to their rate, and after each the host's loop gets at least as long as the
  // frame took: drawing takes at most about half of the main thread, whatever the renderer.
  int64_t mNextFrameNs = 0;
  // The GL driver takes a new window size only into a frame after the one that saw it (Mesa's
  // software rasteriser draws that one into the old buffers): redraw the next frames too.
  static constexpr int kSettleFrames = 2;
  int mSettleFrames = 0;
  // Lets an event loop notice that a callback it made destroyed this object.
  std::shared_ptr<bool> mAlive;
  std::unique_ptr<Xdnd> mXdnd;
};

}  // namespace igraphics
}  // namespace iplug
