#pragma once
// The sixteen IIR bands that run on every audio block without latency. Settings are taken
// in at a control tick of 32 samples; frequency, gain and Q glide, structural changes
// cross-fade over 5 ms, steady biquad bands are fused into one cascade (and so are gliding
// ones), and each band's dynamics feed back into its gain. Audio thread only, except
// `prepare` and `reset` while the processor is being prepared; every array is fixed, nothing
// allocates.

#include <array>

#include "dsp/BandDynamics.h"
#include "dsp/GainNodes.h"
#include "dsp/MatchedBell.h"
#include "dsp/ParameterSmoother.h"
#include "dsp/ZeroLatencyFilter.h"
#include "records/ParamRecords.h"

namespace orvane {

class ZeroLatencyEngine {
 public:
  using Filter = ZeroLatencyFilter;
  using Section = ZeroLatencySection;
  using Dynamics = BandDynamics;

  static constexpr int kTick = 32;
  static constexpr int kMaxGroup = 64;

  // What the engine needs of band listening, called per control tick, band and sub-block.
  // `ListeningOf` adapts any listener with these members (e.g. `orvane::Listener`).
  class Listening {
   public:
    // Nothing is listened to and no listening cross-fade runs.
    virtual bool idle() const = 0;
    virtual void update(const std::array<BandParams, kBandCount>& bands) = 0;
    // The band's input and output must be handed to `capture`.
    virtual bool taps(int band) const = 0;
    virtual void capture(int band, const double* inputA, const double* inputB,
                         const double* outputA, const double* outputB, int n, bool midSide) = 0;
    virtual void mix(int n) = 0;

   protected:
    ~Listening() = default;
  };

  template <typename L>
  class ListeningOf final : public Listening {
   public:
    explicit ListeningOf(L& l) : listener(l) {}
    bool idle() const override { return listener.idle(); }
    void update(const std::array<BandParams, kBandCount>& bands) override {
      listener.update(bands);
    }
    bool taps(int band) const override { return listener.taps(band); }
    void capture(int band, const double* inputA, const double* inputB, const double* outputA,
                 const double* outputB, int n, bool midSide) override {
      listener.capture(band, inputA, inputB, outputA, outputB, n, midSide);
    }
    void mix(int n) override { listener.mix(n); }

   private:
    L& listener;
  };

  struct Band {
    bool active = false;
    int type = 0;
    int slope = 0;
    int placement = 0;
    double logFreq = 0.0;
    double gain = 0.0;
    double logQ = 0.0;
    double gainScale = 1.0;
    double lastFreq = -1.0;
    double lastLogFreq = 0.0;
    double lastQ = -1.0;
    double lastLogQ = 0.0;
    Filter filters[2];
    int current = 0;
    int fadeLeft = 0;
    Dynamics dynamics;
    DetectorCache detectorCache;
    GainNodes gainNodes;
    // The plain Bell's fit points, kept while only the gain moves.
    BellGrid bellGrid;
    bool snapshotValid = false;
    bool roughDesign = false;
    BandParams snapshot{};
  };

  // Sizes the glides and fades for the rate, restarts the redesign schedule and resets.
  void prepare(double fs);
  // Every band back to its defaults; the next tick applies the settings without fades.
  // The redesign schedule keeps its phase.
  void reset();
  // left, right: n samples in place, left/right form. A null sidechain channel is silence;
  // a null listener disables listening.
  void process(const std::array<BandParams, kBandCount>& settings, double* left, double* right,
               int n, const double* sidechainLeft, const double* sidechainRight,
               Listening* listener);

  // The band's dynamic gain in dB as the meters show it.
  double dynamicGainDb(int band) const;

  Band bands[kBandCount];
  Section group[kMaxGroup];
  int groupCount = 0;
  double sampleRate = 48000.0;
  ParameterSmoother tickSmoother;  // stepped once per control tick
  int fadeLength = 1;
  int tickLeft = 0;
  int redesignInterval = 2;
  unsigned tickCount = 0;
  bool firstTick = true;
  // Cleared by the plug-in after each snapshot so the next control tick compares every band.
  bool bandsSettled = false;
  int liveBands[kBandCount] = {};
  int liveCount = 0;
  // A band still fades its detector to or from the external sidechain.
  bool sidechainInUse = false;
  // The cascade of the last sub-block in which every live band was a steady left/right
  // biquad band; -1 until there is one, and again after any band is updated.
  Section ready[kMaxGroup];
  int readyCount = -1;
  // The detectors of a sub-block run together after its bands, on their bands' inputs kept
  // here in each detector's form: a detector's result is read only at the next tick.
  double detectA[kTick][kBandCount] = {};
  double detectB[kTick][kBandCount] = {};
  Dynamics* detecting[kBandCount] = {};
  int detectCount = 0;
  // Consecutive left/right biquad bands that glide through the whole sub-block run as one
  // cascade too, their detectors' inputs taken on the way.
  RampingSection gliding[kMaxGroup];
  int glidingCount = 0;
  Filter* gliders[kBandCount] = {};
  int gliderCount = 0;

 private:
  void walkBands(const std::array<BandParams, kBandCount>& settings);
  void update(int index, const BandParams& s, bool active, bool first);
  void updateDynamics(Band& band, const BandParams& s, bool on, bool jump);
  void run(Band& band, double* left, double* right, int m);
  void glide(Band& band, Filter& f, int m);
  bool midSide(const Band& band) const;
  void flushGroup(double* a, double* b, int n);
};

// Exact equality of the fifteen settings a band is updated from; a NaN never compares equal.
bool sameSettings(const BandParams& a, const BandParams& b);

}  // namespace orvane
