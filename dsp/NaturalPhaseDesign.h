#pragma once
// The correction design of Natural Phase, cut into steps of at most 128 frequency bins so
// that the audio thread can spread a redesign evenly over 10 ms: per bin, the response of
// the IIR sections actually running and that of the analog prototypes, both as 2x2 matrices
// on (left, right); their regularised quotient, limited to +12 dB; and its inverse transform
// into windowed FIR taps centred on tap L.
//
// Every array is sized and the inverse transforms of the three sizes are planned once, at
// construction (on the main thread, since FFTW's planner is not thread-safe): `prepare` and
// the steps allocate nothing, and running a planned transform allocates nothing either.

#include <complex>
#include <vector>

#include "dsp/BandDesign.h"
#include "records/ParamRecords.h"

struct fftw_plan_s;

namespace orvane {

class NaturalPhaseDesign {
 public:
  using Complex = std::complex<double>;

  // Acts on the column (left, right); row 0 gives the left output, row 1 the right.
  struct Matrix {
    Complex m00{1.0, 0.0};
    Complex m01{0.0, 0.0};
    Complex m10{0.0, 0.0};
    Complex m11{1.0, 0.0};
  };

  static constexpr int kMaxLatency = 128;
  static constexpr int kMaxTaps = 2 * kMaxLatency + 1;
  static constexpr int kMaxFftSize = 2048;
  static constexpr int kFirLength = kMaxTaps + 1;  // taps, then a 0 that makes the length even
  static constexpr int kBlockBins = 128;

  // Four FIRs of one tap set.
  using Firs = double[4][kFirLength];

  NaturalPhaseDesign();
  ~NaturalPhaseDesign();
  NaturalPhaseDesign(const NaturalPhaseDesign&) = delete;
  NaturalPhaseDesign& operator=(const NaturalPhaseDesign&) = delete;

  // For latency L and a transform of fftSize points (a power of two, at most kMaxFftSize).
  void prepare(double sampleRate, int latency, int fftSize);

  // Starts a design of the bands (gains already scaled): the active ones with sections are
  // taken. Returns the channel mode of the FIR set it will make: 0 one FIR for both
  // channels, 1 left and right, 2 mid and side, 3 a full 2x2 set.
  int begin(const BandParams* bands);
  // One step; the last ones write the FIRs into `firs`. Returns whether steps remain.
  bool step(Firs& firs);
  // Runs the steps due after `elapsed` of `interval` samples, so a design spread over the
  // interval does the same work at every sample.
  void advance(int elapsed, int interval, Firs& firs);

  int stepsDone() const { return stepsTaken; }
  int stepCount() const { return totalSteps; }
  bool done() const { return stepsTaken == totalSteps; }
  // FIRs the design makes (1, 2 or 4) and 128-bin blocks covering bins 0 .. N/2.
  int firCount() const { return entries; }
  int blockCount() const { return blocks; }

 private:
  // Spectrum of N/2 + 1 bins into 2L + 2 windowed taps.
  void toTaps(const Complex* spectrum, double* fir);

  double sampleRate = 48000.0;
  int latency = 32;
  int fftSize = 512;
  int mode = 0;
  int stepsTaken = 0;
  int totalSteps = 0;
  int bandCount = 0;
  int blocks = 3;
  int entries = 1;
  BandParams bands[kBandCount];
  BandDesign designs[kBandCount];
  double epsilon = 1e-30;
  std::vector<Matrix> digital;
  std::vector<Matrix> analog;
  std::vector<Complex> correction[4];
  std::vector<Complex> twiddles;
  // The library's complex-to-real transforms of 512, 1024 and 2048 points over `spectrum`
  // (N/2 + 1 complex values) into `signal` (N values); a plan that could not be made is null.
  fftw_plan_s* inverse[3] = {};
  Complex* spectrum = nullptr;
  double* signal = nullptr;
};

// A correction that is not finite (an infinite response, e/e with e infinite) corrects
// nothing; one above 4 in magnitude (+12 dB) is held there with its phase kept.
NaturalPhaseDesign::Complex limitedCorrection(NaturalPhaseDesign::Complex c);

}  // namespace orvane
