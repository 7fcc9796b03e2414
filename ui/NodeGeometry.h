#pragma once
// Where the graph puts a band's node, for the controls that stay clear of it or follow it.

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
