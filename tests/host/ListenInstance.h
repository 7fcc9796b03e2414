#pragma once
// The plug-in object itself, in this process, driven through its VST3 interfaces: the
// reference that listening reached from an editor is compared with.

#include <gtest/gtest.h>

#include <vector>

#include "TestHost.h"
#include "bundle/OrvaneEQ.h"

namespace orvane::host {

namespace Vst = Steinberg::Vst;
using Steinberg::kResultOk;

// With band 0 a Bell of +9 dB at 1 kHz, at 48 kHz in blocks of 256.
class ListenInstance {
 public:
  ListenInstance() : plug(new OrvaneEQ(iplug::InstanceInfo())) {
    EXPECT_EQ(plug->initialize(&context), kResultOk);
    set(orvane::paramOf(0, orvane::BandField::Active), 1);
    set(orvane::paramOf(0, orvane::BandField::Frequency), 1000);
    set(orvane::paramOf(0, orvane::BandField::Gain), 9);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 256, 48000};
    EXPECT_EQ(plug->setupProcessing(setup), kResultOk);
    EXPECT_EQ(plug->setActive(true), kResultOk);
    EXPECT_EQ(plug->setProcessing(true), kResultOk);
  }
  ~ListenInstance() {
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

}  // namespace orvane::host
