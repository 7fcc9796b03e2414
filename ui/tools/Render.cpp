// orvane_render: draws the editor offscreen into a PNG, through the plug-in's own layout
// function, at a window size (default 1280 x 720), from the default state, a state file or a
// factory program, optionally with a band selected (its panel open).
//
//   orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--program N] [--select BAND] OUTPUT.png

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
#include "ui/Background.h"

std::atomic<uint64_t> gAnalyzerFrames{0};

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: orvane_render [--size WIDTHxHEIGHT] [--state FILE] [--program N] "
               "[--select BAND] OUTPUT.png\n");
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

bool parseInt(const char* text, int lowest, int highest, int& value) {
  char rest = 0;
  return std::sscanf(text, "%d%c", &value, &rest) == 1 && value >= lowest && value <= highest;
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
  int program = -1;
  int select = 0;  // band number 1 to 16; 0 for none
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      if (!parseSize(argv[++i], width, height)) {
        std::fprintf(stderr, "orvane_render: size must be WIDTHxHEIGHT within 800x450 to 16384x16384\n");
        return 2;
      }
    } else if (!std::strcmp(argv[i], "--state") && i + 1 < argc) {
      statePath = argv[++i];
    } else if (!std::strcmp(argv[i], "--program") && i + 1 < argc) {
      if (!parseInt(argv[++i], 0, 999, program)) return usage();
    } else if (!std::strcmp(argv[i], "--select") && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, orvane::kBandCount, select)) return usage();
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
  if (status == 0) {
    iplug::igraphics::IGraphicsOffscreen graphics(plug, width, height);
    if (!graphics.IsValid()) {
      std::fprintf(stderr, "orvane_render: no offscreen OpenGL 3.3 context\n");
      status = 1;
    } else {
      plug->layoutEditorIn(graphics);
      graphics.StepFrame();
      if (select > 0) {
        // As a click on its node would; a band not in use stays unselected.
        if (auto* ground = dynamic_cast<orvane::ui::Background*>(graphics.GetControlWithTag(0)))
          ground->model.selected = select - 1;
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
