// The component state as a host stores it in a project and hands it back.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TestHost.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/Noise.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads four bytes, lowest first, so the result is the same on any machine: 04 03 00 00 gives
// 0x304. The index is unchecked, so callers first assert that the blob holds at least `at + 4`
// bytes.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// Copies the bits through memcpy, so NaN and infinity reach the blob unchanged, then writes the
// lowest byte first. 1.0 becomes six zero bytes, then F0 3F.
void putDouble(std::vector<uint8_t>& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// A state blob built by hand from the documented layout: header, one PARM chunk, the word.
std::vector<uint8_t> handMadeState(const std::vector<std::pair<int32, double>>& values,
                                   bool withWord = true) {
  // The chunk is built on its own first, because both lengths ahead of it depend on its size. One
  // entry takes 12 bytes, an id and a double, so a single value gives 4 + 12 = 16 bytes.
  std::vector<uint8_t> parm;
  put32(parm, static_cast<uint32_t>(values.size()));
  for (const auto& [id, v] : values) {
    put32(parm, static_cast<uint32_t>(id));
    putDouble(parm, v);
  }
  std::vector<uint8_t> b;
  putTag(b, "OVEQ");
  put32(b, 1);
  // The body length counts the chunk's own tag and length field, hence the 8. With one value it is
  // 24, and the whole blob is 12 + 24 + 4 = 40 bytes.
  put32(b, static_cast<uint32_t>(8 + parm.size()));
  putTag(b, "PARM");
  put32(b, static_cast<uint32_t>(parm.size()));
  b.insert(b.end(), parm.begin(), parm.end());
  // The word lies outside the body length. Tests that append to the body leave it out here and add
  // it themselves once the length is patched.
  if (withWord) put32(b, 0);
  return b;
}

// Non-default values for every parameter, Bypass on among them.
void setDistinctValues(Plugin& p, int salt) {
  // Real parameters get a fraction that moves with id and salt: id 0 with salt 0 gives 0.2193.
  // Stepped ones get a step from 1 to stepCount(), so they never land on 0; a one-step parameter
  // is 1 for every salt.
  for (const ExpectedParam& want : expectedParams()) {
    double n =
        want.kind == ExpectedParam::Real
            ? std::fmod(0.0731 * (want.id + 3 + salt), 1.0)
            : static_cast<double>((want.id + salt) % want.stepCount() + 1) / want.stepCount();
    if (want.id == kBypassParam) n = 1.0;
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(p.controller->setParamNormalized(want.id, n), kResultOk);
  }
}

// The position in the vector is the parameter id, which lets tests index it with kBypassParam.
std::vector<ParamValue> values(const Plugin& p) {
  std::vector<ParamValue> v;
  for (ParamID id = 0; id < kParamCount; ++id) v.push_back(p.normalized(id));
  return v;
}

::testing::AssertionResult sameValues(const std::vector<ParamValue>& want,
                                      const std::vector<ParamValue>& got) {
  // `got` must be at least as long as `want`. The small tolerance is there because the state holds
  // plain values, and converting to plain and back can change the last bits.
  for (size_t i = 0; i < want.size(); ++i)
    if (std::fabs(want[i] - got[i]) > 1e-12)
      return ::testing::AssertionFailure()
             << "parameter " << i << ": expected " << want[i] << ", got " << got[i];
  return ::testing::AssertionSuccess();
}

// Two separate instances, both initialised but not started. Most tests save from `a` and restore
// into `b`; a test that needs audio calls start() itself.
class State : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first because initialize() goes through the component pointer, which is null when no
    // instance was created.
    ASSERT_TRUE(a.valid() && b.valid()) << Module::get().error();
    ASSERT_EQ(a.initialize(), kResultOk);
    ASSERT_EQ(b.initialize(), kResultOk);
  }
  Plugin a, b;
};

TEST_F(State, RoundTripsEveryParameterIncludingBypass) {
  setDistinctValues(a, 0);
  const auto want = values(a);
  // With Bypass at its default of 0, the check after loading could pass without Bypass having been
  // restored.
  ASSERT_EQ(want[kBypassParam], 1.0);
  tresult r = kResultFalse;
  const auto blob = a.saveState(&r);
  ASSERT_EQ(r, kResultOk);
  ASSERT_FALSE(blob.empty());

  // Drops whatever was recorded during initialisation, so a restart call found below must come
  // from loadState.
  b.handler().clear();
  ASSERT_EQ(b.loadState(blob), kResultOk);
  EXPECT_TRUE(sameValues(want, values(b)));
  EXPECT_EQ(b.normalized(kBypassParam), 1.0);
  // The host is told to re-read every parameter.
  bool told = false;
  for (const auto& c : b.handler().calls())
    told |= c.kind == RecordingHandler::Kind::Restart && (c.flags & kParamValuesChanged);
  EXPECT_TRUE(told) << "no restartComponent(kParamValuesChanged) after setState";
  // Saving the restored instance gives the same bytes.
  EXPECT_EQ(b.saveState(), blob);
  ASSERT_TRUE(b.start(48000, 256, kSample64));
  AudioBuffers buf(kSample64, 256);
  EXPECT_TRUE(b.run(buf, 256 * 4, 256));
}

