// The natural-phase engine: its fixed delay, the accuracy of IIR plus FIR against the analog
// prototypes, placements, and the pacing of redesigns and cross-fades.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "dsp/BandDesign.h"
#include "dsp/EconomicalDesign.h"
#include "dsp/NaturalPhaseEngine.h"
#include "dsp/Pi.h"
#include "dsp/bench/AccuracyCases.h"
#include "TestSupport.h"
#include "tests/support/Noise.h"

namespace orvane {
namespace {

using Complex = std::complex<double>;

using test::band;

struct Bands {
  BandParams b[kBandCount];
};

std::unique_ptr<NaturalPhaseEngine> preparedEngine(double fs) {
  auto e = std::make_unique<NaturalPhaseEngine>();
  e->prepare(fs);
  return e;
}

std::vector<double> noise(int n, unsigned seed) { return test::noise(n, seed); }

// Runs whole buffers through the engine in chunks, as the processor does.
void run(NaturalPhaseEngine& e, const Bands& bands, std::vector<double>& l, std::vector<double>& r,
         int chunk = 256) {
  const int n = static_cast<int>(l.size());
  for (int o = 0; o < n; o += chunk)
    e.process(bands.b, l.data() + o, r.data() + o, std::min(chunk, n - o));
}

// The FIR set in use, measured as the engine's impulse responses after a reset (which
// designs completely at the first sample): h[out][in] is output channel `out` for an
// impulse on input channel `in`.
struct FirSet {
  std::vector<double> h[2][2];
  int latency = 0;
  double fs = 0.0;

