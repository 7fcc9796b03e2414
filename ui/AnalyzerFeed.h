#pragma once
// What the editor's analyser reads from the audio thread. The plug-in owns all three; the
// editor keeps a copy of this record (the references) for as long as it is open.

#include <atomic>

#include "dsp/Processor.h"
#include "plugin/FrameRing.h"

namespace orvane::ui {

struct AnalyzerFeed {
  analyzer::FrameRing& ring;
  const Processor& processor;
  const std::atomic<bool>& sidechainConnected;
};

}  // namespace orvane::ui
