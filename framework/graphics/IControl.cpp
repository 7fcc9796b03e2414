#include "framework/graphics/IControl.h"

#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"

namespace iplug {
namespace igraphics {

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx), mAction(std::move(action)) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&) {
  IGEditorDelegate* delegate = GetDelegate();
  if (mParamIdx < 0 || !delegate) return;
  // Inside the gesture the framework opened for this press.
  mValue = delegate->GetParamDefaultNormalized(mParamIdx);
  delegate->SendParameterValueFromUI(mParamIdx, mValue);
  SetDirty(false);
}

void IControl::OnMouseOver(float, float, const IMouseMod&) {}

void IControl::OnMouseOut() {}

void IControl::SetDirty(bool) { mDirty = true; }

void IControl::SetDirtyPart(const IRECT& part) {
  if (part.Empty()) return;
  mDirtyParts.push_back(part);
}

void IControl::Hide(bool hide) {
  if (mHidden == hide) return;
  mHidden = hide;
  // What lay under a control that went away must be repainted too: the redraw is full.
  SetDirty(false);
}

IGEditorDelegate* IControl::GetDelegate() const {
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

IEditorDelegate* IControl::GetEditorDelegate() const {
  return mGraphics ? mGraphics->GetEditorDelegate() : nullptr;
}

}  // namespace igraphics
}  // namespace iplug
