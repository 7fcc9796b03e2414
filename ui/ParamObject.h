#pragma once
// The framework's parameter object of id behind a control (range, step, default, shape, list
// texts), reached through the control's editor delegate; null when there is none.

#include "framework/IEditorDelegate.h"
#include "framework/IParam.h"
#include "framework/graphics/IControl.h"
#include "plugin/Params.h"

namespace orvane::ui {

inline const iplug::IParam* paramObject(const iplug::igraphics::IControl& control, int id) {
  const iplug::IEditorDelegate* delegate = control.GetEditorDelegate();
  return delegate && id >= 0 && id < ParamIndex::Count ? delegate->GetParam(id) : nullptr;
}

// Monotonic milliseconds on the graphics object's clock (which tests move by hand).
double nowMs(const iplug::igraphics::IControl& control);

}  // namespace orvane::ui
