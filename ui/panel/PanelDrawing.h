#pragma once
// How the band panel looks: body, band tab, round buttons, knobs with arc and value, fields
// with icons, listen buttons, SLOPE bar, dynamics section with the sidechain selector and the
// gain-reduction meter. Drawing only; what it shows is gathered by the panel at every paint.

#include <cstdint>
#include <string>

#include "framework/graphics/IGraphics.h"
#include "records/ParamRecords.h"
#include "ui/panel/PanelLayout.h"
#include "ui/panel/PanelPart.h"

namespace orvane::ui {

// One knob's value as the panel reads it at paint time.
struct KnobFace {
  double value = 0.0;
  double normalized = 0.0;
  bool enabled = true;
};

struct PanelFace {
  const PanelLayout* layout = nullptr;
  int band = -1;
  BandParams params;
  // Indexed by Part.
  KnobFace knobs[int(Part::Chevron) + 1];
  int slopeIndex = 0;  // the Slope parameter's list index
  std::string typeLabel, placementLabel;
  Part hovered = Part::None;
  bool shownTop = false;
  int32_t listenMode = 0;  // 1 Solo, 2 Delta
  int listenBand = -1;
  bool meterUp = false;
  float grCurrent = 0.f, grHeld = 0.f, meterScale = 3.f;
  bool sidechainShown = false;
  bool warnShown = false;
  Part entryPart = Part::None;  // knob whose value is being typed, None without an entry
  Rect entryRect;
};

void drawPanel(iplug::igraphics::IGraphics& g, const PanelFace& face);

// The gain-reduction meter's scale label k (0 to 3) and its readout of the held change.
std::string meterScaleLabel(int k, float meterScale, bool up);
std::string meterReadout(float held, bool up);

}  // namespace orvane::ui