TEST_F(State, IsTheTaggedBlobFollowedByAZeroWord) {
  setDistinctValues(a, 5);
  const auto blob = a.saveState();
  // The reads at offsets 4 and 8 and of the last four bytes need this much: a 12-byte header and
  // the word.
  ASSERT_GE(blob.size(), 16u);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "OVEQ");
  EXPECT_EQ(le32(blob, 4), 1u) << "version";
  const uint32_t body = le32(blob, 8);
  EXPECT_EQ(12u + body + 4u, blob.size()) << "header length, body and the 32-bit word";
  EXPECT_EQ(le32(blob, blob.size() - 4), 0u) << "the trailing word";
  ASSERT_GE(blob.size(), 24u);
  EXPECT_EQ(std::string(blob.begin() + 12, blob.begin() + 16), "PARM");
  // The chunk holds a 4-byte count and 230 entries of 12 bytes, 2764 in all. If the number of
  // parameters changes, this line and the next change with it.
  EXPECT_EQ(le32(blob, 16), 4u + 12u * 230u);
  EXPECT_EQ(le32(blob, 20), 230u);
}

TEST_F(State, AHandMadeStateSetsItsValuesAndDefaultsTheRest) {
  // Moves `b` away from its defaults first; otherwise parameters missing from the blob would look
  // restored without anything having been done.
  setDistinctValues(b, 1);
  // The values are plain ones, not normalised. Id 999 belongs to no parameter and must not make
  // the load fail, and the out-of-range Q must be limited rather than refused.
  const auto blob =
      handMadeState({{0, 6.0}, {bandParam(0, 4), 1e9}, {bandParam(2, 1), 3.0}, {999, 1.0}});
  ASSERT_EQ(b.loadState(blob), kResultOk);
  for (const ExpectedParam& want : expectedParams()) {
    double expected = want.defaultNormalized();
    // The gain runs from -30 to 30, so 6 is (6 + 30) / 60 = 0.6.
    if (want.id == 0) expected = want.toNormalized(6.0);
    if (want.id == bandParam(0, 4)) expected = 1.0;  // a Q of 1e9 is stored as 40
    // Step 3 of a list of eight types, which has seven steps.
    if (want.id == bandParam(2, 1)) expected = 3.0 / 7.0;
    EXPECT_NEAR(b.normalized(want.id), expected, 1e-12) << "parameter " << want.id;
  }
  EXPECT_EQ(b.normalized(kBypassParam), 0.0) << "a state without Bypass restores its default";
}

TEST_F(State, GarbageChangesNothing) {
  setDistinctValues(b, 2);
  const auto before = values(b);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<uint8_t> noise(1000);
  orvane::test::Noise source(7);
  for (auto& x : noise) x = static_cast<uint8_t>(source.word() >> 24);
  std::vector<uint8_t> badVersion = handMadeState({{0, 1.0}});
  // Byte 4 is the low byte of the version, so this turns version 1 into 2.
  badVersion[4] = 2;
  std::vector<uint8_t> longBody = handMadeState({{0, 1.0}});
  // Raises the body length from 24 to 65535 while only 28 bytes follow the header.
  longBody[8] = 0xFF;
  longBody[9] = 0xFF;
  std::vector<uint8_t> twoParm = handMadeState({{0, 1.0}}, false);
  {
    // Repeats the 24-byte chunk and patches the body length to 48, so every length is consistent
    // and the second PARM is the only thing out of order.
    const std::vector<uint8_t> chunk(twoParm.begin() + 12, twoParm.end());
    twoParm.insert(twoParm.end(), chunk.begin(), chunk.end());
    const uint32_t body = static_cast<uint32_t>(twoParm.size() - 12);
    for (int i = 0; i < 4; ++i) twoParm[8 + i] = static_cast<uint8_t>(body >> (8 * i));
    put32(twoParm, 0);
  }
  std::vector<uint8_t> stray = handMadeState({{0, 1.0}}, false);
  // Seven bytes are one short of a chunk's tag and length. The body length is patched to 24 + 7 =
  // 31 to include them, so they count as body and not as data after the state.
  for (int i = 0; i < 7; ++i) stray.push_back(0);
  for (int i = 0; i < 4; ++i) stray[8 + i] = static_cast<uint8_t>((stray.size() - 12) >> (8 * i));
  put32(stray, 0);
  // The lengths agree here too, but there is no PARM chunk, and that alone must be enough for a
  // refusal.
  std::vector<uint8_t> headerOnly;
  putTag(headerOnly, "OVEQ");
  put32(headerOnly, 1);
  put32(headerOnly, 0);
  put32(headerOnly, 0);

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x4F}},
      {"zeros", std::vector<uint8_t>(64, 0)},
      {"noise", noise},
      {"wrong magic",
       [] {
         auto v = handMadeState({{0, 1.0}});
         v[0] = 'X';
         return v;
       }()},
      {"version 2", badVersion},
      {"body longer than the stream", longBody},
      {"empty body", headerOnly},
      {"NaN value", handMadeState({{0, nan}})},
      {"infinite value",
       handMadeState({{bandParam(1, 2), std::numeric_limits<double>::infinity()}})},
      {"two PARM chunks", twoParm},
      {"seven stray bytes", stray},
  };
  for (const auto& c : cases) {
    EXPECT_NE(b.loadState(c.bytes), kResultOk) << c.name;
    // Compared after every case, so a blob that is refused but partly applied is reported under
    // its own name.
    EXPECT_TRUE(sameValues(before, values(b))) << c.name;
  }
}

