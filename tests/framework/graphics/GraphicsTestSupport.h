#pragma once
// Shared pieces of the graphics tests: a control that draws through a function and logs what it
// receives, a delegate that records gestures, and the font the tests load.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IGEditorDelegate.h"
#include "framework/graphics/IGraphicsOffscreen.h"

namespace gfxtest {

using namespace iplug;
using namespace iplug::igraphics;

using Log = std::vector<std::string>;

// Draws with a function (or nothing) and appends "<name>.<event>" to a log.
class Probe : public IControl {
 public:
  Probe(const IRECT& r, std::string name, Log* log, int paramIdx = -1)
      : IControl(r, paramIdx), mName(std::move(name)), mLog(log) {}
  ~Probe() override {
    if (deleteLog) deleteLog->push_back(mName + ".deleted");
  }

  std::function<void(IGraphics&)> draw;
  std::function<void()> onDown;
  std::function<bool()> onIsDirty;  // replaces the per-frame hook when set
  int draws = 0;
  int isDirtyCalls = 0;
  std::vector<float> dragDeltas;

  void Draw(IGraphics& g) override {
    ++draws;
    if (mLog && logDraws) mLog->push_back(mName + ".draw");
    if (draw) draw(g);
  }
  void OnMouseDown(float, float, const IMouseMod&) override {
    add("down");
    if (onDown) onDown();
  }
  void OnMouseUp(float, float, const IMouseMod&) override { add("up"); }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override {
    add("drag");
    dragDeltas.push_back(dX);
    dragDeltas.push_back(dY);
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override {
    add("dbl");
    IControl::OnMouseDblClick(x, y, mod);
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override {
    add("wheel" + std::to_string(int(d)));
  }
  void OnMouseOver(float, float, const IMouseMod&) override { add("over"); }
  void OnMouseOut() override { add("out"); }
  void OnTextEntryCompletion(const char* str, int valIdx) override {
    add(std::string("entry[") + str + "]" + std::to_string(valIdx));
  }
  void OnDrop(const char* path) override { add(std::string("drop[") + path + "]"); }
  bool IsDirty() override {
    ++isDirtyCalls;
    if (mLog && logIsDirty) mLog->push_back(mName + ".isDirty");
    return onIsDirty ? onIsDirty() : IControl::IsDirty();
  }

  Log* deleteLog = nullptr;
  bool logDraws = false;
  bool logIsDirty = false;

 private:
  void add(const std::string& event) {
    if (mLog) mLog->push_back(mName + "." + event);
  }
  std::string mName;
  Log* mLog;
};

// Records every call as text, in order.
class RecordingDelegate : public IGEditorDelegate {
 public:
  Log calls;
  double defaultValue = 0.25;
  // The parameters' current values as the host left them; a parameter not listed is unknown.
  std::map<int, double> values;
  // When set, EditorResize answers like a host that resizes synchronously.
  std::function<void(int, int)> onEditorResize;

  void BeginInformHostOfParamChangeFromUI(int p) override {
    calls.push_back("begin" + std::to_string(p));
  }
  void SendParameterValueFromUI(int p, double v) override {
    char text[64];
    std::snprintf(text, sizeof text, "send%d=%.2f", p, v);
    calls.push_back(text);
  }
  void EndInformHostOfParamChangeFromUI(int p) override {
    calls.push_back("end" + std::to_string(p));
  }
  double GetParamDefaultNormalized(int) const override { return defaultValue; }
  bool GetParamNormalized(int p, double& v) const override {
    const auto it = values.find(p);
    if (it == values.end()) return false;
    v = it->second;
    return true;
  }
  void PopupHostContextMenuForParam(int p, float, float) override {
    calls.push_back("menu" + std::to_string(p));
  }
  bool EditorResize(int w, int h) override {
    calls.push_back("resize" + std::to_string(w) + "x" + std::to_string(h));
    if (onEditorResize) onEditorResize(w, h);
    return true;
  }
};

// The regular face of Debian's fonts-inter, read once and kept for the process: fonts are not
// copied by the graphics layer.
inline const std::vector<unsigned char>& interRegular() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(ORVANE_TEST_FONT_DIR "/Inter-Regular.otf", "rb")) {
      unsigned char buf[65536];
      size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
      std::fclose(f);
    }
    return bytes;
  }();
  return data;
}

inline bool near(const IColor& a, const IColor& b, int tolerance = 3) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance;
}

inline std::string str(const IColor& c) {
  return "(" + std::to_string(c.A) + "," + std::to_string(c.R) + "," + std::to_string(c.G) + "," +
         std::to_string(c.B) + ")";
}

}  // namespace gfxtest
