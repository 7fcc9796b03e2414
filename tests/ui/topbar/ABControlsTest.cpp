// The A/B buttons as a user presses them (toggle at x 886, 44 wide; copy at 932, 48 wide; both
// from y 3.5, 24 high in a 1280 x 720 window), with the host's view of every write.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/EditorRig.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Params.h"

namespace {

using namespace uitest;
using iplug::igraphics::IColor;
using orvane::BandField;
using orvane::ParamIndex;
using orvane::paramOf;
using orvane::state::PresetRef;

constexpr float kToggleX = 886 + 22;
constexpr float kCopyX = 932 + 24;
constexpr float kBarY = 15.5f;

struct AB : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(rig.graphics.IsValid());
    rig.open();
    // As the plug-in starts: "Default" loaded and also in the hidden slot.
    const auto& preset =
        orvane::presets::factory()[size_t(orvane::presets::findFactory("Default"))];
    rig.presets.load({1, "Default"}, preset.values);
    rig.presets.copyAB();
    rig.graphics.StepFrame();
    clear();
  }
  void clear() {
    rig.delegate.log.clear();
    rig.delegate.performs.clear();
    rig.projectDirtied = 0;
  }
  void hostSets(int id, double value) { rig.delegate.params[id].Set(value); }
  double value(int id) const { return rig.delegate.params[id].Value(); }
  std::set<int> performedIds() const {
    std::set<int> ids;
    for (const auto& p : rig.delegate.performs) ids.insert(p.id);
    return ids;
  }
  // One batch: every begin, then every value, then every end.
  void expectOneBatch() const {
    const auto& log = rig.delegate.log;
    const size_t n = rig.delegate.performs.size();
    ASSERT_EQ(log.size(), 2 * n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(log[i], "begin " + std::to_string(rig.delegate.performs[i].id));
      EXPECT_EQ(log[n + i], "end " + std::to_string(rig.delegate.performs[i].id));
    }
  }
  PresetRef current() const { return rig.presets.current.ref(); }
  // How many white pixels lie in a column range of the bar's items row.
  int whitePixels(int x0, int x1) {
    int n = 0;
    for (int y = 4; y < 27; ++y)
      for (int x = x0; x < x1; ++x)
        if (rig.graphics.GetPixel(x, y) == IColor(255, 255, 255, 255)) ++n;
    return n;
  }
  std::vector<IColor> copyButtonPixels() {
    std::vector<IColor> px;
    for (int y = 4; y < 27; ++y)
      for (int x = 933; x < 979; ++x) px.push_back(rig.graphics.GetPixel(x, y));
    return px;
  }

  EditorRig rig;
};

TEST_F(AB, TwoTogglesRestoreEveryValueAndThePresetReference) {
  const int active = paramOf(0, BandField::Active);
  const int gain = paramOf(0, BandField::Gain);
  hostSets(active, 1.0);
  hostSets(gain, 6.0);
  hostSets(ParamIndex::OutputGain, -3.0);
  hostSets(ParamIndex::Bypass, 1.0);
  rig.presets.current.set({2, "Mine"}, {});
  const double gainSet = value(gain);

  rig.graphics.Click(kToggleX, kBarY);
  EXPECT_EQ(performedIds(), (std::set<int>{ParamIndex::OutputGain, active, gain}));
  expectOneBatch();
  EXPECT_EQ(current().kind, 1);
  EXPECT_EQ(current().name, "Default");
  EXPECT_DOUBLE_EQ(value(gain), rig.access.defaultOf(gain));
  EXPECT_DOUBLE_EQ(value(ParamIndex::Bypass), 1.0);
  EXPECT_FALSE(rig.presets.modified());  // compared with the preset as stored

  clear();
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kToggleX, kBarY);
  EXPECT_EQ(performedIds(), (std::set<int>{ParamIndex::OutputGain, active, gain}));
  expectOneBatch();
  EXPECT_EQ(current().kind, 2);
  EXPECT_EQ(current().name, "Mine");
  EXPECT_DOUBLE_EQ(value(gain), gainSet);
  EXPECT_DOUBLE_EQ(value(active), 1.0);
  EXPECT_DOUBLE_EQ(value(ParamIndex::OutputGain), -3.0);
  EXPECT_DOUBLE_EQ(value(ParamIndex::Bypass), 1.0);
}

TEST_F(AB, CopyThenToggleWritesNothingAndStillMarksTheProject) {
  hostSets(paramOf(3, BandField::Frequency), 2500.0);
  rig.graphics.SetAllControlsDirty();
  ASSERT_TRUE(rig.graphics.StepFrame());
  const std::vector<IColor> copyAtoB = copyButtonPixels();
  // A is live: its letter is the white one.
  EXPECT_GT(whitePixels(890, 904), 0);
  EXPECT_EQ(whitePixels(912, 926), 0);

  rig.graphics.Click(kCopyX, kBarY);
  EXPECT_EQ(rig.projectDirtied, 1);
  EXPECT_TRUE(rig.delegate.performs.empty());
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kToggleX, kBarY);
  EXPECT_TRUE(rig.delegate.performs.empty());
  EXPECT_TRUE(rig.delegate.log.empty());
  EXPECT_EQ(rig.projectDirtied, 2);

  // The buttons follow on the next frame: B is live, and the copy reads the other way.
  ASSERT_TRUE(rig.graphics.StepFrame());
  EXPECT_EQ(whitePixels(890, 904), 0);
  EXPECT_GT(whitePixels(912, 926), 0);
  EXPECT_NE(copyButtonPixels(), copyAtoB);
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kToggleX, kBarY);
  ASSERT_TRUE(rig.graphics.StepFrame());
  EXPECT_EQ(copyButtonPixels(), copyAtoB);
}

TEST_F(AB, ADoubleClickTogglesTwiceAndCopiesTwice) {
  const int q = paramOf(1, BandField::Q);
  hostSets(q, 4.0);
  rig.graphics.Click(kToggleX, kBarY);
  rig.graphics.AdvanceTimeMs(80);
  rig.graphics.Click(kToggleX, kBarY);
  EXPECT_DOUBLE_EQ(value(q), 4.0);
  EXPECT_EQ(rig.presets.slots.copy().showingB, false);
  ASSERT_EQ(rig.delegate.performs.size(), 2u);  // away and back

  clear();
  rig.graphics.AdvanceTimeMs(1000);
  rig.graphics.Click(kCopyX, kBarY);
  rig.graphics.AdvanceTimeMs(80);
  rig.graphics.Click(kCopyX, kBarY);
  EXPECT_EQ(rig.projectDirtied, 2);
}

}  // namespace
