#pragma once
// The editor with everything a plug-in would hand it, over the offscreen back end: a delegate
// holding the 230 parameters (recording gestures), view settings without a folder, a processor
// for its meters and sidechain flag, the frame ring and the sidechain-connected flag.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/Processor.h"
#include "framework/IEditorDelegate.h"
#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphicsOffscreen.h"
#include "plugin/FrameRing.h"
#include "plugin/ParamAccess.h"
#include "plugin/Params.h"
#include "plugin/PresetLoad.h"
#include "plugin/ViewSettings.h"
#include "ui/Background.h"
#include "ui/Editor.h"

namespace uitest {

class Delegate : public iplug::IEditorDelegate, public iplug::igraphics::IGEditorDelegate {
 public:
  Delegate() : params(new iplug::IParam[orvane::ParamIndex::Count]) {
    for (int id = 0; id < orvane::ParamIndex::Count; ++id) orvane::initParam(id, params[id]);
  }
  iplug::IParam* GetParam(int i) override { return &params[i]; }
  const iplug::IParam* GetParam(int i) const override { return &params[i]; }
  void BeginInformHostOfParamChangeFromUI(int i) override {
    log.push_back("begin " + std::to_string(i));
    sequence.push_back({Step::Begin, i});
  }
  void SendParameterValueFromUI(int i, double n) override {
    params[i].SetNormalized(n);
    performs.push_back({i, n});
    sequence.push_back({Step::Perform, i});
  }
  void EndInformHostOfParamChangeFromUI(int i) override {
    log.push_back("end " + std::to_string(i));
    sequence.push_back({Step::End, i});
  }
  void SendArbitraryMsgFromUI(int tag, int, int size, const void* data) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    messages.push_back({tag, bytes && size > 0 ? std::vector<unsigned char>(bytes, bytes + size)
                                               : std::vector<unsigned char>()});
  }
  double GetParamDefaultNormalized(int i) const override {
    return params[i].ToNormalized(params[i].GetDefault());
  }
  iplug::IEditorDelegate* GetEditorDelegate() override { return this; }
  void PopupHostContextMenuForParam(int i, float, float) override {
    log.push_back("menu " + std::to_string(i));
  }
  bool GetParamNormalized(int i, double& normalized) const override {
    normalized = params[i].GetNormalized();
    return true;
  }

  // Every value sent, as the host would receive it (normalised), in order.
  struct Perform {
    int id;
    double normalized;
  };
  struct Message {
    int tag;
    std::vector<unsigned char> data;
  };

  // Begins, performs and ends together, in the order the host received them.
  struct Step {
    enum Kind { Begin, Perform, End } kind;
    int id;
  };

  std::unique_ptr<iplug::IParam[]> params;
  std::vector<std::string> log;
  std::vector<Step> sequence;
  std::vector<Perform> performs;
  std::vector<Message> messages;
};

// The first fault in the host's sequence from `from` on, given the gestures open before it
// (updated): a begin while open, an end while not, a value sent outside a gesture. Empty
// when there is none.
inline std::string gestureFault(const std::vector<Delegate::Step>& sequence, size_t from,
                                std::map<int, bool>& open) {
  using Step = Delegate::Step;
  for (size_t i = from; i < sequence.size(); ++i) {
    const Step& s = sequence[i];
    bool& isOpen = open[s.id];
    std::ostringstream where;
    where << " (parameter " << s.id << ", step " << i << ")";
    if (s.kind == Step::Begin) {
      if (isOpen) return "begun while open" + where.str();
      isOpen = true;
    } else if (s.kind == Step::End) {
      if (!isOpen) return "ended while not open" + where.str();
      isOpen = false;
    } else if (!isOpen) {
      return "value sent outside a gesture" + where.str();
    }
  }
  return {};
}

inline std::string stillOpen(const std::map<int, bool>& open) {
  for (const auto& [id, isOpen] : open)
    if (isOpen) return "parameter " + std::to_string(id) + " left open";
  return {};
}

// A pointer event's modifiers with the left button down (and Shift when asked).
inline iplug::IMouseMod left(bool shift = false) {
  iplug::IMouseMod m(true);
  m.S = shift;
  return m;
}

// A rectangle a test computes from the layout rules, in window pixels.
struct Box {
  float x, y, w, h;
  float cx() const { return x + w / 2; }
  float cy() const { return y + h / 2; }
};

struct EditorRig {
  // folder: the user preset folder of the settings files and presets; empty for none.
  explicit EditorRig(int width = 1280, int height = 720, const std::string& folder = std::string())
      : access(&delegate),
        view(folder),
        presets(
            &access, [this] { ++projectDirtied; }, folder),
        processor(std::make_unique<orvane::Processor>()),
        graphics(&delegate, width, height) {
    graphics.SetLayoutFunc([this](iplug::igraphics::IGraphics& g) { layout(g); });
  }

  void layout(iplug::igraphics::IGraphics& g) {
    const auto params = [this] {
      ++snapshots;
      if (onSnapshot) onSnapshot();
      const auto value = [this](int id) { return delegate.params[id].Value(); };
      return orvane::ui::ParamSnapshot{orvane::paramsFrom(value), hostSampleRate};
    };
    orvane::ui::layoutEditor(g,
                             {params, processor->meter, processor->gainChanges, sidechainConnected,
                              processor->sidechainPresent, ring, presets, view});
  }
  void open() { layout(graphics); }

  orvane::ui::Background* background() const {
    return dynamic_cast<orvane::ui::Background*>(graphics.GetControlWithTag(0));
  }

  Delegate delegate;
  orvane::ui::DelegateAccess access;
  orvane::ui::ViewSettings view;
  orvane::ui::PresetLoad presets;
  std::unique_ptr<orvane::Processor> processor;
  orvane::analyzer::FrameRing ring;
  std::atomic<bool> sidechainConnected{false};
  double hostSampleRate = 44100.0;
  int snapshots = 0;
  int projectDirtied = 0;  // the preset model told the host its project changed
  std::function<void()> onSnapshot;
  iplug::igraphics::IGraphicsOffscreen graphics;
};

}  // namespace uitest
