// The editor's view as a host sees it before any window exists: its size, the host's size
// proposals, and the frame whose run loop drives the idle work when the host gave none.

#include <gtest/gtest.h>

#include <cstring>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"

namespace {

using namespace Steinberg;
using orvane::host::FakeRunLoop;
using orvane::host::HostOptions;
using orvane::host::Plugin;
using orvane::host::RunLoopAt;
using orvane::host::RunLoopFrame;

// A host frame that offers its run loop, as Linux hosts do.
class Frame : public RunLoopFrame<> {
 public:
  tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

IPtr<IPlugView> editorOf(Plugin& p) {
  return owned(p.controller->createView(Vst::ViewType::kEditor));
}

TEST(View, OnlyTheEditorViewExists) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  EXPECT_EQ(p.controller->createView(nullptr), nullptr);
  EXPECT_EQ(p.controller->createView("somethingElse"), nullptr);
  IPtr<IPlugView> view = editorOf(p);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  EXPECT_EQ(view->canResize(), kResultTrue);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1280);
  EXPECT_EQ(size.getHeight(), 720);
}

TEST(View, SizeProposalsSnapToTheLimits) {
  Plugin p;
  ASSERT_EQ(p.initialize(), kResultOk);
  IPtr<IPlugView> view = editorOf(p);
  ASSERT_TRUE(view);
  struct Case {
    int w, h, wantW, wantH;
  };
  for (const Case& c :
       {Case{700, 400, 800, 450}, Case{20000, 20000, 16384, 16384}, Case{1000, 600, 1000, 600}}) {
    ViewRect rect(10, 20, 10 + c.w, 20 + c.h);
    EXPECT_EQ(view->checkSizeConstraint(&rect), kResultOk);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.getWidth(), c.wantW) << c.w;
    EXPECT_EQ(rect.getHeight(), c.wantH) << c.h;
  }
  EXPECT_NE(view->checkSizeConstraint(nullptr), kResultOk);
}

// A host that offers no run loop elsewhere still gets the idle work while a frame is set.
TEST(View, TheFramesRunLoopDrivesTheIdleTimerOnlyWhileSet) {
  HostOptions options;
  options.runLoop = RunLoopAt::Nowhere;
  Plugin p(options);
  ASSERT_EQ(p.initialize(), kResultOk);
  Frame frame;
  {
    IPtr<IPlugView> view = editorOf(p);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(&frame), kResultTrue);
    ASSERT_EQ(frame.loop.timers().size(), 1u);
    EXPECT_EQ(frame.loop.timers()[0].interval, 20u);
    frame.loop.tick(3);
    ASSERT_EQ(view->setFrame(nullptr), kResultTrue);
    EXPECT_TRUE(frame.loop.timers().empty());
    view->setFrame(&frame);
    EXPECT_EQ(frame.loop.timers().size(), 1u);
  }
  // Releasing the view lets go of the frame and its timer.
  EXPECT_TRUE(frame.loop.timers().empty());
}

// A host may hold two views at once, each in its own frame: the idle timer runs exactly once
// as long as any of the frames is there, whichever goes first.
TEST(View, TheIdleTimerLastsWhileAnyViewsFrameIsSet) {
  for (const bool newerGoesFirst : {true, false}) {
    SCOPED_TRACE(newerGoesFirst ? "newer view released first" : "older view released first");
    HostOptions options;
    options.runLoop = RunLoopAt::Nowhere;
    Plugin p(options);
    ASSERT_EQ(p.initialize(), kResultOk);
    Frame older, newer;
    auto total = [&] { return older.loop.timers().size() + newer.loop.timers().size(); };
    IPtr<IPlugView> first = editorOf(p);
    IPtr<IPlugView> second = editorOf(p);
    ASSERT_TRUE(first && second);
    first->setFrame(&older);
    second->setFrame(&newer);
    EXPECT_EQ(total(), 1u);
    (newerGoesFirst ? second : first) = nullptr;
    EXPECT_EQ(total(), 1u) << "the other view's frame is still set";
    EXPECT_EQ((newerGoesFirst ? older : newer).loop.timers().size(), 1u);
    (newerGoesFirst ? first : second) = nullptr;
    EXPECT_EQ(total(), 0u);
    EXPECT_EQ(older.loop.registrations(), older.loop.unregistrations());
    EXPECT_EQ(newer.loop.registrations(), newer.loop.unregistrations());
  }
}

TEST(View, AHostRunLoopIsKeptWhenAFrameComes) {
  Plugin p;  // run loop from initialize's context
  ASSERT_EQ(p.initialize(), kResultOk);
  ASSERT_EQ(p.runLoop().timers().size(), 1u);
  Frame frame;
  IPtr<IPlugView> view = editorOf(p);
  ASSERT_TRUE(view);
  view->setFrame(&frame);
  EXPECT_TRUE(frame.loop.timers().empty());
  view->setFrame(nullptr);
  EXPECT_EQ(p.runLoop().timers().size(), 1u);
}

}  // namespace
