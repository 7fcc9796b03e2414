// orvane_render: draws the editor offscreen into a PNG, through the plug-in's own layout
// function, at a window size (default 1280 x 720), from the default state, a state file or a
// factory program, with single parameters set on top (plain values), optionally with half a
// second of pink noise played through the plug-in first so that the analyser shows its spectra,
// a band selected (its panel open), the pointer clicking (a node selects its band) and then
// resting somewhere (a node shows its readout). --stock-renderer draws through NanoVG's stock GL3
// back end instead of the graphics layer's own, for comparing the two.
//
//   orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--program N] [--param ID=VALUE]...
//                 [--noise] [--select BAND] [--click X,Y]... [--pointer X,Y] [--stock-renderer]
//                 OUTPUT.png

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle/OrvaneEQ.h"
#include "framework/IByteChunk.h"
#include "framework/graphics/IGraphicsOffscreen.h"
#include "plugin/EditorSize.h"
#include "plugin/Text.h"
#include "ui/Background.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--program N] "
               "[--param ID=VALUE]... [--noise] [--select BAND] [--click X,Y]... [--pointer X,Y] "
               "[--stock-renderer] OUTPUT.png\n");
  return 2;
}

bool parseSize(const char* text, int& width, int& height) {
  char x = 0;
  char rest = 0;
  if (std::sscanf(text, "%d%c%d%c", &width, &x, &height, &rest) != 3 || (x != 'x' && x != 'X'))
    return false;
  return width >= orvane::kMinEditorWidth && width <= orvane::kMaxEditorSize &&
         height >= orvane::kMinEditorHeight && height <= orvane::kMaxEditorSize;
}

bool parseInt(const char* text, int lowest, int highest, int& value) {
  char rest = 0;
  return std::sscanf(text, "%d%c", &value, &rest) == 1 && value >= lowest && value <= highest;
}

bool parsePoint(const char* text, float& x, float& y) {
  char comma = 0;
  char rest = 0;
  return std::sscanf(text, "%f%c%f%c", &x, &comma, &y, &rest) == 3 && comma == ',' && x >= 0.f &&
         y >= 0.f && x < 16384.f && y < 16384.f;
}

