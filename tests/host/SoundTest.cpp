// What a user hears through the bundle: a band at the level its design predicts, and
// Natural Phase as a pure delay of the latency the host is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "TestHost.h"
#include "dsp/BandDesign.h"
#include "dsp/Pi.h"
#include "plugin/Params.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using orvane::host::AudioBuffers;
using orvane::host::AuxBuffers;
using orvane::host::HostOptions;
using orvane::host::ParamChanges;
using orvane::host::Plugin;
using orvane::host::RunLoopAt;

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
      const double x = 0.25 * std::sin(2.0 * orvane::kPi * f * (start + i) / fs);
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
    const double predicted =
        20.0 *
        std::log10(std::abs(orvane::digitalResponse(orvane::designBand(band, fs), c.probe, fs)));
    EXPECT_NEAR(sineGainDb(p, fs, c.probe, 0.5), predicted, 0.1)
        << "type " << c.type << " at " << c.probe << " Hz";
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
          EXPECT_EQ(buffers.output(1, i), i == at ? 0.0 : buffers.reference(1, i))
              << block << " " << at;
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

// With the idle timer, and in a host that offers no run loop (the host's own changes keep it).
TEST(Sound, TheTailFollowsTheBands) {
  for (const RunLoopAt where : {RunLoopAt::Initialize, RunLoopAt::Nowhere}) {
    SCOPED_TRACE(where == RunLoopAt::Nowhere ? "no run loop" : "run loop");
    Plugin p(HostOptions{where});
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
}

// ---- Changes, placements and the sidechain, over whole runs ----------------------------------

// One run through an instance: both main channels in and out, sample by sample.
struct Trace {
  std::vector<double> in[2], out[2];
};

using Source = std::function<double(int channel, int frame)>;
// Before each call: the frame the call starts at, its length and the queue to fill.
using Automation = std::function<void(int start, int frames, ParamChanges& changes)>;

Trace drive(Plugin& p, int total, int block, const Source& main, const Source& aux = nullptr,
            AuxBuffers auxKind = AuxBuffers::Stereo, const Automation& automate = nullptr) {
  AudioBuffers buffers(kSample64, block, auxKind);
  ParamChanges changes;
  Trace t;
  for (int start = 0; start < total; start += block) {
    const int n = std::min(block, total - start);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) buffers.setInput(0, c, i, main(c, start + i));
      for (int c = 0; c < buffers.inputChannels(1); ++c)
        buffers.setInput(1, c, i, aux ? aux(c, start + i) : 0.0);
    }
    changes.clear();
    if (automate) automate(start, n, changes);
    EXPECT_EQ(p.process(buffers.data(n, &changes)), kResultOk);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) {
        t.in[c].push_back(buffers.reference(c, i));
        t.out[c].push_back(buffers.output(c, i));
      }
  }
  return t;
}

double powerOf(const std::vector<double>& x, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += x[i] * x[i];
  return sum;
}

// Output level against input level of one channel over [from, to), in dB.
double levelDb(const Trace& t, int channel, int from, int to) {
  return 10.0 * std::log10(powerOf(t.out[channel], from, to) / powerOf(t.in[channel], from, to));
}

double largestStep(const std::vector<double>& x, int from, int to) {
  double step = 0.0;
  for (int i = std::max(from, 1); i < to; ++i) step = std::max(step, std::abs(x[i] - x[i - 1]));
  return step;
}

// A band 0 of the given type at 1 kHz, set before the instance starts.
void bandAt1k(Plugin& p, int type, double gain, bool active = true) {
  setPlain(p, orvane::paramOf(0, orvane::BandField::Active), active ? 1 : 0);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Type), type);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Frequency), 1000);
  setPlain(p, orvane::paramOf(0, orvane::BandField::Gain), gain);
}

// Magnitude of band 0's design at 1 kHz, as the instance holds its parameters.
double designedGainAt1k(Plugin& p, int type, double gain, bool active) {
  if (!active) return 1.0;
  orvane::BandParams band;
  band.active = true;
  band.type = type;
  band.gain = gain;
  const auto plainOf = [&](int field) {
    const ParamID id = orvane::paramOf(0, field);
    return p.controller->normalizedParamToPlain(id, p.controller->getParamNormalized(id));
  };
  band.freq = plainOf(orvane::BandField::Frequency);
  band.q = plainOf(orvane::BandField::Q);
  band.slope = orvane::slopeOf(plainOf(orvane::BandField::Slope));
  return std::abs(orvane::digitalResponse(orvane::designBand(band, 48000), 1000, 48000));
}

