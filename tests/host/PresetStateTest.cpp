// What a host project keeps beside the parameters (the loaded preset, the A/B state, the view,
// the analyser options, the editor size), and the host's program changes, through the bundle.

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestHost.h"
#include "plugin/FactoryPresets.h"
#include "tests/support/TempFolder.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<int32, double>>;

// ---- Blobs built by hand, byte by byte, as a host project holds them ----------------------

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putDouble(Bytes& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
uint32_t le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
double leDouble(const Bytes& b, size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

struct Chunk {
  std::string tag;
  Bytes payload;
};

Bytes entries(const Pairs& values) {
  Bytes b;
  put32(b, static_cast<uint32_t>(values.size()));
  for (const auto& [id, v] : values) {
    put32(b, static_cast<uint32_t>(id));
    putDouble(b, v);
  }
  return b;
}
Chunk parm(const Pairs& values) { return {"PARM", entries(values)}; }
Chunk prst(int32 kind, const std::string& name) {
  Bytes b;
  put32(b, static_cast<uint32_t>(kind));
  putText(b, name);
  return {"PRST", b};
}
Chunk absl(bool showingB, uint32_t kind, const std::string& name, const Pairs& values) {
  Bytes b;
  put32(b, showingB ? 1 : 0);
  put32(b, kind);
  put32(b, static_cast<uint32_t>(name.size()));
  putText(b, name);
  const Bytes list = entries(values);
  b.insert(b.end(), list.begin(), list.end());
  return {"ABSL", b};
}
struct ViewFields {
  int32 width = 0, height = 0;
  double warp = 0.0;
  int32 dbInt = 12;
  uint32_t notes = 0, showAllRanges = 0, panelTop = 0;
  double db = 12.0;
  uint32_t panelMini = 0;
};
Chunk view(const ViewFields& v) {
  Bytes b;
  put32(b, static_cast<uint32_t>(v.width));
  put32(b, static_cast<uint32_t>(v.height));
  putDouble(b, v.warp);
  put32(b, static_cast<uint32_t>(v.dbInt));
  put32(b, v.notes);
  put32(b, v.showAllRanges);
  put32(b, v.panelTop);
  putDouble(b, v.db);
  put32(b, v.panelMini);
  return {"VIEW", b};
}
Chunk anlz(uint32_t speed, uint32_t tilt, uint32_t range, uint32_t flags) {
  Bytes b;
  for (uint32_t v : {speed, tilt, range, flags}) put32(b, v);
  return {"ANLZ", b};
}
ViewFields sized(int32 w, int32 h) {
  ViewFields v;
  v.width = w;
  v.height = h;
  return v;
}

Bytes stateBlob(const std::vector<Chunk>& chunks) {
  Bytes body;
  for (const Chunk& c : chunks) {
    putText(body, c.tag);
    put32(body, static_cast<uint32_t>(c.payload.size()));
    body.insert(body.end(), c.payload.begin(), c.payload.end());
  }
  Bytes b;
  putText(b, "OVEQ");
  put32(b, 1);
  put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// What a host hands back: the blob, then the 32-bit word.
Bytes hostState(const std::vector<Chunk>& chunks) {
  Bytes b = stateBlob(chunks);
  put32(b, 0);
  return b;
}
Bytes presetBlob(const std::string& name, const Pairs& values) {
  Bytes b;
  putText(b, "OVPR");
  put32(b, 1);
  put32(b, static_cast<uint32_t>(name.size()));
  putText(b, name);
  const Bytes inner = stateBlob({parm(values)});
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

// The chunks of a saved state, in stored order; a state that does not parse gives none.
std::vector<Chunk> chunksOf(const Bytes& state) {
  if (state.size() < 12 || std::memcmp(state.data(), "OVEQ", 4) != 0) return {};
  const size_t end = 12 + le32(state, 8);
  if (end > state.size()) return {};
  std::vector<Chunk> chunks;
  for (size_t at = 12; at < end;) {
    if (end - at < 8) return {};
    const uint32_t p = le32(state, at + 4);
    if (p > end - at - 8) return {};
    chunks.push_back({std::string(state.begin() + at, state.begin() + at + 4),
                      Bytes(state.begin() + at + 8, state.begin() + at + 8 + p)});
    at += 8 + p;
  }
  return chunks;
}
std::optional<Bytes> chunk(const Bytes& state, const std::string& tag) {
  for (const Chunk& c : chunksOf(state))
    if (c.tag == tag) return c.payload;
  return std::nullopt;
}
std::vector<std::string> tagsOf(const Bytes& state) {
  std::vector<std::string> tags;
  for (const Chunk& c : chunksOf(state)) tags.push_back(c.tag);
  return tags;
}

// ---- Expected values -----------------------------------------------------------------------

const ExpectedParam& param(ParamID id) { return expectedParams()[id]; }

// The normalised values a complete setting made of these plain values has (defaults elsewhere).
std::vector<double> expectedNormalized(const Pairs& plain) {
  std::vector<double> n;
  for (const ExpectedParam& p : expectedParams()) n.push_back(p.defaultNormalized());
  for (const auto& [id, v] : plain)
    if (id >= 0 && id < static_cast<int32>(kParamCount)) n[id] = param(id).toNormalized(v);
  return n;
}

::testing::AssertionResult holds(const Plugin& p, const std::vector<double>& want) {
  for (ParamID id = 0; id < kParamCount; ++id)
    if (std::fabs(p.normalized(id) - want[id]) > 1e-9)
      return ::testing::AssertionFailure()
             << "parameter " << id << " \"" << param(id).title << "\": expected " << want[id]
             << ", got " << p.normalized(id);
  return ::testing::AssertionSuccess();
}

bool restarted(Plugin& p) {
  for (const auto& c : p.handler().calls())
    if (c.kind == RecordingHandler::Kind::Restart && (c.flags & kParamValuesChanged)) return true;
  return false;
}

// A setting far from the defaults, Bypass on.
const Pairs kBusy = {{0, -4.0},
                     {kBypassParam, 1.0},
                     {4, 60.0},
                     {bandParam(5, 0), 1.0},
                     {bandParam(5, 2), 5000.0},
                     {bandParam(5, 3), 9.0},
                     {bandParam(15, 4), 3.0}};

// ---- The fixture: instances over a preset folder of their own ------------------------------

class PresetState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.empty());
    if (const char* old = std::getenv("ORVANE_PRESET_DIR")) savedDir = old;
    // Each instance reads the folder when it is made.
    setenv("ORVANE_PRESET_DIR", folder.c_str(), 1);
    a = fresh();
    ASSERT_TRUE(a);
  }
  void TearDown() override {
    a.reset();
    if (savedDir)
      setenv("ORVANE_PRESET_DIR", savedDir->c_str(), 1);
    else
      unsetenv("ORVANE_PRESET_DIR");
  }
  std::unique_ptr<Plugin> fresh() {
    auto p = std::make_unique<Plugin>();
    if (!p->valid() || p->initialize() != kResultOk) {
      ADD_FAILURE() << "no instance: " << Module::get().error();
      return nullptr;
    }
    return p;
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
  }

  const orvane::test::TempFolder temp{"pstate"};
  const std::string folder = temp.string();
  std::optional<std::string> savedDir;
  std::unique_ptr<Plugin> a;
};

TEST_F(PresetState, ADefaultInstanceSaves2890BytesWithItsEditorSize) {
  tresult r = kResultFalse;
  const Bytes state = a->saveState(&r);
  ASSERT_EQ(r, kResultOk);
  ASSERT_EQ(state.size(), 2890u);
  EXPECT_EQ(tagsOf(state), (std::vector<std::string>{"PARM", "PRST", "ABSL", "VIEW"}));
  EXPECT_EQ(chunk(state, "PRST"), prst(1, "Default").payload);
  EXPECT_EQ(chunk(state, "ABSL"), absl(false, 1, "Default", {}).payload);
  EXPECT_EQ(chunk(state, "VIEW"), view(sized(1280, 720)).payload) << "the remembered editor size";
  const Bytes values = chunk(state, "PARM").value_or(Bytes(4, 0));
  ASSERT_EQ(le32(values, 0), kParamCount);
  for (ParamID id = 0; id < kParamCount; ++id) {
    EXPECT_EQ(le32(values, 4 + 12 * id), id);
    EXPECT_EQ(leDouble(values, 8 + 12 * id), param(id).def) << "parameter " << id;
  }
  EXPECT_EQ(le32(state, state.size() - 4), 0u);
}

TEST_F(PresetState, SaveAndRestoreCarryTheWholeSettingToAFreshInstance) {
  ASSERT_EQ(
      a->loadState(hostState(
          {parm(kBusy), prst(2, "Drums/Kick"), absl(true, 1, "Mix Bus Air", {{0, 2.0}, {4, 10.0}}),
           view({1500, 900, -0.25, 19, 1, 0, 1, 18.5, 1}), anlz(1, 3, 2, 1 | 8)})),
      kResultOk);
  // Host edits on top of the restored state.
  ASSERT_EQ(a->controller->setParamNormalized(bandParam(7, 3), 0.8), kResultOk);
  ASSERT_EQ(a->controller->setParamNormalized(kPhaseModeParam, 1.0), kResultOk);
  const Bytes saved = a->saveState();
  ASSERT_EQ(tagsOf(saved), (std::vector<std::string>{"PARM", "PRST", "ABSL", "VIEW", "ANLZ"}));

  auto b = fresh();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->loadState(saved), kResultOk);
  EXPECT_TRUE(holds(*b, a->allNormalized()));
  EXPECT_EQ(b->normalized(kBypassParam), 1.0);
  EXPECT_EQ(b->saveState(), saved);
}

