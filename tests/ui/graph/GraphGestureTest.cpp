/*
 * Drives the graph with synthetic mouse events and checks what reaches the host: which parameters
 * open and close a gesture, in what order, and with which values. The rig turns Hz and dB into
 * pixels, the graph handles the press, moves and release, and the delegate records the outcome.
 * Begins and ends go into its log, while written values are counted apart through sent() and
 * performs. Editor state such as the selected band is read from the background's model. A frame is
 * run after parameters or view settings change and before the next pointer event, so the graph
 * works from the new state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/GraphRig.h"
#include "ui/graph/Graph.h"

namespace {

using iplug::IMouseMod;
using orvane::BandField;
using orvane::BandType;
using orvane::paramOf;
using uitest::beginOf;
using uitest::endOf;
using uitest::GraphRig;

constexpr int kBand = 3;

struct Size {
  int w, h;
};
// Gain follows the pointer in proportion to the graph's height, so the expected values are worked
// out afresh for each window size.
const Size kSizes[] = {{1280, 720}, {800, 450}};

// Starts with band 3 as a Bell at 1 kHz, +6 dB, already drawn. The log is cleared last, so tests
// can compare the whole of it with the gestures they make themselves.
struct BellRig : GraphRig {
  explicit BellRig(Size size = {1280, 720}) : GraphRig(size.w, size.h) {
    setBand(kBand, BandType::Bell, 1000.0, 6.0);
    frame();
    clearLog();
  }
  orvane::ui::EditorModel& model() { return background()->state().model; }
  // Drags band 3's node by (dx, dy) in one pointer movement.
  void drag(float dx, float dy, bool shift = false) {
    // The node is looked up at its starting place, so this works only while the band still stands
    // at 1 kHz, +6 dB. The release comes at the point of the last move and adds no travel of its
    // own.
    const float x = xOf(1000.0), y = yOf(6.0);
    graphics.MouseDown(x, y);
    graphics.MouseMove(x + dx, y + dy, IMouseMod(true, false, shift));
    graphics.MouseUp(x + dx, y + dy);
  }
};

// Shift scales the drag by 0.1: 120 px across and 40 px up then count as 12 px and 4 px.
TEST(GraphGestures, ANodeDragHoldsFrequencyAndGainFromFirstMoveToRelease) {
  const struct {
    float dx, dy;
    bool shift;
  } cases[] = {{120, -40, false}, {-200, 60, false}, {120, -40, true}, {-30, 15, true}};
  for (const Size size : kSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ": " << c.dx << ", " << c.dy
                                      << (c.shift ? " shift" : ""));
      BellRig rig(size);
      const int freq = paramOf(kBand, BandField::Frequency);
      const int gain = paramOf(kBand, BandField::Gain);
      const float x = rig.xOf(1000.0), y = rig.yOf(6.0);
      rig.graphics.MouseDown(x, y);
      EXPECT_EQ(rig.model().selected, kBand);
      EXPECT_TRUE(rig.delegate.log.empty()) << "a press alone opens no gesture";
      const double k = c.shift ? 0.1 : 1.0;
      // The drag is split into two moves so that a begin repeated on the second one would show in
      // the log. Each move sends one frequency and one gain, which makes two values of each.
      rig.graphics.MouseMove(x + c.dx / 2, y + c.dy / 2, IMouseMod(true, false, c.shift));
      rig.graphics.MouseMove(x + c.dx, y + c.dy, IMouseMod(true, false, c.shift));
      EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{beginOf(freq), beginOf(gain)}));
      rig.graphics.MouseUp(x + c.dx, y + c.dy);
      EXPECT_EQ(rig.delegate.log,
                (std::vector<std::string>{beginOf(freq), beginOf(gain), endOf(freq), endOf(gain)}));
      EXPECT_EQ(rig.sent(freq).size(), 2u);
      EXPECT_EQ(rig.sent(gain).size(), 2u);
      // Each step moves the followed position by k times the pointer.
      const double expectedHz = rig.hzAt(rig.xOf(1000.0) + float(k * c.dx));
      // 12 dB take up 0.45 of the graph's height, and y grows downwards, hence the minus sign. A
      // move up by 0.045 of the height adds 1.2 dB, or 0.12 dB with Shift.
      const double expectedDb = 6.0 - 12.0 * (k * c.dy / rig.graph.h) / 0.45;
      EXPECT_NEAR(rig.value(kBand, BandField::Frequency) / expectedHz, 1.0, 1e-4);
      EXPECT_NEAR(rig.value(kBand, BandField::Gain), expectedDb, 1e-4);
      EXPECT_EQ(rig.model().pressed, -1);
      EXPECT_FALSE(rig.model().gestureBegun);
    }
  }
}

TEST(GraphGestures, WhatANodeDragEditsIsDecidedAtItsFirstMoveWhateverTheHostDoesToTheType) {
  const struct {
    int from, to;
  } cases[] = {{BandType::LowCut, BandType::Bell},
               {BandType::Notch, BandType::HighShelf},
               {BandType::Bell, BandType::LowCut},
               {BandType::Tilt, BandType::BandPass}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.from << " turned " << c.to << " mid-drag");
    GraphRig rig;
    rig.setBand(kBand, c.from, 1000.0, 4.0);
    rig.frame();
    rig.clearLog();
    const int type = paramOf(kBand, BandField::Type);
    const int freq = paramOf(kBand, BandField::Frequency);
    const int gain = paramOf(kBand, BandField::Gain);
    // The starting type alone decides whether the gain is followed; c.to plays no part in any
    // expectation below.
    const bool gainFollowed = orvane::isGainType(c.from);
    // A band whose type has no gain has its node on the 0 dB line, although its Gain parameter
    // still holds 4 dB, so the press has to go there.
    const float x = rig.xOf(1000.0), y = rig.yOf(gainFollowed ? 4.0 : 0.0);
    rig.graphics.MouseDown(x, y);
    rig.graphics.MouseMove(x + 10, y - 10, IMouseMod(true));
    // The type is set directly on the parameter, as a change from the host would be, after the
    // first move has opened the gestures. The editor itself must send no Type value.
    rig.param(kBand, BandField::Type).Set(c.to);
    rig.frame();
    rig.graphics.MouseMove(x + 20, y - 20, IMouseMod(true));
    rig.graphics.MouseMove(x + 30, y - 30, IMouseMod(true));
    rig.graphics.MouseUp(x + 30, y - 30);

    // The same map is handed to both checks, so their order matters: the sequence is walked first,
    // then whatever is still open is reported.
    std::map<int, bool> open;
    EXPECT_EQ(uitest::gestureFault(rig.delegate.sequence, 0, open), "");
    EXPECT_EQ(uitest::stillOpen(open), "");
    const std::vector<std::string> opened =
        gainFollowed ? std::vector<std::string>{beginOf(freq), beginOf(gain)}
                     : std::vector<std::string>{beginOf(freq)};
    // Only the head of the log is compared, as the ends follow the begins.
    EXPECT_EQ(std::vector<std::string>(rig.delegate.log.begin(),
                                       rig.delegate.log.begin() + opened.size()),
              opened);
    EXPECT_EQ(rig.sent(freq).size(), 3u);
    EXPECT_EQ(rig.sent(type).size(), 0u);
    // The gain a drag follows moves with the whole drag; one it does not follow stays put.
    EXPECT_EQ(rig.sent(gain).size(), gainFollowed ? 3u : 0u);
    // The pointer rose 30 px in all, 20 of them after the type changed, and all 30 count towards a
    // followed gain.
    EXPECT_NEAR(rig.value(kBand, BandField::Gain),
                gainFollowed ? 4.0 + 12.0 * (30.0 / rig.graph.h) / 0.45 : 4.0, 1e-4);
  }
}

TEST(GraphGestures, ADragStopsAtTheAxisEnds) {
  for (float dx : {-3000.0f, 3000.0f}) {
    BellRig rig;
    // 3000 px is more than the whole window's width, so either direction runs past the end of the
    // axis from 1 kHz.
    rig.drag(dx, 0);
    EXPECT_NEAR(rig.value(kBand, BandField::Frequency), dx < 0 ? 15.0 : 30000.0, 1e-6);
  }
}

// 1 kHz lies about 14.2 semitones above 440 Hz, so the band starts off the note grid and even the
// first value sent has to be snapped.
TEST(GraphGestures, WithNotesEverySentFrequencyIsASemitone) {
  BellRig rig;
  rig.view.notes = true;
  rig.frame();
  const int freq = paramOf(kBand, BandField::Frequency);
  const float x = rig.xOf(1000.0), y = rig.yOf(6.0);
  rig.graphics.MouseDown(x, y);
  // One step of 1.5 px is less than a semitone. Were each step to start again from the snapped
  // frequency, it would round back to the same note and the drag would never leave it.
  for (int i = 1; i <= 30; ++i) rig.graphics.MouseMove(x + 1.5f * i, y, IMouseMod(true));
  rig.graphics.MouseUp(x + 45, y);
  const std::vector<double> sent = rig.sent(freq);
  // A value goes out for every move, even when it snaps to the same note as the one before.
  ASSERT_EQ(sent.size(), 30u);
  for (double hz : sent) {
    const double n = 12.0 * std::log2(hz / 440.0);
    EXPECT_NEAR(n, std::round(n), 1e-6) << hz;
  }
  // Small moves accumulate: the drag went several semitones up, not nowhere.
  EXPECT_GT(sent.back(), 1000.0 * std::pow(2.0, 3.0 / 12.0));
}

TEST(GraphGestures, AltClickSwitchesABandWithoutSelectingIt) {
  BellRig rig;
  const int active = paramOf(kBand, BandField::Active);
  // The first click turns the band off and the second turns it on again, which also shows that the
  // node of an inactive band can still be hit.
  for (double expected : {0.0, 1.0}) {
    rig.graphics.Click(rig.xOf(1000.0), rig.yOf(6.0), IMouseMod(true, false, false, false, true));
    rig.frame();
    EXPECT_EQ(rig.value(kBand, BandField::Active), expected);
    EXPECT_EQ(rig.model().selected, -1);
  }
  EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{beginOf(active), endOf(active),
                                                        beginOf(active), endOf(active)}));
}

// The cases straddle the type limits at 100, 250, 8000 and 14000 Hz. They keep a little away from
// them because the frequency passes through a float pixel position: at 250.05 Hz the allowed error
// is about 0.0025 Hz, well inside the 0.05 Hz margin.
TEST(GraphGestures, ADoubleClickCreatesTheBandItsFrequencyCallsFor) {
  const struct {
    double hz;
    int type;
  } cases[] = {
      {99.0, BandType::LowCut},       {100.05, BandType::LowShelf}, {249.9, BandType::LowShelf},
      {250.05, BandType::Bell},       {7999.0, BandType::Bell},     {8000.5, BandType::HighShelf},
      {13999.0, BandType::HighShelf}, {14000.5, BandType::HighCut},
  };
  for (const Size size : kSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ": " << c.hz << " Hz");
      GraphRig rig(size.w, size.h);
      rig.frame();
      const float x = rig.xOf(c.hz), y = rig.yOf(4.5);
      rig.graphics.Click(x, y);
      rig.graphics.Click(x, y);
      const int b = 0;  // the lowest band not in use
      EXPECT_NEAR(rig.value(b, BandField::Frequency) / c.hz, 1.0, 1e-5);
      EXPECT_EQ(rig.value(b, BandField::Type), c.type);
      EXPECT_EQ(rig.value(b, BandField::Active), 1.0);
      // This leans on the order of the type values: those up to HighShelf take the pointer's 4.5
      // dB, while the cuts come later and keep a gain of 0.
      const bool gain = c.type <= BandType::HighShelf;
      EXPECT_NEAR(rig.value(b, BandField::Gain), gain ? 4.5 : 0.0, 1e-4);
      // One batch: every begin, every value, every end, in the written order.
      std::vector<int> ids = {paramOf(b, BandField::Frequency), paramOf(b, BandField::Active)};
      // An unused band is already a Bell, so no Type is written for one. A click at 250.05 Hz
      // writes Frequency, Active and Gain; one at 99 Hz writes Frequency, Active and Type.
      if (c.type != BandType::Bell) ids.push_back(paramOf(b, BandField::Type));
      if (gain) ids.push_back(paramOf(b, BandField::Gain));
      std::vector<std::string> log;
      for (int id : ids) log.push_back(beginOf(id));
      for (int id : ids) log.push_back(endOf(id));
      EXPECT_EQ(rig.delegate.log, log);
      ASSERT_EQ(rig.delegate.performs.size(), ids.size());
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(rig.delegate.performs[i].id, ids[i]);
      EXPECT_EQ(rig.background()->state().model.selected, b);
    }
  }
}

TEST(GraphGestures, ADoubleClickWithEveryBandInUseCreatesNothing) {
  GraphRig rig;
  // The nodes stand at 30 to 480 Hz on 0 dB, well away from the clicks at 5 kHz, -8 dB, which
  // therefore land on empty space.
  for (int b = 0; b < 16; ++b) rig.setBand(b, BandType::Bell, 30.0 * (b + 1), 0.0);
  rig.frame();
  rig.clearLog();
  const float x = rig.xOf(5000.0), y = rig.yOf(-8.0);
  rig.graphics.Click(x, y);
  rig.graphics.Click(x, y);
  EXPECT_TRUE(rig.delegate.log.empty());
  // Nor is a ghost drawn for a band that cannot be made.
  rig.graphics.MouseMove(x, y);
  EXPECT_EQ(dynamic_cast<orvane::ui::Graph*>(rig.graphics.GetControlWithTag(1))->ghostStrength(),
            0.0f);
}

TEST(GraphGestures, OfTwoNodesOnOnePointTheSelectedWinsElseTheHigherBand) {
  GraphRig rig;
  rig.setBand(2, BandType::Bell, 1000.0, 6.0);
  rig.setBand(9, BandType::Bell, 1000.0, 6.0);
  rig.frame();
  orvane::ui::EditorModel& model = rig.background()->state().model;
  rig.graphics.Click(rig.xOf(1000.0), rig.yOf(6.0));
  EXPECT_EQ(model.selected, 9);
  // Band 2 would lose to band 9 on number alone, so the second click can only reach it through the
  // selection.
  model.selected = 2;
  rig.frame();
  rig.graphics.Click(rig.xOf(1000.0), rig.yOf(6.0));
  EXPECT_EQ(model.selected, 2);
}

TEST(GraphGestures, TheRangeHandleWritesRangeOnly) {
  BellRig rig;
  rig.param(kBand, BandField::Dynamics).Set(1.0);
  rig.param(kBand, BandField::Range).Set(-6.0);
  rig.background()->state().model.selected = kBand;
  rig.frame();
  const int range = paramOf(kBand, BandField::Range);
  // The handle sits at gain + Range, here 0 dB.
  const float x = rig.xOf(1000.0), y = rig.yOf(0.0);
  rig.graphics.MouseDown(x, y);
  // The move is diagonal on purpose: the 50 px sideways must leave the frequency alone, and the 30
  // px down lower Range at the same dB per pixel as a gain drag.
  rig.graphics.MouseMove(x + 50, y + 30, IMouseMod(true));
  rig.graphics.MouseUp(x + 50, y + 30);
  EXPECT_EQ(rig.delegate.log, (std::vector<std::string>{beginOf(range), endOf(range)}));
  for (const auto& p : rig.delegate.performs) EXPECT_EQ(p.id, range);
  EXPECT_NEAR(rig.value(kBand, BandField::Range), -6.0 - 12.0 * (30.0 / rig.graph.h) / 0.45, 1e-4);
  EXPECT_EQ(rig.value(kBand, BandField::Frequency), 1000.0);
  EXPECT_EQ(rig.value(kBand, BandField::Gain), 6.0);
}

TEST(GraphGestures, TheWheelShapesQOrStepsASlope) {
  BellRig rig;
  rig.setBand(5, BandType::HighCut, 12000.0, 0.0);
  rig.frame();
  const float x = rig.xOf(1000.0), y = rig.yOf(6.0);
  // Q is multiplied by 2 to the power of amount / 6. From 1, a step of +1 gives about 1.12, and -3
  // after that gives 2^(-2/6), about 0.79.
  rig.graphics.Wheel(x, y, 1.0f);
  EXPECT_NEAR(rig.value(kBand, BandField::Q), std::pow(2.0, 1.0 / 6.0), 1e-9);
  rig.graphics.Wheel(x, y, -3.0f, IMouseMod(false, false, true));  // Shift changes nothing
  EXPECT_NEAR(rig.value(kBand, BandField::Q), std::pow(2.0, -2.0 / 6.0), 1e-9);

  // A cut steps one table entry per event, whatever the amount.
  const double slope = rig.value(5, BandField::Slope);
  rig.graphics.Wheel(rig.xOf(12000.0), rig.yOf(0.0), 5.0f);
  EXPECT_EQ(rig.value(5, BandField::Slope), slope + 1);
  rig.graphics.Wheel(rig.xOf(12000.0), rig.yOf(0.0), -0.5f);
  EXPECT_EQ(rig.value(5, BandField::Slope), slope);

  // Over empty space the selected band; with none selected, nothing. (High up: the selected
  // band's panel stands at the bottom of the graph.)
  rig.graphics.Wheel(rig.xOf(100.0), rig.yOf(9.0), 6.0f);
  EXPECT_NEAR(rig.value(kBand, BandField::Q), std::pow(2.0, -2.0 / 6.0), 1e-9);
  // The click selects band 3, so the same wheel event that did nothing before now acts on it: +6
  // doubles Q from 2^(-2/6) to 2^(4/6).
  rig.graphics.Click(rig.xOf(1000.0), rig.yOf(6.0));
  rig.frame();
  rig.graphics.Wheel(rig.xOf(100.0), rig.yOf(9.0), 6.0f);
  EXPECT_NEAR(rig.value(kBand, BandField::Q), std::pow(2.0, 4.0 / 6.0), 1e-9);

  // Not while a drag holds its gestures.
  rig.graphics.MouseDown(x, y);
  // A press alone opens no gesture, so this move is needed before the wheel is tried.
  rig.graphics.MouseMove(x + 5, y, IMouseMod(true));
  const double q = rig.value(kBand, BandField::Q);
  rig.graphics.Wheel(x + 5, y, 1.0f);
  EXPECT_EQ(rig.value(kBand, BandField::Q), q);
  rig.graphics.MouseUp(x + 5, y);
}

}  // namespace