TEST(Sound, ParameterChangesGlideOrCrossFadeWithoutClicks) {
  const double fs = 48000;
  struct Setting {
    int type;
    double gain;
    bool active;
  };
  struct Case {
    const char* what;
    int field;
    double plain;  // the automated value
    Setting before, after;
    bool structural;
  };
  const Case cases[] = {
      {"gain 0 to +12 dB",
       orvane::BandField::Gain,
       12,
       {orvane::BandType::Bell, 0, true},
       {orvane::BandType::Bell, 12, true},
       false},
      {"gain +12 to -12 dB",
       orvane::BandField::Gain,
       -12,
       {orvane::BandType::Bell, 12, true},
       {orvane::BandType::Bell, -12, true},
       false},
      {"bell to high shelf",
       orvane::BandField::Type,
       orvane::BandType::HighShelf,
       {orvane::BandType::Bell, 12, true},
       {orvane::BandType::HighShelf, 12, true},
       true},
      {"band switched off",
       orvane::BandField::Active,
       0,
       {orvane::BandType::Bell, 12, true},
       {orvane::BandType::Bell, 12, false},
       true},
      {"band switched on",
       orvane::BandField::Active,
       1,
       {orvane::BandType::Bell, 12, false},
       {orvane::BandType::Bell, 12, true},
       true},
  };
  // 48 samples a period. The point lands on a crest of the cosine, where a gain that jumps
  // instead of gliding shows the largest step.
  const double amp = 0.25;
  const Source cosine = [&](int, int i) {
    return amp * std::cos(2.0 * orvane::kPi * 1000.0 * i / fs);
  };
  const int block = 256;
  const int changeBlock = 48 * block;  // 0.256 s: a crest, and a block start
  const int offset = 48;               // a crest inside the block
  const int changeAt = changeBlock + offset;
  const int total = changeAt + static_cast<int>(0.15 * fs);
  const int settled = changeAt + static_cast<int>(0.1 * fs);
  const int from = static_cast<int>(0.1 * fs);  // the start-up of the run is not under test

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    bandAt1k(p, c.before.type, c.before.gain, c.before.active);
    ASSERT_TRUE(p.start(fs, block, kSample64));
    const ParamID id = static_cast<ParamID>(orvane::paramOf(0, c.field));
    const ParamValue to = p.controller->plainParamToNormalized(id, c.plain);
    const Trace t = drive(p, total, block, cosine, nullptr, AuxBuffers::Stereo,
                          [&](int start, int, ParamChanges& changes) {
                            if (start == changeBlock) changes.add(id, offset, to);
                          });

    // Through a band of gain g at 1 kHz the cosine steps at most g·A·2·sin(π/48) a sample;
    // its own samples come within 0.3 % of that. A 5 ms (240-sample) fade between two outputs
    // of at most g·A adds at most 2·g·A/240 a sample, 6.4 % of that step. A gain that jumps
    // at the crest instead steps about five times as far.
    const double g = std::max(designedGainAt1k(p, c.before.type, c.before.gain, c.before.active),
                              designedGainAt1k(p, c.after.type, c.after.gain, c.after.active));
    const double allowed = g * largestStep(t.in[0], from, total) * 1.1;
    const double wantDb =
        20.0 * std::log10(designedGainAt1k(p, c.after.type, c.after.gain, c.after.active));
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_LE(largestStep(t.out[ch], from, total), allowed) << "channel " << ch;
      EXPECT_NEAR(levelDb(t, ch, settled, total), wantDb, 0.1) << "channel " << ch;
    }
    if (!c.structural) continue;

    // A band that enters at the change rings in as it does in a fresh instance; the allowance
    // is a fresh instance's own ring-in 5 ms after its start (1 ms of slack for the control
    // tick), over a floor of the rounding that even a steady run shows (~2e-13).
    Plugin fresh;
    ASSERT_EQ(fresh.initialize(), kResultOk);
    bandAt1k(fresh, c.after.type, c.after.gain, c.after.active);
    ASSERT_TRUE(fresh.start(fs, block, kSample64));
    const Trace f = drive(fresh, total, block, cosine);
    const int fadeEnd = 240, window = 4800;
    double ringIn = 0.0, apart = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = fadeEnd; i < fadeEnd + window; ++i)
        ringIn = std::max(ringIn, std::abs(f.out[ch][i] - f.out[ch][i + window]));
      for (int i = changeAt + 288; i < total; ++i)
        apart = std::max(apart, std::abs(t.out[ch][i] - f.out[ch][i]));
    }
    EXPECT_LE(apart, ringIn + 1e-12) << "6 ms after the change";
  }
}

