// Solo and delta listening, with the listener driven the way the zero-latency engine and the
// processor drive it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/Listener.h"
#include "dsp/Pi.h"

namespace orvane {
namespace {

constexpr double kFs = 48000.0;
constexpr int kFade = 240;  // 5 ms at 48 kHz

struct Request {
  int mode = Listen::Off;
  int band = 0;
};

// What the listener puts out, sample by sample. The weight is the share of listening in effect: 1
// when fully on, 0 when off, and in between while it fades in or out.
struct Heard {
  std::vector<double> left, right, weight;
};

// Stands in for the engine: band k multiplies both of its channels by gain[k]; around every
// band and tick the listener is called as the engine calls it.
struct Chain {
  // Every band starts as an active Tilt with gain 1. A Tilt's region passes everything, so a solo
  // is the plain band input until a test changes a type or a gain.
  Chain() {
    listener.prepare(kFs);
    for (BandParams& b : bands) {
      b.active = true;
      b.type = BandType::Tilt;
      b.freq = 1000.0;
      b.q = 1.0;
    }
    gain.fill(1.0);
  }

  // One processor chunk of n ≤ 256 samples, in place, in the engine's domain.
  void chunk(Request r, double* a, double* b, int n) {
    // One request opens the chunk and then holds for all its ticks; the band settings are handed
    // over again at every tick.
    listener.request(r.mode, r.band);
    for (int o = 0; o < n; o += Listener::kTick) {
      // The last tick is short when n is not a multiple of kTick.
      const int m = std::min(Listener::kTick, n - o);
      listener.update(bands);
      for (int k = 0; k < kBandCount; ++k) {
        // The band works in place, so its input must be saved first: capture needs the signal from
        // both before and after the band.
        double inA[Listener::kTick], inB[Listener::kTick];
        std::copy(a + o, a + o + m, inA);
        std::copy(b + o, b + o + m, inB);
        for (int i = 0; i < m; ++i) {
          a[o + i] *= gain[k];
          b[o + i] *= gain[k];
        }
        if (listener.taps(k)) listener.capture(k, inA, inB, a + o, b + o, m, midSide);
      }
      // Closes the tick, once every band has had its chance to be captured. The ticks of a chunk
      // line up in the listener's output buffers, which `run` reads whole after the last one.
      listener.mix(m);
    }
  }

  // Runs samples [from, to) of the signals; `requestAt` and `edit` (bands, sample index) are
  // consulted at each chunk start.
  template <typename SignalA, typename SignalB, typename RequestAt, typename Edit>
  void run(Heard& out, int from, int to, const SignalA& sa, const SignalB& sb,
           const RequestAt& requestAt, const Edit& edit, int chunkSize = 256) {
    // These buffers limit chunkSize to 256.
    double a[256], b[256];
    for (int o = from; o < to; o += chunkSize) {
      const int c = std::min(chunkSize, to - o);
      // The edit comes before the request is read, so a new setting and a new request at the same
      // sample act together. Both see chunk starts only: a change meant for sample 512 works with
      // chunks of 256 because 512 is such a start.
      edit(bands, o);
      for (int i = 0; i < c; ++i) {
        a[i] = sa(o + i);
        b[i] = sb(o + i);
      }
      chunk(requestAt(o), a, b, c);
      out.left.insert(out.left.end(), listener.outLeft(), listener.outLeft() + c);
      out.right.insert(out.right.end(), listener.outRight(), listener.outRight() + c);
      out.weight.insert(out.weight.end(), listener.weight(), listener.weight() + c);
    }
  }

  // Holds one request throughout. The listener is not prepared again, so a second call on the same
  // chain carries on from the state the first one left, though the sample index starts again from
  // 0.
  template <typename SignalA, typename SignalB>
  Heard run(int n, const SignalA& sa, const SignalB& sb, Request r) {
    Heard out;
    run(
        out, 0, n, sa, sb, [&](int) { return r; }, [](auto&, int) {});
    return out;
  }

