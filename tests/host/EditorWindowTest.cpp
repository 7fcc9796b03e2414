// The editor in a real X11 window, as a Linux host shows it: the host makes a plain window,
// attaches the view to it and runs the loop whose timers and file-descriptor handlers the
// editor registered. The X server is an Xvfb this test starts on a free display; without
// Xvfb the tests are skipped.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ListenInstance.h"
#include "TestHost.h"
#include "bundle/OrvaneEQ.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/Presets.h"
#include "plugin/State.h"
#include "ui/Background.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/TempFolder.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "XWindowHost.h"

extern char** environ;

namespace {

using namespace Steinberg;
using orvane::host::EditorLoop;
using orvane::host::HostContext;
using orvane::host::HostFrame;
using orvane::host::isGrip;
using orvane::host::Plugin;
using orvane::host::RecordingHandler;
using orvane::host::Unowned;
using orvane::host::XServer;

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class EditorWindow : public orvane::host::XWindowTest {
 protected:
  IPtr<IPlugView> createEditor() {
    IPtr<IPlugView> view = owned(plugin.controller->createView(Vst::ViewType::kEditor));
    if (view) view->setFrame(frame.get());
    return view;
  }
  tresult attach(IPlugView* view) {
    return view->attached(reinterpret_cast<void*>(frame->window), kPlatformTypeX11EmbedWindowID);
  }
  bool editorIs(int w, int h) {
    return frame->loop.turnUntil([&] {
      int cw = 0, ch = 0;
      return frame->size(frame->editorWindow(), cw, ch) && cw == w && ch == h;
    });
  }
  bool gripDrawnAt(int w, int h) {
    return frame->loop.turnUntil(
        [&] { return isGrip(frame->pixel(frame->editorWindow(), w - 3, h - 3)); });
  }
  // Opens the editor at 1280 x 720, presses 5 pixels inside the grip's corner, drags by
  // (100, 50) and releases; returns once the host was asked for the new size.
  void openAndDragTheGrip(IPtr<IPlugView>& view) {
    view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view), kResultOk);
    const Window editor = frame->editorWindow();
    ASSERT_TRUE(gripDrawnAt(1280, 720));
    frame->button(editor, true, Button1, 1275, 715);
    frame->motion(editor, 1375, 765, Button1Mask);
    frame->button(editor, false, Button1, 1375, 765, Button1Mask);
    ASSERT_TRUE(frame->loop.turnUntil([&] { return !frame->resizes.empty(); }));
    frame->loop.turns(3);
  }

  // Opens the editor over band 0, a bell at 1 kHz and 0 dB, presses its node and drags it by
  // (30, -10) with the button held, until the host has seen a value.
  struct NodeDrag {
    const Vst::ParamID freq = orvane::host::bandParam(0, 2), gain = orvane::host::bandParam(0, 3);
    IPtr<IPlugView> view;
    Window editor = 0;
    int x = 0, y = 0;  // where the node was pressed
  };
  void startBandOneDrag(NodeDrag& d);
  // The parameters whose gestures ended, in order.
  std::vector<Vst::ParamID> endedIds() {
    std::vector<Vst::ParamID> ended;
    for (const RecordingHandler::Call& c : plugin.handler().calls())
      if (c.kind == RecordingHandler::Kind::End) ended.push_back(c.id);
    return ended;
  }
};

TEST_F(EditorWindow, OpensInTheHostWindowDrawsFramesAndClosesCompletely) {
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  EXPECT_NE(view->attached(reinterpret_cast<void*>(frame->window), kPlatformTypeHWND), kResultOk);
  EXPECT_TRUE(frame->children().empty());

  ASSERT_EQ(attach(view), kResultOk);
  ASSERT_NE(frame->editorWindow(), 0u);
  int w = 0, h = 0;
  ASSERT_TRUE(frame->size(frame->editorWindow(), w, h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  ASSERT_EQ(frame->loop.timers.size(), 1u);
  EXPECT_EQ(frame->loop.timers[0].interval, 16u);
  EXPECT_EQ(frame->loop.handlers.size(), 1u);
  // A second window for the same editor is refused.
  EXPECT_NE(attach(view), kResultOk);
  EXPECT_EQ(frame->children().size(), 1u);

  // The grip sits in the bottom-right corner; the graph area shows the window colour.
  EXPECT_TRUE(gripDrawnAt(1280, 720));
  EXPECT_EQ(frame->pixel(frame->editorWindow(), 640, 360), 0x0C0D10u);
  // Above the grip's diagonal the window shows through.
  EXPECT_FALSE(isGrip(frame->pixel(frame->editorWindow(), 1280 - 12, 720 - 12)));

  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame->children().empty());
  EXPECT_TRUE(frame->loop.timers.empty());
  EXPECT_TRUE(frame->loop.handlers.empty());
  frame->loop.turns(3);  // nothing left to run
}

TEST_F(EditorWindow, AFrameThatRepaintsOneControlShowsItInTheWindow) {
  // The window gets only what a frame changed (copied from the kept frame): the Bypass switch,
  // (W - 88, H - 30, 82, 24), switched by the host, shows there; its outline's left column is
  // cyan when on, the field border colour when off.
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  ASSERT_TRUE(gripDrawnAt(1280, 720));
  const Window editor = frame->editorWindow();
  EXPECT_EQ(frame->pixel(editor, 1192, 702), 0x2C333Eu);
  for (const auto& shown : {std::pair{1.0, 0x3FC8E0u}, std::pair{0.0, 0x2C333Eu}}) {
    const double value = shown.first;
    const unsigned colour = shown.second;
    SCOPED_TRACE(value);
    ASSERT_EQ(plugin.controller->setParamNormalized(2, value), kResultOk);
    EXPECT_TRUE(frame->loop.turnUntil([&] { return frame->pixel(editor, 1192, 702) == colour; }));
    // Beside it nothing moved.
    EXPECT_EQ(frame->pixel(editor, 640, 360), 0x0C0D10u);
    EXPECT_TRUE(isGrip(frame->pixel(editor, 1277, 717)));
  }
  ASSERT_EQ(view->removed(), kResultOk);
}

TEST_F(EditorWindow, HostResizesKeepToTheLimitsAndTheWindowFollows) {
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);

  ViewRect rect(0, 0, 1000, 600);
  ASSERT_EQ(view->checkSizeConstraint(&rect), kResultOk);
  ASSERT_EQ(view->onSize(&rect), kResultTrue);
  EXPECT_TRUE(editorIs(1000, 600));
  EXPECT_TRUE(gripDrawnAt(1000, 600));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1000);
  EXPECT_EQ(size.getHeight(), 600);

  // A host that skips checkSizeConstraint still gets no editor below the minimum.
  ViewRect tiny(0, 0, 500, 300);
  ASSERT_EQ(view->onSize(&tiny), kResultTrue);
  EXPECT_TRUE(editorIs(800, 450));
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 800);
  EXPECT_EQ(size.getHeight(), 450);

  ViewRect proposal(0, 0, 700, 400);
  ASSERT_EQ(view->checkSizeConstraint(&proposal), kResultOk);
  EXPECT_EQ(proposal.getWidth(), 800);
  EXPECT_EQ(proposal.getHeight(), 450);
  // A host resize asks nothing back of the host.
  EXPECT_TRUE(frame->resizes.empty());
  view->removed();
}

TEST_F(EditorWindow, TheGripResizesTheHostWindow) {
  IPtr<IPlugView> view;
  ASSERT_NO_FATAL_FAILURE(openAndDragTheGrip(view));
  const Window editor = frame->editorWindow();
  ASSERT_EQ(frame->resizes.size(), 1u);
  EXPECT_EQ(frame->resizes[0].getWidth(), 1380);
  EXPECT_EQ(frame->resizes[0].getHeight(), 770);
  EXPECT_TRUE(editorIs(1380, 770));
  EXPECT_TRUE(gripDrawnAt(1380, 770));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1380);
  EXPECT_EQ(size.getHeight(), 770);

  // Dragging far past the minimum stops at 800 x 450.
  frame->button(editor, true, Button1, 1375, 765);
  frame->motion(editor, 50, 40, Button1Mask);
  frame->button(editor, false, Button1, 50, 40, Button1Mask);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return frame->resizes.size() >= 2; }));
  EXPECT_EQ(frame->resizes.back().getWidth(), 800);
  EXPECT_EQ(frame->resizes.back().getHeight(), 450);
  EXPECT_TRUE(editorIs(800, 450));
  // Wait out the double-click interval, then a double click restores 1280 x 720.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < 2; ++i) {
    frame->button(editor, true, Button1, 795, 445);
    frame->button(editor, false, Button1, 795, 445, Button1Mask);
  }
  ASSERT_TRUE(frame->loop.turnUntil([&] { return frame->resizes.size() >= 3; }));
  EXPECT_EQ(frame->resizes.back().getWidth(), 1280);
  EXPECT_EQ(frame->resizes.back().getHeight(), 720);
  EXPECT_TRUE(editorIs(1280, 720));
  view->removed();
}

TEST_F(EditorWindow, ReopensAtTheSizeItWasClosedWith) {
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  ViewRect rect(0, 0, 1111, 666);
  view->onSize(&rect);
  frame->loop.turns(2);
  ASSERT_EQ(view->removed(), kResultOk);

  view = createEditor();
  ASSERT_TRUE(view);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1111);
  EXPECT_EQ(size.getHeight(), 666);
  ASSERT_EQ(attach(view), kResultOk);
  int w = 0, h = 0;
  ASSERT_TRUE(frame->size(frame->editorWindow(), w, h));
  EXPECT_EQ(w, 1111);
  EXPECT_EQ(h, 666);
  EXPECT_TRUE(gripDrawnAt(1111, 666));
  view->removed();
}

