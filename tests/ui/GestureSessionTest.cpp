// Long seeded sessions of pointer, wheel and key events over the whole editor, mixed with
// frames, host changes of the bands and window resizes, judged only by what the host receives:
// every gesture that begins ends exactly once, values arrive only inside a gesture, and none
// is left open by a release or by closing the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "tests/ui/GraphRig.h"
#include "ui/StoredLayout.h"

namespace {

using iplug::IKeyPress;
using iplug::IMouseMod;
using orvane::BandField;
using orvane::paramOf;
using uitest::gestureFault;
using uitest::stillOpen;

TEST(GestureSessions, EveryGestureEndsOnceWhateverTheUserAndTheHostDo) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto uniform = [&random](float lo, float hi) {
      return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };

    uitest::EditorRig rig;
    rig.open();
    auto& g = rig.graphics;
    // A few bands in use, of several types, so that nodes, the panel and its parts are hit.
    for (int b = 0; b < 6; ++b) {
      rig.delegate.params[paramOf(b, BandField::Active)].Set(1.0);
      rig.delegate.params[paramOf(b, BandField::Type)].Set(double(b));
      rig.delegate.params[paramOf(b, BandField::Frequency)].Set(60.0 * std::pow(3.0, b));
      rig.delegate.params[paramOf(b, BandField::Gain)].Set(b % 2 ? 6.0 : -6.0);
      rig.delegate.params[paramOf(b, BandField::Dynamics)].Set(b % 2 ? 1.0 : 0.0);
    }
    g.StepFrame(400);

    // The panel, its readout and its menu are attached last; pop-up lists come later.
    const int panelIndex = g.NControls() - 3;
    // Where the user aims: a band's node (from the axis formulas, at warp 0 and 12 dB), the
    // band panel while it shows, or anywhere.
    auto aim = [&](float& ax, float& ay) {
      const float W = float(g.Width()), H = float(g.Height());
      const int where = std::uniform_int_distribution<int>(0, 9)(random);
      const iplug::igraphics::IControl* panel = g.GetControl(panelIndex);
      if (where < 5) {
        const int b = std::uniform_int_distribution<int>(0, 5)(random);
        const orvane::ui::Rect graph = orvane::ui::computeLayout(W, H).graph;
        const double gain = rig.delegate.params[paramOf(b, BandField::Gain)].Value();
        const double hz = rig.delegate.params[paramOf(b, BandField::Frequency)].Value();
        ax = float(graph.x + uitest::axisT(hz) * graph.w) + uniform(-5, 5);
        ay = float(graph.y + (0.5 - 0.45 * gain / 12.0) * graph.h) + uniform(-5, 5);
      } else if (where < 9 && !panel->IsHidden()) {
        const auto& r = panel->GetRECT();
        ax = uniform(r.L, r.R);
        ay = uniform(r.T, r.B);
      } else {
        ax = uniform(0, W);
        ay = uniform(0, H);
      }
    };

    std::map<int, bool> open;
    size_t checked = 0;
    bool down = false;
    float x = 0, y = 0;
    for (int event = 0; event < 500; ++event) {
      const float W = float(g.Width()), H = float(g.Height());
      const int what = std::uniform_int_distribution<int>(0, 99)(random);
      IMouseMod mod(true, false, chance(0.2), false, chance(0.05));
      if (what < 18) {
        if (!down) {
          aim(x, y);
          g.MouseDown(x, y, mod);
          down = true;
        }
      } else if (what < 50) {
        x = std::clamp(x + uniform(-40, 40), 0.f, W - 1);
        y = std::clamp(y + uniform(-40, 40), 0.f, H - 1);
        g.MouseMove(x, y, down ? mod : IMouseMod());
      } else if (what < 64) {
        if (down) {
          g.MouseUp(x, y, mod);
          down = false;
        }
      } else if (what < 72) {
        float wx, wy;
        aim(wx, wy);
        g.Wheel(wx, wy, uniform(-3, 3));
      } else if (what < 73) {
        g.KeyDown(IKeyPress("", chance(0.5) ? iplug::kVK_DELETE : iplug::kVK_BACK));
      } else if (what < 75) {
        g.TypeText("2\r");
      } else if (what < 77) {
        // The host switches a band on or off, or changes its type.
        const int b = std::uniform_int_distribution<int>(0, 7)(random);
        if (chance(0.5))
          rig.delegate.params[paramOf(b, BandField::Active)].Set(chance(0.5) ? 1.0 : 0.0);
        else
          rig.delegate.params[paramOf(b, BandField::Type)].Set(
              double(std::uniform_int_distribution<int>(0, 7)(random)));
      } else if (what < 78) {
        g.Resize(int(uniform(800, 1600)), int(uniform(450, 900)));
      } else {
        g.StepFrame(uniform(5, 400));
      }
      const std::string fault = gestureFault(rig.delegate.sequence, checked, open);
      checked = rig.delegate.sequence.size();
      ASSERT_EQ(fault, "") << "after event " << event << " (kind " << what << ")";
      if (!down && !g.GetCapturedControl()) {
        ASSERT_EQ(stillOpen(open), "") << "released, after event " << event;
      }
    }
    g.CloseWindow();
    ASSERT_EQ(gestureFault(rig.delegate.sequence, checked, open), "") << "closing";
    EXPECT_EQ(stillOpen(open), "") << "after closing";
  }
}

}  // namespace
