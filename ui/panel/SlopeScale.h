#pragma once
// The positions the band panel's SLOPE bar offers for a band type, and their labels.

#include <string>

namespace orvane::ui {

struct SlopeScale {
  int positions = 9;     // entries of the slope table offered, from 6 dB/oct up
  bool applies = false;  // false: drawn dimmed without a value (the type has no slope)
  bool badge = false;    // the current position's label stands out beside the bar
};

SlopeScale slopeScaleOf(int type);

// The position shown for the Slope parameter's list index (truncated, at most the last).
int slopePosition(const SlopeScale& scale, double index);

// "6", "24" and so on at the ends, and at every position of a short scale; empty elsewhere.
std::string slopeLabel(const SlopeScale& scale, int position);

}  // namespace orvane::ui
