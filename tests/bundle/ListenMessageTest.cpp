// The listen message as the editor's band panel sends it through the editor delegate: it
// turns the plug-in's output into the listened band, and a malformed one changes nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ListenInstance.h"
#include "TestHost.h"
#include "bundle/OrvaneEQ.h"
#include "dsp/Listener.h"

namespace {

using namespace Steinberg;
using orvane::host::ListenInstance;

TEST(ListenMessage, DeltaFromTheEditorIsWhatTheBandChanges) {
  ListenInstance mix, delta;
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
  ListenInstance mix, probe;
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
  EXPECT_FALSE(
      probe.plug->OnMessage(orvane::kListenTag, -1, sizeof(orvane::ListenMessage), nullptr));
  EXPECT_FALSE(probe.plug->OnMessage(orvane::kListenTag + 1, -1, 0, nullptr));
  mix.run(8);
  probe.run(8);
  EXPECT_EQ(probe.output, mix.output);
}

}  // namespace