  // One entry as a response, with the engine's delay taken out.
  Complex response(int out, int in, double f) const {
    Complex sum = 0.0;
    const double w = 2.0 * kPi * f / fs;
    for (size_t d = 0; d < h[out][in].size(); ++d)
      sum += h[out][in][d] * std::polar(1.0, -w * (static_cast<double>(d) - latency));
    return sum;
  }
};

// Resets the engine on the way.
FirSet measure(NaturalPhaseEngine& e, const Bands& bands, double fs) {
  FirSet set;
  set.latency = e.latency();
  set.fs = fs;
  for (int in = 0; in < 2; ++in) {
    e.reset();
    std::vector<double> ch[2] = {std::vector<double>(e.taps(), 0.0),
                                 std::vector<double>(e.taps(), 0.0)};
    ch[in][0] = 1.0;
    e.process(bands.b, ch[0].data(), ch[1].data(), e.taps());
    set.h[0][in] = ch[0];
    set.h[1][in] = ch[1];
  }
  return set;
}

FirSet firsFor(const Bands& bands, double fs) {
  auto e = preparedEngine(fs);
  return measure(*e, bands, fs);
}

// ---------------------------------------------------------------- delay and rate classes

struct RateCase {
  double fs;
  int latency, fftSize, interval;
};

const RateCase kRates[] = {
    {44100.0, 32, 512, 441},     {48000.0, 32, 512, 480},     {63999.0, 32, 512, 640},
    {64000.0, 64, 1024, 640},    {96000.0, 64, 1024, 960},    {127999.0, 64, 1024, 1280},
    {128000.0, 128, 2048, 1280}, {192000.0, 128, 2048, 1920},
};

TEST(NaturalPhase, RateClassesSetLatencyTransformAndInterval) {
  for (const RateCase& c : kRates) {
    auto e = preparedEngine(c.fs);
    EXPECT_EQ(e->latency(), c.latency) << c.fs;
    EXPECT_EQ(e->taps(), 2 * c.latency + 1) << c.fs;
    EXPECT_EQ(e->fftSize(), c.fftSize) << c.fs;
    EXPECT_EQ(e->interval(), c.interval) << c.fs;
  }
}

// No band, or only bands without sections: a pure delay of exactly L samples, sample for
// sample, from the very first output.
TEST(NaturalPhase, WithoutSectionsTheOutputIsTheInputDelayedByTheLatency) {
  Bands none;
  Bands sectionless;  // an inactive band with settings, and an active one without sections
  sectionless.b[2] = band(9, 1000, 6.0, 1.0);  // a type with no design
  sectionless.b[5] = band(BandType::HighShelf, 3000, 9.0, 1.0);
  sectionless.b[5].active = false;
  for (const Bands* bands : {&none, &sectionless})
    for (const RateCase& c : kRates) {
      auto e = preparedEngine(c.fs);
      const std::vector<double> inL = noise(3000, 1), inR = noise(3000, 2);
      std::vector<double> l = inL, r = inR;
      run(*e, *bands, l, r, 100);
      for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(l[i], i < c.latency ? 0.0 : inL[i - c.latency]) << c.fs << " at " << i;
        ASSERT_EQ(r[i], i < c.latency ? 0.0 : inR[i - c.latency]) << c.fs << " at " << i;
      }
    }
}

TEST(NaturalPhase, BeforePrepareOrWithAnUnusableRateAudioPassesThrough) {
  Bands bands;
  bands.b[0] = band(BandType::Bell, 1000, 6.0, 1.0);
  NaturalPhaseEngine fresh;
  NaturalPhaseEngine zero, nan;
  zero.prepare(0.0);
  nan.prepare(std::nan(""));
  for (NaturalPhaseEngine* e : {&fresh, &zero, &nan}) {
    const std::vector<double> in = noise(700, 3);
    std::vector<double> l = in, r = in;
    run(*e, bands, l, r);
    EXPECT_EQ(l, in);
    EXPECT_EQ(r, in);
  }
}

// After prepare the first sample is already filtered by a complete design: the impulse
// response from sample 0 is the one the engine gives long after, with no cross-fade.
TEST(NaturalPhase, TheFirstSampleAfterPrepareIsFilteredByACompleteDesign) {
  Bands bands;
  bands.b[3] = band(BandType::HighShelf, 12000, 9.0, 0.7071, 12);
  for (double fs : {48000.0, 96000.0, 192000.0}) {
    auto e = preparedEngine(fs);
    const int late = 3 * e->interval();
    std::vector<double> l(late + 600, 0.0), r(late + 600, 0.0);
    l[0] = r[0] = l[late] = r[late] = 1.0;
    e->process(bands.b, l.data(), r.data(), 1);
    EXPECT_FALSE(e->designing());
    EXPECT_FALSE(e->crossFading());
    e->process(bands.b, l.data() + 1, r.data() + 1, late + 599);
    EXPECT_NE(l[e->latency()], 1.0);  // a real correction, not the bare delay
    for (int i = 0; i < 600; ++i) {
      const double want = i < e->taps() ? l[late + i] : 0.0;
      ASSERT_NEAR(l[i], want, 1e-15) << fs << " at " << i;
      ASSERT_NEAR(r[i], want, 1e-15) << fs << " at " << i;
    }
    EXPECT_NE(l[late + e->latency()], 0.0);
  }
}

// After reset the history is silence: earlier input leaves no trace.
TEST(NaturalPhase, ResetClearsTheHistory) {
  Bands bands;
  bands.b[0] = band(BandType::Bell, 2000, -9.0, 2.0);
  auto e = preparedEngine(48000.0);
  std::vector<double> l = noise(1000, 4), r = noise(1000, 5);
  run(*e, bands, l, r);
  e->reset();
  std::vector<double> il(200, 0.0), ir(200, 0.0);
  il[0] = ir[0] = 1.0;
  run(*e, bands, il, ir);
  const FirSet fresh = firsFor(bands, 48000.0);
  for (int i = 0; i < 200; ++i)
    ASSERT_NEAR(il[i], i < e->taps() ? fresh.h[0][0][i] : 0.0, 1e-15) << i;
}

// ---------------------------------------------------------------- accuracy

// Largest magnitude (dB) and phase (degrees) differences of a response from the analog
// prototype over 20 Hz to min(20 kHz, 0.4999·fs). Magnitudes are floored at −60 dB as in
// the band design's accuracy table; phase only counts where the prototype is above −30 dB,
// since the phase of a deep stop band carries nothing audible.
struct Errors {
  double db = 0.0, degrees = 0.0;
};

template <typename Response>
Errors errorsOf(const BandDesign& d, double fs, const Response& response) {
  Errors e;
  const double top = std::min(20000.0, 0.4999 * fs);
  for (int i = 0; i < 240; ++i) {
    const double f = 20.0 * std::pow(top / 20.0, i / 239.0);
    const Complex a = analogResponse(d, f), h = response(f);
    const double adb = 20.0 * std::log10(std::abs(a)), hdb = 20.0 * std::log10(std::abs(h));
    e.db = std::max(e.db, std::abs(std::max(-60.0, hdb) - std::max(-60.0, adb)));
    if (adb > -30.0) e.degrees = std::max(e.degrees, std::abs(std::arg(h / a)) * 180.0 / kPi);
  }
  return e;
}

struct ChainErrors {
  Errors zeroLatency, naturalPhase;
};

ChainErrors chainErrors(const BandParams& b, double fs) {
  Bands bands;
  bands.b[0] = b;
  const FirSet fir = firsFor(bands, fs);
  // What the zero-latency engine runs for this band.
  const BandDesign d = designBandEco(b, fs, nullptr, true);
  ChainErrors out;
  out.zeroLatency = errorsOf(d, fs, [&](double f) { return digitalResponse(d, f, fs); });
  out.naturalPhase =
      errorsOf(d, fs, [&](double f) { return digitalResponse(d, f, fs) * fir.response(0, 0, f); });
  return out;
}

// Bounds per rate class: the measured largest errors over the band design's accuracy cases
// with about 40 % headroom (measured: 44.1 kHz 0.99 dB 0.95°, 48 kHz 0.84 dB 1.01°, 96 kHz
// 0.27 dB 0.34°, 192 kHz 0.048 dB 0.098°; the zero-latency chain alone reaches 177°, 179°,
// 129° and 37° in phase). The largest remaining errors are the steep High Cuts at 10 kHz
// near the −60 dB floor, where 2L+1 taps cannot follow a correction that changes within a
// few hundred hertz; everywhere else the FIR brings the phase within hundredths of a degree.
struct AccuracyBound {
  double fs;
  double db, degrees;
};

const AccuracyBound kAccuracyBounds[] = {
    {44100.0, 1.4, 1.4},
    {48000.0, 1.2, 1.5},
    {96000.0, 0.4, 0.5},
    {192000.0, 0.07, 0.15},
};

TEST(NaturalPhase, ChainFollowsTheAnalogPrototypeInMagnitudeAndPhase) {
  bench::AccuracyCase cases[bench::kAccuracyCaseCapacity];
  const int n = bench::accuracyCases(cases);
  for (const AccuracyBound& bound : kAccuracyBounds)
    for (int i = 0; i < n; ++i) {
      const ChainErrors c = chainErrors(cases[i].band, bound.fs);
      EXPECT_LE(c.naturalPhase.db, bound.db) << bound.fs << " " << cases[i].label;
      EXPECT_LE(c.naturalPhase.degrees, bound.degrees) << bound.fs << " " << cases[i].label;
      // Well below the zero-latency chain's phase error, case by case.
      EXPECT_LE(c.naturalPhase.degrees, 0.1 * c.zeroLatency.degrees + 0.005)
          << bound.fs << " " << cases[i].label;
    }
}

// The same through the signal path: the band's sections run as state-variable filters on an
// impulse, the engine filters the result in chunks of an odd size, and the spectrum of the
// output (delay taken out) is compared with the prototype.
TEST(NaturalPhase, ImpulseThroughSectionsAndEngineMatchesThePrototype) {
  const BandParams cases[] = {
      band(BandType::Bell, 10000, 12.0, 1.0),
      band(BandType::HighCut, 10000, 0.0, 1.0, 24),
      band(BandType::LowShelf, 16000, 12.0, 0.7071, 12),
      band(BandType::BandPass, 1000, 0.0, 1.0),
  };
  const double fs = 48000.0;
  const int length = 1 << 14;
  for (const BandParams& b : cases) {
    const BandDesign d = designBandEco(b, fs, nullptr, true);
    std::vector<double> y(length, 0.0);
    y[0] = 1.0;
    // The trapezoidal state-variable sections, as the zero-latency engine runs them.
    for (int s = 0; s < d.count; ++s) {
      const SvfCoefficients& c = d.svf[s];
      const double a1 = 1.0 / (1.0 + c.g * (c.g + c.k)), a2 = c.g * a1, a3 = c.g * a2;
      double ic1 = 0.0, ic2 = 0.0;
      for (double& x : y) {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        x = c.m0 * x + c.m1 * v1 + c.m2 * v2;
      }
    }
    Bands bands;
    bands.b[7] = b;
    auto e = preparedEngine(fs);
    std::vector<double> l = y, r = y;
    run(*e, bands, l, r, 77);
    ASSERT_EQ(l, r);
    Errors worst;
    worst = errorsOf(d, fs, [&](double f) {
      Complex h = 0.0;
      const double w = 2.0 * kPi * f / fs;
      for (int i = 0; i < length; ++i) h += l[i] * std::polar(1.0, -w * (i - e->latency()));
      return h;
    });
    // Measured: at most 0.061 dB and 0.133° (the High Cut), as the FIR alone predicts.
    EXPECT_LE(worst.db, 0.09) << b.type;
    EXPECT_LE(worst.degrees, 0.2) << b.type;
  }
}

// ---------------------------------------------------------------- placements

struct PlacementCase {
  const char* label;
  int placements[2];  // -1: no second band
  int mode;
  // Input that no band touches, which must come out as a pure delay: 0 none, 1 the right
  // channel alone, 2 a pure side signal, 3 a pure mid signal.
  int untouched;
};

const PlacementCase kPlacements[] = {
    {"Stereo", {Placement::Stereo, -1}, 0, 0},
    {"Left", {Placement::Left, -1}, 1, 1},
    {"Left and Right", {Placement::Left, Placement::Right}, 1, 0},
    {"Mid", {Placement::Mid, -1}, 2, 2},
    {"Side", {Placement::Side, -1}, 2, 3},
    {"Mid and Side", {Placement::Mid, Placement::Side}, 2, 0},
    {"Stereo and Side", {Placement::Stereo, Placement::Side}, 2, 0},
    {"Left and Mid", {Placement::Left, Placement::Mid}, 3, 0},
    {"Right and Side", {Placement::Right, Placement::Side}, 3, 0},
};

// The correction in matrix form: D(f)·F(f) ≈ A(f), where F is the FIR set as a 2x2 matrix
// on (left, right).
NaturalPhaseEngine::Matrix firMatrix(const FirSet& set, double f) {
  return {set.response(0, 0, f), set.response(0, 1, f), set.response(1, 0, f),
          set.response(1, 1, f)};
}

NaturalPhaseEngine::Matrix product(const NaturalPhaseEngine::Matrix& a,
                                   const NaturalPhaseEngine::Matrix& b) {
  return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
          a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11};
}

