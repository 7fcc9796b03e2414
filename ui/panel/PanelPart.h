#pragma once
// The parts of the band panel: what each is, where it sits and which band parameter it edits.
// The order of kParts is the hit-test order.

#include "plugin/Text.h"
#include "ui/panel/KnobLook.h"

namespace orvane::ui {

enum class Part : int {
  None = 0,
  Power,
  Remove,
  Freq,
  Gain,
  Q,
  Type,
  Place,
  Solo,
  Delta,
  Slope,
  Dyn,
  Sidechain,
  Meter,
  Range,
  Ratio,
  Threshold,
  Attack,
  Release,
  Chevron,
};

struct PartRow {
  Part part;
  int rect;   // index into PanelLayout::rects, -1 for none
  int param;  // band field k, -1 for none
  text::Unit unit;
  const KnobLook* look;  // knobs only
  bool dynamics;         // only in a panel with a dynamics section
};

inline constexpr int kPartRows = 19;
extern const PartRow kParts[kPartRows];

// The row of part, or the row of None.
const PartRow& partInfo(Part part);

}  // namespace orvane::ui
