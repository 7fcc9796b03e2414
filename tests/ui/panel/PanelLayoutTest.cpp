// The band panel's geometry and hit test on their own: rectangles from the unit table (units
// times the scale, from the panel's corner) and the one-row panel's equal gaps.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/panel/PanelLayout.h"

namespace {

using orvane::ui::panelLayout;
using orvane::ui::Part;
using orvane::ui::partAt;
namespace panelrect = orvane::ui::panelrect;

constexpr float kS = 0.828f, kX = 183.14f, kY = 525.636f;

struct Unit {
  float x, y;
};

TEST(PanelLayout, TheFullPanelsPartsSitWhereTheUnitTableSays) {
  const auto l = panelLayout(kS, true, false, kX, kY);
  EXPECT_NEAR(l.rects[panelrect::kBody].w, 819.72f, 1e-3);
  EXPECT_NEAR(l.rects[panelrect::kBody].h, 176.364f, 1e-3);
  EXPECT_EQ(l.rects[panelrect::kMeterBox].w,
            0.f);  // the one-row meter box is the full panel's ring
  const struct {
    Unit at;
    Part part;
  } cases[] = {
      {{24, 25}, Part::Power},
      {{990 - 24, 25}, Part::Remove},
      {{990 - 24, 189}, Part::Chevron},
      {{93, 107}, Part::Freq},
      {{215, 55}, Part::Gain},
      {{215, 159}, Part::Q},
      {{325, 39}, Part::Type},
      {{325, 77}, Part::Place},
      {{325, 115}, Part::Solo},
      {{325, 153}, Part::Delta},
      {{424, 96}, Part::Slope},
      {{487, 25}, Part::Dyn},
      {{602, 55}, Part::Range},
      {{602, 159}, Part::Ratio},
      {{725, 107}, Part::Threshold},
      {{878, 55}, Part::Attack},
      {{878, 159}, Part::Release},
      {{700, 196}, Part::Sidechain},
      {{300, 190}, Part::None},
      {{20, 60}, Part::Freq},
      {{19.9f, 60}, Part::None},
      {{166, 107}, Part::None},  // right edge of FREQ is outside
      // The gain-reduction ring around THRESH (centre 725, 107): radius 75 to 107, 32 to 148 deg.
      {{725 + 90, 107}, Part::Meter},
      {{725 + 90 * std::sin(0.6f), 107 - 90 * std::cos(0.6f)}, Part::Meter},  // 34 deg
      {{725 + 90 * std::sin(0.5f), 107 - 90 * std::cos(0.5f)}, Part::None},   // 29 deg
      {{725 + 108, 107}, Part::None},
      {{725 + 10, 107 - 85}, Part::Meter},  // the readout box above the knob
  };
  for (const auto& c : cases) {
    const float x = kX + c.at.x * kS, y = kY + c.at.y * kS;
    EXPECT_EQ(partAt(l, x, y), c.part) << c.at.x << ", " << c.at.y;
  }
  // Without dynamics the section is gone and its points are the body (or outside).
  const auto plain = panelLayout(kS, false, false, kX, kY);
  EXPECT_NEAR(plain.rects[panelrect::kBody].w, 512 * kS, 1e-3);
  EXPECT_EQ(partAt(plain, kX + 487 * kS, kY + 25 * kS), Part::Remove);  // W - 39 = 473
  EXPECT_EQ(partAt(plain, kX + 470 * kS, kY + 100 * kS), Part::None);
  EXPECT_EQ(plain.rects[panelrect::kNumberTab].x, kX + 214 * kS);
}

TEST(PanelLayout, TheOneRowPanelSpacesItsPartsWithEqualGaps) {
  const struct {
    bool dynamics;
    float gap;
  } kinds[] = {{true, 188.f / 17}, {false, 84.f / 9}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.dynamics);
    const auto l = panelLayout(1.f, k.dynamics, true, 0, 0);
    const float g = k.gap;
    EXPECT_EQ(l.rects[panelrect::kBody].h, 78.f);
    // In row order: power, FREQ, GAIN, Q, TYPE, PLACE, SOLO, DELTA, SLOPE, then the dynamics
    // section (DYN, RANGE, RATIO, THRESH, meter, ATTACK, RELEASE, SIDECH) and the chevron column.
    using namespace panelrect;
    std::vector<int> row = {kPowerButton, kFreqKnob,   kGainKnob,    kQKnob,        kTypeField,
                            kPlaceField,  kSoloButton, kDeltaButton, kSlopeSelector};
    if (k.dynamics)
      row.insert(row.end(), {kDynButton, kRangeKnob, kRatioKnob, kThresholdKnob, kMeterBox,
                             kAttackKnob, kReleaseKnob, kSidechainSwitch});
    row.push_back(kRemoveButton);
    for (size_t i = 1; i < row.size(); ++i) {
      const auto& a = l.rects[row[i - 1]];
      const auto& b = l.rects[row[i]];
      EXPECT_NEAR(b.x - (a.x + a.w), g, 1e-3) << "between rect " << row[i - 1] << " and " << row[i];
    }
    const auto& freq = l.rects[panelrect::kFreqKnob];
    EXPECT_EQ(partAt(l, freq.x + 1, freq.y + 1), Part::Freq);
    EXPECT_EQ(l.rects[panelrect::kRangeCaption].w, 0.f);
  }
  // The meter box takes its edges; the ring test is the full panel's alone.
  const auto l = panelLayout(1.f, true, true, 0, 0);
  const auto& m = l.rects[panelrect::kMeterBox];
  EXPECT_EQ(partAt(l, m.x + m.w, m.y + m.h), Part::Meter);
  EXPECT_EQ(partAt(l, m.x + m.w + 0.5f, m.y), Part::None);
}

}  // namespace