// The chain's own matrix response: each band on its channels, in band order.
NaturalPhaseEngine::Matrix chainMatrix(const Bands& bands, double fs, double f, bool analogSide) {
  NaturalPhaseEngine::Matrix m;
  for (const BandParams& b : bands.b) {
    if (!b.active) continue;
    const BandDesign d = designBandEco(b, fs, nullptr, true);
    const Complex h = analogSide ? analogResponse(d, f) : digitalResponse(d, f, fs);
    NaturalPhaseEngine::Matrix p;  // the placement as a matrix
    switch (b.placement) {
      case Placement::Left:
        p.m00 = h;
        break;
      case Placement::Right:
        p.m11 = h;
        break;
      case Placement::Mid:
      case Placement::Side: {
        const Complex gm = b.placement == Placement::Mid ? h : 1.0;
        const Complex gs = b.placement == Placement::Side ? h : 1.0;
        p.m00 = p.m11 = 0.5 * (gm + gs);
        p.m01 = p.m10 = 0.5 * (gm - gs);
        break;
      }
      default:
        p.m00 = p.m11 = h;
        break;
    }
    m = product(p, m);
  }
  return m;
}

TEST(NaturalPhase, PlacementsChooseTheFirSetAndCorrectEachChannelPair) {
  const double fs = 48000.0;
  for (const PlacementCase& c : kPlacements) {
    Bands bands;
    bands.b[1] = band(BandType::Bell, 9000, 9.0, 0.8, 12, c.placements[0]);
    if (c.placements[1] >= 0)
      bands.b[4] = band(BandType::HighShelf, 14000, -6.0, 0.7071, 12, c.placements[1]);
    auto e = preparedEngine(fs);
    std::vector<double> l = noise(2000, 6), r = noise(2000, 7);
    if (c.untouched == 2)
      for (int i = 0; i < 2000; ++i) r[i] = -l[i];
    if (c.untouched == 3) r = l;
    const std::vector<double> inL = l, inR = r;
    run(*e, bands, l, r);
    EXPECT_EQ(e->mode(), c.mode) << c.label;
    const int L = e->latency();

    // Whole-matrix accuracy over the audio band.
    const FirSet set = measure(*e, bands, fs);
    double worst = 0.0;
    for (double f = 20.0; f < 20000.0; f *= 1.05) {
      const NaturalPhaseEngine::Matrix got =
          product(firMatrix(set, f), chainMatrix(bands, fs, f, false));
      const NaturalPhaseEngine::Matrix want = chainMatrix(bands, fs, f, true);
      worst = std::max({worst, std::abs(got.m00 - want.m00), std::abs(got.m01 - want.m01),
                        std::abs(got.m10 - want.m10), std::abs(got.m11 - want.m11)});
    }
    EXPECT_LT(worst, 2e-3) << c.label;

    for (int i = L; i < 2000; ++i) {
      if (c.untouched == 1) {
        ASSERT_NEAR(r[i], inR[i - L], 1e-12) << c.label;
      }
      if (c.untouched >= 2) {
        ASSERT_NEAR(l[i], inL[i - L], 1e-12) << c.label;
        ASSERT_NEAR(r[i], inR[i - L], 1e-12) << c.label;
      }
    }
  }
}

