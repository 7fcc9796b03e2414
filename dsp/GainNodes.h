#pragma once
// Per-band cache of exact digital stages at every 0.5 dB of gain, so that redesigns driven
// by a band's dynamics become a look-up and a linear blend. Audio thread only; each band owns
// its own.

#include <cstdint>

#include "dsp/BandDesign.h"
#include "dsp/GainStages.h"
#include "records/ParamRecords.h"

namespace orvane {

struct GainNodes {
  static constexpr int kSlots = 32;

  // The design of band at fs: from the nodes when the key (type, shelf slope, frequency, Q,
  // rate) matches, else the full design, after which the key is the band's. prototype (may
  // be null): the band's count analog sections at its gain, when the caller has them; svf
  // false leaves a nodes design's state-variable forms to the caller.
  BandDesign design(const BandParams& band, double fs, const AnalogSection* prototype = nullptr,
                    int count = 0, bool svf = true);
  // What design builds its result from: the stages of band at fs, which are a node or, blended,
  // in blend; null where the full design is the band's (another type, a key that has changed,
  // after which it is the band's, or a pair whose blend is off).
  const GainStages* stagesFor(const BandParams& band, double fs, GainStages& blend);
  // The stages at r/2 dB exactly, computed and cached on demand; valid until the next call
  // for a gain index in the same slot.
  const GainStages& node(int r);

  bool valid = false;
  BandParams key{};  // only type, slope, freq and q are compared
  double keyRate = 0.0;
  int tags[kSlots] = {};  // gain index r of the node in each slot (slot = r mod 32)
  bool present[kSlots] = {};
  // Blend check of the pair (r, r + 1) whose lower node is in the slot.
  uint8_t verdicts[kSlots] = {};  // 0 not checked, 1 accurate, 2 rejected
  GainStages stages[kSlots];
};

}  // namespace orvane