TEST_F(EditorWindow, ARestoredStateResizesTheOpenEditorAndTheHostWindow) {
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  ViewRect rect(0, 0, 1000, 600);
  view->onSize(&rect);
  const std::vector<uint8_t> saved = plugin.saveState();
  ASSERT_FALSE(saved.empty());
  ViewRect back(0, 0, 1280, 720);
  view->onSize(&back);
  ASSERT_TRUE(editorIs(1280, 720));
  ASSERT_TRUE(frame->resizes.empty());

  ASSERT_EQ(plugin.loadState(saved), kResultOk);
  ASSERT_EQ(frame->resizes.size(), 1u);
  EXPECT_EQ(frame->resizes[0].getWidth(), 1000);
  EXPECT_EQ(frame->resizes[0].getHeight(), 600);
  EXPECT_TRUE(editorIs(1000, 600));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), 1000);
  EXPECT_EQ(size.getHeight(), 600);
  view->removed();
}

TEST_F(EditorWindow, AViewReleasedWhileAttachedClosesTheEditor) {
  {
    IPtr<IPlugView> view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view), kResultOk);
    frame->loop.turns(2);
  }
  EXPECT_TRUE(frame->children().empty());
  EXPECT_TRUE(frame->loop.timers.empty());
  EXPECT_TRUE(frame->loop.handlers.empty());
}

// Some hosts destroy their window first and remove the view afterwards.
TEST_F(EditorWindow, SurvivesTheHostDestroyingItsWindowFirst) {
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  ASSERT_TRUE(gripDrawnAt(1280, 720));
  const int fds = openDescriptors();
  XDestroyWindow(frame->display, frame->window);
  frame->window = 0;
  XSync(frame->display, False);
  // Frames and events go on until the host gets round to removing the view.
  frame->loop.turns(5);
  ViewRect rect(0, 0, 1000, 600);
  view->onSize(&rect);
  frame->loop.turns(5);
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame->loop.timers.empty());
  EXPECT_TRUE(frame->loop.handlers.empty());
  EXPECT_EQ(openDescriptors(), fds - 1);  // the editor's X connection is closed
}

// The analyser's frames are captured only while an editor is open, never before its opening
// has sized the ring, and counted process-wide.
TEST_F(EditorWindow, AnalyserFramesAreCapturedOnlyWhileTheEditorIsOpen) {
  const auto frames = orvane::host::Module::get().framesProc();
  ASSERT_NE(frames, nullptr);
  ASSERT_TRUE(plugin.start(48000, 256, Vst::kSample32));
  orvane::host::AudioBuffers buffers(Vst::kSample32, 256);
  auto run = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      buffers.fillNoise(static_cast<uint32_t>(b + 1), 256);
      ASSERT_EQ(plugin.process(buffers.data(256)), kResultOk);
    }
  };
  uint64_t before = frames();
  run(4);
  EXPECT_EQ(frames(), before) << "no editor, no capture";

  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  before = frames();
  run(10);
  EXPECT_EQ(frames() - before, 2560u);

  ASSERT_EQ(view->removed(), kResultOk);
  before = frames();
  run(4);
  EXPECT_EQ(frames(), before) << "a closed editor stops the capture";
}

// The editor keeps the size the host gave it, not the one it asked for: a smaller one, or
// the old one when the host refuses.
TEST_F(EditorWindow, TheGripKeepsTheSizeTheHostGranted) {
  struct Case {
    const char* host;
    bool refuse;
    int maxW, maxH;
    int wantW, wantH;
  };
  for (const Case& c : {Case{"limited", false, 1300, 700, 1300, 700},
                        Case{"refusing", true, 16384, 16384, 1280, 720}}) {
    SCOPED_TRACE(c.host);
    frame->refuseResizes = c.refuse;
    frame->maxWidth = c.maxW;
    frame->maxHeight = c.maxH;
    frame->resizes.clear();
    IPtr<IPlugView> view;
    ASSERT_NO_FATAL_FAILURE(openAndDragTheGrip(view));
    EXPECT_EQ(frame->resizes[0].getWidth(), 1380);
    EXPECT_TRUE(editorIs(c.wantW, c.wantH));
    EXPECT_TRUE(gripDrawnAt(c.wantW, c.wantH));
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), c.wantW);
    EXPECT_EQ(size.getHeight(), c.wantH);
    ASSERT_EQ(view->removed(), kResultOk);
    // The next opening starts at that size.
    IPtr<IPlugView> again = createEditor();
    ASSERT_EQ(again->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), c.wantW);
    EXPECT_EQ(size.getHeight(), c.wantH);
    // Back to the default size for the next case.
    frame->refuseResizes = false;
    frame->maxWidth = frame->maxHeight = 16384;
    ASSERT_EQ(attach(again), kResultOk);
    XResizeWindow(frame->display, frame->window, 1280, 720);
    ViewRect standard(0, 0, 1280, 720);
    again->onSize(&standard);
    again->removed();
  }
}

TEST_F(EditorWindow, OpeningAndClosingAHundredTimesLeavesNothingBehind) {
  // One round first, so what the libraries keep for good (GL driver, X locale) is loaded.
  {
    IPtr<IPlugView> view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view), kResultOk);
    frame->loop.turns(2);
    view->removed();
  }
  const int fds = openDescriptors();
  const int topLevels = frame->topLevelWindows();
  for (int i = 0; i < 100; ++i) {
    IPtr<IPlugView> view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view), kResultOk) << "round " << i;
    ASSERT_EQ(frame->children().size(), 1u);
    frame->loop.turns(2);
    ASSERT_EQ(view->removed(), kResultOk);
  }
  XSync(frame->display, False);
  EXPECT_TRUE(frame->children().empty());
  EXPECT_EQ(frame->topLevelWindows(), topLevels);
  EXPECT_TRUE(frame->loop.timers.empty());
  EXPECT_TRUE(frame->loop.handlers.empty());
  EXPECT_EQ(frame->loop.timerRegistrations, 101);
  EXPECT_EQ(frame->loop.timerUnregistrations, 101);
  EXPECT_EQ(frame->loop.handlerRegistrations, 101);
  EXPECT_EQ(frame->loop.handlerUnregistrations, 101);
  // Every X connection the editors opened is closed again.
  EXPECT_EQ(openDescriptors(), fds);
}

// ---- Gestures, with the plug-in in this process --------------------------------------------

// A control bound to a parameter (the framework wraps its press in that gesture) that also
// begins a gesture of its own on press, as a knob drag does.
class DragControl : public iplug::igraphics::IControl {
 public:
  DragControl(const iplug::igraphics::IRECT& r, int param, int ownParam)
      : IControl(r, param), mOwn(ownParam) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    g.FillRect(iplug::igraphics::IColor(255, 200, 0, 0), mRECT);
  }
  void OnMouseDown(float, float, const iplug::IMouseMod&) override {
    GetDelegate()->BeginInformHostOfParamChangeFromUI(mOwn);
  }
  void OnMouseDrag(float, float, float, float, const iplug::IMouseMod&) override {
    GetDelegate()->SendParameterValueFromUI(mOwn, 0.25);
  }

 private:
  int mOwn;
};

TEST_F(EditorWindow, ClosingMidDragEndsEveryOpenGesture) {
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  HostContext context;
  RecordingHandler handler;
  ASSERT_EQ(plug->initialize(&context), kResultOk);
  ASSERT_EQ(plug->setComponentHandler(&handler), kResultOk);
  {
    IPtr<IPlugView> view = owned(plug->createView(Vst::ViewType::kEditor));
    ASSERT_TRUE(view);
    view->setFrame(frame.get());
    ASSERT_EQ(attach(view), kResultOk);
    ASSERT_TRUE(plug->HasGraphics());
    plug->GetUI()->AttachControl(new DragControl(iplug::igraphics::IRECT(0, 0, 400, 300), 3, 7));
    const Window editor = frame->editorWindow();
    frame->button(editor, true, Button1, 100, 100);
    frame->motion(editor, 150, 120, Button1Mask);
    ASSERT_TRUE(
        frame->loop.turnUntil([&] { return handler.count(RecordingHandler::Kind::Perform) > 0; }));
    EXPECT_EQ(handler.count(RecordingHandler::Kind::Begin), 2);
    EXPECT_EQ(handler.count(RecordingHandler::Kind::End), 0);

    // The host closes the editor with the button still down.
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(plug->HasGraphics());
    std::vector<Vst::ParamID> ended;
    for (const RecordingHandler::Call& c : handler.calls())
      if (c.kind == RecordingHandler::Kind::End) ended.push_back(c.id);
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<Vst::ParamID>{3, 7}));
    frame->loop.turns(3);
    EXPECT_EQ(handler.count(RecordingHandler::Kind::End), 2);
  }
  plug->setComponentHandler(nullptr);
  plug->terminate();
  plug->release();
}

// Sets a band to an active Bell from the host side, and opens the editor on it; the node's
// pixel position at warp 0 and dB range 12 in a 1280 x 720 editor, whose graph fills (0, 32) to
// (1186, 720): a frequency sits at t = ln(f/15)/ln 2000 of the width.
struct NodeOnScreen {
  int x, y;
};
NodeOnScreen bellFromHost(orvane::host::Plugin& plugin, int band, double hz, double gainDb) {
  const auto& table = orvane::host::expectedParams();
  const Vst::ParamID type = orvane::host::bandParam(band, 1),
                     freq = orvane::host::bandParam(band, 2);
  const Vst::ParamID gain = orvane::host::bandParam(band, 3);
  plugin.controller->setParamNormalized(orvane::host::bandParam(band, 0), 1.0);
  plugin.controller->setParamNormalized(type, table[type].toNormalized(0.0));
  plugin.controller->setParamNormalized(freq, table[freq].toNormalized(hz));
  plugin.controller->setParamNormalized(gain, table[gain].toNormalized(gainDb));
  return NodeOnScreen{int(std::lround(1186.0 * std::log(hz / 15.0) / std::log(2000.0))),
                      int(std::lround(32.0 + (0.5 - 0.45 * gainDb / 12.0) * 688.0))};
}