// ---------------------------------------------------------------- pacing

// Runs one sample at a time so every call is one comparison opportunity.
struct Pacer {
  std::unique_ptr<NaturalPhaseEngine> e;
  Bands bands;
  double l = 0.0, r = 0.0;
  long t = 0;

  explicit Pacer(double fs) : e(preparedEngine(fs)) {}
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i, ++t) {
      l = r = std::sin(0.01 * t);
      e->process(bands.b, &l, &r, 1);
    }
  }
  // Past the immediate design and its countdown: the next call compares.
  void settle() { tick(e->interval()); }
};

TEST(NaturalPhase, AChangeDesignsOverTenMillisecondsThenCrossFades) {
  for (double fs : {48000.0, 96000.0, 192000.0}) {
    Pacer p(fs);
    p.bands.b[0] = band(BandType::Bell, 3000, 6.0, 1.0);
    p.bands.b[9] = band(BandType::LowCut, 80, 0.0, 1.0, 48);
    p.settle();
    const int interval = p.e->interval();
    EXPECT_FALSE(p.e->designing());

    p.bands.b[0].gain = -6.0;
    p.tick();
    ASSERT_TRUE(p.e->designing()) << fs;
    for (int k = 2; k < interval; ++k) {
      p.tick();
      ASSERT_TRUE(p.e->designing()) << fs << " " << k;
      ASSERT_FALSE(p.e->crossFading()) << fs << " " << k;
    }
    // The interval-th sample completes the design and starts the cross-fade, which lasts
    // the interval counted from (and including) that sample.
    p.tick();
    EXPECT_FALSE(p.e->designing()) << fs;
    EXPECT_TRUE(p.e->crossFading()) << fs;
    p.tick(interval - 2);
    EXPECT_TRUE(p.e->crossFading()) << fs;
    p.tick();
    EXPECT_FALSE(p.e->crossFading()) << fs;
  }
}

