// The built bundle with its editor open while audio plays, as a user meets it in a Linux host:
// "Orvane EQ.so" loaded by our test host, its editor in a real X window, the host's run loop
// serving the editor's timers and descriptor handlers (each when due, back to back when late)
// and process() called with noise in real time on a second thread, in 32-bit blocks of 512
// frames at 48 kHz. Made to be timed from outside (the CPU of the whole process), for example
// by the peer bench's ui-cpu.sh beside the open-source peer's editor.
//
//   orvane_editor_play [--seconds S] [--analyser off] [--size WxH]
//
// Needs an X server with GLX on $DISPLAY; without a desktop, an Xvfb does:
//   Xvfb :50 -screen 0 1920x1080x24 +extension GLX -nolisten tcp &
//   DISPLAY=:50 build/tests/host/orvane_editor_play --seconds 10
// $ORVANE_BUNDLE_SO picks another bundle. The settings live in a temporary preset folder, so
// the user's are neither read nor touched; "--analyser off" turns off its three spectra there.
// Prints the share of the main thread the editor's callbacks took.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TestHost.h"
#include "pluginterfaces/gui/iplugview.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "HostWindow.h"

namespace {

using namespace Steinberg;
using orvane::host::HostFrame;
using orvane::host::Plugin;

struct Options {
  double seconds = 10.0;
  bool analyser = true;
  int width = 1280, height = 720;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    ++i;
    if (a == "--seconds") {
      o.seconds = std::atof(value);
      if (!(o.seconds > 0.0)) return false;
    } else if (a == "--analyser") {
      if (std::strcmp(value, "on") != 0 && std::strcmp(value, "off") != 0) return false;
      o.analyser = std::strcmp(value, "on") == 0;
    } else if (a == "--size") {
      if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--seconds S] [--analyser on|off] [--size WxH]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X server on $DISPLAY (Xvfb will do)\n");
    return 2;
  }
  char folder[] = "/tmp/orvane-editor-play-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("ORVANE_PRESET_DIR", folder, 1);
  if (!options.analyser)
    std::ofstream(std::string(folder) + "/analyzer.txt") << "pre=0\npost=0\nsidechain=0\n";

  int result = 1;
  {
    HostFrame frame;
    // The plug-in's idle timer runs on the same loop as its editor's frames, as in a host.
    Plugin plugin(orvane::host::HostOptions{orvane::host::RunLoopAt::Nowhere});
    plugin.context().offerRunLoop(&frame.loop);
    IPtr<IPlugView> view;
    if (!frame.display) {
      std::fprintf(stderr, "cannot open the display\n");
    } else if (!plugin.valid() || !plugin.start(48000, 512, Vst::kSample32)) {
      std::fprintf(stderr, "cannot load or start %s\n", orvane::host::bundlePath().c_str());
    } else if (!(view = owned(plugin.controller->createView(Vst::ViewType::kEditor)))) {
      std::fprintf(stderr, "the bundle offers no editor\n");
    } else {
      view->setFrame(&frame);
      if (view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID) !=
          kResultOk) {
        std::fprintf(stderr, "the editor did not open\n");
      } else {
        if (options.width != 1280 || options.height != 720) {
          ViewRect size(0, 0, options.width, options.height);
          XResizeWindow(frame.display, frame.window, unsigned(options.width),
                        unsigned(options.height));
          XSync(frame.display, False);
          view->onSize(&size);
        }
        std::atomic<bool> playing{true};
        std::thread audio([&] {
          orvane::host::AudioBuffers buffers(Vst::kSample32, 512);
          auto next = std::chrono::steady_clock::now();
          for (uint32_t seed = 1; playing.load(); ++seed) {
            buffers.fillNoise(seed, 512);
            plugin.process(buffers.data(512));
            next += std::chrono::nanoseconds(512 * 1000000000LL / 48000);
            std::this_thread::sleep_until(next);
          }
        });
        const auto length = std::chrono::duration<double>(options.seconds);
        const auto busy = frame.loop.serveFor(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(length));
        playing = false;
        audio.join();
        view->removed();
        std::printf("main thread in the plug-in's timers and handlers: %.1f %% of %.1f s\n",
                    100.0 * std::chrono::duration<double>(busy).count() / options.seconds,
                    options.seconds);
        result = 0;
      }
      view->setFrame(nullptr);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}