// Chunks come in any order, unknown ones are skipped, and what was read is saved again as it
// was, apart from what the format does not keep.
TEST_F(PresetState, AHandMadeStateRestoresEveryChunk) {
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    Chunk anlzSaved;
  };
  const std::vector<Case> cases = {
      {"user preset, slot B shown, every view option set",
       {anlz(1, 3, 2, 0x1F9), Chunk{"XTRA", Bytes(5, 0xEE)},
        view({1500, 900, -0.25, 19, 1, 0, 1, 18.5, 1}),
        absl(true, 2, "Vox/Lead", {{0, -3.0}, {bandParam(0, 0), 1.0}}), prst(2, "Vox/Lead Dry"),
        parm(kBusy)},
       anlz(1, 3, 2, 9)},
      {"factory preset, empty hidden slot, smallest editor",
       {parm({{0, 1.5}}), prst(1, "De-Mud"), absl(false, 0, "", {}),
        view({800, 450, 1.0, 6, 0, 1, 0, 6.0, 0}), anlz(0, 0, 0, 0)},
       anlz(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = fresh();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->loadState(hostState(c.chunks)), kResultOk);
    const Bytes saved = b->saveState();
    EXPECT_EQ(tagsOf(saved), (std::vector<std::string>{"PARM", "PRST", "ABSL", "VIEW", "ANLZ"}));
    for (const Chunk& given : c.chunks) {
      if (given.tag == "PRST" || given.tag == "ABSL" || given.tag == "VIEW") {
        EXPECT_EQ(chunk(saved, given.tag), given.payload) << given.tag;
      }
    }
    // Only the four stored options come back; there is no bit for freeze, which is never kept.
    EXPECT_EQ(chunk(saved, "ANLZ"), c.anlzSaved.payload);
  }
}

