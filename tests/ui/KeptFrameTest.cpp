// The editor's frames repaint only what changed into a frame they keep: after every frame of
// a session (parameter changes, the meter, the analyser on noise, a pop-up, drags, a panel, a
// text field) the kept frame must equal a full redraw of the same state, pixel for pixel; and
// the meter moving alone repaints its own rectangle and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Noise.h"
#include "tests/ui/EditorRig.h"
#include "ui/graph/Graph.h"
#include "ui/PopupList.h"
#include "ui/StoredLayout.h"

namespace {

using iplug::igraphics::IRECT;
using orvane::paramOf;

// Where two frames of the same size first differ, and how many pixels do; "" when equal.
std::string difference(const std::vector<uint8_t>& kept, const std::vector<uint8_t>& full,
                       int width) {
  if (kept.size() != full.size()) return "sizes differ";
  size_t first = kept.size(), count = 0;
  for (size_t i = 0; i < kept.size(); i += 4) {
    if (std::equal(&kept[i], &kept[i] + 4, &full[i])) continue;
    if (first == kept.size()) first = i;
    ++count;
  }
  if (!count) return "";
  const int x = int(first / 4) % width, y = int(first / 4) / width;
  char text[160];
  std::snprintf(text, sizeof text,
                "%zu pixels differ, the first at (%d, %d): kept %d %d %d, full %d %d %d", count, x,
                y, kept[first], kept[first + 1], kept[first + 2], full[first], full[first + 1],
                full[first + 2]);
  return text;
}

struct KeptFrameRig : uitest::EditorRig {
  KeptFrameRig() {
    ring.openForEditor();
    open();
  }
  orvane::ui::Graph& graph() {
    return *dynamic_cast<orvane::ui::Graph*>(graphics.GetControlWithTag(1));
  }
  void set(int id, double value) { delegate.params[id].Set(value); }
  // A frame's worth of noise at 44.1 kHz through the analyser's ring, as the audio thread plays it.
  void play(double amplitude) {
    std::vector<double> a(735), b(735);
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = amplitude * noise.bipolar();
    const double* in[2] = {a.data(), b.data()};
    double* out[2] = {a.data(), b.data()};
    ring.publish(out, ring.capture(in, in, int(a.size())), false);
  }
  // As play, with three tones over faint noise: narrow peaks, steep on both sides.
  void playTones(double amplitude) {
    std::vector<double> a(735), b(735);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = b[i] = 0.001 * noise.bipolar() +
                    amplitude * (std::sin(phase * 210.0) + std::sin(phase * 1130.0) +
                                 std::sin(phase * 5200.0));
      phase += 2.0 * 3.14159265358979 / 44100.0;
    }
    const double* in[2] = {a.data(), b.data()};
    double* out[2] = {a.data(), b.data()};
    ring.publish(out, ring.capture(in, in, int(a.size())), false);
  }
  orvane::test::Noise noise{7};
  double phase = 0.0;
};

