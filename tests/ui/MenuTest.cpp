// The band panel's look of the pop-up list on its own: rows by their geometry (row i spans
// box.y + (4 + 27i)s to box.y + (31 + 27i)s, 4s in from the sides), picks and closing.

#include <gtest/gtest.h>

#include <vector>

#include "resources/Assets.h"
#include "tests/ui/EditorRig.h"
#include "ui/Palette.h"
#include "ui/PopupList.h"

namespace {

using iplug::IMouseMod;
using iplug::igraphics::IColor;
using iplug::igraphics::IRECT;
using orvane::ui::Icons;
using orvane::ui::MenuRow;
using orvane::ui::PopupList;

struct MenuRig {
  MenuRig() {
    g.LoadFont(orvane::ui::kFontRegular, orvane::assets::kInterRegular,
               int(orvane::assets::kInterRegularSize));
    g.EnableMouseOver(true);
    menu = new PopupList();
    g.AttachControl(under = new Recorder());
    g.AttachControl(menu);
  }
  // Rows "row" with their icons of a family, row 1 the present one, as the band panel opens it.
  void open(int count, float scale, float x, float y, Icons icons = Icons::Type) {
    std::vector<MenuRow> rows;
    for (int i = 0; i < count; ++i) {
      MenuRow row = orvane::ui::menuRow("row", i, true, i == 1);
      row.icons = icons;
      row.icon = i;
      rows.push_back(row);
    }
    menu->openAt(x, y, PopupList::bandLook(scale), rows,
                 [this](int row) { picked.push_back(row); });
  }
  int rowAt(float x, float y) const { return PopupList::rowAt(menu->rootList(), x, y); }
  struct Recorder : iplug::igraphics::IControl {
    Recorder() : IControl(IRECT(0, 0, 1280, 720)) {}
    void Draw(iplug::igraphics::IGraphics&) override {}
    void OnMouseDown(float, float, const IMouseMod&) override { ++presses; }
    int presses = 0;
  };
  uitest::Delegate delegate;
  iplug::igraphics::IGraphicsOffscreen g{&delegate, 1280, 720};
  PopupList* menu;
  Recorder* under;
  std::vector<int> picked;
};

TEST(BandMenu, RowsFollowTheirGeometryWithLeftAndTopEdgesInside) {
  MenuRig rig;
  rig.open(8, 0.828f, 300, 100);
  const float s = 0.828f;
  const struct {
    float x, y;
    int row;
  } cases[] = {
      {300 + 4 * s, 100 + 4 * s, 0},             // top-left corner of row 0
      {300 + 146 * s - 0.01f, 100 + 30 * s, 0},  // just inside its right edge
      {300 + 146 * s, 100 + 10 * s, -1},         // its right edge is outside
      {300 + 3 * s, 100 + 10 * s, -1},           // left of the rows
      {300 + 50, 100 + 31 * s, 1},               // row 1 starts where row 0 ends
      {300 + 50, 100 + (4 + 27 * 7) * s, 7},     // the last row
      {300 + 50, 100 + (31 + 27 * 7) * s, -1},   // below the last row
      {300 + 50, 100 + 2 * s, -1},               // the box's top padding
  };
  for (const auto& c : cases) EXPECT_EQ(rig.rowAt(c.x, c.y), c.row) << c.x << ", " << c.y;
  rig.open(0, 0.828f, 300, 100);
  EXPECT_EQ(rig.rowAt(300 + 50, 100 + 10 * s), -1);
}

TEST(BandMenu, APressPicksTheRowUnderItOrOnlyClosesAndNeverReachesBelow) {
  const struct {
    float x, y;
    bool leftButton;
    std::vector<int> picked;
  } cases[] = {
      {350, 100 + 4 + 27 * 2 + 10, true, {2}},
      {350, 100 + 4 + 27 + 10, true, {1}},      // the present row is picked again
      {900, 600, true, {}},                     // anywhere else on the editor
      {350, 100 + 2, true, {}},                 // the list's own padding
      {350, 100 + 4 + 27 * 2 + 10, false, {}},  // right button
  };
  for (const auto& c : cases) {
    MenuRig rig;
    rig.open(5, 1.f, 300, 100);
    rig.g.StepFrame();
    IMouseMod mod(c.leftButton, !c.leftButton);
    rig.g.MouseDown(c.x, c.y, mod);
    rig.g.MouseUp(c.x, c.y, mod);
    EXPECT_EQ(rig.picked, c.picked) << c.x << ", " << c.y;
    EXPECT_TRUE(rig.menu->IsHidden());
    EXPECT_EQ(rig.under->presses, 0);
    // Closed: the next press reaches the control underneath.
    rig.g.StepFrame(500);
    rig.g.Click(900, 600);
    EXPECT_EQ(rig.under->presses, 1);
  }
}

// Taller than the window, the list keeps 2 px inside it and the wheel moves its rows: two rows
// (36 px) a step, never past the last.
TEST(BandMenu, AListTallerThanTheWindowScrolls) {
  MenuRig rig;
  rig.open(30, 1.f, 300, 100);
  const PopupList::List& r = rig.menu->rootList();
  EXPECT_FLOAT_EQ(r.y, 2);
  EXPECT_FLOAT_EQ(r.bottom, 718);
  EXPECT_FLOAT_EQ(r.maxScroll, 27 * 30 + 8 - 716);
  EXPECT_EQ(rig.rowAt(350, 2 + 4 + 10), 0);
  rig.g.Wheel(350, 300, -1.f);
  EXPECT_FLOAT_EQ(rig.menu->rootList().scroll, 36);
  EXPECT_EQ(rig.rowAt(350, 2 + 4 + 10), 1);  // row 1 now stands 9 px higher than row 0 did
  for (int i = 0; i < 10; ++i) rig.g.Wheel(350, 300, -1.f);
  EXPECT_FLOAT_EQ(rig.menu->rootList().scroll, r.maxScroll);
  rig.g.Click(350, 718 - 4 - 10);
  EXPECT_EQ(rig.picked, std::vector<int>{29});
}

bool hasColour(iplug::igraphics::IGraphicsOffscreen& g, int x0, int y0, int x1, int y1,
               const IColor& colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const IColor p = g.GetPixel(x, y);
      if (std::abs(p.R - colour.R) <= 2 && std::abs(p.G - colour.G) <= 2 &&
          std::abs(p.B - colour.B) <= 2)
        return true;
    }
  return false;
}