TEST(Sound, APlacedBandActsOnlyInItsDomain) {
  const double fs = 48000;
  enum Expect { Untouched, Unchanged, Boosted };  // bit-exact, within 1e-12, +12 dB
  struct Case {
    const char* what;
    int placement;
    double rightSign;  // the right input is the left one times this
    Expect left, right;
  };
  // Left and right get the same signal, so a band that leaked into the other side (or ran in
  // mid/side) would show there.
  const Case cases[] = {
      {"left, same signal on both", orvane::Placement::Left, 1, Boosted, Untouched},
      {"right, same signal on both", orvane::Placement::Right, 1, Untouched, Boosted},
      {"mid of a pure side signal", orvane::Placement::Mid, -1, Unchanged, Unchanged},
      {"side of a pure mid signal", orvane::Placement::Side, 1, Unchanged, Unchanged},
      {"mid of a pure mid signal", orvane::Placement::Mid, 1, Boosted, Boosted},
      {"side of a pure side signal", orvane::Placement::Side, -1, Boosted, Boosted},
  };
  const int total = static_cast<int>(0.4 * fs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    bandAt1k(p, orvane::BandType::Bell, 12);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Placement), c.placement);
    ASSERT_TRUE(p.start(fs, 256, kSample64));
    const Trace t = drive(p, total, 256, [&](int ch, int i) {
      return (ch == 1 ? c.rightSign : 1.0) * 0.25 * std::sin(2.0 * orvane::kPi * 1000.0 * i / fs);
    });
    const Expect expect[2] = {c.left, c.right};
    for (int ch = 0; ch < 2; ++ch) {
      double worst = 0.0;
      for (int i = 0; i < total; ++i) {
        if (expect[ch] == Untouched) {
          ASSERT_EQ(t.out[ch][i], t.in[ch][i]) << "channel " << ch << ", sample " << i;
        }
        worst = std::max(worst, std::abs(t.out[ch][i] - t.in[ch][i]));
      }
      if (expect[ch] == Unchanged) {
        EXPECT_LE(worst, 1e-12) << "channel " << ch;
      } else if (expect[ch] == Boosted) {
        // A bell peaks at its gain at its centre.
        EXPECT_NEAR(levelDb(t, ch, total / 2, total), 12.0, 0.1) << "channel " << ch;
      }
    }
  }
}

// A band with gain 0 whose dynamics may cut it by 12 dB; only the detector's source differs.
TEST(Sound, DynamicsFollowTheSidechainTheyAreSetTo) {
  const double fs = 48000;
  struct Case {
    const char* what;
    AuxBuffers buffers;
    bool activated;
    double auxAmp;  // a 1 kHz sine on every Aux channel
    int sidechain;  // 0 the band's input, 1 external
    double mainDb;
    double wantDb;
  };
  // -6 dBFS is 34 dB over the threshold; at ratio 100 that asks for about 33.7 dB of cut, far
  // beyond the range, so the band sits at its range and, a bell at its centre, cuts exactly
  // that. -52 dBFS is 12 dB under the threshold, clear of the 6 dB knee.
  const Case cases[] = {
      {"stereo Aux, loud", AuxBuffers::Stereo, true, 0.5, 1, -40, -12},
      {"mono Aux, loud", AuxBuffers::Mono, true, 0.5, 1, -40, -12},
      {"stereo Aux, silent", AuxBuffers::Stereo, true, 0.0, 1, -40, 0},
      {"mono Aux, silent", AuxBuffers::Mono, true, 0.0, 1, -40, 0},
      {"Aux loud but not activated", AuxBuffers::Stereo, false, 0.5, 1, -40, 0},
      {"Aux activated but not given", AuxBuffers::Omitted, true, 0.5, 1, -40, 0},
      {"internal, loud main", AuxBuffers::Stereo, true, 0.0, 0, -6, -12},
      {"internal, quiet main, loud Aux", AuxBuffers::Stereo, true, 0.5, 0, -52, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plugin p;
    ASSERT_EQ(p.initialize(), kResultOk);
    bandAt1k(p, orvane::BandType::Bell, 0);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Dynamics), 1);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Sidechain), c.sidechain);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Threshold), -40);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Range), -12);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Ratio), 100);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Attack), 1);
    setPlain(p, orvane::paramOf(0, orvane::BandField::Release), 10);
    if (c.buffers == AuxBuffers::Mono) {
      SpeakerArrangement ins[] = {SpeakerArr::kStereo, SpeakerArr::kMono};
      SpeakerArrangement outs[] = {SpeakerArr::kStereo};
      ASSERT_EQ(p.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
    }
    if (c.activated) {
      ASSERT_EQ(p.component->activateBus(kAudio, kInput, 1, true), kResultTrue);
    }
    ASSERT_TRUE(p.start(fs, 256, kSample64));
    const double amp = std::pow(10.0, c.mainDb / 20.0);
    const int total = static_cast<int>(0.6 * fs);
    // The Aux sine is out of phase with the main one: the detector must not lean on the main.
    const Trace t = drive(
        p, total, 256,
        [&](int, int i) { return amp * std::sin(2.0 * orvane::kPi * 1000.0 * i / fs); },
        [&](int, int i) { return c.auxAmp * std::sin(2.0 * orvane::kPi * 1000.0 * i / fs + 1.0); },
        c.buffers);
    const int from = static_cast<int>(0.2 * fs);
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_NEAR(levelDb(t, ch, from, total), c.wantDb, 0.1) << "channel " << ch;
  }
}

}  // namespace