TEST(KeptFrame, EqualsAFullRedrawAfterEveryFrameOfASession) {
  KeptFrameRig rig;
  auto& g = rig.graphics;
  ASSERT_TRUE(g.IsValid());
  // Three bands in use: a low cut, a bell with dynamics, a high shelf.
  for (auto [id, v] : std::vector<std::pair<int, double>>{{paramOf(0, 0), 1},
                                                          {paramOf(0, 1), 3},
                                                          {paramOf(0, 2), 60},
                                                          {paramOf(1, 0), 1},
                                                          {paramOf(1, 2), 900},
                                                          {paramOf(1, 3), 5},
                                                          {paramOf(1, 7), 1},
                                                          {paramOf(2, 0), 1},
                                                          {paramOf(2, 1), 2},
                                                          {paramOf(2, 2), 7000},
                                                          {paramOf(2, 3), -4}})
    rig.set(id, v);

  int frames = 0, partial = 0;
  std::string where;
  // Steps the editor by one 60 Hz frame with noise (or silence) playing, then compares.
  auto frame = [&](const std::string& step, double amplitude = 0.3) {
    rig.play(amplitude);
    if (amplitude > 0.0) {
      rig.processor->meter.left.store(float(amplitude * (0.5 + 0.5 * rig.noise.unit())));
      rig.processor->meter.right.store(float(amplitude * rig.noise.unit()));
    }
    if (!g.StepFrame()) return;
    ++frames;
    const std::vector<IRECT>& damage = g.GetFrameDamage();
    if (!(damage.size() == 1 && damage[0] == g.GetBounds())) ++partial;
    const std::string d = difference(g.ReadPixels(), g.ReadFullRedraw(), g.Width());
    EXPECT_EQ(d, "") << step;
  };
  auto frames_ = [&](const std::string& step, int n, double amplitude = 0.3) {
    for (int i = 0; i < n; ++i) frame(step + " #" + std::to_string(i), amplitude);
  };

  frames_("noise through the analyser and the meter", 12);
  rig.set(paramOf(1, 2), 1400);
  rig.set(paramOf(3, 0), 1);
  frames_("parameters changed by the host", 3);
  rig.set(orvane::ParamIndex::PhaseMode, 1);
  rig.set(orvane::ParamIndex::AutoGain, 1);
  frames_("phase mode and auto gain", 3);

  // Hover over a node (its readout), then drag it, the readout following.
  const orvane::ui::NodePoint node = rig.graph().nodeCentre(1);
  g.MouseMove(node.x, node.y);
  frames_("hovering band 2's node", 3);
  g.MouseDown(node.x, node.y, uitest::left());
  for (int i = 1; i <= 6; ++i) {
    g.MouseMove(node.x + 9.f * float(i), node.y - 4.f * float(i), uitest::left());
    frame("dragging band 2 #" + std::to_string(i));
  }
  g.MouseUp(node.x + 54.f, node.y - 24.f);
  frames_("released, the panel sliding in", 20);

  // The panel's TYPE list (the panel's field at (271, 25) units, 108 x 28) opens, is hovered
  // and closes on a press beside it.
  const IRECT panel = g.GetControl(g.NControls() - 3)->GetRECT();
  const float s = panel.W() / 990.f;
  g.Click(panel.L + 325.f * s, panel.T + 39.f * s);
  frames_("type list open", 2);
  const orvane::ui::PopupList::List* list = nullptr;
  for (int i = 0; i < g.NControls() && !list; ++i)
    if (const auto* p = dynamic_cast<const orvane::ui::PopupList*>(g.GetControl(i)))
      if (!p->IsHidden() && p->rootList().rows) list = &p->rootList();
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 4; ++i) {
    g.MouseMove(list->x + 30.f, list->y + (17.f + 27.f * float(i)) * s);
    frame("type list hovered #" + std::to_string(i));
  }
  g.Click(1100, 100);
  frames_("type list closed", 2);

  // The preset menu opens, is hovered, and closes on a click beside it.
  g.Click(779, 15);
  frames_("preset menu open", 2);
  for (int i = 0; i < 5; ++i) {
    g.MouseMove(760.f, 60.f + 22.f * float(i));
    frame("preset menu hovered #" + std::to_string(i));
  }
  g.Click(300, 400);
  frames_("preset menu closed", 3);

  // WET dragged down, then its value typed.
  const float wetX = 1192.f + 41.f, wetY = 38.f + 38.f;
  g.MouseDown(wetX, wetY + 20.f, uitest::left());
  for (int i = 1; i <= 4; ++i) {
    g.MouseMove(wetX, wetY + 20.f + 6.f * float(i), uitest::left());
    frame("dragging WET #" + std::to_string(i));
  }
  g.MouseUp(wetX, wetY + 44.f);
  frames_("WET released", 2);
  g.Click(wetX, wetY - 12.f);
  g.AdvanceTimeMs(300);
  frames_("WET's field open", 2);
  g.TypeText("75");
  frames_("typed into WET's field", 2);
  g.KeyDown(iplug::IKeyPress("", iplug::kVK_RETURN));
  frames_("WET's field committed", 2);

  // The band deselected by a click on empty graph, the host moving a band meanwhile; silence.
  g.MouseMove(600, 200);
  g.Click(600, 200);
  rig.set(paramOf(2, 3), 3);
  frames_("deselected, silence", 30, 0.0);

  EXPECT_GT(frames, 60);
  EXPECT_GT(partial, frames / 2) << "most frames repaint only part of the window";
}

