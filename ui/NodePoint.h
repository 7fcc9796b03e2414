#pragma once

namespace orvane::ui {

// A node centre in editor pixels.
struct NodePoint {
  float x = 0.0f;
  float y = 0.0f;
};

}  // namespace orvane::ui