// An A/B chunk the reader must drop: 0 a name longer than the chunk, 1 a kind of 3.
Chunk brokenSlots(int how) {
  Chunk c = absl(true, how == 1 ? 3 : 1, "Vox", {{0, 1.0}});
  if (how == 0) c.payload[8] = 200;
  return c;
}

TEST_F(PresetState, WithoutAnABChunkTheHiddenSlotCopiesTheRestoredSetting) {
  struct Case {
    const char* what;
    std::vector<Chunk> extra;
    uint32_t kind;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"under the restored factory preset", {prst(1, "De-Mud")}, 1, "De-Mud"},
      {"under the restored user preset", {prst(2, "Drums/Snare")}, 2, "Drums/Snare"},
      {"without a preset", {}, 0, ""},
      {"when the A/B chunk's name runs past its end",
       {prst(1, "De-Mud"), brokenSlots(0)},
       1,
       "De-Mud"},
      {"when the A/B chunk has an unknown kind", {prst(1, "De-Mud"), brokenSlots(1)}, 1, "De-Mud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A hidden slot from an earlier project must not survive.
    ASSERT_EQ(a->loadState(hostState({parm({}), absl(true, 2, "Old", {{0, 9.0}})})), kResultOk);
    std::vector<Chunk> chunks = {parm(kBusy)};
    chunks.insert(chunks.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(a->loadState(hostState(chunks)), kResultOk);
    const Bytes saved = a->saveState();
    const Bytes slot = chunk(saved, "ABSL").value_or(Bytes());
    const Bytes values = chunk(saved, "PARM").value_or(Bytes());
    ASSERT_EQ(values.size(), 4u + 12u * kParamCount);
    // The restored values without Bypass: PARM's entries with id 2 cut out.
    Bytes want = absl(false, c.kind, c.name, {}).payload;
    want.resize(want.size() - 4);
    put32(want, kParamCount - 1);
    want.insert(want.end(), values.begin() + 4, values.begin() + 4 + 12 * kBypassParam);
    want.insert(want.end(), values.begin() + 4 + 12 * (kBypassParam + 1), values.end());
    EXPECT_EQ(slot, want);
    EXPECT_EQ(leDouble(slot, 16 + c.name.size() + 4), -4.0) << "parameter 0 as restored";
  }
}

TEST_F(PresetState, WithoutAViewChunkTheViewOptionsReturnToTheirDefaults) {
  // Settings files that a new instance starts from; a restored project must not follow them.
  writeFile("display.txt", "showAllRanges=1\nnotes=1\npanelTop=1\npanelMini=1\n");
  writeFile("analyzer.txt", "speed=0\ntilt=4\nrange=2\npre=0\npost=1\nsidechain=0\npeakHold=1\n");
  auto b = fresh();
  ASSERT_TRUE(b);
  const Bytes before = b->saveState();
  ASSERT_EQ(chunk(before, "VIEW"), view({1280, 720, 0.0, 12, 1, 1, 1, 12.0, 1}).payload)
      << "the new instance did not read display.txt";
  ASSERT_EQ(chunk(before, "ANLZ"), anlz(0, 4, 2, 2 | 8).payload)
      << "the new instance did not read analyzer.txt";

  ASSERT_EQ(b->loadState(hostState({parm({}), view({1500, 900, 0.5, 24, 1, 1, 0, 24.0, 0})})),
            kResultOk);
  ASSERT_EQ(b->loadState(hostState({parm(kBusy)})), kResultOk);
  const Bytes saved = b->saveState();
  EXPECT_EQ(chunk(saved, "VIEW"), view(sized(1500, 900)).payload) << "the editor size stays";
  EXPECT_EQ(chunk(saved, "ANLZ"), std::nullopt) << "analyser options at their defaults";
}

TEST_F(PresetState, AStoredEditorSizeIsKeptWithinTheLimits) {
  struct Case {
    int32 width, height;
    int32 savedWidth, savedHeight;
  };
  const std::vector<Case> cases = {
      {2000, 1000, 2000, 1000}, {800, 450, 800, 450},
      {0, 720, 1000, 600},      {1500, 0, 1000, 600},
      {0, 0, 1000, 600},        {-5, 600, 16384, 600},
      {500, 300, 800, 450},     {16385, 99999, 16384, 16384},
      {1200, -1, 1200, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    ASSERT_EQ(a->loadState(hostState({parm({}), view(sized(1000, 600))})), kResultOk);
    ASSERT_EQ(a->loadState(hostState({parm({}), view(sized(c.width, c.height))})), kResultOk);
    EXPECT_EQ(chunk(a->saveState(), "VIEW"), view(sized(c.savedWidth, c.savedHeight)).payload);
  }
  // Without a size the other view options are restored all the same.
  ASSERT_EQ(a->loadState(hostState({parm({}), view(sized(1000, 600))})), kResultOk);
  ASSERT_EQ(a->loadState(hostState({parm({}), view({0, 720, -0.5, 30, 0, 1, 0, 30.0, 1})})),
            kResultOk);
  EXPECT_EQ(chunk(a->saveState(), "VIEW"), view({1000, 600, -0.5, 30, 0, 1, 0, 30.0, 1}).payload);
}

// The host's program list: the Preset parameter at k/12 loads factory preset k.
TEST_F(PresetState, AProgramChangeLoadsTheFactoryPresetAndNothingElse) {
  const auto& presets = orvane::presets::factory();
  ASSERT_EQ(presets.size(), factoryPresetNames().size());
  const std::vector<Chunk> project = {
      parm(kBusy), prst(2, "Mine"), absl(true, 2, "Other", {{0, 3.0}}),
      view({1500, 900, 0.25, 18, 1, 0, 0, 18.0, 0}), anlz(3, 1, 0, 1)};
  for (size_t k = 0; k < presets.size(); ++k) {
    SCOPED_TRACE(presets[k].name);
    ASSERT_EQ(a->loadState(hostState(project)), kResultOk);
    const Bytes before = a->saveState();
    a->handler().clear();

    ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, static_cast<double>(k) / 12.0),
              kResultOk);
    Pairs want;
    for (const auto& v : presets[k].values) want.push_back({v.id, v.value});
    want.push_back({kBypassParam, 1.0});  // a preset never touches Bypass
    EXPECT_TRUE(holds(*a, expectedNormalized(want)));
    EXPECT_TRUE(restarted(*a)) << "the host was not told to re-read the parameters";

    EXPECT_EQ(a->normalized(kPresetParam), static_cast<double>(k) / 12.0);
    const Bytes after = a->saveState();
    EXPECT_EQ(chunk(after, "PRST"), prst(1, presets[k].name).payload);
    for (const char* tag : {"ABSL", "VIEW", "ANLZ"})
      EXPECT_EQ(chunk(after, tag), chunk(before, tag)) << tag;
  }
}