// During the cross-fade the output moves linearly from the old filter to the new one.
TEST(NaturalPhase, TheCrossFadeIsLinearFromOldToNewTaps) {
  auto e = preparedEngine(48000.0);
  const int interval = e->interval();
  Bands bands;
  bands.b[0] = band(BandType::HighShelf, 15000, 12.0, 0.7071, 12);
  const FirSet before = firsFor(bands, 48000.0);
  Bands edited = bands;
  edited.b[0].gain = -12.0;
  const FirSet after = firsFor(edited, 48000.0);
  const int total = 3 * interval + 400;
  const std::vector<double> x = noise(total, 8);
  std::vector<double> l(total), r(total);
  int fadeStart = -1;
  for (int i = 0; i < total; ++i) {
    l[i] = r[i] = x[i];
    const bool fading = e->crossFading();
    e->process(i < interval ? bands.b : edited.b, &l[i], &r[i], 1);
    if (!fading && e->crossFading()) fadeStart = i;
  }
  ASSERT_EQ(fadeStart, 2 * interval - 1);
  const auto filtered = [&](const FirSet& set, int i) {
    double y = 0.0;
    for (int d = 0; d < e->taps() && d <= i; ++d) y += set.h[0][0][d] * x[i - d];
    return y;
  };
  for (int k = 0; k < interval; ++k) {
    const int i = fadeStart + k;
    const double g = static_cast<double>(k) / interval;
    const double want = filtered(before, i) + g * (filtered(after, i) - filtered(before, i));
    ASSERT_NEAR(l[i], want, 1e-12) << k;
  }
  EXPECT_GT(std::abs(filtered(before, fadeStart) - filtered(after, fadeStart)), 1e-3);
  for (int i = fadeStart + interval; i < total; ++i) ASSERT_NEAR(l[i], filtered(after, i), 1e-12);
}

