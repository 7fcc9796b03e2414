#pragma once
// What an editor (or anything outside the audio path) needs of the plug-in: its parameters,
// host gestures around edits, and messages to the plug-in.

#include "framework/IParam.h"

namespace iplug {

class IEditorDelegate {
 public:
  virtual IParam* GetParam(int paramIdx) = 0;
  virtual const IParam* GetParam(int paramIdx) const = 0;
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  // Synchronous: the parameter holds the value when this returns.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0,
                                      const void* pData = nullptr) = 0;

 protected:
  ~IEditorDelegate() = default;
};

}  // namespace iplug