TEST(BandMenu, ThePresentRowIsAmberAndTheHoveredRowLit) {
  MenuRig rig;
  rig.open(5, 1.f, 300, 100, Icons::None);
  rig.g.StepFrame();
  const IColor fill(255, 29, 32, 37);
  // The list's fill inside the box, left of the labels.
  EXPECT_EQ(rig.g.GetPixel(306, 110), fill);
  // Labels: amber only in the present row (row 1).
  EXPECT_FALSE(hasColour(rig.g, 312, 104, 446, 131, orvane::ui::kAmberColour));
  EXPECT_TRUE(hasColour(rig.g, 312, 131, 446, 158, orvane::ui::kAmberColour));
  // Hovering row 3 lights it: (16, 255, 255, 255) over the fill.
  rig.g.MouseMove(350, 100 + 4 + 27 * 3 + 2);
  EXPECT_EQ(rig.menu->hoveredRow(), 3);
  rig.g.StepFrame();
  const IColor lit = rig.g.GetPixel(306, 100 + 4 + 27 * 3 + 2);
  EXPECT_GT(lit.R, fill.R);
  EXPECT_EQ(rig.g.GetPixel(306, 100 + 4 + 27 * 2 + 2), fill);
  rig.g.MouseLeave();
  EXPECT_EQ(rig.menu->hoveredRow(), -1);
}

// Labels start 8 units after the icon, whose width the family gives: 24 for the band types,
// 30 for the placements, none without icons. Row 0 (not the present row) draws its label in
// (230, 233, 238); the type icons draw in amber.
TEST(BandMenu, LabelsStandAfterTheirFamilysIcons) {
  const struct {
    orvane::ui::Icons icons;
    float iconWidth;
  } cases[] = {{orvane::ui::Icons::None, 0},
               {orvane::ui::Icons::Type, 24},
               {orvane::ui::Icons::Placement, 30}};
  const IColor label(255, 230, 233, 238);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.icons));
    MenuRig rig;
    rig.open(5, 1.f, 300, 100, c.icons);
    rig.g.StepFrame();
    const int textLeft = int(300 + 4 + 8 + c.iconWidth + (c.iconWidth > 0 ? 8 : 0));
    EXPECT_FALSE(hasColour(rig.g, 300, 104, textLeft - 1, 131, label));
    EXPECT_TRUE(hasColour(rig.g, textLeft, 104, 446, 131, label));
    if (c.icons == orvane::ui::Icons::Type) {
      EXPECT_TRUE(hasColour(rig.g, 312, 104, 312 + 24, 131, orvane::ui::kAmberColour));
    }
  }
}

}  // namespace
