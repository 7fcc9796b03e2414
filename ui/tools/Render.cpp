// orvane_render: draws the editor offscreen into a PNG, through the plug-in's own layout
// function, at a window size (default 1280 x 720), from the default state or a state file,
// optionally after a left click at a point of the window (the preset name opens its menu).
//
//   orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--click X,Y] OUTPUT.png

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/IByteChunk.h"
#include "framework/graphics/IGraphicsOffscreen.h"
#include "plugin/OrvaneEQ.h"

std::atomic<uint64_t> gAnalyzerFrames{0};

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--click X,Y] OUTPUT.png\n");
  return 2;
}

bool parseSize(const char* text, int& width, int& height) {
  char x = 0;
  char rest = 0;
  if (std::sscanf(text, "%d%c%d%c", &width, &x, &height, &rest) != 3 || (x != 'x' && x != 'X'))
    return false;
  using iplug::igraphics::IGraphics;
  return width >= IGraphics::kMinWidth && width <= IGraphics::kMaxWidth &&
         height >= IGraphics::kMinHeight && height <= IGraphics::kMaxHeight;
}

bool parsePoint(const char* text, float& x, float& y) {
  char comma = 0;
  char rest = 0;
  return std::sscanf(text, "%f%c%f%c", &x, &comma, &y, &rest) == 3 && comma == ',' &&
         x >= 0.f && y >= 0.f && x < 16384.f && y < 16384.f;
}

bool readFile(const char* path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1280;
  int height = 720;
  const char* statePath = nullptr;
  const char* output = nullptr;
  bool click = false;
  float clickX = 0.f;
  float clickY = 0.f;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      if (!parseSize(argv[++i], width, height)) {
        std::fprintf(stderr, "orvane_render: size must be WIDTHxHEIGHT within 800x450 to 16384x16384\n");
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--click") && i + 1 < argc) {
      if (!parsePoint(argv[++i], clickX, clickY)) {
        std::fprintf(stderr, "orvane_render: click must be X,Y in window pixels\n");
        return 2;
      }
      click = true;
    } else if (!std::strcmp(argv[i], "--state") && i + 1 < argc) {
      statePath = argv[++i];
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
  if (status == 0) {
    iplug::igraphics::IGraphicsOffscreen graphics(plug, width, height);
    if (!graphics.IsValid()) {
      std::fprintf(stderr, "orvane_render: no offscreen OpenGL 3.3 context\n");
      status = 1;
    } else {
      plug->layoutEditorIn(graphics);
      graphics.StepFrame();
      if (click) {
        graphics.Click(clickX, clickY);
        graphics.StepFrame();
      }
      if (!graphics.WritePNG(output)) {
        std::fprintf(stderr, "orvane_render: cannot write %s\n", output);
        status = 1;
      }
    }
  }
  plug->release();
  return status;
}
