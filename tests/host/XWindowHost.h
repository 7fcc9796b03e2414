#pragma once
// The X tests' side of an editor in a real X11 window: an Xvfb the tests start themselves and
// a fixture with one instance and the host's window (the loop and window: HostWindow.h).
//
// Include it after every VST3 and framework header: Xlib's macros (None, Bool, Status) would
// break them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostWindow.h"
#include "TestHost.h"

extern char** environ;

namespace orvane::host {

// ---- The X server --------------------------------------------------------------------------

// One Xvfb for the process, on the first display number it finds free (-displayfd).
class XServer {
 public:
  static XServer& get() {
    static XServer server;
    return server;
  }
  bool running() const { return mPid > 0 && !mDisplay.empty(); }
  const std::string& why() const { return mWhy; }

  ~XServer() {
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
  }

 private:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      mWhy = "no pipe";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                     "2000x1200x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Not the test's own output: a server outliving a test killed outright would hold ctest's
    // pipe open, and ctest would wait for it for ever.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0) {
      close(fds[0]);
      mWhy = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    mPid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 200) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
      mWhy = "Xvfb did not report a display";
      return;
    }
    mDisplay = ":" + number;
    setenv("DISPLAY", mDisplay.c_str(), 1);
  }

  pid_t mPid = 0;
  std::string mDisplay;
  std::string mWhy;
};

// The grip's idle colour (alpha 90 of 107, 118, 134) over the right-hand column (21, 23, 27),
// or its mouse-over colour (opaque 107, 118, 134) while the pointer rests on it.
inline bool isGrip(unsigned long p) {
  const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
  const auto near = [&](int R, int G, int B) {
    return std::abs(r - R) <= 3 && std::abs(g - G) <= 3 && std::abs(b - B) <= 3;
  };
  return near(51, 57, 65) || near(107, 118, 134);
}

// A test with one instance of the bundle, initialised, and the host's window on the tests' X
// server; skipped without Xvfb.
class XWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::get().running()) GTEST_SKIP() << XServer::get().why();
    frame = std::make_unique<HostFrame>();
    ASSERT_NE(frame->display, nullptr);
    ASSERT_EQ(plugin.initialize(), Steinberg::kResultOk);
  }

  Plugin plugin;
  std::unique_ptr<HostFrame> frame;
};

}  // namespace orvane::host
