#pragma once
// The editor rig with helpers for the graph: bands set through the parameters, and pixel
// positions computed from the axis formulas here, independently of the editor's own code.

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/EditorRig.h"
#include "ui/StoredLayout.h"

namespace uitest {

// The axis: t = ln(f/15)/ln 2000, and the warped position at warp 0 is t itself.
inline double axisT(double hz) { return std::log(hz / 15.0) / std::log(2000.0); }
inline double axisHz(double t) { return 15.0 * std::pow(2000.0, t); }

struct GraphRig : EditorRig {
  explicit GraphRig(int width = 1280, int height = 720) : EditorRig(width, height) {
    open();
    graph = orvane::ui::computeLayout(float(width), float(height)).graph;
  }

  iplug::IParam& param(int band, int field) {
    return delegate.params[orvane::paramOf(band, field)];
  }
  double value(int band, int field) { return param(band, field).Value(); }
  void setBand(int band, int type, double hz, double gainDb) {
    param(band, orvane::BandField::Active).Set(1.0);
    param(band, orvane::BandField::Type).Set(type);
    param(band, orvane::BandField::Frequency).Set(hz);
    param(band, orvane::BandField::Gain).Set(gainDb);
  }
  // Lets the editor see the parameters, and keeps later clicks from pairing into double clicks.
  void frame() { graphics.StepFrame(300.0); }

  // Pixel positions at warp 0 and the given dB range.
  float xOf(double hz) const { return float(graph.x + axisT(hz) * graph.w); }
  float yOf(double db, double range = 12.0) const {
    return float(graph.y + (0.5 - 0.45 * db / range) * graph.h);
  }
  double hzAt(float x) const { return axisHz((x - graph.x) / graph.w); }

  void clearLog() {
    delegate.log.clear();
    delegate.performs.clear();
  }
  // The plain values sent for one id, in order.
  std::vector<double> sent(int id) {
    std::vector<double> values;
    for (const auto& p : delegate.performs)
      if (p.id == id) values.push_back(delegate.params[id].FromNormalized(p.normalized));
    return values;
  }

  orvane::ui::Rect graph;
};

inline std::string beginOf(int id) { return "begin " + std::to_string(id); }
inline std::string endOf(int id) { return "end " + std::to_string(id); }

}  // namespace uitest
