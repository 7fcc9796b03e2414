/*
 * Maps a band type to the slope positions its bar offers, then an index to one of them and a
 * position to its label.
 */
#include "ui/panel/SlopeScale.h"

#include <algorithm>

#include "records/ParamRecords.h"

namespace orvane::ui {

SlopeScale slopeScaleOf(int type) {
  switch (type) {
    case BandType::LowShelf:
    case BandType::HighShelf:
      return {4, true, false};
    case BandType::LowCut:
    case BandType::HighCut:
      return {kSlopeCount, true, true};
    case BandType::Tilt:
      return {2, true, false};
    default:
      return {kSlopeCount, false, false};
  }
}

int slopePosition(const SlopeScale& scale, double index) {
  // Negative and NaN indexes fail the comparison and land on position 0; 2.9 truncates to 2.
  const int i = index > 0.0 ? int(index) : 0;
  return std::min(scale.positions - 1, i);
}

std::string slopeLabel(const SlopeScale& scale, int position) {
  if (position < 0 || position >= scale.positions) return std::string();
  if (position == 0 || position == scale.positions - 1 || scale.positions < 5)
    return std::to_string(kSlopesDbPerOct[position]);
  return std::string();
}

}  // namespace orvane::ui