// Loading a preset locks and allocates, which no audio thread may do.
TEST_F(PresetState, AProgramChangeOffTheMainThreadLoadsNothing) {
  const Bytes before = a->saveState();
  tresult result = kResultOk;
  onOtherThread([&] { result = a->controller->setParamNormalized(kPresetParam, 1.0); });
  EXPECT_EQ(result, kResultFalse) << "a program change that loaded nothing must not succeed";
  EXPECT_EQ(a->normalized(kPresetParam), 0.0) << "the Preset parameter still names \"Default\"";
  EXPECT_TRUE(holds(*a, expectedNormalized({})));
  EXPECT_EQ(a->saveState(), before);
}

// Every value a host can write: the preset that loads is the one the list text names, and the
// parameter reads back snapped to it, as a host showing the value would expect.
TEST_F(PresetState, EveryPresetValueLoadsThePresetItsTextNames) {
  const std::vector<std::string>& names = factoryPresetNames();
  for (int i = 0; i <= 1000; ++i) {
    const double v = i / 1000.0;
    SCOPED_TRACE("v = " + std::to_string(v));
    const std::string shown = a->paramString(kPresetParam, v);
    const auto it = std::find(names.begin(), names.end(), shown);
    ASSERT_NE(it, names.end()) << "\"" << shown << "\" is no program";
    const int k = static_cast<int>(it - names.begin());
    ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, v), kResultOk);
    EXPECT_EQ(chunk(a->saveState(), "PRST"), prst(1, shown).payload);
    EXPECT_EQ(a->normalized(kPresetParam), k / 12.0);
    EXPECT_EQ(a->paramString(kPresetParam, a->normalized(kPresetParam)), shown);
  }
  // Where rounding and the list's own steps part ways, the list's steps decide.
  ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, 0.54), kResultOk);
  EXPECT_EQ(chunk(a->saveState(), "PRST"), prst(1, "Mix Bus Air").payload);
}

