#pragma once
// The editor's graphics object: owns the controls (attach order is z-order), runs the frame step,
// dispatches input, keeps the one text entry, and draws through NanoVG on an OpenGL 3.3 core
// context. A back end (offscreen EGL, or an editor window) derives from it: it provides the GL
// context, the frame timer and the platform events, and calls the protected hooks below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IEventLoop.h"
#include "framework/graphics/IGraphicsStructs.h"

struct NVGcontext;

namespace iplug {
class IEditorDelegate;
namespace igraphics {

class ICornerResizerControl;
class IGEditorDelegate;

// Draws at a weight: alpha is multiplied by mWeight.
struct IBlend {
  float mWeight = 1.f;
  explicit IBlend(float weight = 1.f) : mWeight(weight) {}
};

enum class EWinding { CW, CCW };
// What a press outside an open text field does to it: commit what was typed (a value the user
// expects to stick) or dismiss the field as Escape does (an answer that would create or rename
// something, which walking away from the field should not do).
enum class EPressElsewhere { Commit, Dismiss };

// The NanoVG back end that draws: the graphics layer's own, or NanoVG's stock GL3 one, kept only
// so that tests and measurements can compare the two; StockGL3OnePass strokes everything in
// one pass, as the own one strokes a curve across the columns.
enum class ERenderer { Own, StockGL3, StockGL3OnePass };

class IGraphics {
 public:
  // Press to press; kept under the 260 ms a knob waits before opening its entry.
  static constexpr int64_t kDoubleClickNs = 250000000;
  static constexpr float kDoubleClickSlop = 4.f;

  using LayoutFunc = std::function<void(IGraphics&)>;
  using DisplayTickFunc = std::function<void()>;
  using KeyHandlerFunc = std::function<bool(const IKeyPress& key, bool isUp)>;
  // Starts a program detached from argv (argv[0] is looked up on PATH); false on failure.
  using LaunchFunc = std::function<bool(const std::vector<std::string>& argv)>;
  using ClockFunc = std::function<int64_t()>;

  IGraphics(IGEditorDelegate* delegate, int width, int height);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Window --------------------------------------------------------------------------------
  // A back end with a platform window opens it as a child of parent, its events on loop; false
  // (and nothing left behind) when it fails or the back end has no window.
  virtual bool OpenWindow(void* /*parent*/, std::unique_ptr<IEventLoop> /*loop*/) { return false; }
  // Frames start on the loop; false without an open window.
  virtual bool StartFrameTimer() { return false; }
  // Stops frames and events, closes the UI and the window. Idempotent.
  virtual void CloseWindow() {}

  // ---- Size ----------------------------------------------------------------------------------
  // The sizes the window may take (the framework sets them from its Config before the first
  // layout; until then any positive size). The current size is clamped to them at once.
  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
  // What a reset (the corner grip's double click) restores: the size the graphics were made at.
  int GetDefaultWidth() const { return mDefaultWidth; }
  int GetDefaultHeight() const { return mDefaultHeight; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  float GetDrawScale() const { return 1.f; }
  virtual float GetPlatformWindowScale() const { return mPlatformWindowScale; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, float(mWidth), float(mHeight)); }
  // Clamps to kMin..kMax, moves the corner resizer, runs the layout function (when layout on
  // resize is on), marks everything dirty and, when the platform follows, asks the delegate to
  // resize the host window. The draw scale stays 1; the size it already has does nothing; an
  // open text entry is dismissed. A nested call (the host answering the window resize with its
  // own) only updates the size, and the outer call then lays out again for the size the host
  // chose; a host that refuses leaves the size as it was.
  void Resize(int width, int height, float scale = 1.f, bool needsPlatformResize = true);
  void SetLayoutFunc(LayoutFunc layout) { mLayoutFunc = std::move(layout); }
  void SetLayoutOnResize(bool layout) { mLayoutOnResize = layout; }