void EditorWindow::startBandOneDrag(NodeDrag& d) {
  const NodeOnScreen node = bellFromHost(plugin, 0, 1000.0, 0.0);
  d.x = node.x;
  d.y = node.y;
  d.view = createEditor();
  ASSERT_TRUE(d.view);
  ASSERT_EQ(attach(d.view), kResultOk);
  d.editor = frame->editorWindow();
  ASSERT_TRUE(
      frame->loop.turnUntil([&] { return frame->pixel(d.editor, d.x + 4, d.y - 4) != 0x0C0D10u; }));
  plugin.handler().clear();
  frame->button(d.editor, true, Button1, d.x, d.y);
  frame->motion(d.editor, d.x + 30, d.y - 10, Button1Mask);
  ASSERT_TRUE(frame->loop.turnUntil(
      [&] { return plugin.handler().count(RecordingHandler::Kind::Perform) > 0; }));
}

// One node drag made of real pointer events, through the bundle's editor in the host's window:
// the host sees the gestures of Frequency and Gain open at the first movement, the values the
// axis gives for the pointer's travel, and both gestures end on release.
TEST_F(EditorWindow, ANodeDragReachesTheHostAsBeginPerformEnd) {
  const Vst::ParamID freq = orvane::host::bandParam(3, 2), gain = orvane::host::bandParam(3, 3);
  const auto& table = orvane::host::expectedParams();
  const NodeOnScreen node = bellFromHost(plugin, 3, 1000.0, 6.0);
  const int x = node.x, y = node.y;
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  const Window editor = frame->editorWindow();
  // The node is on screen (band 3's colour, not the ground) before it is taken.
  ASSERT_TRUE(frame->loop.turnUntil([&] { return frame->pixel(editor, x + 4, y) != 0x0C0D10u; }));
  plugin.handler().clear();

  frame->button(editor, true, Button1, x, y);
  frame->motion(editor, x + 60, y - 20, Button1Mask);
  frame->motion(editor, x + 100, y - 40, Button1Mask);
  frame->button(editor, false, Button1, x + 100, y - 40, Button1Mask);
  using Kind = RecordingHandler::Kind;
  ASSERT_TRUE(frame->loop.turnUntil([&] { return plugin.handler().count(Kind::End) >= 2; }));

  std::vector<std::string> order;
  double lastFreq = -1.0, lastGain = -1.0;
  for (const RecordingHandler::Call& c : plugin.handler().calls()) {
    if (c.kind == Kind::Begin) order.push_back("begin " + std::to_string(c.id));
    if (c.kind == Kind::End) order.push_back("end " + std::to_string(c.id));
    if (c.kind == Kind::Perform && c.id == freq) lastFreq = table[freq].toPlain(c.value);
    if (c.kind == Kind::Perform && c.id == gain) lastGain = table[gain].toPlain(c.value);
  }
  const std::string f = std::to_string(freq), g = std::to_string(gain);
  EXPECT_EQ(order, (std::vector<std::string>{"begin " + f, "begin " + g, "end " + f, "end " + g}));
  // One value of each per movement the editor saw (the window may merge queued motions).
  const int performs = plugin.handler().count(Kind::Perform);
  EXPECT_TRUE(performs == 2 || performs == 4) << performs;
  // The node started at 1 kHz (within half a pixel of x) and moved 100 px right, 40 px up.
  const double hzPerPixel = std::log(2000.0) / 1186.0;
  EXPECT_NEAR(std::log(lastFreq / 1000.0), 100.0 * hzPerPixel, 1.0 * hzPerPixel);
  EXPECT_NEAR(lastGain, 6.0 + 40.0 * 12.0 / (0.45 * 688.0), 1e-6);
  EXPECT_NEAR(plugin.normalized(freq), table[freq].toNormalized(lastFreq), 1e-9);
  ASSERT_EQ(view->removed(), kResultOk);
}

TEST_F(EditorWindow, ClosingMidNodeDragEndsTheGraphsGestures) {
  NodeDrag d;
  ASSERT_NO_FATAL_FAILURE(startBandOneDrag(d));
  using Kind = RecordingHandler::Kind;
  EXPECT_EQ(plugin.handler().count(Kind::End), 0);

  // The host closes the editor with the button still down.
  ASSERT_EQ(d.view->removed(), kResultOk);
  EXPECT_EQ(endedIds(), (std::vector<Vst::ParamID>{d.freq, d.gain}));
}

// A host that hides its window instead of closing the editor (Ardour does) takes the pointer
// grab with it: the release never comes, and the next motion or press arrives with no button
// held.
TEST_F(EditorWindow, AReleaseLostWhileTheWindowWasHiddenEndsTheNodeDragAtTheNextEvent) {
  for (const bool press : {false, true}) {
    SCOPED_TRACE(press ? "next event a press" : "next event a motion");
    NodeDrag d;
    ASSERT_NO_FATAL_FAILURE(startBandOneDrag(d));
    using Kind = RecordingHandler::Kind;
    const double draggedFreq = plugin.normalized(d.freq), draggedGain = plugin.normalized(d.gain);

    XUnmapWindow(frame->display, frame->window);
    XMapWindow(frame->display, frame->window);
    // Empty graph, far from the node.
    const int ex = d.x + 200, ey = d.y + 100;
    if (press) {
      // A new press, and a drag from it: the old drag takes no part.
      frame->button(d.editor, true, Button1, ex, ey);
      frame->motion(d.editor, ex + 40, ey - 20, Button1Mask);
      frame->button(d.editor, false, Button1, ex + 40, ey - 20, Button1Mask);
    } else {
      frame->motion(d.editor, ex, ey, 0);
    }
    ASSERT_TRUE(frame->loop.turnUntil([&] { return plugin.handler().count(Kind::End) >= 2; }));
    frame->loop.turns(3);
    const std::vector<Vst::ParamID> ended = endedIds();
    ASSERT_GE(ended.size(), 2u);
    EXPECT_EQ(std::vector<Vst::ParamID>(ended.begin(), ended.begin() + 2),
              (std::vector<Vst::ParamID>{d.freq, d.gain}));
    // The event after the lost release moved nothing.
    EXPECT_EQ(plugin.normalized(d.freq), draggedFreq);
    EXPECT_EQ(plugin.normalized(d.gain), draggedGain);
    const int endsBeforeClosing = plugin.handler().count(Kind::End);
    ASSERT_EQ(d.view->removed(), kResultOk);
    EXPECT_EQ(plugin.handler().count(Kind::End), endsBeforeClosing);
  }
}

// Hidden mid-drag (the host closes its window and keeps the editor), the window will never
// see the release: the drag ends at once where it was last seen, not at whatever event comes
// after the window is shown again.
TEST_F(EditorWindow, HidingTheWindowMidDragEndsTheDragAtOnce) {
  NodeDrag d;
  ASSERT_NO_FATAL_FAILURE(startBandOneDrag(d));
  using Kind = RecordingHandler::Kind;
  const double draggedFreq = plugin.normalized(d.freq), draggedGain = plugin.normalized(d.gain);
  XUnmapWindow(frame->display, frame->window);
  XSync(frame->display, False);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return plugin.handler().count(Kind::End) >= 2; }));
  EXPECT_EQ(endedIds(), (std::vector<Vst::ParamID>{d.freq, d.gain}));
  EXPECT_EQ(plugin.normalized(d.freq), draggedFreq);
  EXPECT_EQ(plugin.normalized(d.gain), draggedGain);
  XMapWindow(frame->display, frame->window);
  XSync(frame->display, False);
  frame->loop.turns(3);
  ASSERT_EQ(d.view->removed(), kResultOk);
  EXPECT_EQ(plugin.handler().count(Kind::End), 2) << "each gesture ends once";
}

// What the editor's input reaches: a control that records pointer, wheel and drop events,
// and the key handler.
class RecordingControl : public iplug::igraphics::IControl {
 public:
  explicit RecordingControl(const iplug::igraphics::IRECT& r) : IControl(r) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    g.FillRect(iplug::igraphics::IColor(255, 0, 90, 0), mRECT);
  }
  void OnMouseDown(float x, float y, const iplug::IMouseMod& m) override {
    log.push_back(event("down", x, y, m));
  }
  void OnMouseUp(float x, float y, const iplug::IMouseMod& m) override {
    log.push_back(event("up", x, y, m));
  }
  void OnMouseDrag(float x, float y, float, float, const iplug::IMouseMod& m) override {
    log.push_back(event("drag", x, y, m));
  }
  void OnMouseWheel(float x, float y, const iplug::IMouseMod& m, float d) override {
    log.push_back(event(d > 0 ? "wheel+" : "wheel-", x, y, m));
  }
  void OnDrop(const char* path) override { drops.push_back(path); }

  static std::string event(const char* what, float x, float y, const iplug::IMouseMod& m) {
    return std::string(what) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)) +
           (m.L ? " L" : "") + (m.R ? " R" : "") + (m.S ? " S" : "") + (m.C ? " C" : "");
  }
  std::vector<std::string> log;
  std::vector<std::string> drops;
};

// The plug-in in this process, its editor open in the host's window.
class InProcessEditor {
 public:
  explicit InProcessEditor(HostFrame& frame) : mFrame(frame) {
    plug = new OrvaneEQ(iplug::InstanceInfo());
    plug->initialize(&mContext);
    plug->setComponentHandler(&handler);
    view = owned(plug->createView(Vst::ViewType::kEditor));
    if (!view) return;
    view->setFrame(&frame);
    opened = view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID) ==
             kResultOk;
  }
  ~InProcessEditor() {
    if (view) {
      view->removed();
      view->setFrame(nullptr);
      view = nullptr;
    }
    plug->setComponentHandler(nullptr);
    plug->terminate();
    plug->release();
  }

  OrvaneEQ* plug = nullptr;
  RecordingHandler handler;
  IPtr<IPlugView> view;
  bool opened = false;

 private:
  HostFrame& mFrame;
  HostContext mContext;
};

