#pragma once
// How long the output keeps ringing after the input stops, from the band settings alone.

#include <cstdint>

#include "records/ParamRecords.h"

namespace orvane {

// The tail in samples: the time the slowest-decaying analog pole of the active bands needs
// to fall by 90 dB, plus the FIR length in Natural Phase, at most 5 s; 0 with no active band.
// Applies params.gainScale itself; the bands' gain-scale fields are not read.
int32_t tailLength(const Params& params, double fs);

}  // namespace orvane