  Listener listener;
  std::array<BandParams, kBandCount> bands;
  std::array<double, kBandCount> gain;
  // Says which domain the buffers are in and is passed on with each capture. The chain itself
  // converts nothing, so callers must supply signals to match.
  bool midSide = false;
};

double tone(double f, int i) { return std::sin(2.0 * kPi * f * i / kFs); }
// Both noises are pure functions of the sample index, so separate chains hear identical samples,
// even one that starts part-way. They differ from each other so that mixed-up channels show.
double noise(int i) { return std::sin(0.37 * i) * std::cos(0.011 * i) + 0.3 * std::sin(2.9 * i); }
double noise2(int i) { return 0.7 * std::cos(0.23 * i + 0.5) - 0.2 * std::sin(1.7 * i); }

// Peak amplitude of a sine from its mean square: a sine of amplitude 1 has mean square 0.5, and
// √(2 · 0.5) = 1. This is exact only over whole cycles.
double amplitude(const std::vector<double>& y, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += y[i] * y[i];
  return std::sqrt(2.0 * sum / (to - from));
}

// A band's type, frequency and Q, with the frequency in Hz of the tone sent through it.
struct RegionCase {
  int type;
  double f, q;
  double probe;
};

// The second-order region filters, from their textbook magnitudes under the bilinear map.
double expectedMagnitude(const RegionCase& k) {
  // The ratio of the warped frequencies, which is 1 when the probe sits on the band's frequency.
  // The low-pass and high-pass then give 1/√2, about −3 dB, and the band-pass gives 1 at any Q.
  const double w = std::tan(kPi * k.probe / kFs) / std::tan(kPi * k.f / kFs);
  const double w4 = w * w * w * w;
  switch (k.type) {
    // Low bands are soloed through a low-pass and high bands through a high-pass, so a cut plays
    // the side it removes. Q does not enter here; the low shelf case with Q 3 holds only if the
    // listener ignores it too.
    case BandType::LowShelf:
    case BandType::LowCut:
      return 1.0 / std::sqrt(1.0 + w4);
    case BandType::HighShelf:
    case BandType::HighCut:
      return w * w / std::sqrt(1.0 + w4);
    default: {
      const double kw = w / k.q;
      return kw / std::sqrt((1.0 - w * w) * (1.0 - w * w) + kw * kw);
    }
  }
}

class SoloRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(SoloRegion, SoloPlaysTheBandInputThroughItsRegionFilter) {
  const RegionCase k = GetParam();
  Chain chain;
  chain.bands[4].type = k.type;
  chain.bands[4].freq = k.f;
  chain.bands[4].q = k.q;
  chain.gain[1] = 0.5;  // the band hears its input inside the chain, not the plug-in input
  const auto in = [&](int i) { return tone(k.probe, i); };
  // 0.75 s in all. The first 0.5 s lets the filter settle and only the last 0.25 s is measured.
  const Heard out = chain.run(36000, in, in, {Listen::Solo, 4});
  // Probes with whole cycles in the 0.25 s window.
  const double heard = amplitude(out.left, 24000, 36000) / 0.5;
  EXPECT_NEAR(20.0 * std::log10(heard), 20.0 * std::log10(expectedMagnitude(k)), 0.01);
  EXPECT_EQ(amplitude(out.right, 24000, 36000), amplitude(out.left, 24000, 36000));
  // Full weight from the first sample: the first request after `prepare` does not fade in.
  for (double w : out.weight) ASSERT_EQ(w, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Types, SoloRegion,
                         ::testing::Values(RegionCase{BandType::LowCut, 100.0, 1.0, 100.0},
                                           RegionCase{BandType::LowCut, 100.0, 1.0, 400.0},
                                           RegionCase{BandType::LowCut, 100.0, 1.0, 24.0},
                                           RegionCase{BandType::LowShelf, 250.0, 3.0, 1000.0},
                                           RegionCase{BandType::HighShelf, 8000.0, 1.0, 8000.0},
                                           RegionCase{BandType::HighShelf, 8000.0, 1.0, 2000.0},
                                           RegionCase{BandType::HighCut, 3000.0, 1.0, 12000.0},
                                           RegionCase{BandType::Bell, 1000.0, 4.0, 1000.0},
                                           RegionCase{BandType::Bell, 1000.0, 4.0, 1252.0},
                                           RegionCase{BandType::Bell, 1000.0, 4.0, 700.0},
                                           RegionCase{BandType::Notch, 5000.0, 0.5, 2000.0},
                                           RegionCase{BandType::BandPass, 200.0, 10.0, 200.0}),
                         [](const auto& info) {
                           // The probe goes through int because to_string of a double would put a
                           // decimal point in the name, which GoogleTest does not accept.
                           return "type" + std::to_string(info.param.type) + "_probe" +
                                  std::to_string(static_cast<int>(info.param.probe)) + "Hz";
                         });

struct PlacementCase {
  int placement;
  bool midSide;  // the engine's buffers hold mid/side
};

// Indexed by the placement value, so the order must follow the Placement constants.
const char* const kPlacementNames[] = {"Stereo", "Left", "Right", "Mid", "Side"};

class SoloPlacement : public ::testing::TestWithParam<PlacementCase> {};

// A Tilt band's region is pass-through, so its solo is exactly its channels of the input.
TEST_P(SoloPlacement, SoloPlaysOnlyTheBandsChannels) {
  const PlacementCase k = GetParam();
  Chain chain;
  chain.bands[9].placement = k.placement;
  chain.midSide = k.midSide;
  const auto left = [](int i) { return noise(i); };
  const auto right = [](int i) { return noise2(i); };
  const auto mid = [&](int i) { return (left(i) + right(i)) / 2.0; };
  const auto side = [&](int i) { return (left(i) - right(i)) / 2.0; };
  const int n = 1000;
  // Whichever domain goes in, left and right are expected out. With these halved sums, left is mid
  // + side and right is mid − side.
  const Heard out = k.midSide ? chain.run(n, mid, side, {Listen::Solo, 9})
                              : chain.run(n, left, right, {Listen::Solo, 9});
  for (int i = 0; i < n; ++i) {
    double l = left(i), r = right(i);
    switch (k.placement) {
      case Placement::Left:
        r = 0.0;
        break;
      case Placement::Right:
        l = 0.0;
        break;
      case Placement::Mid:
        l = r = mid(i);
        break;
      case Placement::Side:
        // Side alone decodes with mid at zero, which leaves it inverted on the right.
        l = side(i), r = -side(i);
        break;
      default:
        break;
    }
    ASSERT_NEAR(out.left[i], l, 1e-12) << i;
    ASSERT_NEAR(out.right[i], r, 1e-12) << i;
    // A channel the band does not touch must be exactly silent, not just within the tolerance.
    if (l == 0.0) {
      ASSERT_EQ(out.left[i], 0.0);
    }
    if (r == 0.0) {
      ASSERT_EQ(out.right[i], 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, SoloPlacement,
    ::testing::Values(PlacementCase{Placement::Stereo, false},
                      PlacementCase{Placement::Left, false}, PlacementCase{Placement::Right, false},
                      PlacementCase{Placement::Mid, false}, PlacementCase{Placement::Side, false},
                      PlacementCase{Placement::Stereo, true}, PlacementCase{Placement::Left, true},
                      PlacementCase{Placement::Right, true}, PlacementCase{Placement::Mid, true},
                      PlacementCase{Placement::Side, true}),
    [](const auto& info) {
      return std::string(kPlacementNames[info.param.placement]) +
             (info.param.midSide ? "_midSideBuffers" : "_leftRightBuffers");
    });

TEST(Listener, TiltSoloIsTheBandInputBitExact) {
  Chain chain;
  chain.gain[0] = 0.75;
  const auto in = [](int i) { return noise(i); };
  const Heard out = chain.run(700, in, in, {Listen::Solo, 1});
  for (int i = 0; i < 700; ++i) ASSERT_EQ(out.left[i], 0.75 * noise(i)) << i;
}

// Delta is what the band changes: here the band doubles its input, so the delta is the
// input itself, given in left/right whatever domain the engine runs in.
TEST(Listener, DeltaIsTheBandOutputMinusItsInput) {
  for (bool midSide : {false, true}) {
    Chain chain;
    chain.midSide = midSide;
    chain.gain[12] = 2.0;
    const auto a = [](int i) { return noise(i); };
    const auto b = [](int i) { return noise2(i); };
    const Heard out = chain.run(600, a, b, {Listen::Delta, 12});
    for (int i = 0; i < 600; ++i) {
      // With mid/side buffers a is the mid and b the side, so left is their sum and right their
      // difference.
      ASSERT_NEAR(out.left[i], midSide ? a(i) + b(i) : a(i), 1e-12) << i;
      ASSERT_NEAR(out.right[i], midSide ? a(i) - b(i) : b(i), 1e-12) << i;
    }
  }
}

TEST(Listener, DeltaOfAnUnchangingBandIsSilence) {
  Chain chain;
  chain.bands[3].active = false;  // the engine passes an inactive band unchanged
  const auto in = [](int i) { return noise(i); };
  // Band 3 is inactive and band 4 is active at gain 1; neither changes the signal. The second pass
  // reuses the chain, so it begins with a fade from one silent delta to the other. The weight is
  // read at sample 511, well after the 240 samples of that fade.
  for (int band : {3, 4}) {
    const Heard out = chain.run(512, in, in, {Listen::Delta, band});
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out.left[i], 0.0);
    EXPECT_EQ(out.weight[511], 1.0);
  }
}

// Every change of what is heard cross-fades over 5 ms from the old listen signal to the new
// one, each as a listener that heard only it would produce.
struct FadeCase {
  const char* what;
  Request before, after;
  int afterType, afterPlacement;  // band 2's settings after the change
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name in
// messages instead of its raw bytes.
void PrintTo(const FadeCase& k, std::ostream* os) { *os << k.what; }

class CrossFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(CrossFade, FadesLinearlyOverFiveMilliseconds) {
  const FadeCase k = GetParam();
  // 512 is a chunk start, as the edit below needs. Three fade lengths after it cover the fade and
  // a steady stretch beyond.
  const int at = 512, n = at + 3 * kFade;
  auto setUp = [](Chain& c) {
    // Band 2 triples its input, so its solo (x) and its delta (2x) differ; band 3 doubles the
    // signal, so band 5 hears 6x. Without this, some of the changes could not be heard.
    c.gain[2] = 3.0;
    c.gain[3] = 2.0;
  };
  auto changed = [&](std::array<BandParams, kBandCount>& bands) {
    bands[2].type = k.afterType;
    bands[2].placement = k.afterPlacement;
  };
  const auto in = [](int i) { return noise(i); };

  // `chain` makes the change, `old` never does, and `fresh` knows only the new state. `fresh`
  // starts at sample `at`, so its filter begins from rest at the very sample where the new slot's
  // filter does.
  Chain chain, old, fresh;
  setUp(chain);
  setUp(old);
  setUp(fresh);
  Heard out, oldOut, newOut;
  chain.run(
      out, 0, n, in, in, [&](int i) { return i < at ? k.before : k.after; },
      [&](auto& bands, int i) {
        if (i == at) changed(bands);
      });
  old.run(
      oldOut, 0, n, in, in, [&](int) { return k.before; }, [](auto&, int) {});
  changed(fresh.bands);
  fresh.run(
      newOut, at, n, in, in, [&](int) { return k.after; }, [](auto&, int) {});

  const bool oldOn = k.before.mode != Listen::Off, newOn = k.after.mode != Listen::Off;
  for (int i = 0; i < at; ++i) ASSERT_EQ(out.left[i], oldOut.left[i]) << i;
  for (int i = at; i < n; ++i) {
    // The fade moves from its first sample: 1/240 at 512, one half at 631 and 1 at 751.
    const double f = std::min(double(i - at + 1) / kFade, 1.0);
    // A side that is Off contributes nothing, so turning listening on or off moves the weight
    // itself, while a change between two listened signals keeps the sum at 1.
    const double o = oldOn ? 1.0 - f : 0.0, w = newOn ? f : 0.0;
    ASSERT_NEAR(out.weight[i], o + w, 1e-12) << i;
    ASSERT_NEAR(out.left[i], o * oldOut.left[i] + w * newOut.left[i - at], 1e-12) << i;
    ASSERT_NEAR(out.right[i], o * oldOut.right[i] + w * newOut.right[i - at], 1e-12) << i;
  }
  // Not there a sample early.
  const int last = at + kFade - 2;
  EXPECT_TRUE(out.left[last] != newOut.left[kFade - 2] ||
              out.right[last] != newOut.right[kFade - 2]);
}

// The type and placement cases repeat the same request, so the listener has to notice the change
// from the band settings given to `update`.
INSTANTIATE_TEST_SUITE_P(
    Changes, CrossFade,
    ::testing::Values(
        FadeCase{"on", {Listen::Off, 0}, {Listen::Solo, 2}, BandType::Tilt, Placement::Stereo},
        FadeCase{"off", {Listen::Solo, 2}, {Listen::Off, 0}, BandType::Tilt, Placement::Stereo},
        FadeCase{"band", {Listen::Solo, 2}, {Listen::Solo, 5}, BandType::Tilt, Placement::Stereo},
        FadeCase{"mode", {Listen::Solo, 2}, {Listen::Delta, 2}, BandType::Tilt, Placement::Stereo},
        FadeCase{"type", {Listen::Solo, 2}, {Listen::Solo, 2}, BandType::Bell, Placement::Stereo},
        FadeCase{
            "placement", {Listen::Solo, 2}, {Listen::Solo, 2}, BandType::Tilt, Placement::Left},
        FadeCase{"delta band",
                 {Listen::Delta, 2},
                 {Listen::Delta, 3},
                 BandType::Tilt,
                 Placement::Stereo}),
    [](const auto& info) {
      // Test names may not hold spaces, so "delta band" becomes "delta_band".
      std::string s = info.param.what;
      std::replace(s.begin(), s.end(), ' ', '_');
      return s;
    });

TEST(Listener, AfterReleaseTheOutputIsSilentAndWeightless) {
  Chain chain;
  const auto in = [](int i) { return noise(i); };
  Heard out;
  chain.run(
      out, 0, 2048, in, in,
      [](int i) {
        return Request{i < 512 ? Listen::Solo : Listen::Off, 7};
      },
      [](auto&, int) {});
  EXPECT_TRUE(chain.listener.idle());
  // From sample 752 on the zeros are exact, with no tail left from the fade.
  for (int i = 512 + kFade; i < 2048; ++i) {
    ASSERT_EQ(out.left[i], 0.0) << i;
    ASSERT_EQ(out.right[i], 0.0) << i;
    ASSERT_EQ(out.weight[i], 0.0) << i;
  }
}

// A request that arrives during a fade waits for the first control tick after it.
TEST(Listener, RequestDuringAFadeWaitsForTheFadeToEnd) {
  // `five` and `seven` are references that each hear a single band. The gains make band 5 hear 2x
  // and band 7 hear x, so the two solos cannot be confused.
  Chain chain, five, seven;
  for (Chain* c : {&chain, &five, &seven}) {
    c->gain[3] = 2.0;
    c->gain[6] = 0.5;
  }
  const auto in = [](int i) { return noise(i); };
  Heard out, fiveOut, sevenOut;
  chain.run(
      out, 0, 1200, in, in,
      [](int i) {
        // Chunks of 64 put the second change at 576, only 64 samples into the 240-sample fade that
        // began at 512.
        return Request{Listen::Solo, i < 512 ? 2 : i < 576 ? 5 : 7};
      },
      [](auto&, int) {}, 64);
  five.run(
      fiveOut, 0, 1200, in, in,
      [](int) {
        return Request{Listen::Solo, 5};
      },
      [](auto&, int) {});
  // The fade to band 5 ends at sample 751; the next tick starts at 768.
  const int next = 768;
  // Starts where the second fade is due, so its sample 0 lines up with sample 768 of `out`.
  seven.run(
      sevenOut, next, 1200, in, in,
      [](int) {
        return Request{Listen::Solo, 7};
      },
      [](auto&, int) {});
  // Between the two fades band 5 is heard alone, bit for bit, although band 7 has been requested
  // since 576.
  for (int i = 752; i < next; ++i) ASSERT_EQ(out.left[i], fiveOut.left[i]) << i;
  for (int i = next; i < 1200; ++i) {
    const double f = std::min(double(i - next + 1) / kFade, 1.0);
    ASSERT_NEAR(out.left[i], (1.0 - f) * fiveOut.left[i] + f * sevenOut.left[i - next], 1e-12) << i;
    ASSERT_NEAR(out.weight[i], 1.0, 1e-12);
  }
}

// A soloed band's frequency glides (20 ms) without starting a new slot.
TEST(Listener, SoloFollowsFrequencyMovesWithoutCrossFading) {
  Chain chain;
  chain.bands[0].type = BandType::Bell;
  chain.bands[0].q = 4.0;
  const auto in = [](int i) { return tone(2000.0, i); };
  Heard out;
  chain.run(
      out, 0, 48000, in, in,
      [](int) {
        return Request{Listen::Solo, 0};
      },
      [](auto& bands, int i) { bands[0].freq = i < 12000 ? 1000.0 : 2000.0; });
  for (double w : out.weight) ASSERT_EQ(w, 1.0);
  // With the band at 1 kHz and Q 4 the region filter passes a 2 kHz tone at about 0.16.
  EXPECT_LT(amplitude(out.left, 0, 12000), 0.2);
  // Measured from 0.5 s after the move, when the glide is over and the tone sits at the filter's
  // centre, where the gain is 1.
  EXPECT_NEAR(amplitude(out.left, 36000, 48000), 1.0, 1e-3);
  // A 2 kHz sine of amplitude 1 moves by at most about 0.26 per sample at 48 kHz, so a larger step
  // would be a click from the glide.
  for (int i = 1; i < 48000; ++i) ASSERT_LT(std::abs(out.left[i] - out.left[i - 1]), 0.3) << i;
}

TEST(Listener, PrepareMakesTheNextRequestImmediate) {
  Chain chain;
  const auto in = [](int i) { return noise(i); };
  chain.run(1024, in, in, {Listen::Solo, 3});
  // Prepared again while band 3 is still soloed. The delta of band 8 must then have full weight
  // from its first sample, as on a new listener.
  chain.listener.prepare(kFs);
  const Heard out = chain.run(256, in, in, {Listen::Delta, 8});
  for (double w : out.weight) ASSERT_EQ(w, 1.0);
}

}  // namespace
}  // namespace orvane
