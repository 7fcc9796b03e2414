#pragma once
// The base of every editor control: its rectangles, flags, value and the virtual hooks the
// graphics object calls. Owned by the graphics object once attached.

#include <functional>
#include <vector>

#include "framework/graphics/IGraphicsStructs.h"

namespace iplug {
class IEditorDelegate;
namespace igraphics {

class IGraphics;
class IGEditorDelegate;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

class IControl {
 public:
  explicit IControl(const IRECT& bounds, int paramIdx = -1, IActionFunction action = nullptr);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Hooks ---------------------------------------------------------------------------------
  virtual void Draw(IGraphics& g) = 0;
  virtual void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                           const IMouseMod& /*mod*/) {}
  // A bound control resets its parameter to the default; an unbound one does nothing.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}
  virtual void OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/);
  virtual void OnMouseOut();
  virtual void OnTextEntryCompletion(const char* /*str*/, int /*valIdx*/) {}
  virtual void OnDrop(const char* /*path*/) {}
  virtual void OnAttached() {}
  virtual void OnResize() {}
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  // Called once per frame; true asks for a redraw. Subclasses may do per-frame work here.
  virtual bool IsDirty() { return mDirty; }

  // ---- Redraw --------------------------------------------------------------------------------
  // Marks the control for redraw and nothing else: no value is sent, no action runs. The
  // argument exists for callers that pass one and is ignored.
  void SetDirty(bool triggerAction = true);
  // Marks only part of the control for redraw (window coordinates): the next frame repaints
  // that part of where it paints, and the control draws clipped to it. A whole SetDirty, a move
  // or a hide covers it; parts marked before a frame add up, and many small parts repaint only
  // their own pixels, though what touches them draws once over the box around them all.
  void SetDirtyPart(const IRECT& part);
  void ClearDirty() { mDirty = false; }
  bool GetDirtyFlag() const { return mDirty; }

  // ---- Rectangles ----------------------------------------------------------------------------
  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const IRECT& r) {
    mRECT = r;
    SetDirty(false);
  }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r) {
    mRECT = r;
    mTargetRECT = r;
    SetDirty(false);
  }
  // Where the control paints, within its drawing rectangle: all of it, unless the control
  // paints only part of it (a pop-up spread over the whole window to take every click). A
  // redraw repaints this area as it is now and as it was when last drawn, and draws the
  // control only where that damage touches it.
  virtual IRECT GetPaintedRECT() const { return mRECT; }

  // ---- Flags ---------------------------------------------------------------------------------
  // A hidden control gets no events and is not drawn.
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHidden; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetMouseIsOver(bool over) { mMouseIsOver = over; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  // The second press of a double click arrives as OnMouseDown instead of OnMouseDblClick.
  void SetDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetDblAsSingleClick() const { return mDblAsSingleClick; }
  // A pop-up shown over the editor: hit and drawn above the corner resizer, which would
  // otherwise take the window's corner from it.
  void SetOverlay(bool overlay) { mOverlay = overlay; }
  // A control whose redraw may wait for others': while other controls are drawing frames (one
  // drew in the last IGraphics::kWaitForOthersNs), a frame only it would draw is not drawn, and
  // it is drawn with the next frame they draw. Alone, it is drawn at once.
  void SetWaitsForOthers(bool waits) { mWaitsForOthers = waits; }
  bool IsOverlay() const { return mOverlay; }

  // ---- Value and parameter -------------------------------------------------------------------
  int GetParamIdx() const { return mParamIdx; }
  // The normalised value of the bound parameter, kept in step by the delegate.
  double GetValue() const { return mValue; }
  void SetValue(double v) { mValue = v; }
  // Stores a value coming from the host side and redraws.
  void SetValueFromDelegate(double v) {
    mValue = v;
    SetDirty(false);
  }
  void SetActionFunction(IActionFunction action) { mAction = std::move(action); }
  const IActionFunction& GetActionFunction() const { return mAction; }

  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.c_str(); }
  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const;
  // The plug-in's parameters, gestures and messages (IGraphics::GetEditorDelegate); null
  // before the control is attached.
  IEditorDelegate* GetEditorDelegate() const;

 protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  bool mMouseIsOver = false;

 private:
  friend class IGraphics;

  int mParamIdx = -1;
  double mValue = 0.0;
  IActionFunction mAction;
  bool mDirty = true;
  bool mHidden = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
  bool mOverlay = false;
  bool mWaitsForOthers = false;
  int mTag = -1;
  std::string mGroup;
  IGraphics* mGraphics = nullptr;
  // What the kept frame shows of the control: its painted area, in whole pixels, as of the
  // frame that last drew it; empty while hidden.
  IRECT mShownRECT;
  // What SetDirtyPart asked for since the last frame, part by part; empty when nothing was.
  std::vector<IRECT> mDirtyParts;
};

}  // namespace igraphics
}  // namespace iplug