TEST_F(EditorWindow, PointerWheelAndKeysReachTheEditor) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* control = new RecordingControl(iplug::igraphics::IRECT(0, 0, 400, 300));
  e.plug->GetUI()->AttachControl(control);
  std::vector<iplug::IKeyPress> keys;
  e.plug->GetUI()->SetKeyHandlerFunc([&](const iplug::IKeyPress& k, bool up) {
    if (!up) keys.push_back(k);
    return true;
  });
  const Window editor = frame->editorWindow();
  frame->button(editor, true, Button3, 10, 20, ShiftMask);
  frame->button(editor, false, Button3, 10, 20, Button3Mask | ShiftMask);
  frame->button(editor, true, Button1, 30, 40);
  frame->motion(editor, 36, 42, Button1Mask);
  frame->button(editor, false, Button1, 37, 43, Button1Mask);
  frame->button(editor, true, Button4, 50, 60, ControlMask);
  frame->button(editor, true, Button5, 50, 60);

  auto key = [&](KeySym sym, unsigned state) {
    XEvent ev{};
    ev.type = KeyPress;
    ev.xkey.keycode = XKeysymToKeycode(frame->display, sym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    frame->send(editor, ev, KeyPressMask);
  };
  key(XK_Delete, 0);
  key(XK_KP_Delete, 0);
  key(XK_BackSpace, 0);
  key(XK_a, 0);
  key(XK_a, ShiftMask);
  key(XK_Return, 0);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return keys.size() >= 6; }));

  EXPECT_EQ(control->log, (std::vector<std::string>{"down 10,20 R S", "up 10,20 R S",
                                                    "down 30,40 L", "drag 36,42 L", "up 37,43 L",
                                                    "wheel+ 50,60 C", "wheel- 50,60"}));
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].VK, 0x2E);
  EXPECT_EQ(keys[1].VK, 0x2E);
  EXPECT_EQ(keys[2].VK, 0x08);
  EXPECT_STREQ(keys[3].utf8, "a");
  EXPECT_STREQ(keys[4].utf8, "A");
  EXPECT_TRUE(keys[4].S);
  EXPECT_EQ(keys[5].VK, iplug::kVK_RETURN);
  EXPECT_STREQ(keys[5].utf8, "");
}

// A host may close the editor from inside the editor's own event handling.
TEST_F(EditorWindow, ClosingFromInsideAnEventLeavesTheLoopClean) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  IPlugView* view = e.view.get();
  e.plug->GetUI()->SetKeyHandlerFunc([view](const iplug::IKeyPress&, bool) {
    view->removed();
    return true;
  });
  const Window editor = frame->editorWindow();
  XEvent ev{};
  ev.type = KeyPress;
  ev.xkey.keycode = XKeysymToKeycode(frame->display, XK_Escape);
  ev.xkey.same_screen = True;
  frame->send(editor, ev, KeyPressMask);
  // A press behind it must not reach an editor that is gone.
  frame->button(editor, true, Button1, 10, 10);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return !e.plug->HasGraphics(); }));
  frame->loop.turns(3);
  EXPECT_TRUE(frame->children().empty());
  EXPECT_EQ(frame->loop.handlers.size(), 0u);
  // The idle timer (this plug-in found no other loop) is all that is left.
  EXPECT_EQ(frame->loop.timers.size(), 1u);
  EXPECT_EQ(frame->loop.timers[0].interval, 20u);
}

// ---- A guest in the host's loop ------------------------------------------------------------

// Never dirty itself: drawn only when the whole window is.
class CountingControl : public iplug::igraphics::IControl {
 public:
  explicit CountingControl(const iplug::igraphics::IRECT& r) : IControl(r) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    ++draws;
    g.FillRect(iplug::igraphics::IColor(255, 0, 0, 255), mRECT);
  }
  int draws = 0;
};

// Audio in real time on a thread of its own while it lives, as a host plays: blocks of 256
// frames of noise at 48 kHz.
class Playing {
 public:
  explicit Playing(OrvaneEQ& plug) : mPlug(plug) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000};
    ok = plug.setupProcessing(setup) == kResultOk && plug.setActive(true) == kResultOk &&
         plug.setProcessing(true) == kResultOk;
    if (!ok) return;
    mThread = std::thread([this] {
      orvane::host::AudioBuffers buffers(Vst::kSample32, 256);
      auto next = std::chrono::steady_clock::now();
      for (uint32_t seed = 1; mPlaying.load(); ++seed) {
        buffers.fillNoise(seed, 256);
        mPlug.process(buffers.data(256));
        next += std::chrono::microseconds(256 * 1000000 / 48000);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~Playing() {
    mPlaying = false;
    if (mThread.joinable()) mThread.join();
    if (!ok) return;
    mPlug.setProcessing(false);
    mPlug.setActive(false);
  }
  bool ok = false;

 private:
  OrvaneEQ& mPlug;
  std::atomic<bool> mPlaying{true};
  std::thread mThread;
};

// A host that hides its window instead of closing the editor (Ardour does) has an editor that
// costs nothing while hidden: with audio playing, no frame is drawn and the analyser reads no
// frame; shown again, the first frame repaints the whole window and the analyser reads on.
TEST_F(EditorWindow, AHiddenEditorDrawsNothingAndReadsNoAnalyserFrameUntilShownAgain) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  iplug::igraphics::IGraphics* ui = e.plug->GetUI();
  auto* background = dynamic_cast<orvane::ui::Background*>(ui->GetControlWithTag(0));
  ASSERT_NE(background, nullptr);
  const std::atomic<uint64_t>& read = background->state().analyzerView.ring.read;
  auto* counter = new CountingControl(iplug::igraphics::IRECT(0, 0, 8, 8));
  ui->AttachControl(counter);
  Playing audio(*e.plug);
  ASSERT_TRUE(audio.ok);

  const uint64_t readAtFirst = read.load();
  const int drawnAtFirst = ui->FramesDrawn();
  ASSERT_TRUE(frame->loop.turnUntil(
      [&] { return read.load() > readAtFirst && ui->FramesDrawn() > drawnAtFirst + 2; }));

  XUnmapWindow(frame->display, frame->window);
  XSync(frame->display, False);
  const int drawnHidden = ui->FramesDrawn(), drawsHidden = counter->draws;
  const uint64_t readHidden = read.load();
  frame->loop.serveFor(std::chrono::seconds(1));
  EXPECT_EQ(ui->FramesDrawn(), drawnHidden) << "frames drawn while hidden";
  EXPECT_EQ(read.load(), readHidden) << "analyser frames read while hidden";

  XMapWindow(frame->display, frame->window);
  XSync(frame->display, False);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return ui->FramesDrawn() > drawnHidden; }));
  EXPECT_EQ(counter->draws, drawsHidden + 1) << "the first frame back draws the whole window";
  EXPECT_TRUE(gripDrawnAt(1280, 720));
  EXPECT_TRUE(frame->loop.turnUntil([&] { return read.load() > readHidden; }));
}

// Takes 50 ms to draw, and asks for a frame every frame.
class SlowControl : public iplug::igraphics::IControl {
 public:
  explicit SlowControl(const iplug::igraphics::IRECT& r) : IControl(r) {}
  bool IsDirty() override { return true; }
  void Draw(iplug::igraphics::IGraphics& g) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++draws;
    g.FillRect(iplug::igraphics::IColor(255, 90, 0, 90), mRECT);
  }
  int draws = 0;
};

// However long a frame takes on the renderer, the host's loop gets at least as long again
// before the next, so at least half of the main thread stays the host's; and frames still
// come at the pace their cost allows.
TEST_F(EditorWindow, ASlowFrameLeavesTheHostAtLeastHalfOfItsMainThread) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* slow = new SlowControl(iplug::igraphics::IRECT(0, 0, 100, 100));
  e.plug->GetUI()->AttachControl(slow);
  using Clock = EditorLoop::Clock;
  frame->loop.serveFor(std::chrono::milliseconds(1500));
  // Whole turns of the loop, from the start of the first frame that drew the slow control to
  // the start of the last.
  std::vector<EditorLoop::Call> frames;
  for (const EditorLoop::Call& c : frame->loop.served)
    if (c.length >= std::chrono::milliseconds(50)) frames.push_back(c);
  ASSERT_GE(frames.size(), 3u) << slow->draws << " frames";
  Clock::duration busy{};
  for (const EditorLoop::Call& c : frame->loop.served)
    if (c.start >= frames.front().start && c.start < frames.back().start) busy += c.length;
  const double share =
      std::chrono::duration<double>(busy).count() /
      std::chrono::duration<double>(frames.back().start - frames.front().start).count();
  EXPECT_LE(share, 0.5) << frames.size() << " frames";
  EXPECT_GE(share, 0.25) << frames.size() << " frames";
}

// ---- Controls bound to a parameter ---------------------------------------------------------

// Bound to a parameter: red while its value is at least 0.5, else green; records the presses
// that reach it.
class BoundSwatch : public iplug::igraphics::IControl {
 public:
  BoundSwatch(const iplug::igraphics::IRECT& r, int param) : IControl(r, param) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    g.FillRect(GetValue() >= 0.5 ? iplug::igraphics::IColor(255, 255, 0, 0)
                                 : iplug::igraphics::IColor(255, 0, 255, 0),
               mRECT);
  }
  void OnMouseDown(float x, float y, const iplug::IMouseMod& m) override {
    presses.push_back(RecordingControl::event("down", x, y, m));
  }
  std::vector<std::string> presses;
};