// A host that reads the parameters back after restoring a project sees the preset it saved,
// also when the setting was changed after the preset was loaded.
TEST_F(PresetState, ARestoredStateNamesItsPresetInThePresetParameter) {
  const std::vector<std::string>& names = factoryPresetNames();
  for (int k = 0; k <= 12; ++k) {
    SCOPED_TRACE(names[k]);
    ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, k / 12.0), kResultOk);
    ASSERT_EQ(a->controller->setParamNormalized(0, 0.8), kResultOk);
    const Bytes saved = a->saveState();
    // Elsewhere in the meantime, in this instance and in a fresh one.
    ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, ((k + 5) % 13) / 12.0), kResultOk);
    std::unique_ptr<Plugin> b = fresh();
    ASSERT_TRUE(b);
    for (Plugin* p : {a.get(), b.get()}) {
      p->handler().clear();
      ASSERT_EQ(p->loadState(saved), kResultOk);
      EXPECT_EQ(p->normalized(kPresetParam), k / 12.0);
      EXPECT_EQ(p->paramString(kPresetParam, p->normalized(kPresetParam)), names[k]);
      EXPECT_NEAR(p->normalized(0), 0.8, 1e-9);
      EXPECT_TRUE(restarted(*p)) << "the host was not told to read the values back";
    }
  }
  // A project whose preset is none of the host's programs leaves the parameter as it was.
  ASSERT_EQ(a->controller->setParamNormalized(kPresetParam, 4 / 12.0), kResultOk);
  for (const Chunk& ref : {prst(2, "Mine"), prst(1, "No Such Preset")}) {
    ASSERT_EQ(a->loadState(hostState({parm({}), ref})), kResultOk);
    EXPECT_EQ(a->normalized(kPresetParam), 4 / 12.0);
  }
}