struct EditCase {
  const char* label;
  void (*edit)(BandParams&);
  bool redesigns;
};

const EditCase kEdits[] = {
    {"frequency", [](BandParams& b) { b.freq = 2001.0; }, true},
    {"gain", [](BandParams& b) { b.gain = 3.5; }, true},
    {"Q", [](BandParams& b) { b.q = 0.9; }, true},
    {"type", [](BandParams& b) { b.type = BandType::Bell; }, true},
    {"effective slope 24 to 12", [](BandParams& b) { b.slope = 12; }, true},
    {"placement", [](BandParams& b) { b.placement = Placement::Side; }, true},
    {"switched off", [](BandParams& b) { b.active = false; }, true},
    {"slope 30 to 36, both 24", [](BandParams& b) { b.slope = 36; }, false},
    {"dynamics on", [](BandParams& b) { b.dynamics = true; }, false},
    {"threshold, range, ratio, times, sidechain",
     [](BandParams& b) {
       b.threshold = -40.0;
       b.range = 9.0;
       b.ratio = 3.0;
       b.attack = 1.0;
       b.release = 900.0;
       b.sidechain = 1;
     },
     false},
};

// Each edit of an active High Shelf at 30 dB/oct (designed as 24 dB/oct).
TEST(NaturalPhase, OnlyChangesThatAlterTheDesignRedesign) {
  for (const EditCase& c : kEdits) {
    Pacer p(48000.0);
    p.bands.b[2] = band(BandType::HighShelf, 2000, 6.0, 0.7071, 30);
    p.settle();
    c.edit(p.bands.b[2]);
    p.tick();
    EXPECT_EQ(p.e->designing(), c.redesigns) << c.label;
    if (!c.redesigns) {
      for (int i = 0; i < 3 * p.e->interval(); ++i) {
        p.tick();
        ASSERT_FALSE(p.e->designing()) << c.label;
        ASSERT_FALSE(p.e->crossFading()) << c.label;
      }
    }
  }
}