bool readFile(const char* path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct ParamSetting {
  int id;
  double value;
};

bool parseParam(const char* text, ParamSetting& out) {
  char* end = nullptr;
  const long id = std::strtol(text, &end, 10);
  if (end == text || *end != '=' || id < 0 || id >= orvane::ParamIndex::Count) return false;
  const char* number = end + 1;
  double value = 0.0;
  if (!orvane::text::parseValue(number, orvane::text::Unit::Plain, -1e9, 1e9, value)) return false;
  out = ParamSetting{int(id), value};
  return true;
}

struct Point {
  float x, y;
};

// Pink-ish noise (Paul Kellet's economy filter over white noise), the same every run.
class PinkNoise {
 public:
  double next() {
    state = state * 1664525u + 1013904223u;
    const double white = (double(state >> 8) / double(1u << 24)) * 2.0 - 1.0;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    return (b0 + b1 + b2 + white * 0.1848) * 0.05;
  }

 private:
  uint32_t state = 12345u;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

// Plays noise through the plug-in, a frame's worth of samples between editor frames, so that
// the analyser drains and smooths as it would in a host.
void playNoise(OrvaneEQ& plug, iplug::igraphics::IGraphicsOffscreen& graphics) {
  plug.OnReset();
  const int block = 735;  // one 60 Hz frame at 44.1 kHz
  std::vector<double> in[4], out[2];
  for (auto& c : in) c.assign(size_t(block), 0.0);
  for (auto& c : out) c.assign(size_t(block), 0.0);
  double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  PinkNoise noise;
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < block; ++i) in[0][size_t(i)] = in[1][size_t(i)] = noise.next();
    plug.ProcessBlock(inputs, outputs, block);
    graphics.StepFrame();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = orvane::kEditorWidth;
  int height = orvane::kEditorHeight;
  const char* statePath = nullptr;
  const char* output = nullptr;
  std::vector<ParamSetting> settings;
  bool noise = false;
  iplug::igraphics::ERenderer renderer = iplug::igraphics::ERenderer::Own;
  std::vector<Point> clicks;
  bool pointed = false;
  Point pointer{};
  int program = -1;
  int select = 0;  // band number 1 to 16; 0 for none
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      if (!parseSize(argv[++i], width, height)) {
        std::fprintf(stderr, "orvane_render: size must be WIDTHxHEIGHT within %dx%d to %dx%d\n",
                     orvane::kMinEditorWidth, orvane::kMinEditorHeight, orvane::kMaxEditorSize,
                     orvane::kMaxEditorSize);
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--state") && i + 1 < argc) {
      statePath = argv[++i];
    } else if (!std::strcmp(argv[i], "--program") && i + 1 < argc) {
      if (!parseInt(argv[++i], 0, 999, program)) return usage();
    } else if (!std::strcmp(argv[i], "--select") && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, orvane::kBandCount, select)) return usage();
    } else if (!std::strcmp(argv[i], "--param") && i + 1 < argc) {
      ParamSetting setting;
      if (!parseParam(argv[++i], setting)) {
        std::fprintf(stderr, "orvane_render: --param takes ID=VALUE with ID 0 to 229\n");
        return 2;
      }
      settings.push_back(setting);
    } else if ((!std::strcmp(argv[i], "--click") || !std::strcmp(argv[i], "--pointer")) &&
               i + 1 < argc) {
      const bool click = !std::strcmp(argv[i], "--click");
      Point p{};
      if (!parsePoint(argv[++i], p.x, p.y)) {
        std::fprintf(stderr, "orvane_render: %s takes X,Y in editor pixels\n", argv[i - 1]);
        return 2;
      }
      if (click) {
        clicks.push_back(p);
      } else {
        pointer = p;
        pointed = true;
      }
    } else if (!std::strcmp(argv[i], "--noise")) {
      noise = true;
    } else if (!std::strcmp(argv[i], "--stock-renderer")) {
      renderer = iplug::igraphics::ERenderer::StockGL3;
    } else if (argv[i][0] == '-' || output) {
      return usage();
    } else {
      output = argv[i];
    }
  }
  if (!output) return usage();

  // The picture shows the state, not this user's preset folder and its settings files.
  setenv("ORVANE_PRESET_DIR", "", 1);

  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  int status = 0;
  if (statePath) {
    std::vector<char> bytes;
    if (!readFile(statePath, bytes)) {
      std::fprintf(stderr, "orvane_render: cannot read %s\n", statePath);
      status = 1;
    } else if (plug->UnserializeState(iplug::IByteChunk(bytes.data(), int(bytes.size())), 0) < 0) {
      std::fprintf(stderr, "orvane_render: %s is not an Orvane EQ state or preset\n", statePath);
      status = 1;
    }
  }
  if (status == 0 && program >= 0 && !plug->RestorePreset(program)) {
    std::fprintf(stderr, "orvane_render: there is no program %d\n", program);
    status = 1;
  }
  for (const ParamSetting& p : settings) plug->GetParam(p.id)->Set(p.value);
  if (status == 0) {
    iplug::igraphics::IGraphicsOffscreen graphics(plug, width, height, renderer);
    if (!graphics.IsValid()) {
      std::fprintf(stderr, "orvane_render: no offscreen OpenGL 3.3 context\n");
      status = 1;
    } else {
      plug->layoutEditorIn(graphics);
      plug->OnUIOpen();
      graphics.StepFrame();
      if (noise) playNoise(*plug, graphics);
      if (select > 0) {
        // As a click on its node would; a band not in use stays unselected.
        if (auto* ground = dynamic_cast<orvane::ui::Background*>(graphics.GetControlWithTag(0)))
          ground->state().model.selected = select - 1;
        graphics.StepFrame();
      }
      for (const Point& p : clicks) {
        graphics.Click(p.x, p.y);
        // Far enough apart that two clicks never pair into a double click.
        graphics.StepFrame(500.0);
      }
      if (pointed) graphics.OnMouseMove(pointer.x, pointer.y, iplug::IMouseMod());
      // The panel slides to its place.
      for (int frame = 0; frame < 30; ++frame) graphics.StepFrame();
      if (!graphics.WritePNG(output)) {
        std::fprintf(stderr, "orvane_render: cannot write %s\n", output);
        status = 1;
      }
    }
  }
  plug->release();
  return status;
}
