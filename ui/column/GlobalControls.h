#pragma once
// The right-hand column: the WET, GAIN SCALE and OUTPUT knobs, the output peak meter and the
// Auto Gain and Bypass switches. None is bound to a framework parameter: each reads its
// parameter object through the editor delegate and writes through BandEdits, so every change
// reaches the host inside a gesture.

#include <string>

#include "dsp/Processor.h"
#include "framework/graphics/IControl.h"
#include "plugin/ParamAccess.h"
#include "ui/EditorModel.h"

namespace orvane::ui {

using iplug::igraphics::IControl;
using iplug::igraphics::IRECT;

IControl* makeWetKnob(const IRECT& bounds, BandEdits& edits);
IControl* makeGainScaleKnob(const IRECT& bounds, BandEdits& edits);
IControl* makeMeter(const IRECT& bounds, PeakMeter& peaks);
// Shows the automatic gain while Auto Gain is on; editing it then turns Auto Gain off.
IControl* makeOutputKnob(const IRECT& bounds, ParamsFunc params, BandEdits& edits);
IControl* makeSwitch(const IRECT& bounds, int param, const char* label, BandEdits& edits);

// The value printed with a format "%.<precision>f<suffix>" in the C locale; a value that prints
// as minus zero loses its minus. Empty for any other format.
std::string knobText(const char* format, double value);

}  // namespace orvane::ui
