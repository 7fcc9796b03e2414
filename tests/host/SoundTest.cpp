// What a user hears through the bundle: a band at the level its design predicts, and
// Natural Phase as a pure delay of the latency the host is told.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestHost.h"
#include "dsp/BandDesign.h"
#include "plugin/Params.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::host::AudioBuffers;
using orvane::host::Plugin;

void setPlain(Plugin& p, int id, double plain) {
  const ParamValue n = p.controller->plainParamToNormalized(static_cast<ParamID>(id), plain);
  ASSERT_EQ(p.controller->setParamNormalized(static_cast<ParamID>(id), n), kResultOk);
}

// Runs a sine of frequency f for `seconds` and returns the output level against the input's,
// in dB, over the last quarter (after parameter glides and fades).
double sineGainDb(Plugin& p, double fs, double f, double seconds) {
  const int block = 256;
  AudioBuffers buffers(kSample64, block);
  const int total = static_cast<int>(seconds * fs);
  double inPower = 0.0, outPower = 0.0;
  for (int start = 0; start < total; start += block) {
    for (int i = 0; i < block; ++i) {
      const double x = 0.25 * std::sin(2.0 * M_PI * f * (start + i) / fs);
      buffers.setInput(0, 0, i, x);
      buffers.setInput(0, 1, i, x);
    }
    EXPECT_EQ(p.process(buffers.data(block)), kResultOk);
    if (start >= total * 3 / 4) {
      for (int i = 0; i < block; ++i) {
        inPower += buffers.reference(0, i) * buffers.reference(0, i);
        outPower += buffers.output(0, i) * buffers.output(0, i);
      }
    }
  }
  return 10.0 * std::log10(outPower / inPower);
}

TEST(Sound, ABandSoundsAsItsDesignPredicts) {
  struct Case {
    int type;
    double freq, gain, q, probe;
  };
  const Case cases[] = {
      {orvane::BandType::Bell, 1000, 6, 1, 1000},
      {orvane::BandType::Bell, 1000, -9, 2, 1300},
      {orvane::BandType::LowShelf, 200, 4, 0.7, 60},
      {orvane::BandType::HighCut, 2000, 0, 0.7, 4000},
      {orvane::BandType::Notch, 3000, 0, 4, 3100},
  };
  const double fs = 48000;
  for (const Case& c : cases) {
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Active), 1);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Type), c.type);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Frequency), c.freq);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Gain), c.gain);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Q), c.q);
    ASSERT_TRUE(p.start(fs, 256, kSample64));
    orvane::BandParams band;
    band.active = true;
    band.type = c.type;
    band.freq = p.controller->normalizedParamToPlain(
        orvane::paramOf(0, orvane::BandField::Frequency),
        p.controller->getParamNormalized(orvane::paramOf(0, orvane::BandField::Frequency)));
    band.gain = c.gain;
    band.q = p.controller->normalizedParamToPlain(
        orvane::paramOf(0, orvane::BandField::Q),
        p.controller->getParamNormalized(orvane::paramOf(0, orvane::BandField::Q)));
    const double predicted = 20.0 * std::log10(std::abs(orvane::digitalResponse(orvane::designBand(band, fs), c.probe, fs)));
    EXPECT_NEAR(sineGainDb(p, fs, c.probe, 0.5), predicted, 0.1) << "type " << c.type << " at " << c.probe << " Hz";
  }
}

TEST(Sound, NaturalPhaseWithoutBandsIsADelayOfTheReportedLatency) {
  for (double fs : {44100.0, 96000.0, 192000.0}) {
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    setPlain(p, orvane::ParamIndex::PhaseMode, 1);
    ASSERT_TRUE(p.start(fs, 512, kSample64));
    const int latency = static_cast<int>(p.processor->getLatencySamples());
    ASSERT_GT(latency, 0);
    AudioBuffers buffers(kSample64, 512);
    std::vector<double> in, out;
    for (int b = 0; b < 4; ++b) {
      buffers.fillNoise(static_cast<uint32_t>(b + 7), 512);
      ASSERT_EQ(p.process(buffers.data(512)), kResultOk);
      for (int i = 0; i < 512; ++i) {
        in.push_back(buffers.reference(0, i));
        out.push_back(buffers.output(0, i));
      }
    }
    for (size_t i = 0; i + static_cast<size_t>(latency) < out.size(); ++i)
      ASSERT_EQ(out[i + static_cast<size_t>(latency)], in[i]) << fs << " Hz, sample " << i;
  }
}

// A band that cuts 12 dB at 1 kHz, so that the output stage's effects show against it.
void cutAt1k(Plugin& p) {
  setPlain(p, orvane::paramOf(0, orvane::BandField::Active), 1);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Frequency), 1000);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Gain), -12);
}

