// Listening as the processor delivers it: the listen word chooses the band and mode, the
// listened signal replaces the mix after a 5 ms fade, follows the output gain, lines up with
// the Natural Phase latency, and fades out under Bypass.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/Listener.h"
#include "dsp/Processor.h"
#include "tests/support/Noise.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::Listen;

constexpr double kFs = 48000.0;

// Noise on both channels, different per channel.
std::vector<double> noise(int n, unsigned seed) { return orvane::test::noise(n, seed, 0.25); }

struct Output {
  std::vector<double> left, right;
};

struct Scene {
  int phaseMode = 0;
  double outputGain = 0.0;
  int bypassFrom = -1;  // the sample Bypass is switched on at
  bool tilt = true;
};

// One processor with band 0 a Bell of +9 dB at 1 kHz and band 3 a Tilt, run over the same
// input in host blocks of 100.
Output render(int mode, int band, const Scene& setup = {}) {
  auto p = std::make_unique<orvane::Processor>();
  orvane::Params params;
  params.phaseMode = setup.phaseMode;
  params.outputGain = setup.outputGain;
  BandParams& bell = params.bands[0];
  bell.active = true;
  bell.type = BandType::Bell;
  bell.freq = 1000.0;
  bell.gain = 9.0;
  BandParams& tilt = params.bands[3];
  tilt.active = setup.tilt;
  tilt.type = BandType::Tilt;
  tilt.freq = 2000.0;
  tilt.gain = -4.0;
  p->prepare(kFs, 512);
  p->takeSnapshot(params);
  p->listenRequest.exchange(mode << 4 | band);
  const int n = 9600;
  const std::vector<double> inL = noise(n, 1), inR = noise(n, 2);
  Output r{std::vector<double>(n), std::vector<double>(n)};
  for (int o = 0; o < n; o += 100) {
    if (o == setup.bypassFrom) {
      params.bypass = true;
      p->takeSnapshot(params);
    }
    const double* ins[2] = {inL.data() + o, inR.data() + o};
    double* outs[2] = {r.left.data() + o, r.right.data() + o};
    p->process(ins, outs, 100, nullptr);
  }
  return r;
}

TEST(ListenBlend, DeltaIsWhatTheBandChangesAndSoloOfATiltIsItsInput) {
  const Output mix = render(Listen::Off, 0);
  const Output delta = render(Listen::Delta, 0);
  const Output soloTilt = render(Listen::Solo, 3);
  // What enters band 3 is what band 0 makes of the input.
  Scene bellAlone;
  bellAlone.tilt = false;
  const Output mixWithoutTilt = render(Listen::Off, 0, bellAlone);
  const std::vector<double> inL = noise(9600, 1);
  // After the 5 ms fade in (240 samples) only the listened signal is heard.
  for (int i = 240; i < 9600; ++i) {
    ASSERT_NEAR(delta.left[i], mixWithoutTilt.left[i] - inL[i], 1e-12) << i;
    ASSERT_NEAR(soloTilt.left[i], mixWithoutTilt.left[i], 1e-12) << i;
  }
  // The band is heard from the first sample: no full mix goes before it.
  EXPECT_NEAR(delta.left[0], mixWithoutTilt.left[0] - inL[0], 1e-12);
  EXPECT_NE(delta.left[300], mix.left[300]);
}

TEST(ListenBlend, TheListenedSignalFollowsOutputGainAndNaturalPhaseLatency) {
  Scene down6, natural;
  down6.outputGain = -6.0;
  natural.phaseMode = 1;
  const Output zero = render(Listen::Delta, 0);
  const Output quieter = render(Listen::Delta, 0, down6);
  const Output delayed = render(Listen::Delta, 0, natural);
  const double g = std::pow(10.0, -6.0 / 20.0);
  // The output gain glides in over its first milliseconds; after that the listened band is
  // heard at the gain, and in Natural Phase 32 samples later.
  for (int i = 2400; i < 9600; ++i) {
    ASSERT_NEAR(quieter.left[i], g * zero.left[i], 1e-12) << i;
    ASSERT_NEAR(delayed.left[i], zero.left[i - 32], 1e-12) << i;
    ASSERT_NEAR(delayed.right[i], zero.right[i - 32], 1e-12) << i;
  }
}

TEST(ListenBlend, BypassFadesListeningOut) {
  Scene bypassed;
  bypassed.bypassFrom = 4800;
  const Output listened = render(Listen::Solo, 0, bypassed);
  const std::vector<double> inL = noise(9600, 1);
  // 5 ms after Bypass the dry input is all that is heard.
  for (int i = 4800 + 2 * 240; i < 9600; ++i) ASSERT_EQ(listened.left[i], inL[i]) << i;
  EXPECT_NE(listened.left[4700], inL[4700]);
}

}  // namespace
