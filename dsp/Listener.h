#pragma once
// Solo and delta listening of one band. The zero-latency engine calls it at its control
// ticks and around the listened band, so it hears exactly that band's input and output
// inside the chain; two slots let every change of what is heard cross-fade over 5 ms.
// Audio thread only; nothing here allocates.

#include <array>
#include <cstdint>

#include "dsp/ParameterSmoother.h"
#include "dsp/Sections.h"
#include "records/ParamRecords.h"

namespace orvane {

// What is heard of a band, qualified as `Listen::Solo`, like the enums of Params.h.
namespace enums {
enum Listen : int32_t {
  Off = 0,
  Solo = 1,   // the band's input through its region filter
  Delta = 2,  // the band's output minus its input
};
}  // namespace enums
using enums::Listen;

class Listener {
 public:
  static constexpr int kTick = 32;       // samples per control tick of the engine
  static constexpr int kMaxChunk = 256;  // samples per processor chunk

  // Sizes the fades and the smoothing for the rate and resets.
  void prepare(double fs);
  // Everything back to silence and off; the next `update` sets what is requested without a
  // fade.
  void reset();

  // The processor's request for the next chunk (mode: `orvane::Listen`); restarts the
  // chunk's output at position 0.
  void request(int32_t mode, int32_t band);
  // Nothing is listened to and no fade runs.
  bool idle() const;

  // The engine's side, per control tick and sub-block of at most 32 samples.
  void update(const std::array<BandParams, kBandCount>& bands);
  bool taps(int band) const;
  void capture(int band, const double* inputA, const double* inputB, const double* outputA,
               const double* outputB, int n, bool midSide);
  void mix(int n);

  // The chunk's listen signal and its weight (0 where nothing is heard).
  const double* outLeft() const { return outLeftBuf; }
  const double* outRight() const { return outRightBuf; }
  const double* weight() const { return weightBuf; }

 private:
  struct Slot {
    int32_t mode = 0;
    int32_t band = 0;
    int32_t type = 0;
    int32_t placement = 0;
    double logFreq = 0.0;
    double logQ = 0.0;
    SvfCoefficients region;
    double stateA[2] = {};
    double stateB[2] = {};
    double bufLeft[kTick] = {};
    double bufRight[kTick] = {};
  };

  void set(Slot& slot, const BandParams& band);
  void solo(Slot& slot, const double* inA, const double* inB, int n, bool midSide);

  Slot slots[2];
  int32_t current = 0;
  int32_t fadeLeft = 0;
  int32_t fadeLength = 1;
  int32_t requestMode = 0;
  int32_t requestBand = 0;
  int32_t fill = 0;
  double sampleRate = 48000.0;
  ParameterSmoother tickSmoother;  // stepped once per control tick
  bool first = true;
  double outLeftBuf[kMaxChunk] = {};
  double outRightBuf[kMaxChunk] = {};
  double weightBuf[kMaxChunk] = {};
  int32_t filled = 0;
};

}  // namespace orvane