TEST_F(EditorWindow, ABoundControlShowsTheAppliedValueOnTheNextFrame) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  OrvaneEQ* plug = e.plug;
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 256, 48000};
  ASSERT_EQ(plug->setupProcessing(setup), kResultOk);
  ASSERT_EQ(plug->setActive(true), kResultOk);
  ASSERT_EQ(plug->setProcessing(true), kResultOk);
  orvane::host::AudioBuffers buffers(Vst::kSample64, 256);
  orvane::host::ParamChanges changes;

  // A project saved with Natural Phase.
  ASSERT_EQ(plug->setParamNormalized(3, 1.0), kResultOk);
  MemoryStream saved;
  ASSERT_EQ(plug->getState(&saved), kResultOk);

  auto* swatch = new BoundSwatch(iplug::igraphics::IRECT(100, 100, 300, 200), 3);
  plug->GetUI()->AttachControl(swatch);
  const Window editor = frame->editorWindow();
  auto shows = [&](bool natural) {
    return frame->loop.turnUntil(
        [&] { return frame->pixel(editor, 200, 150) == (natural ? 0xFF0000u : 0x00FF00u); });
  };

  struct Case {
    const char* what;
    double before, after;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"the host sets the value", 0.0, 1.0, [&] { plug->setParamNormalized(3, 1.0); }},
      {"automation in the audio thread", 0.0, 1.0,
       [&] {
         changes.clear();
         changes.add(3, 17, 1.0);
         orvane::host::onOtherThread([&] { plug->process(buffers.data(256, &changes)); });
       }},
      {"a restored project", 0.0, 1.0,
       [&] {
         saved.seek(0, IBStream::kIBSeekSet, nullptr);
         plug->setState(&saved);
       }},
      {"a factory program the host picks", 1.0, 0.0,
       [&] { plug->setParamNormalized(orvane::host::kPresetParam, 1.0 / 12.0); }},
      // What a preset load or an A/B toggle from the editor goes through.
      {"a value sent from the editor side", 1.0, 0.0,
       [&] { plug->SendParameterValueFromUI(3, 0.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(plug->setParamNormalized(3, c.before), kResultOk);
    ASSERT_TRUE(shows(c.before >= 0.5));
    const int drawn = plug->GetUI()->FramesDrawn();
    c.apply();
    ASSERT_DOUBLE_EQ(plug->GetParam(3)->GetNormalized(), c.after);
    // Frames keep to their pace: the next one may be a few turns away.
    ASSERT_TRUE(frame->loop.turnUntil([&] { return plug->GetUI()->FramesDrawn() > drawn; }));
    EXPECT_DOUBLE_EQ(swatch->GetValue(), c.after) << "the next frame";
    EXPECT_TRUE(shows(c.after >= 0.5));
  }
  EXPECT_TRUE(swatch->presses.empty());
  plug->setProcessing(false);
  plug->setActive(false);
}

TEST_F(EditorWindow, ARightPressOnABoundControlOpensTheHostsMenuForItsParameter) {
  using Kind = RecordingHandler::Kind;
  struct Case {
    const char* what;
    bool hostOffersMenus;
    int param;  // of the pressed control
    bool menu;
  };
  const Case cases[] = {
      {"bound, the host offers menus", true, 3, true},
      {"bound, the host offers none", false, 3, false},
      {"unbound", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcessEditor e(*frame);
    ASSERT_TRUE(e.opened);
    e.handler.offerContextMenus(c.hostOffersMenus);
    auto* control = new BoundSwatch(iplug::igraphics::IRECT(100, 100, 300, 200), c.param);
    e.plug->GetUI()->AttachControl(control);
    frame->loop.turns(2);
    // A key after the press: once it arrives, the press has been dealt with.
    bool keySeen = false;
    e.plug->GetUI()->SetKeyHandlerFunc(
        [&](const iplug::IKeyPress&, bool) { return keySeen = true; });
    e.handler.clear();
    const Window editor = frame->editorWindow();
    frame->button(editor, true, Button3, 150, 160);
    frame->button(editor, false, Button3, 150, 160, Button3Mask);
    XEvent key{};
    key.type = KeyPress;
    key.xkey.keycode = XKeysymToKeycode(frame->display, XK_a);
    key.xkey.same_screen = True;
    frame->send(editor, key, KeyPressMask);
    ASSERT_TRUE(frame->loop.turnUntil([&] { return keySeen; }));
    const std::vector<RecordingHandler::Call> calls = e.handler.calls();
    if (c.menu) {
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].kind, Kind::ContextMenu);
      EXPECT_EQ(calls[0].id, 3u);
      EXPECT_EQ(calls[1].kind, Kind::MenuPopup);
      EXPECT_EQ(calls[1].value, 150);
      EXPECT_EQ(calls[1].flags, 160);
      EXPECT_EQ(e.handler.lastMenuView(), e.view.get());
      EXPECT_EQ(e.handler.menuReferences(), 0) << "the plug-in releases the menu";
    } else {
      EXPECT_TRUE(calls.empty()) << "no menu and no gesture";
    }
    // A bound control never sees the right press; an unbound one gets it as a press.
    EXPECT_EQ(control->presses, c.param >= 0 ? std::vector<std::string>{}
                                             : std::vector<std::string>{"down 150,160 R"});
  }
}

// ---- Drops ---------------------------------------------------------------------------------

// The host side of an XDND drag: a source window that offers text/uri-list and hands the data
// over when the editor asks for the selection.
class DragSource {
 public:
  DragSource(HostFrame& frame, Window target)
      : mFrame(frame), mDisplay(frame.display), mTarget(target) {
    mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
    const char* names[] = {"XdndEnter",    "XdndPosition",  "XdndStatus",    "XdndDrop",
                           "XdndFinished", "XdndSelection", "text/uri-list", "XdndActionCopy"};
    XInternAtoms(mDisplay, const_cast<char**>(names), 8, False, mAtoms);
    XSetSelectionOwner(mDisplay, mAtoms[5], mWindow, CurrentTime);
    XSync(mDisplay, False);
  }
  ~DragSource() { XDestroyWindow(mDisplay, mWindow); }

  // Enter and move to (x, y) in the editor; true when the editor's status accepts the drop.
  bool hover(int x, int y) {
    message(mAtoms[0], {long(mWindow), 5l << 24, long(mAtoms[6]), 0, 0});
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(mDisplay, mTarget, DefaultRootWindow(mDisplay), x, y, &rootX, &rootY,
                          &child);
    message(mAtoms[1],
            {long(mWindow), 0, (long(rootX) << 16) | rootY, CurrentTime, long(mAtoms[7])});
    XEvent reply;
    if (!await(mAtoms[2], reply)) return false;
    return reply.xclient.data.l[0] == long(mTarget) && (reply.xclient.data.l[1] & 1);
  }
  // Drops, serves the selection; true when the editor reports the drop as taken.
  bool drop(const std::string& uris) {
    mUris = uris;
    message(mAtoms[3], {long(mWindow), 0, CurrentTime, 0, 0});
    XEvent reply;
    if (!await(mAtoms[4], reply)) return false;
    return reply.xclient.data.l[1] & 1;
  }

 private:
  void message(Atom type, std::vector<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = mTarget;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (size_t i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    XSendEvent(mDisplay, mTarget, False, NoEventMask, &e);
    XSync(mDisplay, False);
  }
  // Turns the editor's loop until the editor sends `type`, answering selection requests.
  bool await(Atom type, XEvent& out) {
    return mFrame.loop.turnUntil([&] {
      while (XPending(mDisplay)) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        if (e.type == SelectionRequest) serve(e.xselectionrequest);
        if (e.type == ClientMessage && e.xclient.message_type == type) {
          out = e;
          return true;
        }
      }
      return false;
    });
  }
  void serve(const XSelectionRequestEvent& r) {
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = r.requestor;
    notify.xselection.selection = r.selection;
    notify.xselection.target = r.target;
    notify.xselection.time = r.time;
    notify.xselection.property = None;
    if (r.target == mAtoms[6]) {
      XChangeProperty(mDisplay, r.requestor, r.property, mAtoms[6], 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(mUris.data()), int(mUris.size()));
      notify.xselection.property = r.property;
    }
    XSendEvent(mDisplay, r.requestor, False, NoEventMask, &notify);
    XSync(mDisplay, False);
  }

  HostFrame& mFrame;
  Display* mDisplay;
  Window mTarget;
  Window mWindow = 0;
  Atom mAtoms[8];
  std::string mUris;
};

TEST_F(EditorWindow, FilesDroppedOnAControlArriveAsLocalPaths) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* control = new RecordingControl(iplug::igraphics::IRECT(0, 0, 400, 300));
  e.plug->GetUI()->AttachControl(control);
  const Window editor = frame->editorWindow();

  DragSource source(*frame, editor);
  ASSERT_TRUE(source.hover(100, 100));
  EXPECT_TRUE(source.drop("file:///tmp/My%20Presets/Warm.ovpr\r\nhttp://example.invalid/x\r\n"));
  EXPECT_EQ(control->drops, (std::vector<std::string>{"/tmp/My Presets/Warm.ovpr"}));

  // Where no control takes drops (the top bar between logo and menus) the editor refuses
  // them, and nothing arrives.
  EXPECT_FALSE(source.hover(450, 16));
  EXPECT_FALSE(source.drop("file:///tmp/other.ovpr\r\n"));
  EXPECT_EQ(control->drops.size(), 1u);
}

