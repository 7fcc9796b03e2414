// The editor's pop-up list: where its box goes, how it scrolls, its sub-menus, and what a press
// on it or beside it does. Expected boxes come from the list's sizing rules: 200 px wide, rows
// of 18 px and separators of 7 px with 5 px of padding, 2 px inside the window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/ICornerResizerControl.h"
#include "framework/graphics/IGraphicsOffscreen.h"
#include "ui/PopupList.h"

namespace {

using namespace iplug::igraphics;
using orvane::ui::MenuRow;
using orvane::ui::PopupList;

std::vector<MenuRow> labelled(int count, int firstId = 0) {
  std::vector<MenuRow> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back(orvane::ui::menuRow("Row " + std::to_string(i), firstId + i));
  return rows;
}

// Counts what reaches it, to show that nothing under an open list is touched.
class Underneath : public IControl {
 public:
  using IControl::IControl;
  void Draw(IGraphics&) override {}
  void OnMouseDown(float, float, const iplug::IMouseMod&) override { ++presses; }
  void OnMouseWheel(float, float, const iplug::IMouseMod&, float) override { ++wheels; }
  int presses = 0;
  int wheels = 0;
};

struct PopupFixture : ::testing::Test {
  explicit PopupFixture(int w = 800, int h = 450) : g(nullptr, w, h) {}
  void SetUp() override {
    under = new Underneath(g.GetBounds());
    g.AttachControl(under);
    list = new PopupList();
    g.AttachControl(list, -1);
  }
  // The top of row i of the root list, from the sizing rules.
  float rowY(int i) const { return list->rootList().y + 5.0f + 18.0f * float(i) + 9.0f; }

