// orvane_render: draws the editor offscreen into a PNG, through the plug-in's own layout
// function, at a window size (default 1280 x 720), from the default state or a state file.
//
//   orvane_render [--size WIDTHxHEIGHT] [--state FILE] OUTPUT.png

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
#include "plugin/EditorSize.h"
#include "plugin/OrvaneEQ.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: orvane_render [--size WIDTHxHEIGHT] [--state FILE] OUTPUT.png\n");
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

bool readFile(const char* path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  int width = orvane::kEditorWidth;
  int height = orvane::kEditorHeight;
  const char* statePath = nullptr;
  const char* output = nullptr;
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
      if (!graphics.WritePNG(output)) {
        std::fprintf(stderr, "orvane_render: cannot write %s\n", output);
        status = 1;
      }
    }
  }
  plug->release();
  return status;
}