TEST_F(State, TruncatedStatesChangeNothing) {
  setDistinctValues(a, 3);
  setDistinctValues(b, 4);
  const auto blob = a.saveState();
  ASSERT_GT(blob.size(), 16u);
  const auto before = values(b);
  const size_t blobLength = blob.size() - 4;  // without the word
  // The early cuts fall on and around the edges of the header fields, the chunk header and the
  // first entry.
  std::vector<size_t> cuts = {0, 1, 3, 4, 8, 11, 12, 13, 16, 20, 24, 25};
  // 97 is one more than eight 12-byte entries, so each cut lands one byte further into an entry
  // than the last and the cuts work through all positions inside one.
  for (size_t c = 32; c < blobLength; c += 97) cuts.push_back(c);
  cuts.push_back(blobLength / 2);
  cuts.push_back(blobLength - 1);
  // The whole blob with none or part of its word: refused, and refused before anything applies.
  for (size_t cut : {blobLength, blobLength + 1, blobLength + 3}) cuts.push_back(cut);
  for (size_t cut : cuts) {
    const std::vector<uint8_t> part(blob.begin(), blob.begin() + static_cast<long>(cut));
    EXPECT_NE(b.loadState(part), kResultOk) << "cut at " << cut << " of " << blob.size();
    // Stops at the first change, since every later cut would be compared with values that had
    // already moved.
    ASSERT_TRUE(sameValues(before, values(b))) << "cut at " << cut << " of " << blob.size();
  }
}

TEST_F(State, NullStreamsAreRefused) {
  EXPECT_EQ(a.component->setState(nullptr), kInvalidArgument);
  EXPECT_NE(a.component->getState(nullptr), kResultOk);
}

// Host streams differ: some deliver a few bytes per read.
TEST_F(State, ReadsAStreamThatDeliversLittleAtATime) {
  setDistinctValues(a, 6);
  const auto want = values(a);
  // One byte per read splits every field, 7 makes reads straddle field edges, and 100 ends inside
  // the entries. A new instance each time keeps an earlier success from hiding a failure.
  for (int step : {1, 7, 100}) {
    TestStream stream(a.saveState());
    stream.maxReadPerCall = step;
    Plugin c;
    ASSERT_EQ(c.initialize(), kResultOk);
    EXPECT_EQ(c.component->setState(&stream), kResultOk) << step << " bytes per read";
    EXPECT_TRUE(sameValues(want, values(c))) << step << " bytes per read";
  }
}

// A host that keeps states inside a larger file hands over a stream positioned at the state.
TEST_F(State, ReadsAStateThatStartsInsideALargerStream) {
  setDistinctValues(a, 7);
  const auto want = values(a);
  std::vector<uint8_t> file(100, 0xAB);
  const auto blob = a.saveState();
  file.insert(file.end(), blob.begin(), blob.end());
  file.insert(file.end(), 50, 0xCD);  // whatever the host stores after it
  TestStream stream(file);
  // The state has to be read from the current position. Going back to 0 would meet the 0xAB filler
  // instead of the tag.
  stream.setPosition(100);
  EXPECT_EQ(b.component->setState(&stream), kResultOk);
  EXPECT_TRUE(sameValues(want, values(b)));
}

