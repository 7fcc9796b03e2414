#pragma once
// The correcting FIR of Natural Phase: after the IIR bands, a short FIR centred on tap L
// turns the running sections' response into the analog prototypes' (magnitude and phase),
// at a fixed delay of `latency` samples. Redesigns run on the audio thread, paced over 10 ms
// in steps of at most 128 bins, and swap in with a 10 ms cross-fade.
//
// Every buffer is sized once, at construction, for the largest rate class, so `prepare` may
// be reached from the audio thread without allocating. Until the first `prepare` the engine
// passes audio through untouched.

#include <complex>
#include <vector>

#include "dsp/BandDesign.h"
#include "plugin/ParamRecords.h"

namespace orvane {

class NaturalPhaseEngine {
 public:
  using Complex = std::complex<double>;

  // Acts on the column (left, right); row 0 gives the left output, row 1 the right.
  struct Matrix {
    Complex m00{1.0, 0.0};
    Complex m01{0.0, 0.0};
    Complex m10{0.0, 0.0};
    Complex m11{1.0, 0.0};
  };

  // What a comparison looks at; `slope` is the effective slope.
  struct BandKey {
    bool active = false;
    int type = 0;
    int slope = 0;
    int placement = 0;
    double freq = 0.0;
    double gain = 0.0;
    double q = 0.0;
  };

  static constexpr int kMaxLatency = 128;
  static constexpr int kMaxTaps = 2 * kMaxLatency + 1;
  static constexpr int kMaxFftSize = 2048;
  static constexpr int kFirLength = kMaxTaps + 1;  // taps, then a 0 that makes the length even
  static constexpr int kBlockBins = 128;

  NaturalPhaseEngine();
  NaturalPhaseEngine(const NaturalPhaseEngine&) = delete;
  NaturalPhaseEngine& operator=(const NaturalPhaseEngine&) = delete;

  // Never while `process` runs; allocates nothing.
  void prepare(double sampleRate);
  // Clears the history and abandons a design; the next sample designs completely first.
  void reset();
  // bands: the processor's sixteen bands (gains already scaled); left and right in place.
  void process(const BandParams* bands, double* left, double* right, int n);

  // Compares with `seen` and overwrites it with all sixteen bands.
  bool changed(const BandParams* bands);
  void beginDesign(const BandParams* bands);
  // Returns whether steps remain.
  bool designStep();
  // Spectrum of N/2 + 1 bins into 2L + 2 windowed taps.
  void toTaps(const Complex* spectrum, double* fir);
  // The output pair of tap set `set` for the history at `writePos`.
  void convolve(int set, double& outLeft, double& outRight) const;

  bool prepared = false;
  double sampleRate = 48000.0;
  int latency = 32;
  int taps = 65;
  int fftSize = 512;
  BandKey seen[kBandCount];
  alignas(16) double firs[3][4][kFirLength] = {};
  int modes[3] = {0, 0, 0};
  int front = 0;
  int previous = 1;
  int back = 2;
  alignas(16) double history[2][2 * kMaxTaps] = {};
  alignas(16) double historyShifted[2][2 * kMaxTaps + 2] = {};
  int writePos = 0;
  int interval = 480;
  int countdown = 0;
  int fadeLeft = 0;
  bool designNow = true;
  bool designing = false;
  int step = 0;
  int totalSteps = 0;
  int elapsed = 0;
  int bandCount = 0;
  int blocks = 3;
  int entries = 1;
  BandParams bands[kBandCount];
  BandDesign designs[kBandCount];
  double epsilon = 1e-30;
  std::vector<Matrix> digital;
  std::vector<Matrix> analog;
  std::vector<Complex> correction[4];
  std::vector<Complex> work;
  std::vector<Complex> twiddles;

 private:
  void rotate();
};

}  // namespace orvane
