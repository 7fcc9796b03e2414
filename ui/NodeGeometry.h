#pragma once
// Where a band's node sits, for the controls that place themselves beside it.

#include "ui/NodePoint.h"

namespace orvane::ui {

class NodeGeometry {
 public:
  virtual NodePoint nodeCentre(int band) const = 0;
  virtual bool notes() const = 0;

 protected:
  ~NodeGeometry() = default;
};

}  // namespace orvane::ui