// The phase menu through the bundle in its window: the field at x 988 (112 wide, from y 3.5,
// 24 high) opens its list 2 px below it, whose second row (18 px rows after 5 px of padding)
// is "Natural Phase"; the pick is the switch, and the idle timer reports its latency.
TEST_F(EditorWindow, PickingNaturalPhaseInTheMenuSwitchesAndReportsTheLatency) {
  ASSERT_TRUE(plugin.start(48000, 256, Vst::kSample64));
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  const Window editor = frame->editorWindow();
  frame->loop.turns(2);
  plugin.handler().clear();
  frame->button(editor, true, Button1, 1044, 15);
  frame->button(editor, false, Button1, 1044, 15, Button1Mask);
  frame->loop.turns(2);
  frame->button(editor, true, Button1, 1044, 61);
  frame->button(editor, false, Button1, 1044, 61, Button1Mask);
  ASSERT_TRUE(frame->loop.turnUntil(
      [&] { return plugin.handler().count(RecordingHandler::Kind::Perform) > 0; }));
  int performs = 0;
  for (const RecordingHandler::Call& c : plugin.handler().calls()) {
    if (c.kind != RecordingHandler::Kind::Perform) continue;
    ++performs;
    EXPECT_EQ(c.id, 3u);
    EXPECT_EQ(c.value, 1.0);
  }
  EXPECT_EQ(performs, 1);

  orvane::host::AudioBuffers buffers(Vst::kSample64, 256);
  const auto latencyRestarts = [&] {
    int n = 0;
    for (const RecordingHandler::Call& c : plugin.handler().calls())
      if (c.kind == RecordingHandler::Kind::Restart && (c.flags & Vst::kLatencyChanged)) ++n;
    return n;
  };
  for (int b = 0; b < 4; ++b) {
    buffers.fillNoise(uint32_t(b + 1), 256);
    ASSERT_EQ(plugin.process(buffers.data(256)), kResultOk);
  }
  plugin.runLoop().tick();
  EXPECT_EQ(latencyRestarts(), 1);
  EXPECT_EQ(plugin.processor->getLatencySamples(), 32u);
  ASSERT_EQ(view->removed(), kResultOk);
}

// Band 0 a Bell of +9 dB at 1 kHz, its node clicked in the open editor so that its panel opens
// at the bottom of the graph. At warp 0 the node sits at x = 1186 t, t = ln(f/15)/ln 2000, and
// y from +9 dB over the 12 dB range; the panel's scale is 0.828 and a Bell's panel 990 x 213
// units, centred over the graph's 1186 px and 18 px above its bottom.
struct BandPanelInWindow {
  static constexpr double kScale = 0.828;
  static void setBand(Plugin& plugin) {
    const auto& table = orvane::host::expectedParams();
    const Vst::ParamID active = orvane::host::bandParam(0, 0), freq = orvane::host::bandParam(0, 2);
    const Vst::ParamID gain = orvane::host::bandParam(0, 3);
    plugin.controller->setParamNormalized(active, 1.0);
    plugin.controller->setParamNormalized(freq, table[freq].toNormalized(1000.0));
    plugin.controller->setParamNormalized(gain, table[gain].toNormalized(9.0));
  }
  // The window point of a panel rectangle's centre given in units.
  static int x(double ux, double uw) {
    return int(std::lround((1186.0 - 990.0 * kScale) / 2 + (ux + uw / 2) * kScale));
  }
  static int y(double uy, double uh) {
    return int(std::lround(720.0 - 18.0 - 213.0 * kScale + (uy + uh / 2) * kScale));
  }
  // Clicks the node and waits for the panel's SOLO button to show.
  static bool open(HostFrame& frame, Window editor) {
    const int nx = int(std::lround(1186.0 * std::log(1000.0 / 15.0) / std::log(2000.0)));
    const int ny = int(std::lround(32.0 + (0.5 - 0.45 * 9.0 / 12.0) * 688.0));
    if (!frame.loop.turnUntil([&] { return frame.pixel(editor, nx + 4, ny) != 0x0C0D10u; }))
      return false;
    frame.button(editor, true, Button1, nx, ny);
    frame.button(editor, false, Button1, nx, ny, Button1Mask);
    return frame.loop.turnUntil(
        [&] { return frame.pixel(editor, x(271, 108), y(101, 28)) != 0x0C0D10u; });
  }
};

// SOLO pressed in the bundle's editor, in the host's window: the bundle's output becomes what
// the plug-in gives when told to solo the band directly (its input through the band's region),
// and a second press brings the mix back. Band 0 is a Bell of +9 dB at 1 kHz in both.
TEST_F(EditorWindow, SoloPressedInThePanelMakesTheBundlePlayTheBandsRegion) {
  BandPanelInWindow::setBand(plugin);
  ASSERT_TRUE(plugin.start(48000, 256, Vst::kSample64));
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  const Window editor = frame->editorWindow();
  ASSERT_TRUE(BandPanelInWindow::open(*frame, editor));
  const int sx = BandPanelInWindow::x(271, 108), sy = BandPanelInWindow::y(101, 28);  // SOLO

  orvane::host::ListenInstance reference;
  orvane::host::AudioBuffers buffers(Vst::kSample64, 256);
  std::vector<double> out, mix;
  int position = 0;
  const auto run = [&](int blocks) {
    for (int k = 0; k < blocks; ++k, ++position) {
      buffers.fillNoise(uint32_t(100 + position), 256);
      ASSERT_EQ(plugin.process(buffers.data(256)), kResultOk);
      for (int i = 0; i < 256; ++i) out.push_back(buffers.output(0, i));
    }
  };
  const auto pressSolo = [&] {
    frame->button(editor, true, Button1, sx, sy);
    frame->button(editor, false, Button1, sx, sy, Button1Mask);
    frame->loop.turns(2);
  };
  orvane::host::ListenInstance plain;  // never listens
  run(4);
  reference.run(4);
  plain.run(4);
  pressSolo();
  EXPECT_TRUE(reference.listen(orvane::Listen::Solo, 0));
  run(8);
  reference.run(8);
  plain.run(8);
  ASSERT_EQ(out.size(), reference.output.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], reference.output[i], 1e-12) << i;
  // Soloed, the output is no longer the mix.
  double apart = 0.0;
  for (size_t i = 6 * 256; i < out.size(); ++i)
    apart = std::max(apart, std::fabs(out[i] - plain.output[i]));
  EXPECT_GT(apart, 0.01);

  pressSolo();
  EXPECT_TRUE(reference.listen(orvane::Listen::Off, 0));
  run(4);
  reference.run(4);
  plain.run(4);
  for (size_t i = 13 * 256; i < out.size(); ++i) ASSERT_NEAR(out[i], plain.output[i], 1e-12) << i;
  ASSERT_EQ(view->removed(), kResultOk);
}

// The host closes the editor while the panel's FREQ knob is dragged: the knob's gesture ends,
// once, as the editor goes.
TEST_F(EditorWindow, ClosingMidPanelKnobDragEndsItsGestureOnce) {
  BandPanelInWindow::setBand(plugin);
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view), kResultOk);
  const Window editor = frame->editorWindow();
  ASSERT_TRUE(BandPanelInWindow::open(*frame, editor));
  frame->loop.turns(2);
  plugin.handler().clear();
  // FREQ (20, 34, 146, 146 units), pressed below its value text.
  const int kx = BandPanelInWindow::x(20, 146), ky = BandPanelInWindow::y(34, 146) + 40;
  frame->button(editor, true, Button1, kx, ky);
  frame->motion(editor, kx, ky - 30, Button1Mask);
  using Kind = RecordingHandler::Kind;
  ASSERT_TRUE(frame->loop.turnUntil([&] { return plugin.handler().count(Kind::Perform) > 0; }));
  ASSERT_EQ(plugin.handler().count(Kind::Begin), 1);
  ASSERT_EQ(view->removed(), kResultOk);
  frame->loop.turns(2);
  const Vst::ParamID freq = orvane::host::bandParam(0, 2);
  int ends = 0;
  for (const RecordingHandler::Call& c : plugin.handler().calls()) {
    if (c.kind == Kind::Begin || c.kind == Kind::End) {
      EXPECT_EQ(c.id, freq);
    }
    if (c.kind == Kind::End) ++ends;
  }
  EXPECT_EQ(ends, 1);
}

// ---- The preset bar in the host's window ---------------------------------------------------

// A preset folder of the test's own, named to the instance before it is made (each instance
// reads the folder once, when it is created).
struct OwnPresetFolder {
  OwnPresetFolder() {
    if (const char* old = std::getenv("ORVANE_PRESET_DIR")) saved = old;
    setenv("ORVANE_PRESET_DIR", folder.c_str(), 1);
  }
  ~OwnPresetFolder() {
    if (saved)
      setenv("ORVANE_PRESET_DIR", saved->c_str(), 1);
    else
      unsetenv("ORVANE_PRESET_DIR");
  }
  const orvane::test::TempFolder temp{"presetbar"};
  const std::string folder = temp.string();
  std::optional<std::string> saved;
};

// The editor at 1280 x 720 over an instance with a preset folder of its own. The top bar's
// items lie from y 3.5, 24 high: the preset name field from x 704, 150 wide; the A/B toggle
// from 886, 44 wide; the copy button from 932, 48 wide. The preset menu is a 200 px list
// centred under the name field, 2 px below it: rows of 18 px (separators 7) from 5 px inside
// its top, "Factory", the 13 factory presets, a separator, "User", the user presets, a
// separator, then Save, Save As…, Rename…, Delete and Open folder.
class PresetBarInWindow : public OwnPresetFolder, public EditorWindow {
 protected:
  static constexpr int kBarY = 15;
  static constexpr int kNameX = 779, kToggleX = 908, kCopyX = 956;
  static constexpr int kRowX = 779 - 100 + 30;
  static constexpr double kListTop = 27.5 + 2 + 5;
  enum Command { kSave, kSaveAs, kRename, kDelete };

