#pragma once
// A cheaper band design for redesigns on the audio thread: matched sections only, or the
// band's gain nodes, wherever the result stays within fixed tolerances of the analog
// prototype (and, when strict, of the full design); everything else gets the full design.

#include "dsp/BandDesign.h"
#include "dsp/GainNodes.h"
#include "dsp/GainStages.h"
#include "dsp/MatchedBell.h"
#include "records/ParamRecords.h"

namespace orvane {

// Power ratios: 0.07 dB up to 16 kHz and 0.8 dB above for the plain design against the
// prototype, 0.008 dB for the plain design against the full one, 0.02 dB for a node blend.
constexpr double kPlainTolerance = 1.0162486928706955;      // 10^0.007
constexpr double kPlainTopTolerance = 1.202264434617413;    // 10^0.08
constexpr double kPlainMatchTolerance = 1.001843765724026;  // 10^0.0008
constexpr double kBlendTolerance = 1.0046157902783952;      // 10^0.002

// nodes may be null; the zero-latency engine passes a band's nodes while its dynamics run.
// grid (may be null) keeps a plain Bell's matched-bell fit points while only its gain moves.
// svf false: the caller runs the result as biquads only, and a Bell's, shelf's or Tilt's
// state-variable forms may be left at their defaults.
BandDesign designBandEco(const BandParams& band, double fs, GainNodes* nodes, bool strict,
                         BellGrid* grid = nullptr, bool svf = true);

// Every coefficient of a's stages moved towards b's by x; a's counts.
GainStages blendStages(const GainStages& a, const GainStages& b, double x);
// The same into out, whose entries past a's counts stay as they are.
void blendStages(const GainStages& a, const GainStages& b, double x, GainStages& out);
// The product of the squared magnitudes of all stages at s = sin²(π·f/fs).
double stagesPower(const GainStages& stages, double s);
// The plain design against the band's analog prototype.
bool plainHolds(const BandParams& band, const BandDesign& plain, double fs);
// The plain design against the full design.
bool plainMatches(const BandDesign& plain, const BandDesign& full, double fs);

// The node blend check's 32 values of sin²(π·f/fs): from a lock-free, process-wide cache of
// the checks' fixed frequencies per sample rate, or written into local (32 values) when every
// slot of the cache holds another rate.
const double* blendCheckSines(double fs, double* local);
// How many of that cache's slots hold a sample rate; for tests and diagnostics.
int cachedCheckRates();

}  // namespace orvane
