#pragma once
// What an editor control reaches through the framework: the parameter objects behind it and
// the graphics object's clock.

#include "framework/IEditorDelegate.h"
#include "framework/IParam.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Params.h"

namespace orvane::ui {

// The parameter object of id (range, step, default, shape, list texts), through the control's
// editor delegate; null when there is none.
inline const iplug::IParam* paramObject(const iplug::igraphics::IControl& control, int id) {
  const iplug::IEditorDelegate* delegate = control.GetEditorDelegate();
  return delegate && id >= 0 && id < ParamIndex::Count ? delegate->GetParam(id) : nullptr;
}

// Monotonic milliseconds on the graphics object's clock (which tests move by hand).
inline double nowMs(const iplug::igraphics::IControl& control) {
  const iplug::igraphics::IGraphics* g = control.GetUI();
  return g ? double(g->GetTimeNs()) / 1e6 : 0.0;
}

}  // namespace orvane::ui