  void open() {
    view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view), kResultOk);
    editor = frame->editorWindow();
    // Drawn once the name field has its fill.
    ASSERT_TRUE(
        frame->loop.turnUntil([&] { return near(frame->pixel(editor, 712, 8), 0x1F242D); }));
  }
  void TearDown() override {
    if (view) view->removed();
  }
  void click(int x, int y) {
    frame->button(editor, true, Button1, x, y);
    frame->button(editor, false, Button1, x, y, Button1Mask);
    frame->loop.turns(3);
  }
  void key(KeySym sym) {
    XEvent e{};
    e.type = KeyPress;
    e.xkey.keycode = XKeysymToKeycode(frame->display, sym);
    e.xkey.same_screen = True;
    frame->send(editor, e, KeyPressMask);
    e.type = KeyRelease;
    frame->send(editor, e, KeyReleaseMask);
    frame->loop.turns(2);
  }
  // Chooses a command of the preset menu, with this many user presets listed above it.
  void command(Command c, int userPresets) {
    click(kNameX, kBarY);
    click(kRowX, int(kListTop + 18 * (15 + userPresets) + 14 + 18 * c + 9));
  }
  // The name field opens at the next frame, its own dark fill inside the bar's field.
  bool nameFieldOpen() {
    return frame->loop.turnUntil([&] { return near(frame->pixel(editor, 712, 8), 0x0B0D11); });
  }
  static bool near(unsigned long p, unsigned long want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(p >> shift & 0xFF) - int(want >> shift & 0xFF)) > 3) return false;
    return true;
  }
  // The pixels of a window rectangle as 0xRRGGBB, row by row.
  std::vector<unsigned long> pixels(int x, int y, int w, int h) const {
    std::vector<unsigned long> out;
    XImage* image =
        XGetImage(frame->display, editor, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }
  // How many pixels moved by more than an edge's smoothing does when a curve shifts a hair.
  static int moved(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      int apart = 0;
      for (int shift : {0, 8, 16})
        apart += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
      if (apart > 16) ++n;
    }
    return n;
  }
  // A few frames, so that whatever a change makes the editor draw is drawn.
  void frames() {
    for (int i = 0; i < 8; ++i) {
      frame->loop.turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::path(folder) / (name + ".orvanepreset"));
  }

  IPtr<IPlugView> view;
  Window editor = 0;
};

// What the host's project stores names the current preset and the hidden A/B slot's: every
// preset-bar command that changes it tells the host (setDirty), and one that changes nothing
// does not.
TEST_F(PresetBarInWindow, SaveSaveAsRenameAndDeleteTellTheHostWhenTheProjectChanged) {
  open();
  using Kind = RecordingHandler::Kind;
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* file;  // that exists afterwards; null for none
    bool changes;      // what getState returns
  };
  const Step steps[] = {
      {"Save of a factory preset asks for a name",
       [&] {
         command(kSave, 0);
         ASSERT_TRUE(nameFieldOpen());
         key(XK_Return);
       },
       "Default", true},
      {"Save of the user preset overwrites its file", [&] { command(kSave, 1); }, "Default", false},
      {"Rename",
       [&] {
         command(kRename, 1);
         ASSERT_TRUE(nameFieldOpen());
         key(XK_x);
         key(XK_Return);
       },
       "x", true},
      {"Save As",
       [&] {
         command(kSaveAs, 1);
         ASSERT_TRUE(nameFieldOpen());
         key(XK_Return);
       },
       "x (2)", true},
      {"Delete, confirmed",
       [&] {
         command(kDelete, 2);
         frames();
         click(kRowX, int(kListTop + 18 + 9));  // the row below the question
       },
       nullptr, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::vector<uint8_t> before = plugin.saveState();
    plugin.handler().clear();
    s.act();
    frames();
    if (s.file) {
      EXPECT_TRUE(exists(s.file));
    }
    const std::vector<uint8_t> after = plugin.saveState();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after != before, s.changes);
    EXPECT_EQ(plugin.handler().count(Kind::Dirty), s.changes ? 1 : 0);
  }
  EXPECT_FALSE(exists("x (2)"));
}

// A host that keeps normalised values as 32-bit floats and sets every one of them again (after
// a restore, or as automation it read back) hands each value back rounded. That is no edit:
// the preset shown gets no " *" and a band at its defaults shows no node, after a restore, on
// "Default" as the instance starts, and on either side of an A/B comparison.
TEST_F(PresetBarInWindow, ValuesAHostEchoesAsFloatsShowNoEditAndNoBand) {
  const auto& table = orvane::host::expectedParams();
  // Band 1 a bell at 200 Hz, away from the nodes that come into use first (the highest
  // frequencies: a float keeps 15 kHz to about 0.003 Hz only).
  const auto id = [](int field) { return int32_t(orvane::host::bandParam(0, field)); };
  const std::vector<orvane::state::Value> bright = {
      {id(0), 1.0}, {id(2), 200.0}, {id(3), 5.3}, {id(4), 1.7}, {4, 73.1}};
  ASSERT_TRUE(orvane::presets::save(folder, "Bright", bright));
  std::vector<uint8_t> project = orvane::state::write(bright, {}, {2, "Bright"}, {}, nullptr);
  project.insert(project.end(), 4, 0);
  open();

  // The label in the name field, and the node of every band at its defaults (0 dB, at
  // x = 1186 ln(f/15)/ln 2000 with f = 30 * 500^(b/15)): a patch of the disc above its number.
  const auto label = [&] { return pixels(706, 6, 146, 20); };
  const auto node = [&](int b) {
    const double f = 30.0 * std::pow(500.0, b / 15.0);
    const int x = int(std::lround(1186.0 * std::log(f / 15.0) / std::log(2000.0)));
    return pixels(x - 3, 376 - 7, 7, 5);
  };
  const auto echo = [&] {
    for (Vst::ParamID id = 0; id < orvane::host::kParamCount; ++id)
      plugin.controller->setParamNormalized(
          id, double(float(plugin.controller->getParamNormalized(id))));
  };
  struct Case {
    const char* what;
    std::function<void()> reach;
    int firstFreeBand;  // bands from here on are at their defaults
  };
  // The toggle's live letter is white: "A" centred in x 890 to 912, "B" in 904 to 926.
  const auto whites = [&](int x0, int x1) {
    const std::vector<unsigned long> p = pixels(x0, 6, x1 - x0, 20);
    return std::count(p.begin(), p.end(), 0xFFFFFFul);
  };
  const auto showsB = [&](bool b) {
    return frame->loop.turnUntil([&] { return (whites(914, 926) > whites(890, 902)) == b; });
  };
  const Case cases[] = {
      {"Default, as the instance starts", [] {}, 0},
      {"a restored project naming a user preset",
       [&] { ASSERT_EQ(plugin.loadState(project), kResultOk); }, 1},
      {"A > B, then B shown",
       [&] {
         click(kCopyX, kBarY);
         click(kToggleX, kBarY);
         ASSERT_TRUE(showsB(true));
       },
       1},
      {"A shown again",
       [&] {
         click(kToggleX, kBarY);
         ASSERT_TRUE(showsB(false));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.reach();
    frames();
    const std::vector<unsigned long> shown = label();
    std::vector<std::vector<unsigned long>> nodes;
    for (int b = 0; b < 16; ++b) nodes.push_back(node(b));
    echo();
    frames();
    EXPECT_EQ(moved(label(), shown), 0) << "the preset's name";
    for (int b = c.firstFreeBand; b < 16; ++b)
      EXPECT_EQ(moved(node(b), nodes[b]), 0) << "band " << b + 1;
  }

  // The probes see what they look for: 0.5 dB more gain marks the preset, a band switched on
  // shows its node.
  const std::vector<unsigned long> shown = label(), lastNode = node(15);
  const Vst::ParamID gain = orvane::host::bandParam(0, 3);
  plugin.controller->setParamNormalized(gain, table[gain].toNormalized(5.8));
  plugin.controller->setParamNormalized(orvane::host::bandParam(15, 0), 1.0);
  EXPECT_TRUE(frame->loop.turnUntil([&] { return moved(label(), shown) > 0; }));
  EXPECT_TRUE(frame->loop.turnUntil([&] { return moved(node(15), lastNode) > 0; }));
}

// ---- The keyboard inside a host ----------------------------------------------------------

// A window manager on the test's X server, as every desktop has one: it takes the focus on
// clicks, which is what an embedded editor's focus has to live with. Stopped with the test.
class WindowManager {
 public:
  explicit WindowManager(Display* display) {
    std::vector<std::string> args = {"openbox", "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&mPid, "openbox", nullptr, nullptr, argv.data(), environ) != 0) {
      mPid = 0;
      return;
    }
    // Ready once it names itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &n, &after, &data);
      if (data) XFree(data);
      if (n == 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // It names itself before it is done starting, and maps nothing mapped in the meantime:
    // ready once it frames a window of ours.
    while (!mReady && std::chrono::steady_clock::now() < deadline) {
      const Window probe =
          XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(display, probe);
      XSync(display, False);
      for (int i = 0; i < 25 && !mReady; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, probe, &root, &parent, &kids, &count)) mReady = parent != root;
        if (kids) XFree(kids);
      }
      XDestroyWindow(display, probe);
      XSync(display, False);
    }
  }
  ~WindowManager() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    int status = 0;
    waitpid(mPid, &status, 0);
  }
  bool ready() const { return mReady; }

 private:
  pid_t mPid = 0;
  bool mReady = false;
};

// A control that opens the framework's text field on a press, as the editor's value fields do.
class EntryControl : public iplug::igraphics::IControl {
 public:
  explicit EntryControl(const iplug::igraphics::IRECT& r) : IControl(r) {}
  void Draw(iplug::igraphics::IGraphics& g) override {
    g.FillRect(iplug::igraphics::IColor(255, 40, 40, 90), mRECT);
  }
  void OnMouseDown(float, float, const iplug::IMouseMod&) override {
    GetUI()->CreateTextEntry(*this, iplug::igraphics::IText(), mRECT, "", 0);
  }
  void OnTextEntryCompletion(const char* str, int) override { typed.push_back(str); }
  std::vector<std::string> typed;
};