// A preset blob handed over as host state (as some hosts keep programs) counts as the
// factory preset only when its stored name is exactly one.
TEST_F(PresetState, APresetBlobAsHostStateLoadsItsValuesOnly) {
  struct Case {
    std::string name;
    std::optional<Chunk> ref;  // the PRST of the next save, none for no preset
  };
  const std::vector<Case> cases = {
      {"Telephone", prst(1, "Telephone")},
      {"telephone", std::nullopt},
      {"Telephone ", std::nullopt},
      {"My Own Preset", std::nullopt},
      {"", std::nullopt},
  };
  const Pairs preset = {{0, -6.0},
                        {kBypassParam, 0.0},
                        {bandParam(0, 0), 1.0},
                        {bandParam(0, 2), 440.0},
                        {bandParam(0, 4), 100.0}};
  const std::vector<Chunk> project = {parm(kBusy), prst(1, "De-Mud"),
                                      absl(true, 1, "Wider Highs", {{0, 3.0}}),
                                      view({1500, 900, 0.25, 18, 1, 0, 0, 18.0, 0})};
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    ASSERT_EQ(a->loadState(hostState(project)), kResultOk);
    const Bytes before = a->saveState();
    Bytes blob = presetBlob(c.name, preset);
    put32(blob, 0);
    ASSERT_EQ(a->loadState(blob), kResultOk);
    EXPECT_TRUE(holds(*a, expectedNormalized({{0, -6.0},
                                              {kBypassParam, 1.0},
                                              {bandParam(0, 0), 1.0},
                                              {bandParam(0, 2), 440.0},
                                              {bandParam(0, 4), 40.0}})));
    const Bytes after = a->saveState();
    if (c.ref) {
      EXPECT_EQ(chunk(after, "PRST"), c.ref->payload);
    } else {
      EXPECT_EQ(chunk(after, "PRST"), std::nullopt);
    }
    for (const char* tag : {"ABSL", "VIEW"})
      EXPECT_EQ(chunk(after, tag), chunk(before, tag)) << tag;
  }
}

