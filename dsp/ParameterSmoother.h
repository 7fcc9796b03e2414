#pragma once
// The signal path's parameter smoothing: a one-pole low-pass with a 20 ms time constant,
// stepped once per sample or once per control tick. Audio thread, except `prepare`.

#include <cmath>

namespace orvane {

class ParameterSmoother {
 public:
  static constexpr double kSeconds = 0.02;

  // Steps of `interval` samples at fs.
  void prepare(double fs, double interval = 1.0) {
    coefficient = 1.0 - std::exp(-interval / (kSeconds * fs));
  }

  // One step from value towards target.
  double step(double value, double target) const { return value + (target - value) * coefficient; }

  // One step that lands exactly on the target once within `snap` of it, so a glide ends.
  double stepTo(double value, double target, double snap) const {
    const double next = step(value, target);
    return std::abs(target - next) < snap ? target : next;
  }

 private:
  double coefficient = 1.0;
};

}  // namespace orvane
