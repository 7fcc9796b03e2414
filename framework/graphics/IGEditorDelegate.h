#pragma once
// What the graphics layer needs of the plug-in: parameter values and gestures for
// parameter-bound controls, the host's context menu, and the host window following a resize.
// The plug-in implements it.

namespace iplug {
class IEditorDelegate;

namespace igraphics {

class IGEditorDelegate {
 public:
  virtual ~IGEditorDelegate() = default;

  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  // The parameter's default as a normalised value, for a bound control's reset.
  virtual double GetParamDefaultNormalized(int paramIdx) const = 0;
  // The parameter's current normalised value, whoever set it last (host, automation, a
  // restore, the editor); read every frame on the main thread, so it must not lock. False when
  // the delegate keeps no value for it: bound controls then keep what they show.
  virtual bool GetParamNormalized(int /*paramIdx*/, double& /*normalized*/) const { return false; }
  // A right press on a bound control: the host's menu for the parameter, at window pixels.
  virtual void PopupHostContextMenuForParam(int /*paramIdx*/, float /*x*/, float /*y*/) {}
  // The plug-in's parameters, gestures and messages as the editor's controls use them; the
  // graphics layer only passes it on. Null when the delegate offers none.
  virtual IEditorDelegate* GetEditorDelegate() { return nullptr; }
  // The platform window should take this size; false when the host refused.
  virtual bool EditorResize(int /*width*/, int /*height*/) { return true; }
};

}  // namespace igraphics
}  // namespace iplug
