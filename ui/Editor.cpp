/*
 * Builds the editor's controls on the first layout call and moves them on later ones. build
 * attaches the background first, which owns the EditorState, then passes references into that
 * state to other controls, the key handler and the display tick. On each display tick the model is
 * polled, the analyser advances if it is due, and the band panel's tick runs last. relayout
 * computes a new layout from the window size and places each tagged control with the same
 * controlRect that build used.
 */
#include "ui/Editor.h"

#include <memory>

#include "framework/graphics/ICornerResizerControl.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "resources/Assets.h"
#include "plugin/Params.h"
#include "ui/topbar/ABControls.h"
#include "ui/Background.h"
#include "ui/panel/BandPanel.h"
#include "ui/graph/Graph.h"
#include "ui/Icons.h"
#include "ui/graph/GraphSlider.h"
#include "ui/graph/NodeLayer.h"
#include "ui/column/GlobalControls.h"
#include "ui/topbar/Menus.h"
#include "ui/Palette.h"
#include "ui/topbar/PresetBrowser.h"
#include "ui/StoredLayout.h"

namespace orvane::ui {

using namespace iplug::igraphics;

namespace {

constexpr float kGripSize = 14.0f;

// Tags 2 to 9: the logo, the preset browser, the A/B buttons, the three menus and the help button.
template <typename RectOf>
void attachTopBar(IGraphics& g, const RectOf& rectOf, BandEdits& edits, ViewSettings& view,
                  PresetLoad& presets) {
  // The graphics object takes ownership of attached controls, hence the bare new. The tag is how
  // relayout finds each one again.
  g.AttachControl(new Logo(rectOf(tag::kLogo)), tag::kLogo);
  g.AttachControl(makePresetBrowser(rectOf(tag::kPresetBrowser), presets), tag::kPresetBrowser);
  // Each further item its own control, tagged by its place in the bar.
  using namespace topitem;
  const auto at = [&rectOf](int item) { return rectOf(tag::of(item)); };
  g.AttachControl(makeABToggle(at(kABToggle), presets), tag::of(kABToggle));
  g.AttachControl(makeABCopy(at(kABCopy), presets), tag::of(kABCopy));
  // Bound to Phase Mode: the framework keeps what it shows in step with the host.
  g.AttachControl(makePhaseMenu(at(kPhaseMenu), edits), tag::of(kPhaseMenu));
  g.AttachControl(makeAnalyzerMenu(at(kAnalyzerMenu), view), tag::of(kAnalyzerMenu));
  g.AttachControl(makeOptionsMenu(at(kOptionsMenu), view), tag::of(kOptionsMenu));
  g.AttachControl(makeHelpButton(at(kHelpButton)), tag::of(kHelpButton));
}

// Needs a graphics object without controls. The handlers registered here run after build returns,
// so they capture long-lived objects by reference and locals such as the graph pointer by value.
void build(IGraphics& g, const EditorFeed& feed) {
  ViewSettings& view = feed.view;
  const float W = float(g.Width());
  const float H = float(g.Height());
  const StoredLayout layout = computeLayout(W, H);

  // The window's ground: each repainted area starts as it.
  g.SetClearColor(kWindowColour);
  g.LoadFont(kFontRegular, assets::kInterRegular, int(assets::kInterRegularSize));
  g.LoadFont(kFontBold, assets::kInterBold, int(assets::kInterBoldSize));

  // Size mode changes the window's dimensions instead of scaling the drawing. The final true asks
  // the framework for a new layout on resize, the case relayout handles.
  g.AttachCornerResizer(
      new ICornerResizerControl(g.GetBounds(), kGripSize, kDimTextColour.WithAlpha(90),
                                kDimTextColour, kAmberColour),
      EUIResizerMode::Size, true);

  auto* background = new Background(
      controlRect(layout, tag::kBackground, W, H).toIRECT(),
      std::make_unique<EditorState>(g.GetEditorDelegate(), feed.params, view, feed.ring));
  g.AttachControl(background, tag::kBackground);
  // A reference into the background, valid for as long as that control exists.
  EditorState& state = background->state();
  // The band panel is given this copy, which relayout updates after a resize; the local one ends
  // with build.
  state.layout = layout;
  EditorModel& model = state.model;

  auto* graph = new Graph(controlRect(layout, tag::kGraph, W, H).toIRECT(), model, view,
                          feed.gainChanges, state.analyzerView);
  g.AttachControl(graph, tag::kGraph);
  // Off by default in the framework; without it controls get no hover events.
  g.EnableMouseOver(true);
  g.SetKeyHandlerFunc([&model](const iplug::IKeyPress& key, bool isUp) {
    return handleEditorKey(model, key, isUp);
  });

  // Tags 2 to 18 attach here in tag order, each at controlRect(layout, tag, W, H).
  auto rectOf = [&](int t) { return controlRect(layout, t, W, H).toIRECT(); };
  BandEdits& edits = state.edits;
  // Tag 2, the logo, attaches here.
  attachTopBar(g, rectOf, edits, view, feed.presets);
  g.AttachControl(makeWetKnob(rectOf(tag::kWet), edits), tag::kWet);
  g.AttachControl(makeGainScaleKnob(rectOf(tag::kGainScale), edits), tag::kGainScale);
  g.AttachControl(makeMeter(rectOf(tag::kMeter), feed.meter), tag::kMeter);
  g.AttachControl(makeOutputKnob(rectOf(tag::kOutput), model.params, edits), tag::kOutput);
  g.AttachControl(makeSwitch(rectOf(tag::kAutoGain), ParamIndex::AutoGain, "Auto Gain", edits),
                  tag::kAutoGain);
  g.AttachControl(makeSwitch(rectOf(tag::kBypass), ParamIndex::Bypass, "Bypass", edits),
                  tag::kBypass);

  // The sliders and the node layer are handed the graph, so it must exist by now.
  g.AttachControl(new GraphSlider(rectOf(tag::kWarpSlider), GraphSlider::Kind::Warp, view, *graph),
                  tag::kWarpSlider);
  g.AttachControl(
      new GraphSlider(rectOf(tag::kRangeSlider), GraphSlider::Kind::Range, view, *graph),
      tag::kRangeSlider);
  g.AttachControl(new NodeLayer(rectOf(tag::kNodeLayer), *graph), tag::kNodeLayer);

  // Then the band panel, whose tick the display tick runs last.
  std::function<void()> panelTick =
      attachBandPanel(g, model, *graph, state.layout, feed.gainChanges);

  // A copy, because the caller's record may end while the display tick still needs what it refers
  // to.
  const EditorFeed keptFeed = feed;
  AnalyzerView& analyzerView = state.analyzerView;
  g.SetDisplayTickFunc([&g, &model, &view, &analyzerView, graph, keptFeed, panelTick] {
    // Relaxed loads are enough: each flag is read for its own value, not as a signal that other
    // data is ready.
    model.sidechainAvailable = keptFeed.sidechainConnected.load(std::memory_order_relaxed);
    model.sidechainSeen = keptFeed.sidechainPresent.load(std::memory_order_relaxed);
    // Polled before the analyser ticks, which takes its sample rate from the model.
    model.poll();
    const int64_t now = g.GetTimeNs();
    // On a 60 Hz display ticks come about 16.7 ms apart, so the 25 ms limit lets the analyser run
    // on every second one.
    if (analyzerView.due(now)) {
      // tick and changedParts must get the same area, since changed columns are counted from its
      // left edge.
      const Rect area = Rect::of(graph->GetRECT());
      const bool changed = analyzerView.tick(now, area, view.warp.load(), model.sampleRate,
                                             model.sidechainSeen, view.analyzerSettings());
      graph->follow(false, true);
      // Only the spectra moved: the graph repaints around them, not all of it.
      if (changed)
        for (const Rect& part : analyzerView.changedParts(area))
          graph->SetDirtyPart(part.toIRECT());
    } else {
      graph->follow(false, false);
    }
    panelTick();
  });
}

// Nothing is attached or deleted here, so the pointers and references captured in build stay
// valid.
void relayout(IGraphics& g) {
  const float W = float(g.Width());
  const float H = float(g.Height());
  const StoredLayout layout = computeLayout(W, H);
  // Updated before the loop, so whatever OnResize reads from the stored layout is already new.
  if (auto* background = dynamic_cast<Background*>(g.GetControlWithTag(tag::kBackground)))
    background->state().layout = layout;
  for (int t = 0; t < kTaggedControls; ++t) {
    IControl* control = g.GetControlWithTag(t);
    if (!control) continue;  // attached by later work
    control->SetTargetAndDrawRECTs(controlRect(layout, t, W, H).toIRECT());
    // The control may have moved from under the pointer, so its hover state is cleared.
    control->SetMouseIsOver(false);
    control->OnResize();
  }
}

}  // namespace

// Repeated calls move the existing controls and never attach duplicates.
void layoutEditor(IGraphics& graphics, const EditorFeed& feed) {
  if (graphics.NControls() == 0)
    build(graphics, feed);
  else
    relayout(graphics);
}

// Delete and Backspace act alike, on the press. Releases and other keys return false, as not
// handled; otherwise the result is that of removeSelected.
bool handleEditorKey(EditorModel& model, const iplug::IKeyPress& key, bool isUp) {
  if (isUp) return false;
  if (key.VK != iplug::kVK_DELETE && key.VK != iplug::kVK_BACK) return false;
  return model.removeSelected();
}

}  // namespace orvane::ui