  // ---- Controls ------------------------------------------------------------------------------
  // Takes ownership; the control draws above every control attached before it.
  IControl* AttachControl(IControl* control, int tag = -1, const char* group = "");
  // Takes ownership; the resizer sits in the bottom-right corner above every control and is
  // not counted by NControls. Resizing always resizes the window (the draw scale stays 1); the
  // mode is taken for callers that pass it. layoutOnResize sets whether Resize runs the layout.
  void AttachCornerResizer(ICornerResizerControl* control,
                           EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  int NControls() const { return int(mControls.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int tag) const;
  // Every control in attach order, then the corner resizer.
  void ForAllControlsFunc(const std::function<void(IControl*)>& func);
  template <typename T, typename... Args>
  void ForAllControls(T method, Args... args) {
    ForAllControlsFunc([&](IControl* c) { (c->*method)(args...); });
  }
  // Stores the host-side value in every control bound to the parameter.
  void SetControlValueFromDelegate(int paramIdx, double normalizedValue);
  void SetAllControlsDirty();

  void SetDisplayTickFunc(DisplayTickFunc func) { mDisplayTick = std::move(func); }
  void SetKeyHandlerFunc(KeyHandlerFunc func) { mKeyHandler = std::move(func); }
  void EnableMouseOver(bool enable);
  bool MouseOverEnabled() const { return mMouseOverEnabled; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  IControl* GetCapturedControl() const { return mCapture; }
  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  // The one way controls reach the plug-in behind the editor: its parameter objects, host
  // gestures and messages (SendArbitraryMsgFromUI), as the delegate offers it; null when it
  // offers none.
  IEditorDelegate* GetEditorDelegate() const;

  // ---- Resources (per GL context) ------------------------------------------------------------
  // The data is not copied: it must outlive the graphics object (static arrays do). Loading an
  // id again is a no-op that succeeds.
  bool LoadFont(const char* fontID, const void* data, int dataSize);
  // Decodes a PNG from memory into a texture of this context; empty on failure. A name already
  // loaded returns the same bitmap.
  IBitmap LoadBitmap(const char* name, const void* data, int dataSize, int nStates = 1,
                     int scale = 1);

  // ---- Text entry ----------------------------------------------------------------------------
  // Opens a one-line field over bounds for control, holding str, all of it selected so that the
  // first key typed (or Backspace) replaces it. An entry already open is dismissed first,
  // without a callback. A control asks whether its own field is still open with
  // GetTextEntryControl() == this: another control's field may have replaced it. A press in the
  // field stays there; one elsewhere ends the field as pressElsewhere says, then goes on.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* str = "", int valIdx = 0,
                       EPressElsewhere pressElsewhere = EPressElsewhere::Commit);
  bool IsInPlatformTextEntry() const { return mEntry.control != nullptr; }
  IControl* GetTextEntryControl() const { return mEntry.control; }
  const std::string& GetTextEntryText() const { return mEntry.text; }
  // The selected bytes of the text, [first, second); empty when first == second.
  std::pair<size_t, size_t> GetTextEntrySelection() const;
  const IRECT& GetTextEntryRECT() const { return mEntry.bounds; }
  // Commits: closes the entry, then calls the control's OnTextEntryCompletion.
  void CompleteTextEntry();
  // Closes the entry without a callback.
  void DismissTextEntry();

  // ---- System --------------------------------------------------------------------------------
  bool OpenURL(const char* url, const char* windowTitle = nullptr, const char* confirmMsg = nullptr,
               const char* errMsgOnFailure = nullptr);
  // Opens the folder (or, with select, the folder holding the path) in the file manager.
  bool RevealPathInExplorerOrFinder(const char* path, bool select = false);
  void SetLaunchFunc(LaunchFunc launch) { mLaunch = std::move(launch); }
  // Monotonic nanoseconds; the clock used for double clicks and offered to controls.
  int64_t GetTimeNs() const;
  void SetClockFunc(ClockFunc clock) { mClock = std::move(clock); }

  // ---- Frame ---------------------------------------------------------------------------------
  // Bound controls take their parameter's current value from the delegate, then the display
  // tick, IsDirty on every control once, then the redraw of what changed. True when a frame was
  // drawn. Ignored when re-entered.
  //
  // The frame is kept between frames, and a frame repaints only its damage: where each dirty
  // control paints now and where it painted when last drawn (so also where a control that
  // moved or was hidden used to be), the text entry's box when it changed, and the whole
  // window after SetAllControlsDirty, a resize, or when the back end lost the kept frame. Each
  // damaged rectangle is cleared to the clear colour, then every visible control whose painted
  // area touches it draws, clipped to it, in the usual order, so the kept frame always equals
  // a full redraw of the same state. Where controls marked many small parts (SetDirtyPart),
  // the box around them is drawn once with only those parts' pixels let through: the depth
  // buffer masks the rest.
  bool OnFrame();
  // How recently a frame drawn for controls that do not wait must have been for a control that
  // waits to wait (IControl::SetWaitsForOthers).
  static constexpr int64_t kWaitForOthersNs = 40000000;
  int FramesDrawn() const { return mFramesDrawn; }
  // Where the last drawn frame may have changed the window: whole-pixel rectangles in window
  // coordinates, each one drawn over once.
  const std::vector<IRECT>& GetFrameDamage() const { return mDamage; }
  // The pixels the last drawn frame repainted: the damage, or the parts within a masked box.
  const std::vector<IRECT>& GetFrameRepainted() const { return mRepainted; }
  // The colour repainted areas are cleared to before the controls draw; opaque black at first.
  void SetClearColor(const IColor& color) { mClearColor = color; }
  const IColor& GetClearColor() const { return mClearColor; }

  // ---- Input from the back end (window pixels) -----------------------------------------------
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // The button holding the captured control went up where the window could not see it: the
  // drag ends where it was last seen.
  void OnMouseReleaseLost(const IMouseMod& mod);
  // Drags the captured control, or hovers when nothing is captured and no button is down.
  void OnMouseMove(float x, float y, const IMouseMod& mod);
  // The pointer left the window.
  void OnMouseOut();
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // True when handled: by an open text entry first, else by the key handler.
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  bool OnKeyUp(float x, float y, const IKeyPress& key);
  // True when a control took the drop.
  bool OnDrop(float x, float y, const char* path);
  // The topmost control under the point that takes the mouse, or null.
  IControl* GetControlAt(float x, float y) const;
  // Ends a drag in progress: the framework's gesture of a bound control is closed.
  void ReleaseMouseCapture();

  // ---- Drawing (inside a control's Draw) -----------------------------------------------------
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* blend = nullptr);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* blend = nullptr, float thickness = 1.f);
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr);
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                const IBlend* blend = nullptr, float thickness = 1.f);
  // Dashes of dashLen with gaps of dashLen, from the first point.
  void DrawDottedLine(const IColor& color, float x1, float y1, float x2, float y2,
                      const IBlend* blend = nullptr, float thickness = 1.f, float dashLen = 2.f);
  // Degrees, 0 at 12 o'clock, clockwise, from a1 to a2 (a2 may pass 360).
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr, float thickness = 1.f);
  void FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr);
  void DrawText(const IText& text, const char* str, const IRECT& bounds,
                const IBlend* blend = nullptr);
  // Returns the advance width and sets bounds to the box the text occupies when drawn in
  // bounds with text's alignment (rotation not included). 0 and bounds unchanged when the
  // font is unknown.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  // Unscaled, top left at bounds, cropped to bounds; srcX, srcY pick the part of the image.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX = 0, int srcY = 0,
                  const IBlend* blend = nullptr);
  // Stretched into bounds.
  void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds, const IBlend* blend = nullptr);

  // Paths: filling or stroking consumes the path unless the options preserve it.
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2);
  // Same angles as DrawArc; continues the current sub-path with a line to the arc's start.
  void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW);
  void PathClose();
  void PathRect(const IRECT& bounds);
  void PathRoundRect(const IRECT& bounds, float cornerRadius = 0.f);
  void PathCircle(float cx, float cy, float r);
  void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                const IBlend* blend = nullptr);
  void PathStroke(const IPattern& pattern, float thickness,
                  const IStrokeOptions& options = IStrokeOptions(), const IBlend* blend = nullptr);
  // Limits drawing to r within the control's region; an empty r restores the control's region.
  // Clips take whole pixels: the control's region all pixels it touches, r its edges rounded
  // to the nearest pixel edge (never to nothing).
  void PathClipRegion(const IRECT r = IRECT());

  // Fills the area between the polyline through (xs[i], ys[i]) and the line y = baseline, as a
  // path of the polyline closed along the baseline would be filled, without the stencil passes
  // such a path takes: the area is convex in every column, so it is drawn as it is, solid
  // rectangles under column groups and thin strips above them, with NanoVG's 1-pixel
  // anti-aliased edge along the polyline. x must increase along the polyline and the polyline
  // stay on one side of the baseline (what is not is left out); the two ends and the baseline
  // are hard edges, exact where they lie on pixel edges. Consumes the current path. False, with
  // nothing drawn and the path as it was, when the back end draws no such areas (NanoVG's stock
  // renderer): the caller fills a path instead.
  bool FillToBaseline(const IPattern& pattern, const float* xs, const float* ys, int count,
                      float baseline, const IBlend* blend = nullptr);

 protected:
  // ---- For back ends -------------------------------------------------------------------------
  // With the back end's GL context current: create or delete the NanoVG context.
  bool CreateDrawContext(ERenderer renderer = ERenderer::Own);
  void DestroyDrawContext();
  NVGcontext* GetDrawContext() const { return mVG; }
  // Before the back end's GL context goes: stop ticking, drop callbacks, dismiss the entry
  // without a callback, end any capture, delete controls in reverse attach order, free images.
  // Idempotent; the back end calls it first in its destructor.
  void CloseUI();
  // Makes the back end's GL context current outside a frame (loading images, freeing them).
  virtual bool MakeContextCurrent() { return true; }
  // Makes the context current and binds the target; false skips the frame.
  // Makes the context current and binds the target that keeps the frame; false skips the
  // frame. A back end whose target lost what it held calls LoseKeptFrame first.
  virtual bool BeginPlatformFrame() = 0;
  // Shows what was drawn; GetFrameDamage() holds the rectangles that changed.
  virtual void EndPlatformFrame() = 0;
  // The next frame repaints the whole window: the kept frame no longer holds what was drawn
  // (a new or resized target).
  void LoseKeptFrame() { mKeptFrameValid = false; }
  // Draws every visible control over the whole window into the bound target, as a full redraw
  // of the current state would: no frame step, no dirty flag or kept state changes.
  void DrawWholeWindow();
  void SetPlatformWindowScaleValue(float scale) { mPlatformWindowScale = scale; }

 private:
  struct TextEntry {
    IControl* control = nullptr;
    IText style;
    IRECT bounds;
    std::string text;
    size_t caret = 0;
    // The other end of the selection; equal to caret when nothing is selected.
    size_t anchor = 0;
    int valIdx = 0;
    EPressElsewhere pressElsewhere = EPressElsewhere::Commit;
  };
  struct SubPathPoint {
    float x, y;
  };

  void PlaceCornerResizer();
  void ApplySize();
  void FollowBoundParameters();
  void UpdateHover(float x, float y, const IMouseMod& mod);
  // The press a next one may pair with, as a double click; control: the one a double click
  // would reach, null for none.
  void RememberPress(IControl* control, int64_t time, float x, float y, bool right);
  void SetHover(IControl* control);
  bool TextEntryKey(const IKeyPress& key);
  // A box the frame draws over once; when parts are given, only their pixels change.
  struct DamageArea {
    IRECT box;
    std::vector<IRECT> parts;
    // No two parts overlap.
    bool apart = false;
  };
  // The damage of this frame, from the dirty flags and parts, what moved or was hidden, and the
  // entry.
  std::vector<DamageArea> CollectDamage();
  // Where a control, and the text entry, would show if drawn now: whole pixels in the window,
  // empty while hidden or closed.
  IRECT ShownNow(const IControl& c) const;
  IRECT EntryShownNow() const;
  static std::vector<DamageArea> GroupDamage(std::vector<IRECT> damage, std::vector<IRECT> parts);
  // Clears the area (its parts, when it has them) to the clear colour, then draws what touches
  // it, clipped to its box.
  void DrawArea(const DamageArea& area);
  void BeginDrawFrame(const DamageArea& area);
  void EndDrawFrame(const DamageArea& area);
  // Whether the bound target and the renderer can let only some parts of a box be drawn.
  bool CanMaskDamage() const;
  void FreeBitmaps();
  void DrawControl(IControl& control, const IRECT& area);
  void DrawTextEntry(const IRECT& area);
  void ReapChildren();
  bool Launch(const std::vector<std::string>& argv);
  void SetPaint(const IPattern& pattern, bool fill, const IBlend* blend);
  void SetSolid(const IColor& color, bool fill, const IBlend* blend);
  void ConsumePath();
  void EndSubPath();
  void TrackPoint(float x, float y);
  int FindFont(const IText& text) const;

  IGEditorDelegate* mDelegate = nullptr;
  NVGcontext* mVG = nullptr;
  int mWidthLo = 1;
  int mWidthHi = INT32_MAX;
  int mHeightLo = 1;
  int mHeightHi = INT32_MAX;
  int mWidth = 0;
  int mHeight = 0;
  int mDefaultWidth = 0;
  int mDefaultHeight = 0;
  float mPlatformWindowScale = 1.f;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  LayoutFunc mLayoutFunc;
  bool mLayoutOnResize = true;
  bool mInResize = false;
  DisplayTickFunc mDisplayTick;
  KeyHandlerFunc mKeyHandler;
  LaunchFunc mLaunch;
  ClockFunc mClock;
  std::vector<int> mChildren;

  bool mMouseOverEnabled = false;
  IControl* mMouseOver = nullptr;
  IControl* mCapture = nullptr;
  int mCaptureGesture = -1;
  float mLastX = 0.f, mLastY = 0.f;
  IControl* mLastPressControl = nullptr;
  // The overlay the last press brought up under the pointer (a pop-up it opened), if any.
  IControl* mLastPressOpened = nullptr;
  // The last press closed the pop-up it landed on (the control hid itself).
  bool mLastPressClosed = false;
  int64_t mLastPressTime = 0;
  bool mLastPressRight = false;
  float mLastPressX = 0.f, mLastPressY = 0.f;

  TextEntry mEntry;
  bool mEntryChanged = false;

  bool mInFrame = false;
  bool mClosed = false;
  int mFramesDrawn = 0;
  // When the last frame was drawn that a control which does not wait asked for; 0 for never.
  int64_t mLastOthersFrameNs = 0;

  IColor mClearColor{255, 0, 0, 0};
  std::vector<IRECT> mDamage, mRepainted;
  // The kept frame holds the last frame drawn at the size it was drawn at; until the first
  // frame, or after the back end lost it, the next frame repaints everything.
  bool mKeptFrameValid = false;
  bool mDamageAll = true;
  int mKeptWidth = 0, mKeptHeight = 0;
  // The text entry's box as the kept frame shows it; empty when none is open.
  IRECT mShownEntry;

  struct LoadedBitmap {
    std::string name;
    IBitmap bitmap;
  };
  std::vector<LoadedBitmap> mBitmaps;

  // Drawing state of the frame in progress.
  IRECT mControlClip;
  std::vector<SubPathPoint> mSubPath;
  // The last depth generation a masked box was drawn at (IGraphicsNanoVG.cpp).
  uint32_t mMaskGeneration = 0;
  // The parts of the box being drawn that change, when no two overlap; null otherwise or when
  // all of it does.
  const std::vector<IRECT>* mDrawParts = nullptr;
  // Whether the current path is one sub-path of lines whose x only grows, which a stroke cannot
  // cross: the sub-paths begun and the last point's x.
  int mPathStarts = 0;
  bool mPathAlongX = true;
  float mPathLastX = 0.f;
};

// The platform's back end with a window (X11 on Linux), at (width, height), frames per second
// and draw scale; what the plug-in installs as its graphics factory.
std::unique_ptr<IGraphics> MakeGraphics(IGEditorDelegate& delegate, int width, int height,
                                        int fps = 60, float scale = 1.f);

}  // namespace igraphics
}  // namespace iplug
