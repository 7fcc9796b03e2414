#pragma once
// Gain Scale as every consumer of a snapshot applies it: the parameters keep the band gains as
// set, and whoever designs from them (the processor, the tail, the editor's curves and its
// auto-gain display) scales them the same way, so that all of them agree to the bit.

#include "records/ParamRecords.h"

namespace orvane {

// p with every band's gain multiplied by Gain Scale / 100 and that factor stored in the band,
// where the dynamics read it.
inline Params withGainScale(Params p) {
  const double scale = p.gainScale / 100.0;
  for (BandParams& band : p.bands) {
    band.gain *= scale;
    band.gainScale = scale;
  }
  return p;
}

}  // namespace orvane