// A stream that ends right after the blob is refused before anything is applied: the host is
// told the load failed, so the setting must be the one it had; only a complete state applies
// and refreshes the host.
TEST_F(PresetState, AStreamWithoutTheTrailingWordIsRefusedAndChangesNothing) {
  const Bytes blob = stateBlob({parm({{0, 6.0}})});
  const Bytes preset = presetBlob("De-Mud", {{0, 6.0}});
  auto with = [](Bytes b, size_t wordBytes) {
    b.insert(b.end(), wordBytes, 0);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    tresult result;
    bool applied;
  };
  const std::vector<Case> cases = {
      {"state and word", with(blob, 4), kResultOk, true},
      {"state, word and more", with(blob, 9), kResultOk, true},
      {"state without word", blob, kResultFalse, false},
      {"state with half a word", with(blob, 2), kResultFalse, false},
      {"preset without word", preset, kResultFalse, false},
      {"preset and word", with(preset, 4), kResultOk, true},
      {"state cut short", Bytes(blob.begin(), blob.end() - 1), kResultFalse, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(a->loadState(hostState({parm({{0, -3.0}})})), kResultOk);
    a->handler().clear();
    EXPECT_EQ(a->loadState(c.bytes), c.result);
    EXPECT_NEAR(a->normalized(0), param(0).toNormalized(c.applied ? 6.0 : -3.0), 1e-12);
    EXPECT_EQ(restarted(*a), c.result == kResultOk);
  }
}

TEST_F(PresetState, WithoutAnOverrideTheFolderIsTheVst3PresetFolderInHome) {
  // The fixture's folder stands in for the user's home (the fixture restores the override).
  struct HomeAt {
    std::optional<std::string> saved;
    explicit HomeAt(const std::string& path) {
      if (const char* old = std::getenv("HOME")) saved = old;
      setenv("HOME", path.c_str(), 1);
    }
    ~HomeAt() {
      if (saved)
        setenv("HOME", saved->c_str(), 1);
      else
        unsetenv("HOME");
    }
  } homeAt(folder);
  unsetenv("ORVANE_PRESET_DIR");
  const std::filesystem::path home(folder);
  const std::filesystem::path expected = home / ".vst3" / "presets" / "Valdrun Forge" / "Orvane EQ";

  auto b = fresh();
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::filesystem::is_directory(expected)) << "a fresh instance makes the folder";
  std::ofstream(expected / "display.txt", std::ios::binary) << "notes=1\n";
  auto c = fresh();
  ASSERT_TRUE(c);
  ViewFields withNotes = sized(1280, 720);
  withNotes.notes = 1;
  EXPECT_EQ(chunk(c->saveState(), "VIEW"), view(withNotes).payload)
      << "the next instance did not read display.txt from the folder";

  b.reset();
  c.reset();
  EXPECT_FALSE(std::filesystem::exists(home / "Library"));
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(home))
    top.push_back(entry.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{".vst3"}) << "nothing else appears in the home folder";
}

}  // namespace
}  // namespace orvane::host