  IGraphicsOffscreen g;
  Underneath* under = nullptr;
  PopupList* list = nullptr;
  std::vector<int> chosen;
};

TEST_F(PopupFixture, BoxIsCentredUnderTheAnchorAndKeptInsideTheWindow) {
  struct Case {
    const char* name;
    IRECT anchor;
    std::vector<MenuRow> rows;
    float x, y, h;
  };
  std::vector<MenuRow> withSeparator = labelled(10);
  withSeparator.insert(withSeparator.begin() + 4, MenuRow{});
  const Case cases[] = {
      {"centred under", IRECT(300, 4, 400, 28), labelled(2), 250, 30, 46},
      {"near the right edge", IRECT(740, 4, 794, 28), labelled(2), 598, 30, 46},
      {"near the left edge", IRECT(0, 4, 40, 28), labelled(2), 2, 30, 46},
      {"ten rows and a separator", IRECT(300, 4, 400, 28), withSeparator, 250, 30, 197},
      {"pushed up from the bottom", IRECT(300, 400, 400, 420), labelled(4), 250, 450 - 82 - 2, 82},
  };
  for (const Case& c : cases) {
    list->open(c.anchor, c.rows, nullptr);
    const PopupList::List& r = list->rootList();
    EXPECT_FLOAT_EQ(r.x, c.x) << c.name;
    EXPECT_FLOAT_EQ(r.right, c.x + 200) << c.name;
    EXPECT_FLOAT_EQ(r.y, c.y) << c.name;
    EXPECT_FLOAT_EQ(r.bottom - r.y, c.h) << c.name;
    EXPECT_FALSE(list->IsHidden()) << c.name;
    EXPECT_EQ(list->GetRECT(), g.GetBounds()) << c.name;
  }
}

TEST_F(PopupFixture, SixtyRowsScrollTwoRowsAWheelStepAndStopAtTheEnd) {
  list->open(IRECT(300, 4, 400, 28), labelled(60), [this](int id) { chosen.push_back(id); });
  const PopupList::List& r = list->rootList();
  EXPECT_FLOAT_EQ(r.y, 2);
  EXPECT_FLOAT_EQ(r.bottom - r.y, 446);
  const float contentHeight = 10 + 60 * 18;
  EXPECT_FLOAT_EQ(r.maxScroll, contentHeight - 446);

  g.Wheel(400, 200, 1.f);  // towards the first rows: already there
  EXPECT_FLOAT_EQ(list->rootList().scroll, 0);
  g.Wheel(400, 200, -1.f);
  EXPECT_FLOAT_EQ(list->rootList().scroll, 36);
  // The row under the pointer is now two rows further down the list.
  g.Click(400, 2 + 5 + 9);
  ASSERT_EQ(chosen, std::vector<int>{2});

  list->open(IRECT(300, 4, 400, 28), labelled(60), nullptr);
  for (int i = 0; i < 40; ++i) g.Wheel(400, 200, -1.f);
  EXPECT_FLOAT_EQ(list->rootList().scroll, contentHeight - 446);
  EXPECT_EQ(under->wheels, 0);  // the wheel never reached what lies under the list
}

TEST_F(PopupFixture, ArrowsShowWhichWayMoreRowsLie) {
  list->open(IRECT(300, 4, 400, 28), labelled(60), nullptr);
  ASSERT_TRUE(g.StepFrame());
  const PopupList::List r = list->rootList();
  const IColor arrow(255, 136, 136, 136);
  // Inside the down arrow (right - 14 .. right - 6, bottom - 8 .. bottom - 3), and where the
  // up arrow would be.
  EXPECT_EQ(g.GetPixel(int(r.right - 10), int(r.bottom - 6)), arrow);
  EXPECT_NE(g.GetPixel(int(r.right - 10), int(r.y + 6)), arrow);
  g.Wheel(400, 200, -1.f);
  ASSERT_TRUE(g.StepFrame());
  EXPECT_EQ(g.GetPixel(int(r.right - 10), int(r.y + 6)), arrow);
}

TEST_F(PopupFixture, HoverOpensASubMenuBesideItsParentAndAClickChoosesAChild) {
  std::vector<MenuRow> rows = labelled(3);
  rows[1].id = -1;
  rows[1].children = labelled(4, 50);
  list->open(IRECT(300, 4, 400, 28), rows, [this](int id) { chosen.push_back(id); });
  const PopupList::List root = list->rootList();

  g.EnableMouseOver(true);
  g.MouseMove(350, rowY(1));
  ASSERT_EQ(list->subMenuOf(), 1);
  const PopupList::List sub = list->subList();
  EXPECT_FLOAT_EQ(sub.x, root.right);
  // Its first row lines up with the parent row.
  EXPECT_FLOAT_EQ(PopupList::rowTop(sub, 0), PopupList::rowTop(root, 1));

  // Moving onto the sub-menu keeps it; another root row closes it.
  g.MouseMove(sub.x + 20, PopupList::rowTop(sub, 3) + 9);
  EXPECT_EQ(list->subMenuOf(), 1);
  g.MouseMove(350, rowY(0));
  EXPECT_EQ(list->subMenuOf(), -1);

  // A click on the parent opens it too, and the list stays open; a child is chosen.
  g.Click(350, rowY(1));
  EXPECT_EQ(list->subMenuOf(), 1);
  EXPECT_FALSE(list->IsHidden());
  EXPECT_TRUE(chosen.empty());
  g.Click(list->subList().x + 20, PopupList::rowTop(list->subList(), 2) + 9);
  EXPECT_EQ(chosen, std::vector<int>{52});
  EXPECT_TRUE(list->IsHidden());
}

TEST_F(PopupFixture, ASubMenuWithoutRoomOnTheRightOpensToTheLeft) {
  std::vector<MenuRow> rows = labelled(2);
  rows[0].children = labelled(2, 50);
  list->open(IRECT(700, 4, 790, 28), rows, nullptr);
  g.EnableMouseOver(true);
  g.MouseMove(list->rootList().x + 50, rowY(0));
  ASSERT_EQ(list->subMenuOf(), 0);
  EXPECT_FLOAT_EQ(list->subList().x, list->rootList().x - 200);
}

TEST_F(PopupFixture, AChoiceCallsBackOnceAfterHidingAndMayReopen) {
  std::vector<MenuRow> rows = labelled(5);
  rows[2].enabled = false;
  rows.insert(rows.begin() + 3, MenuRow{});  // separator: rows 0 1 [2 disabled] sep 3 4
  int calls = 0;
  bool hiddenDuringCall = false;
  std::function<void(int)> reopen;
  reopen = [&](int id) {
    ++calls;
    hiddenDuringCall = list->IsHidden();
    chosen.push_back(id);
    if (id == 0) list->open(IRECT(300, 4, 400, 28), labelled(2, 10), reopen);
  };
  list->open(IRECT(300, 4, 400, 28), rows, reopen);

  // Disabled rows, separators and padding choose nothing and keep the list.
  g.Click(350, rowY(2));
  g.Click(350, list->rootList().y + 5 + 3 * 18 + 3);
  g.Click(350, list->rootList().y + 2);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(list->IsHidden());
  g.Click(350, rowY(0));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(hiddenDuringCall);
  EXPECT_FALSE(list->IsHidden());  // the callback opened it again, with its new rows
  g.Click(350, rowY(1));
  EXPECT_EQ(chosen, (std::vector<int>{0, 11}));
  // The right button chooses nothing.
  list->open(IRECT(300, 4, 400, 28), labelled(2), reopen);
  g.Click(350, rowY(1), iplug::IMouseMod(false, true));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(under->presses, 0);
}

TEST_F(PopupFixture, APressOutsideClosesWithoutAChoiceAndGoesNoFurther) {
  list->open(IRECT(300, 4, 400, 28), labelled(3), [this](int id) { chosen.push_back(id); });
  g.Click(50, 300);
  EXPECT_TRUE(list->IsHidden());
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(under->presses, 0);
  g.AdvanceTimeMs(80);
  g.Click(50, 300);  // the second press of a double click still belongs to the list
  EXPECT_EQ(under->presses, 0);
  g.AdvanceTimeMs(1000);
  g.Click(50, 300);  // closed: now the control underneath has it
  EXPECT_EQ(under->presses, 1);
}

TEST_F(PopupFixture, AResizeClosesItWithoutAChoice) {
  list->open(IRECT(300, 4, 400, 28), labelled(3), [this](int id) { chosen.push_back(id); });
  g.StepFrame();
  EXPECT_FALSE(list->IsHidden());
  g.Resize(1000, 600, 1.f, false);
  g.StepFrame();
  EXPECT_TRUE(list->IsHidden());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(PopupFixture, TheCornerGripLeavesAListOverItAlone) {
  auto* grip = new ICornerResizerControl(g.GetBounds(), 14.f, IColor(90, 107, 118, 134),
                                         IColor(255, 107, 118, 134), IColor(255, 214, 170, 85));
  g.AttachCornerResizer(grip, EUIResizerMode::Size, true);
  g.EnableMouseOver(true);
  // Sixty rows from the bottom right: the box reaches the window's corner, over the grip.
  list->open(IRECT(740, 430, 798, 448), labelled(60), [this](int id) { chosen.push_back(id); });
  ASSERT_GE(list->rootList().right, 795);
  ASSERT_GE(list->rootList().bottom, 445);
  EXPECT_EQ(g.GetControlAt(795, 445), list);
  g.MouseMove(795, 440);
  EXPECT_EQ(grip->CurrentColor(), IColor(90, 107, 118, 134));  // no hover on the grip
  g.Wheel(795, 440, -1.f);
  EXPECT_FLOAT_EQ(list->rootList().scroll, 36);
  g.MouseDown(795, 440);
  g.MouseMove(700, 400, iplug::IMouseMod(true));
  g.MouseUp(700, 400);
  EXPECT_EQ(g.Width(), 800);  // not resized
  EXPECT_EQ(chosen.size(), 1u);
  // With the list gone the grip is itself again.
  EXPECT_EQ(g.GetControlAt(795, 445), grip);
}

}  // namespace
