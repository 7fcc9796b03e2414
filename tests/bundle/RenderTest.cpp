// The render command end to end: what it accepts, what it refuses, and the PNG it writes.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle/OrvaneEQ.h"
#include "framework/IByteChunk.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Presets.h"
#include "tests/support/TempFolder.h"

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector rather than an error, so an output that was
// never written reaches pngSize as zero bytes and comes back as 0, 0.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The arguments pass through the shell, so callers put paths in single quotes themselves. The
// result is the exit status, or -1 when std::system fails or the shell ends by a signal, which
// matches none of the statuses expected here.
int run(const std::string& args) {
  const int status =
      std::system((std::string("'") + ORVANE_RENDER + "' " + args + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Width and height from the PNG header; 0, 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes are the signature (8), the first chunk's length and type (4 + 4), then width and
  // height (4 + 4), so the reads at 16 and 20 stay in bounds.
  if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin())) return {0, 0};
  const auto be32 = [&](size_t at) {
    // PNG integers are big-endian: 00 00 05 00 gives 5 << 8 = 1280. Widening to uint32_t first
    // keeps a high top byte out of int's sign bit.
    return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
           png[at + 3];
  };
  return {be32(16), be32(20)};
}

// One band is switched on so that the state is not just the defaults. The chunk holds its own
// bytes, so they are copied out after the plug-in is released.
std::vector<uint8_t> savedState() {
  OrvaneEQ* plug = new OrvaneEQ(iplug::InstanceInfo());
  plug->GetParam(orvane::paramOf(4, orvane::BandField::Active))->Set(1.0);
  iplug::IByteChunk chunk;
  plug->SerializeState(chunk);
  plug->release();
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

TEST(RenderCommand, WritesThePngOrRefuses) {
  // Set before the first run(), because the child process inherits this environment.
  setenv("ORVANE_PRESET_DIR", "", 1);
  const orvane::test::TempFolder temp("render");
  const std::string dir = temp.string();
  ASSERT_FALSE(dir.empty());
  const std::vector<uint8_t> state = savedState();
  ASSERT_GT(state.size(), 8u);
  writeFile(dir + "/state", state);
  writeFile(dir + "/truncated",
            std::vector<uint8_t>(state.begin(), state.begin() + long(state.size() / 2)));
  const orvane::presets::Factory& factory = orvane::presets::factory()[3];
  writeFile(dir + "/preset", orvane::presets::encode(factory.name, factory.values));

  // Status 0 comes with a PNG, 1 means the state file could not be used, 2 that the arguments were
  // refused. 800x450 passes while 799x450 and 800x449 fail, which pins the minimum on each axis.
  const struct {
    const char* args;
    int status;
    uint32_t width, height;  // of the PNG, when one is written
  } cases[] = {
      {"", 0, 1280, 720},
      {"--size 800x450", 0, 800, 450},
      {"--size 1600x900 --state STATE", 0, 1600, 900},
      {"--state PRESET", 0, 1280, 720},
      {"--state TRUNCATED", 1, 0, 0},
      {"--state MISSING", 1, 0, 0},
      {"--size 799x450", 2, 0, 0},
      {"--size 800x449", 2, 0, 0},
      {"--size 1280", 2, 0, 0},
      {"--click 779,15", 0, 1280, 720},
      {"--click 779", 2, 0, 0},
      {"--click -1,5", 2, 0, 0},
      {"--frobnicate", 2, 0, 0},
      {"--click 655,376 --click 300,300 --pointer 655,376", 0, 1280, 720},
      {"--pointer 600", 2, 0, 0},
      {"--click x,3", 2, 0, 0},
      {"--pointer 3,4,5", 2, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string args = c.args;
    // The search is case-sensitive, so in "--state STATE" only the second word becomes a path. No
    // file named "missing" is ever written.
    for (const auto& [word, file] : {std::pair<std::string, std::string>{"STATE", "state"},
                                     {"PRESET", "preset"},
                                     {"TRUNCATED", "truncated"},
                                     {"MISSING", "missing"}}) {
      const size_t at = args.find(word);
      if (at != std::string::npos) args.replace(at, word.size(), "'" + dir + "/" + file + "'");
    }
    // A fresh name per case keeps a refused run from finding an earlier case's PNG.
    const std::string out = dir + "/out" + std::to_string(n++) + ".png";
    EXPECT_EQ(run(args + " '" + out + "'"), c.status);
    const auto size = pngSize(readFile(out));
    EXPECT_EQ(size.first, c.width);
    EXPECT_EQ(size.second, c.height);
  }
}

TEST(RenderCommand, AClickIsDrawn) {
  setenv("ORVANE_PRESET_DIR", "", 1);
  const orvane::test::TempFolder temp("render");
  const std::string dir = temp.string();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(run("'" + dir + "/closed.png'"), 0);
  ASSERT_EQ(run("--click 779,15 '" + dir + "/open.png'"), 0);  // the preset name: its menu
  ASSERT_EQ(run("--click 500,15 '" + dir + "/bar.png'"), 0);   // the empty part of the top bar
  EXPECT_NE(readFile(dir + "/closed.png"), readFile(dir + "/open.png"));
  // Comparing whole files relies on equal frames encoding to equal bytes from run to run.
  EXPECT_EQ(readFile(dir + "/closed.png"), readFile(dir + "/bar.png"));
}

// Unlike the table's first case, which still appends a path, this passes no argument at all.
TEST(RenderCommand, NeedsAnOutputPath) { EXPECT_EQ(run(""), 2); }

}  // namespace
