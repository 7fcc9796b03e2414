// The listen message as the editor's band panel sends it through the editor delegate: it
// turns the plug-in's output into the listened band, and a malformed one changes nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestHost.h"
#include "dsp/Listener.h"
#include "plugin/OrvaneEQ.h"

namespace {

using namespace Steinberg;
using orvane::host::AudioBuffers;
using orvane::host::HostContext;

// One instance of the plug-in object itself, driven through its VST3 interfaces, with band 0
// a Bell of +9 dB at 1 kHz.
class Instance {
 public:
  Instance() : plug(new OrvaneEQ(iplug::InstanceInfo())) {
    EXPECT_EQ(plug->initialize(&context), kResultOk);
    set(orvane::paramOf(0, orvane::BandField::Active), 1);
    set(orvane::paramOf(0, orvane::BandField::Frequency), 1000);
    set(orvane::paramOf(0, orvane::BandField::Gain), 9);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 256, 48000};
    EXPECT_EQ(plug->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plug->setActive(true), kResultOk);
    EXPECT_EQ(plug->setProcessing(true), kResultOk);
  }
  ~Instance() {
    plug->setProcessing(false);
    plug->setActive(false);
    plug->terminate();
    plug->release();
  }

  void set(int id, double plain) {
    const auto pid = static_cast<Vst::ParamID>(id);
    EXPECT_EQ(plug->setParamNormalized(pid, plug->plainParamToNormalized(pid, plain)), kResultOk);
  }

  // The next `blocks` blocks of 256 frames of the same noise every instance gets; the main
  // input and the output of the left channel.
  void run(int blocks) {
    for (int k = 0; k < blocks; ++k) {
      buffers.fillNoise(static_cast<uint32_t>(100 + position), 256);
      ASSERT_EQ(plug->process(buffers.data(256)), kResultOk);
      for (int i = 0; i < 256; ++i) {
        input.push_back(buffers.reference(0, i));
        output.push_back(buffers.output(0, i));
      }
      ++position;
    }
  }

  bool listen(int mode, int band, int size = sizeof(orvane::ListenMessage)) {
    const orvane::ListenMessage m{mode, band};
    return plug->OnMessage(orvane::kListenTag, -1, size, &m);
  }

  HostContext context;
  OrvaneEQ* plug;
  AudioBuffers buffers{Vst::kSample64, 256};
  std::vector<double> input, output;
  int position = 0;
};

TEST(ListenMessage, DeltaFromTheEditorIsWhatTheBandChanges) {
  Instance mix, delta;
  mix.run(4);
  delta.run(4);
  EXPECT_EQ(delta.output, mix.output);
  // What the band panel sends: through the delegate call, as a message of the editor.
  const orvane::ListenMessage m{orvane::Listen::Delta, 0};
  delta.plug->SendArbitraryMsgFromUI(orvane::kListenTag, -1, sizeof m, &m);
  mix.run(8);
  delta.run(8);
  // The listened signal fades in over 5 ms from the next block, then is all that is heard.
  const int from = 4 * 256 + 240;
  for (size_t i = from; i < mix.output.size(); ++i)
    ASSERT_NEAR(delta.output[i], mix.output[i] - mix.input[i], 1e-12) << i;
  // Off again: back to the mix after the fade.
  EXPECT_TRUE(delta.listen(orvane::Listen::Off, 0));
  mix.run(4);
  delta.run(4);
  for (size_t i = 12 * 256 + 240; i < mix.output.size(); ++i)
    ASSERT_NEAR(delta.output[i], mix.output[i], 1e-12) << i;
}

TEST(ListenMessage, AMalformedMessageChangesNothing) {
  Instance mix, probe;
  struct Case {
    const char* what;
    int mode, band, size;
  };
  const Case cases[] = {
      {"band 16", orvane::Listen::Solo, 16, sizeof(orvane::ListenMessage)},
      {"negative band", orvane::Listen::Solo, -1, sizeof(orvane::ListenMessage)},
      {"mode 3", 3, 0, sizeof(orvane::ListenMessage)},
      {"negative mode", -1, 0, sizeof(orvane::ListenMessage)},
      {"short", orvane::Listen::Solo, 0, 4},
      {"long", orvane::Listen::Solo, 0, 12},
  };
  for (const Case& c : cases) EXPECT_FALSE(probe.listen(c.mode, c.band, c.size)) << c.what;
  EXPECT_FALSE(probe.plug->OnMessage(orvane::kListenTag, -1, sizeof(orvane::ListenMessage), nullptr));
  EXPECT_FALSE(probe.plug->OnMessage(orvane::kListenTag + 1, -1, 0, nullptr));
  mix.run(8);
  probe.run(8);
  EXPECT_EQ(probe.output, mix.output);
}

}  // namespace
