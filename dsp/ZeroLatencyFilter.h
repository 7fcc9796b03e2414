#pragma once
// One filter of a zero-latency band: up to nine state-variable sections on two channels
// (left/right or mid/side), or on one of them. Gain types keep a biquad form as well, which
// is cheaper and fuses with neighbouring bands while steady; the state-variable form takes
// over while coefficients move, because it stays well-behaved under fast modulation.
// Audio thread only; nothing here allocates.

#include "dsp/BandDesign.h"
#include "dsp/BiquadCascade.h"
#include "dsp/Sections.h"

namespace orvane {

struct ZeroLatencyFilter {
  static constexpr int kMaxSvf = 9;
  static constexpr int kMaxBiquads = 4;

  // One sample through all sections (cross-fades).
  void process(double& a, double& b);
  // A block of n ≥ 1 samples in place.
  void process(double* a, double* b, int n);

  void enterSvf();
  void leaveSvf();

  // Section i in state-variable form, the first rampSamples with the ramp; rampLeft is the
  // caller's to advance.
  template <bool A, bool B>
  void runSection(int i, double* a, double* b, int n, int rampSamples);

  // Every field back to its default, then the design installed without a ramp.
  void build(const BandDesign& design, int type, int placement);
  // Glide to the design over length samples.
  void rampTo(const BandDesign& design, int length);
  // Biquad i, gliding over the next n ≤ rampLeft samples; rampLeft is the caller's to advance.
  RampingSection ramping(int i, int n) {
    return {&biquads[i], &biquadStep[i], &biquadTarget[i], n == rampLeft, history[i]};
  }

  int count = 0;
  bool midSide = false;
  bool runA = true;
  bool runB = true;
  SvfCoefficients svf[kMaxSvf];
  SvfCoefficients svfStep[kMaxSvf];
  SvfCoefficients svfTarget[kMaxSvf];
  double svfStateA[kMaxSvf][2] = {};
  double svfStateB[kMaxSvf][2] = {};
  int rampLeft = 0;
  bool gainType = false;
  Biquad biquads[kMaxBiquads];
  Biquad biquadStep[kMaxBiquads];
  Biquad biquadTarget[kMaxBiquads];
  double history[kMaxBiquads][8] = {};
  bool svfActive = false;
  int steadySamples = 0;

 private:
  void sectionsSvf(double* a, double* b, int n, int r);
  void sectionsBiquad(double* a, double* b, int n, int r);
  void sectionsSvfType(double* a, double* b, int n, int r);
};

// Channel flags of a placement: midSide for Mid and Side; A for Stereo, Left, Mid; B for
// Stereo, Right, Side.
void placementFlags(int placement, bool& midSide, bool& runA, bool& runB);

}  // namespace orvane
