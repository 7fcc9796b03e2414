#pragma once
// The one record the plug-in hands its editor: what the editor reads from the plug-in and the
// audio thread, and the preset model and view settings it changes. The plug-in owns all of it;
// the editor keeps a copy of this record (the references) for as long as it is open.

#include <atomic>

#include "dsp/Processor.h"
#include "plugin/FrameRing.h"
#include "plugin/PresetLoad.h"
#include "plugin/ViewSettings.h"
#include "ui/EditorModel.h"

namespace orvane::ui {

struct EditorFeed {
  ParamsFunc params;
  PeakMeter& meter;                             // the output's peaks
  GainChanges& gainChanges;                     // each band's dynamic gain change
  const std::atomic<bool>& sidechainConnected;  // the host connected the sidechain bus
  const std::atomic<bool>& sidechainPresent;    // and a signal arrives on it
  analyzer::FrameRing& ring;                    // the analyser's frames
  PresetLoad& presets;
  ViewSettings& view;
};

}  // namespace orvane::ui