TEST(KeptFrame, TheMeterMovingAloneRepaintsItsOwnRectangle) {
  KeptFrameRig rig;
  auto& g = rig.graphics;
  ASSERT_TRUE(g.IsValid());
  // Until nothing moves any more (the first frames draw everything).
  for (int i = 0; i < 10 && g.StepFrame(); ++i) {
  }
  ASSERT_FALSE(g.StepFrame());
  const std::vector<uint8_t> before = g.ReadPixels();

  rig.processor->meter.left.store(0.5f);
  rig.processor->meter.right.store(0.25f);
  ASSERT_TRUE(g.StepFrame());
  // The meter's rectangle at 1280 x 720: (W - 88, 198) to (W - 6, H - 142).
  const IRECT meter(1192, 198, 1274, 578);
  ASSERT_EQ(g.GetControlWithTag(orvane::ui::tag::kMeter)->GetRECT(), meter);
  EXPECT_EQ(g.GetFrameDamage(), std::vector<IRECT>{meter});

  const std::vector<uint8_t> after = g.ReadPixels();
  int inside = 0, outside = 0;
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      const size_t i = (size_t(y) * size_t(g.Width()) + size_t(x)) * 4;
      if (std::equal(&after[i], &after[i] + 4, &before[i])) continue;
      (meter.Contains(float(x), float(y)) ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 100) << "the bars rose";
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(difference(after, g.ReadFullRedraw(), g.Width()), "");
}

TEST(KeptFrame, AnAnalyserTickRepaintsAroundTheSpectraAloneAndStillEqualsAFullRedraw) {
  KeptFrameRig rig;
  auto& g = rig.graphics;
  ASSERT_TRUE(g.IsValid());
  const IRECT graph = rig.graph().GetRECT();
  const float graphArea = graph.W() * graph.H();
  struct Signal {
    const char* what;
    bool tones, peakHold;
    double amplitude;
  } signals[] = {
      {"quiet noise", false, false, 0.002},
      {"loud noise", false, false, 0.5},
      {"tones, peaks held", true, true, 0.2},
      {"quiet tones", true, true, 0.002},
      {"silence, the peaks falling", false, true, 0.0},
  };
  // The meter is left alone: after the first frames only the analyser changes.
  for (int i = 0; i < 10; ++i) rig.play(0.002), g.StepFrame();
  int masked = 0;
  for (const Signal& signal : signals) {
    SCOPED_TRACE(signal.what);
    orvane::analyzer::Settings settings = rig.view.analyzerSettings();
    settings.peakHold = signal.peakHold;
    rig.view.setAnalyzer(settings);
    double share = 0.0;
    int drawn = 0, settled = 0;
    for (int i = 0; i < 60; ++i) {
      if (signal.tones)
        rig.playTones(signal.amplitude);
      else
        rig.play(signal.amplitude);
      const std::vector<uint8_t> before = g.ReadPixels();
      if (!g.StepFrame()) continue;
      const std::vector<uint8_t> after = g.ReadPixels();
      EXPECT_EQ(difference(after, g.ReadFullRedraw(), g.Width()), "") << "frame " << i;
      const std::vector<IRECT>& repainted = g.GetFrameRepainted();
      int outside = 0;
      for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
          const size_t k = (size_t(y) * size_t(g.Width()) + size_t(x)) * 4;
          if (std::equal(&after[k], &after[k] + 4, &before[k])) continue;
          bool inside = false;
          for (const IRECT& r : repainted) inside = inside || r.Contains(float(x), float(y));
          if (!inside) ++outside;
        }
      EXPECT_EQ(outside, 0) << "frame " << i << ": a pixel changed outside what was repainted";
      float area = 0.f;
      for (const IRECT& r : repainted) {
        EXPECT_FALSE(r.Intersect(graph).Empty());
        area += r.W() * r.H();
      }
      if (repainted != g.GetFrameDamage()) ++masked;
      ++drawn;
      if (i >= 30) share += double(area / graphArea), ++settled;
    }
    EXPECT_GT(drawn, 20);
    // Once noise's spectra have settled they move a little each tick (held peaks, falling,
    // move everywhere).
    if (signal.amplitude > 0.0 && !signal.peakHold) {
      EXPECT_LT(share / double(std::max(settled, 1)), 0.2) << "of the graph repainted per frame";
    }
  }
  EXPECT_GT(masked, 40) << "most frames repaint parts of the graph, not a box over them";
}

}  // namespace