// The host's window records the keys that reach it.
struct ParentKey {
  int type;
  unsigned keycode;
  bool sent;
};

class EditorKeyboard : public EditorWindow {
 protected:
  void SetUp() override {
    if (!XServer::get().running()) GTEST_SKIP() << XServer::get().why();
    control = XOpenDisplay(nullptr);
    ASSERT_NE(control, nullptr);
    wm = std::make_unique<WindowManager>(control);
    if (!wm->ready()) GTEST_SKIP() << "no window manager (Debian package openbox)";
    EditorWindow::SetUp();
    XSelectInput(frame->display, frame->window,
                 KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XSync(frame->display, False);
  }
  void TearDown() override {
    frame.reset();
    wm.reset();
    if (control) XCloseDisplay(control);
  }

  // Keys the host's window received since the last call.
  std::vector<ParentKey> parentKeys() {
    std::vector<ParentKey> keys;
    while (XPending(frame->display)) {
      XEvent e;
      XNextEvent(frame->display, &e);
      if (e.type == KeyPress || e.type == KeyRelease)
        keys.push_back({e.type, e.xkey.keycode, e.xkey.send_event != 0});
    }
    return keys;
  }
  unsigned keycode(KeySym sym) { return XKeysymToKeycode(control, sym); }
  // A real click and real typing, through the server and the window manager.
  void click(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(control, w, DefaultRootWindow(control), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(control, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(control, 1, True, CurrentTime);
    XTestFakeButtonEvent(control, 1, False, CurrentTime);
    XSync(control, False);
  }
  void type(KeySym sym) {
    XTestFakeKeyEvent(control, keycode(sym), True, CurrentTime);
    XTestFakeKeyEvent(control, keycode(sym), False, CurrentTime);
    XSync(control, False);
  }
  bool viewable(Window w) {
    return frame->loop.turnUntil([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(control, w, &a) && a.map_state == IsViewable;
    });
  }

  Display* control = nullptr;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(EditorKeyboard, OneClickFocusesATextFieldTheValueArrivesAndSpaceReachesTheHost) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* field = new EntryControl(iplug::igraphics::IRECT(100, 100, 300, 140));
  e.plug->GetUI()->AttachControl(field);
  const Window editor = frame->editorWindow();
  ASSERT_TRUE(viewable(editor));
  parentKeys();

  click(editor, 150, 120);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return e.plug->GetUI()->IsInPlatformTextEntry(); }));
  for (KeySym k : {XK_1, XK_2, XK_period, XK_5, XK_Return}) type(k);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return !field->typed.empty(); }))
      << "the typed value did not arrive after one click; the field holds \""
      << e.plug->GetUI()->GetTextEntryText() << "\"";
  EXPECT_EQ(field->typed, std::vector<std::string>{"12.5"});
  std::vector<ParentKey> keys = parentKeys();
  EXPECT_TRUE(keys.empty()) << "keys the field took also reached the host";

  // No field open: Space is the host's (its transport), press and release.
  type(XK_space);
  ASSERT_TRUE(frame->loop.turnUntil([&] {
    for (const ParentKey& k : parentKeys()) keys.push_back(k);
    return keys.size() >= 2;
  }));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, KeyPress);
  EXPECT_EQ(keys[0].keycode, keycode(XK_space));
  EXPECT_EQ(keys[1].type, KeyRelease);
  EXPECT_EQ(keys[1].keycode, keycode(XK_space));
  EXPECT_EQ(field->typed.size(), 1u);
}

// A host that embeds through an XEmbed socket: it finds the editor by _XEMBED_INFO, hands it
// the focus on request and forwards its keys, and a key sent back to it goes no further.
TEST_F(EditorKeyboard, AnXEmbedSocketGivesTheFocusAndGetsTheKeysTheEditorLeaves) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* field = new EntryControl(iplug::igraphics::IRECT(100, 100, 300, 140));
  e.plug->GetUI()->AttachControl(field);
  const Window editor = frame->editorWindow();
  Display* host = frame->display;
  const Atom xembed = XInternAtom(host, "_XEMBED", False);
  const Atom infoAtom = XInternAtom(host, "_XEMBED_INFO", False);

  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(host, editor, infoAtom, 0, 2, False, infoAtom, &type, &format, &n,
                               &after, &data),
            Success);
  ASSERT_EQ(n, 2u) << "the editor window carries no _XEMBED_INFO";
  const long* info = reinterpret_cast<const long*>(data);
  EXPECT_EQ(info[0], 0);      // protocol version
  EXPECT_EQ(info[1] & 1, 1);  // mapped
  XFree(data);

  auto message = [&](long what, long detail = 0, long data1 = 0) {
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = editor;
    m.xclient.message_type = xembed;
    m.xclient.format = 32;
    m.xclient.data.l[0] = CurrentTime;
    m.xclient.data.l[1] = what;
    m.xclient.data.l[2] = detail;
    m.xclient.data.l[3] = data1;
    XSendEvent(host, editor, False, NoEventMask, &m);
    XSync(host, False);
  };
  message(0, 0, long(frame->window));  // XEMBED_EMBEDDED_NOTIFY
  frame->loop.turns(3);

  // The click asks the socket for the focus instead of taking it.
  Window focusBefore = 0;
  int revert = 0;
  XGetInputFocus(host, &focusBefore, &revert);
  frame->button(editor, true, Button1, 150, 120);
  frame->button(editor, false, Button1, 150, 120, Button1Mask);
  bool requested = false;
  ASSERT_TRUE(frame->loop.turnUntil([&] {
    while (XPending(host)) {
      XEvent ev;
      XNextEvent(host, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == xembed &&
          ev.xclient.data.l[1] == 3)
        requested = true;
    }
    return requested;
  })) << "no XEMBED_REQUEST_FOCUS";
  Window focusAfter = 0;
  XGetInputFocus(host, &focusAfter, &revert);
  EXPECT_EQ(focusAfter, focusBefore) << "the editor took the X focus from its embedder";
  message(4, 1);  // XEMBED_FOCUS_IN

  // The socket forwards the keys it gets, as sent events.
  auto forward = [&](KeySym sym, int kind = KeyPress) {
    XEvent k{};
    k.xkey.type = kind;
    k.xkey.window = editor;
    k.xkey.root = DefaultRootWindow(host);
    k.xkey.keycode = XKeysymToKeycode(host, sym);
    k.xkey.time = 4242;
    k.xkey.same_screen = True;
    XSendEvent(host, editor, False, kind == KeyPress ? KeyPressMask : KeyReleaseMask, &k);
    XSync(host, False);
    return k;
  };
  ASSERT_TRUE(e.plug->GetUI()->IsInPlatformTextEntry());
  forward(XK_7);
  forward(XK_Return);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return !field->typed.empty(); }));
  EXPECT_EQ(field->typed, std::vector<std::string>{"7"});
  std::vector<ParentKey> keys = parentKeys();
  EXPECT_TRUE(keys.empty());

  XEvent space = forward(XK_space);
  ASSERT_TRUE(frame->loop.turnUntil([&] {
    for (const ParentKey& k : parentKeys()) keys.push_back(k);
    return !keys.empty();
  }));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].keycode, XKeysymToKeycode(host, XK_space));
  // The host passes it back (its socket has the focus): the editor does not send it again.
  XSendEvent(host, editor, False, KeyPressMask, &space);
  XSync(host, False);
  frame->loop.turns(20);
  EXPECT_TRUE(parentKeys().empty()) << "a key bounced between editor and host";
}

// Hosts that pass keys through the view get the ones the editor leaves back as not handled.
TEST_F(EditorKeyboard, TheViewAnswersOnlyTheKeysTheEditorTakes) {
  InProcessEditor e(*frame);
  ASSERT_TRUE(e.opened);
  auto* field = new EntryControl(iplug::igraphics::IRECT(100, 100, 300, 140));
  e.plug->GetUI()->AttachControl(field);
  IPlugView* view = e.view.get();
  constexpr int16 kKeyReturn = 4, kKeySpace = 7, kKeyDelete = 22;
  EXPECT_EQ(view->onFocus(true), kResultTrue);
  EXPECT_EQ(view->onKeyDown(' ', kKeySpace, 0), kResultFalse);
  EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyDown(0, kKeyDelete, 0), kResultFalse) << "no band is selected to delete";
  EXPECT_EQ(view->onKeyUp(' ', kKeySpace, 0), kResultFalse);

  frame->button(frame->editorWindow(), true, Button1, 150, 120);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return e.plug->GetUI()->IsInPlatformTextEntry(); }));
  EXPECT_EQ(view->onKeyDown('-', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown('3', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyUp('3', 0, 0), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, kKeyReturn, 0), kResultTrue);
  EXPECT_EQ(field->typed, std::vector<std::string>{"-3"});
  // Some hosts pass a key as its control character alone.
  frame->button(frame->editorWindow(), false, Button1, 150, 120, Button1Mask);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // no double click
  frame->button(frame->editorWindow(), true, Button1, 150, 120);
  ASSERT_TRUE(frame->loop.turnUntil([&] { return e.plug->GetUI()->IsInPlatformTextEntry(); }));
  for (Steinberg::char16 c : {u'1', u'2', u'\b', u'5', u'\r'})
    EXPECT_EQ(view->onKeyDown(c, 0, 0), kResultTrue);
  EXPECT_EQ(field->typed, (std::vector<std::string>{"-3", "15"}));
  EXPECT_EQ(view->onKeyDown(u'\r', 0, 0), kResultFalse) << "no field is open";
  frame->loop.turns(5);
  EXPECT_TRUE(parentKeys().empty()) << "keys from the view are not the X window's to pass on";
  EXPECT_EQ(view->onFocus(false), kResultTrue);
}

}  // namespace
