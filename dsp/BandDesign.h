#pragma once
// One band's settings and a sample rate turned into digital sections that follow the band's
// analog prototype, with both responses evaluable at any frequency. Pure and allocation-free;
// runs on the main thread and the audio thread at once.

#include <complex>

#include "dsp/BandPrototypes.h"
#include "dsp/GainStages.h"
#include "dsp/Sections.h"
#include "records/ParamRecords.h"

namespace orvane {

struct BandDesign {
  BandDesign() = default;

  double f0 = 1000.0;  // the analog sections are normalised to it
  int count = 0;       // sections in use, the same for all three arrays
  AnalogSection sections[kMaxSections];
  SvfCoefficients svf[kMaxSections];
  Biquad biquads[kMaxSections];
};

// Zero and pole both at z = −0.45: a first-order stage whose response is exactly 1.
inline constexpr Biquad kNeutralFirstOrder{1.0, 0.45, 0.0, 0.45, 0.0};

BandDesign designBand(const BandParams& band, double fs);

// The digital stages for the n prototype sections of a Bell, shelf or Tilt built at gainDb.
GainStages gainStages(const BandParams& band, const AnalogSection* sections, int n, double gainDb,
                      double fs);

// Packs stages into design (biquads, svf unless told not to, count); analog sections from n
// up to the new count become unity.
void toSections(const GainStages& stages, int n, BandDesign& design, bool svf = true);
// The biquads toSections packs, into out (room for GainStages::kPacked); returns their count.
int packStages(const GainStages& stages, Biquad* out);

// The state-variable section with exactly the biquad's response.
SvfCoefficients toSvf(const Biquad& biquad);

std::complex<double> digitalResponse(const BandDesign& design, double f, double fs);
std::complex<double> analogResponse(const BandDesign& design, double f);

}  // namespace orvane
