#include "ui/Editor.h"

#include "framework/graphics/ICornerResizerControl.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphics.h"
#include "resources/Assets.h"
#include "ui/Background.h"
#include "ui/BandPanel.h"
#include "ui/GlobalControls.h"
#include "ui/Palette.h"
#include "ui/StoredLayout.h"

namespace orvane::ui {

using namespace iplug::igraphics;

namespace {

constexpr float kGripSize = 14.0f;

void build(IGraphics& g, ParamsFunc params, ViewSettings& view, PeakMeter& meter,
           GainChanges& gainChanges, PresetLoad& /*presets*/, const AnalyzerFeed& feed) {
  const float W = float(g.Width());
  const float H = float(g.Height());
  const StoredLayout layout = computeLayout(W, H);

  g.LoadFont(kFontRegular, assets::kInterRegular, int(assets::kInterRegularSize));
  g.LoadFont(kFontBold, assets::kInterBold, int(assets::kInterBoldSize));

  g.AttachCornerResizer(new ICornerResizerControl(g.GetBounds(), kGripSize, kDimTextColour.WithAlpha(90),
                                                  kDimTextColour, kAmberColour),
                        EUIResizerMode::Size, true);

  auto* background = new Background(controlRect(layout, tag::kBackground, W, H).toIRECT(),
                                    g.GetEditorDelegate(), std::move(params), view);
  g.AttachControl(background, tag::kBackground);
  background->layout = layout;
  EditorModel& model = background->model;

  // Tag 1, the graph (on the model, the view settings, the gain changes and the analyser view),
  // attaches here.
  g.EnableMouseOver(true);
  g.SetKeyHandlerFunc([&model](const iplug::IKeyPress& key, bool isUp) {
    return handleEditorKey(model, key, isUp);
  });

  // Tags 2 to 9 attach here in tag order, each at controlRect(layout, tag, W, H): logo, preset
  // browser, A/B toggle and copy, phase, analyser and options menus, help button.

  auto rectOf = [&](int t) { return controlRect(layout, t, W, H).toIRECT(); };
  BandEdits& edits = background->edits;
  g.AttachControl(makeWetKnob(rectOf(tag::kWet), edits), tag::kWet);
  g.AttachControl(makeGainScaleKnob(rectOf(tag::kGainScale), edits), tag::kGainScale);
  g.AttachControl(makeMeter(rectOf(tag::kMeter), meter), tag::kMeter);
  g.AttachControl(makeOutputKnob(rectOf(tag::kOutput), model.params, edits), tag::kOutput);
  g.AttachControl(makeSwitch(rectOf(tag::kAutoGain), ParamIndex::AutoGain, "Auto Gain", edits),
                  tag::kAutoGain);
  g.AttachControl(makeSwitch(rectOf(tag::kBypass), ParamIndex::Bypass, "Bypass", edits),
                  tag::kBypass);

  // Tags 16 to 18 attach here: warp and dB range sliders, node layer.

  std::function<void()> panelTick =
      attachBandPanel(g, model, background->nodes, background->layout, gainChanges);

  const AnalyzerFeed keptFeed = feed;
  g.SetDisplayTickFunc([&model, keptFeed, panelTick] {
    model.sidechainAvailable = keptFeed.sidechainConnected.load(std::memory_order_relaxed);
    model.sidechainSeen = keptFeed.processor.sidechainPresent.load(std::memory_order_relaxed);
    model.poll();
    // Then: the analyser view's tick (first frame, then every 25 ms or more) with the graph
    // following it, else the graph following alone.
    panelTick();
  });
}

void relayout(IGraphics& g) {
  const float W = float(g.Width());
  const float H = float(g.Height());
  const StoredLayout layout = computeLayout(W, H);
  if (auto* background = dynamic_cast<Background*>(g.GetControlWithTag(tag::kBackground)))
    background->layout = layout;
  for (int t = 0; t < kTaggedControls; ++t) {
    IControl* control = g.GetControlWithTag(t);
    if (!control) continue;  // attached by later work
    control->SetTargetAndDrawRECTs(controlRect(layout, t, W, H).toIRECT());
    control->SetMouseIsOver(false);
    control->OnResize();
  }
}

}  // namespace

void layoutEditor(IGraphics& graphics, ParamsFunc params, ViewSettings& view, PeakMeter& meter,
                  GainChanges& gainChanges, PresetLoad& presets, const AnalyzerFeed& feed) {
  if (graphics.NControls() == 0)
    build(graphics, std::move(params), view, meter, gainChanges, presets, feed);
  else
    relayout(graphics);
}

bool handleEditorKey(EditorModel& model, const iplug::IKeyPress& key, bool isUp) {
  if (isUp) return false;
  if (key.VK != iplug::kVK_DELETE && key.VK != iplug::kVK_BACK) return false;
  return model.removeSelected();
}

}  // namespace orvane::ui