TEST(NaturalPhase, ChangesOfAnInactiveBandDoNotRedesign) {
  Pacer p(48000.0);
  p.bands.b[2] = band(BandType::Bell, 2000, 6.0, 1.0);
  p.bands.b[6] = band(BandType::LowShelf, 200, 3.0, 0.7071);
  p.bands.b[6].active = false;
  p.settle();
  for (int i = 0; i < 4 * p.e->interval(); ++i) {
    BandParams& b = p.bands.b[6];
    b.freq = 200.0 + i;
    b.gain = -b.gain;
    b.type = i % 8;
    b.slope = kSlopesDbPerOct[i % kSlopeCount];
    b.placement = i % 5;
    p.tick();
    ASSERT_FALSE(p.e->designing()) << i;
  }
  p.bands.b[6].active = true;  // switching it on is a change
  p.tick();
  EXPECT_TRUE(p.e->designing());
}

// Once the countdown has run out, a change made between calls starts its design at the
// first sample of the next call, whatever the call size.
TEST(NaturalPhase, ARedesignStartsAtTheFirstSampleOfTheNextCall) {
  for (int chunk : {1, 64, 256}) {
    auto e = preparedEngine(48000.0);
    Bands bands;
    bands.b[0] = band(BandType::Bell, 1000, 3.0, 1.0);
    std::vector<double> l(2048, 0.0), r(2048, 0.0);
    e->process(bands.b, l.data(), r.data(), e->interval());  // immediate design and countdown
    e->process(bands.b, l.data(), r.data(), chunk);          // compares, finds nothing
    EXPECT_FALSE(e->designing()) << chunk;
    bands.b[0].gain = 4.0;
    e->process(bands.b, l.data(), r.data(), chunk);
    EXPECT_TRUE(e->designing()) << chunk;
    // Begun at the call's first sample, the design ends on the interval-th sample from it.
    for (int done = chunk; done < e->interval() - 1; ++done) {
      e->process(bands.b, l.data(), r.data(), 1);
      ASSERT_TRUE(e->designing()) << chunk << " " << done;
    }
    e->process(bands.b, l.data(), r.data(), 1);
    EXPECT_FALSE(e->designing()) << chunk;
  }
}

// A change made while a design runs is found by the first comparison after it.
TEST(NaturalPhase, ChangesDuringADesignAreFoundAfterIt) {
  Pacer p(48000.0);
  p.bands.b[0] = band(BandType::Bell, 1000, 3.0, 1.0);
  p.settle();
  p.bands.b[0].gain = 5.0;
  p.tick();
  ASSERT_TRUE(p.e->designing());
  p.tick(10);
  p.bands.b[0].freq = 1500.0;  // while designing: not compared
  p.tick(p.e->interval() - 11);
  EXPECT_FALSE(p.e->designing());
  p.tick();
  EXPECT_TRUE(p.e->designing());
  p.tick(p.e->interval() - 1);
  EXPECT_FALSE(p.e->designing());
  p.tick(p.e->interval());
  EXPECT_FALSE(p.e->designing()) << "the change was designed once; nothing is left to find";
}

// A design begun while a cross-fade still runs swaps in only once that fade is over: the
// two cross-fades follow each other without overlapping and without a gap.
TEST(NaturalPhase, ADesignBegunDuringACrossFadeSwapsInWhenItEnds) {
  Pacer p(48000.0);
  p.bands.b[0] = band(BandType::Bell, 1000, 3.0, 1.0);
  p.settle();
  const int interval = p.e->interval();
  p.bands.b[0].gain = 5.0;
  p.tick(interval);  // design done, cross-fade starts on the last of these samples
  ASSERT_TRUE(p.e->crossFading());
  p.bands.b[0].gain = 7.0;
  p.tick();  // the first fade's second sample begins the next design
  ASSERT_TRUE(p.e->designing());
  for (int k = 2; k < interval; ++k) {
    p.tick();
    ASSERT_TRUE(p.e->designing()) << k;
    ASSERT_EQ(p.e->crossFading(), k < interval - 1) << k;  // its last sample ends the fade
  }
  p.tick();
  EXPECT_FALSE(p.e->designing());
  EXPECT_TRUE(p.e->crossFading()) << "the new design fades in on the next sample";
  p.tick(interval - 2);
  EXPECT_TRUE(p.e->crossFading());
  p.tick();
  EXPECT_FALSE(p.e->crossFading());
}

}  // namespace
}  // namespace orvane