TEST(Sound, OutputStageWetGainBypassAndAutoGain) {
  struct Case {
    const char* what;
    int id;
    double plain;
    double expectDb;
    double tolerance;
  };
  const Case cases[] = {
      {"the band alone", orvane::ParamIndex::Wet, 100, -12, 0.1},
      {"wet 0 % is the dry signal", orvane::ParamIndex::Wet, 0, 0, 0.01},
      {"output gain adds to the band", orvane::ParamIndex::OutputGain, 6, -6, 0.1},
      {"bypass is the dry signal", orvane::ParamIndex::Bypass, 1, 0, 0.01},
      // Auto Gain compensates the mean level over the spectrum, not the level at the band's
      // centre: it can only be asked to lift the cut.
      {"auto gain lifts the level", orvane::ParamIndex::AutoGain, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    cutAt1k(p);
    setPlain(p, c.id, c.plain);
    ASSERT_TRUE(p.start(48000, 256, kSample64));
    const double db = sineGainDb(p, 48000, 1000, 0.5);
    if (c.id == orvane::ParamIndex::AutoGain)
      EXPECT_GT(db, -12.0 + 0.05) << c.what;
    else
      EXPECT_NEAR(db, c.expectDb, c.tolerance) << c.what;
  }
}

TEST(Sound, NonFiniteInputSamplesBecomeSilence) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_TRUE(p.start(48000, 64, kSample64));
  AudioBuffers buffers(kSample64, 64);
  buffers.fillNoise(3, 64);
  buffers.setInput(0, 0, 10, std::nan(""));
  buffers.setInput(0, 1, 20, INFINITY);
  ASSERT_EQ(p.process(buffers.data(64)), kResultOk);
  EXPECT_EQ(buffers.output(0, 10), 0.0);
  EXPECT_EQ(buffers.output(1, 20), 0.0);
  EXPECT_EQ(buffers.output(0, 11), buffers.reference(0, 11));
  EXPECT_EQ(buffers.output(1, 19), buffers.reference(1, 19));
}

// Wherever a bad sample sits in a block, and whatever the block's length, it alone is
// silenced.
TEST(Sound, ANonFiniteSampleAnywhereInABlockIsCaught) {
  for (int block : {1, 3, 6, 64})
    for (int at : {0, block - 1})
      for (double bad : {std::nan(""), -static_cast<double>(INFINITY)}) {
        Plugin p;
        ASSERT_EQ(p.initialize(), kResultOk);
        ASSERT_TRUE(p.start(48000, 64, kSample64));
        AudioBuffers buffers(kSample64, block);
        buffers.fillNoise(5, block);
        buffers.setInput(0, 1, at, bad);
        ASSERT_EQ(p.process(buffers.data(block)), kResultOk);
        for (int i = 0; i < block; ++i) {
          EXPECT_EQ(buffers.output(1, i), i == at ? 0.0 : buffers.reference(1, i)) << block << " " << at;
          EXPECT_EQ(buffers.output(0, i), buffers.reference(0, i)) << block << " " << at;
        }
      }
}

// Output that overflows is not passed on: the block is silence, and the next one is
// processed from a fresh signal path.
TEST(Sound, AnOverflowingBlockIsSilencedAndThePathRestarts) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  setPlain(p, orvane::ParamIndex::OutputGain, 30.0);
  ASSERT_TRUE(p.start(48000, 64, kSample64));
  AudioBuffers buffers(kSample64, 64);
  for (int i = 0; i < 64; ++i) {
    buffers.setInput(0, 0, i, 1e307);
    buffers.setInput(0, 1, i, -1e307);
  }
  ASSERT_EQ(p.process(buffers.data(64)), kResultOk);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(buffers.output(c, i), 0.0) << c << " " << i;
  buffers.fillNoise(9, 64);
  ASSERT_EQ(p.process(buffers.data(64)), kResultOk);
  const double gain = std::pow(10.0, 30.0 / 20.0);
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(std::isfinite(buffers.output(0, i)));
    EXPECT_NEAR(buffers.output(0, i), gain * buffers.reference(0, i), 1e-9) << i;
  }
}

TEST(Sound, TheTailFollowsTheBands) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_TRUE(p.start(48000, 256, kSample64));
  p.runLoop().tick();
  EXPECT_EQ(p.processor->getTailSamples(), 0u) << "no active band rings";
  cutAt1k(p);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Q), 20);
  p.runLoop().tick();
  const uint32 narrow = p.processor->getTailSamples();
  EXPECT_GT(narrow, 0u);
  EXPECT_LE(narrow, 5u * 48000u);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Q), 0.5);
  p.runLoop().tick();
  EXPECT_LT(p.processor->getTailSamples(), narrow) << "a wide band rings shorter";
  setPlain(p, orvane::paramOf(0, orvane::BandField::Active), 0);
  p.runLoop().tick();
  EXPECT_EQ(p.processor->getTailSamples(), 0u);
}

}  // namespace