// Whatever a host keeps after the state, however much, is not read and does not matter.
TEST_F(State, ReadsAStateFollowedByMegabytesOfOtherData) {
  setDistinctValues(a, 11);
  const auto want = values(a);
  std::vector<uint8_t> file = a.saveState();
  file.insert(file.end(), 3u << 20, 0xEE);
  TestStream stream(file);
  EXPECT_EQ(b.component->setState(&stream), kResultOk);
  EXPECT_TRUE(sameValues(want, values(b)));
}

TEST_F(State, SavingReportsAFailedWrite) {
  TestStream refusing;
  refusing.failWrites = true;
  EXPECT_NE(a.component->getState(&refusing), kResultOk) << "a refused write must fail getState";
  TestStream full;
  // Ten bytes is less than the 12-byte header, so the stream fills up before the header is
  // complete.
  full.writeLimit = 10;
  EXPECT_NE(a.component->getState(&full), kResultOk) << "a short write must fail getState";
  TestStream fine;
  EXPECT_EQ(a.component->getState(&fine), kResultOk);
  EXPECT_EQ(fine.bytes(), a.saveState());
}

// Component and controller are one object, so the controller's state calls are the
// component's: the same blob comes out, and junk handed to either side changes nothing.
TEST_F(State, TheControllerSideIsTheComponentState) {
  setDistinctValues(a, 8);
  MemoryStream controllerState;
  EXPECT_EQ(a.controller->getState(&controllerState), kResultOk);
  const auto blob = a.saveState();
  // The sizes must match before the memcmp, which reads blob.size() bytes from both sides.
  ASSERT_EQ(controllerState.getSize(), static_cast<TSize>(blob.size()));
  EXPECT_EQ(0, std::memcmp(controllerState.getData(), blob.data(), blob.size()));
  const auto before = values(a);
  // `b` still has its defaults, so its state differs from what `a` holds. setComponentState must
  // accept it and yet leave the values of `a` alone, as the last check shows.
  TestStream component(b.saveState());
  EXPECT_EQ(a.controller->setComponentState(&component), kResultOk);
  TestStream junk(std::vector<uint8_t>(33, 0x5A));
  EXPECT_NE(a.controller->setState(&junk), kResultOk);
  EXPECT_TRUE(sameValues(before, values(a)));
}

// Hosts that treat the instance like a split plug-in save the controller's state too and
// restore both: component state, then setComponentState, then the controller's state.
TEST_F(State, RestoresThroughTheControllerSideToo) {
  setDistinctValues(a, 8);
  const auto want = values(a);
  const auto componentState = a.saveState();
  MemoryStream controllerState;
  ASSERT_EQ(a.controller->getState(&controllerState), kResultOk);
  const char* c = controllerState.getData();
  std::vector<uint8_t> controllerBytes(c, c + controllerState.getSize());

  // Starts `b` from other values, so the match at the end can only come from the restore.
  setDistinctValues(b, 11);
  ASSERT_EQ(b.loadState(componentState), kResultOk);
  TestStream forController(componentState);
  EXPECT_EQ(b.controller->setComponentState(&forController), kResultOk);
  TestStream own(controllerBytes);
  EXPECT_EQ(b.controller->setState(&own), kResultOk) << "the controller refused its own state";
  EXPECT_TRUE(sameValues(want, values(b)));
}

// The host restores a project while the instance plays.
TEST_F(State, RestoresWhileAudioRuns) {
  setDistinctValues(a, 9);
  const auto want = values(a);
  const auto blob = a.saveState();
  ASSERT_TRUE(b.start(48000, 128, kSample32));
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  ::testing::AssertionResult audio = ::testing::AssertionSuccess();
  // `audio` is written by this thread alone and read by the test only after join(), so it needs no
  // lock; `done` is shared while both run and is atomic.
  std::thread t([&] {
    AudioBuffers buf(kSample32, 128);
    while (!done && audio) audio = b.run(buf, 128, 128);
  });
  for (int i = 0; i < 20; ++i) {
    // Alternates between the full blob and one that sets only the gain, so every load really
    // changes values under the running audio. EXPECT is used because an ASSERT would return with
    // the thread still joinable, which ends the process.
    EXPECT_EQ(b.loadState(i % 2 ? blob : handMadeState({{0, -3.0}})), kResultOk);
    b.runLoop().tick();
  }
  EXPECT_EQ(b.loadState(blob), kResultOk);
  done = true;
  t.join();
  EXPECT_TRUE(audio);
  EXPECT_TRUE(sameValues(want, values(b)));
  // Restoring and ticking happen on the main thread, so a handler call from any other thread would
  // have come from the audio side.
  EXPECT_EQ(b.handler().callsOffThread(mainThread), 0);
}

}  // namespace
}  // namespace orvane::host
