// The "OVEQ" state blob: its exact bytes, what the reader rejects (changing nothing), what it
// accepts and ignores, and round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plugin/State.h"
#include "records/AnalyzerSettings.h"
#include "HandBytes.h"

namespace {

using orvane::analyzer::Settings;
using orvane::state::PresetRef;
using orvane::state::Slot;
using orvane::state::Slots;
using orvane::state::Value;
using orvane::state::View;
using orvane::test::Bytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using orvane::test::append;
using orvane::test::f64;
using orvane::test::text;
using orvane::test::u32;

// A chunk is a four-byte tag, a 32-bit payload length and the payload, with no padding, so its
// header is 8 bytes. The explicit 4 in the string constructor lets a tag hold zero bytes, and
// requires that `tag` point to at least four readable characters.
Bytes chunk(const char* tag, const Bytes& payload) {
  Bytes b;
  text(b, std::string(tag, 4));
  u32(b, static_cast<uint32_t>(payload.size()));
  append(b, payload);
  return b;
}

// A list is a 32-bit count followed by 12 bytes per value, 4 for the id and 8 for the double. One
// value therefore takes 4 + 12 = 16 bytes and an empty list 4. PARM and ABSL share this layout.
Bytes entries(const std::vector<Value>& values) {
  Bytes b;
  u32(b, static_cast<uint32_t>(values.size()));
  for (const Value& v : values) {
    u32(b, static_cast<uint32_t>(v.id));
    f64(b, v.value);
  }
  return b;
}

Bytes parm(const std::vector<Value>& values) { return chunk("PARM", entries(values)); }

// `bodyLength` is taken as given and not computed, so the rejection tests can pair a header with a
// body that doesn't match it.
Bytes header(const char* magic, uint32_t version, uint32_t bodyLength) {
  Bytes b;
  text(b, std::string(magic, 4));
  u32(b, version);
  u32(b, bodyLength);
  return b;
}

// The length field counts the body alone, without the 12 header bytes. Chunks keep the order
// given, which lets tests place PARM anywhere, repeat it or leave it out.
Bytes blob(std::initializer_list<Bytes> chunks) {
  Bytes body;
  for (const Bytes& c : chunks) append(body, c);
  Bytes b = header("OVEQ", 1, static_cast<uint32_t>(body.size()));
  append(b, body);
  return b;
}

// The name needs its own length here because the value list follows it. With the 7-byte name
// "Default" and one value the payload is 12 + 7 + 4 + 12 = 35 bytes. In the finished chunk the
// name length sits at offset 8 + 8, which the malformed-chunk test patches.
Bytes absl(uint32_t showingB, uint32_t kind, const std::string& name,
           const std::vector<Value>& values) {
  Bytes p;
  u32(p, showingB);
  u32(p, kind);
  u32(p, static_cast<uint32_t>(name.size()));
  text(p, name);
  append(p, entries(values));
  return chunk("ABSL", p);
}

// Unlike in ABSL, the name has no stored length: it is whatever remains of the payload after the
// 4-byte kind.
Bytes prst(uint32_t kind, const std::string& name) {
  Bytes p;
  u32(p, kind);
  text(p, name);
  return chunk("PRST", p);
}

// The low four bits of `flags` are pre (1), post (2), sidechain (4) and peak hold (8), so 0xD
// means all but post. Freeze has no bit.
Bytes anlz(uint32_t speed, uint32_t tilt, uint32_t range, uint32_t flags) {
  Bytes p;
  u32(p, speed);
  u32(p, tilt);
  u32(p, range);
  u32(p, flags);
  return chunk("ANLZ", p);
}

// A full 44-byte VIEW payload.
Bytes viewPayload(int32_t width, int32_t height, double warp, uint32_t rangeInt, uint32_t notes,
                  uint32_t all, uint32_t top, double range, uint32_t mini) {
  // Field offsets are 0 width, 4 height, 8 warp, 16 integer range, 20 notes, 24 all, 28 top, 32
  // double range and 40 mini. The tests that shorten this payload depend on them. The range is
  // present twice, as an integer and as a double, and callers may make the two disagree on
  // purpose.
  Bytes p;
  u32(p, static_cast<uint32_t>(width));
  u32(p, static_cast<uint32_t>(height));
  f64(p, warp);
  u32(p, rangeInt);
  u32(p, notes);
  u32(p, all);
  u32(p, top);
  f64(p, range);
  u32(p, mini);
  return p;
}

// Doubles are compared exactly, with no tolerance, since a stored value should come back bit for
// bit. A NaN in either view would fail here, so expected views must hold the replacement value
// instead.
void expectSame(const View& a, const View& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.warp, b.warp);
  EXPECT_EQ(a.dbRange, b.dbRange);
  EXPECT_EQ(a.notes, b.notes);
  EXPECT_EQ(a.showAllRanges, b.showAllRanges);
  EXPECT_EQ(a.panelTop, b.panelTop);
  EXPECT_EQ(a.panelMini, b.panelMini);
}

void expectSame(const PresetRef& a, const PresetRef& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.name, b.name);
}

void expectSame(const std::vector<Value>& a, const std::vector<Value>& b) {
  // A fatal assertion returns from this helper, which keeps the loop from indexing past the
  // shorter list. The calling test carries on after it.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].id, b[i].id) << i;
    // Comparing the eight raw bytes is stricter than ==: it tells -0.0 from 0.0 and lets a NaN
    // match itself.
    EXPECT_EQ(std::memcmp(&a[i].value, &b[i].value, 8), 0) << i << ": " << a[i].value;
  }
}

void expectSame(const Settings& a, const Settings& b) {
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.tilt, b.tilt);
  EXPECT_EQ(a.range, b.range);
  EXPECT_EQ(a.pre, b.pre);
  EXPECT_EQ(a.post, b.post);
  EXPECT_EQ(a.sidechain, b.sidechain);
  EXPECT_EQ(a.peakHold, b.peakHold);
  EXPECT_EQ(a.freeze, b.freeze);
}

void expectSame(const std::optional<Slots>& a, const std::optional<Slots>& b) {
  // Stops here when just one side is set, so after the next line both optionals can be
  // dereferenced.
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->showingB, b->showingB);
  expectSame(a->other.ref, b->other.ref);
  expectSame(a->other.values, b->other.values);
}

Settings settingsOf(uint8_t speed, uint8_t tilt, uint8_t range, bool pre, bool post, bool sidechain,
                    bool peakHold, bool freeze = false) {
  Settings s;
  s.speed = speed;
  s.tilt = tilt;
  s.range = range;
  s.pre = pre;
  s.post = post;
  s.sidechain = sidechain;
  s.peakHold = peakHold;
  s.freeze = freeze;
  return s;
}

View viewOf(int32_t width, int32_t height, double warp, double dbRange, bool notes = false,
            bool all = false, bool top = false, bool mini = false) {
  View v;
  v.width = width;
  v.height = height;
  v.warp = warp;
  v.dbRange = dbRange;
  v.notes = notes;
  v.showAllRanges = all;
  v.panelTop = top;
  v.panelMini = mini;
  return v;
}

// Every output of the reader, filled with values no blob would give, so that an output the
// reader touched shows.
struct Outputs {
  std::vector<Value> values{{777, 7.5}, {-1, -2.5}};
  View view = viewOf(-3, -4, 0.75, 29.5, true, false, true, false);
  PresetRef ref{2, "sentinel/ref"};
  Settings settings = settingsOf(3, 4, 0, false, true, false, true, true);
  std::optional<Slots> slots = Slots{true, Slot{PresetRef{1, "slot"}, {{9, 9.5}}}};

  // Passes all five outputs, each still holding its sentinel unless an earlier read on the same
  // object replaced it.
  int32_t read(const Bytes& b) {
    return orvane::state::read(b.data(), b.size(), values, &view, &ref, &settings, &slots);
  }

  void expectUntouched() const {
    // A second default-constructed object supplies the sentinels, so the initialisers above are
    // the one place that defines them.
    const Outputs fresh;
    expectSame(values, fresh.values);
    expectSame(view, fresh.view);
    expectSame(ref, fresh.ref);
    expectSame(settings, fresh.settings);
    expectSame(slots, fresh.slots);
  }
};

std::string bytesOf(const char* literal, std::size_t size) { return std::string(literal, size); }

// Pins the layout against literal bytes, not against the helpers above, so a mistake shared by
// helper and writer would still show. Body length 0xAE is 174: PARM 36, PRST 19, ABSL 43, VIEW 52
// and ANLZ 24. With the 12-byte header that makes 186.
TEST(State, GoldenBytesOfAKnownState) {
  const std::vector<Value> values = {{0, -6.0}, {2, 1.0}};
  const View view = viewOf(1280, 720, 0.5, 18.0, true, false, true, false);
  const PresetRef ref{2, "Mix/Vox"};
  // Freeze is set here yet leaves no trace in the expected flags: pre, sidechain and peak hold
  // give 1 + 4 + 8 = 0x0D.
  const Settings settings = settingsOf(0, 2, 1, true, false, true, true, true);
  const Slots slots{true, Slot{PresetRef{1, "Default"}, {{4, 50.0}}}};

  // Each field is a separate literal because a hex escape takes in every hex digit that follows.
  // Written as one literal, the D, e, f and a of "Default" would become part of the preceding
  // \x00.
  const char expected[] =
      "OVEQ"
      "\x01\x00\x00\x00"
      "\xAE\x00\x00\x00"
      "PARM"
      "\x1C\x00\x00\x00"
      "\x02\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x18\xC0"
      "\x02\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\xF0\x3F"
      "PRST"
      "\x0B\x00\x00\x00"
      "\x02\x00\x00\x00"
      "Mix/Vox"
      "ABSL"
      "\x23\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x07\x00\x00\x00"
      "Default"
      "\x01\x00\x00\x00"
      "\x04\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x49\x40"
      "VIEW"
      "\x2C\x00\x00\x00"
      "\x00\x05\x00\x00"
      "\xD0\x02\x00\x00"
      "\x00\x00\x00\x00\x00\x00\xE0\x3F"
      "\x12\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x32\x40"
      "\x00\x00\x00\x00"
      "ANLZ"
      "\x10\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\x02\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x0D\x00\x00\x00";
  const Bytes written = orvane::state::write(values, view, ref, settings, &slots);
  ASSERT_EQ(written.size(), 186u);
  // The size is passed explicitly because the data is full of zero bytes, and it also leaves out
  // the terminator the array ends with.
  EXPECT_EQ(std::string(written.begin(), written.end()), bytesOf(expected, 186));
}

// PARM is written even with no values, because the reader refuses a blob without it. The minimum
// is thus 12 header bytes, 8 of chunk header and a 4-byte zero count, 24 in all.
TEST(State, GoldenBytesOfTheSmallestState) {
  const Bytes written = orvane::state::write({}, View{}, PresetRef{}, Settings{}, nullptr);
  const char expected[] =
      "OVEQ"
      "\x01\x00\x00\x00"
      "\x0C\x00\x00\x00"
      "PARM"
      "\x04\x00\x00\x00"
      "\x00\x00\x00\x00";
  EXPECT_EQ(std::string(written.begin(), written.end()), bytesOf(expected, 24));
}

// A default instance with a remembered 1280 x 720 editor: every parameter, the "Default"
// factory preset, its initial A/B state and the editor size; the host adds a 4-byte word.
TEST(State, SizeOfADefaultInstance) {
  std::vector<Value> values;
  for (int id = 0; id < 230; ++id) values.push_back({id, 0.0});
  const Slots slots{false, Slot{PresetRef{1, "Default"}, {}}};
  // The sum is 12 for the header, 8 + 4 + 230 * 12 = 2772 for PARM, 19 for PRST, 31 for ABSL and
  // 52 for VIEW, which gives 2886. Default analyzer settings add nothing, as their chunk is left
  // out.
  const Bytes b = orvane::state::write(values, viewOf(1280, 720, 0, 12), PresetRef{1, "Default"},
                                       Settings{}, &slots);
  EXPECT_EQ(b.size() + 4, 2890u);
}

// Covers failures found in the header, in the chunk walk and inside PARM. Several cases put a
// valid chunk before the bad part, so a reader that wrote its outputs while still walking would be
// caught.
TEST(State, RejectedBlobsChangeNothing) {
  const Bytes good = parm({{0, 1.0}});
  const Bytes view = chunk("VIEW", viewPayload(800, 600, 0, 12, 1, 0, 0, 12, 0));

  Bytes shortHeader = blob({good});
  shortHeader.resize(11);
  Bytes bodyTooLong = blob({good});
  // Byte 8 is the low byte of the body length, so the header now claims 25 bytes where 24 follow.
  bodyTooLong[8] += 1;
  // Seven bytes are one too few for a chunk header. The body length includes them, so they count
  // as a damaged body and not as bytes after the blob.
  Bytes stray7 = header("OVEQ", 1, static_cast<uint32_t>(good.size() + 7));
  append(stray7, good);
  stray7.resize(stray7.size() + 7, 0);
  Bytes stray1 = header("OVEQ", 1, static_cast<uint32_t>(good.size() + 1));
  append(stray1, good);
  stray1.push_back(0);
  Bytes chunkTooLong = blob({good, view});
  chunkTooLong[12 + good.size() + 4] += 1;  // VIEW claims one byte more than the body holds
  Bytes chunkHuge = blob({good});
  // Bytes 16 to 19 are the length of the first chunk. With 0xFFFFFFFF there, adding the 8-byte
  // chunk header in 32 bits would wrap to 7, so a bounds check must not be done that way.
  for (int i = 0; i < 4; ++i) chunkHuge[16 + i] = 0xFF;

  // A count whose 12-fold size wraps in 32 bits to match a 12-byte payload.
  Bytes wrappingCount;
  // 0x15555556 * 12 is 2^32 + 8, which is 8 in 32 bits. Adding the 4-byte count gives 12, exactly
  // this payload's size, so a 32-bit size check would accept the list and then read hundreds of
  // millions of entries.
  u32(wrappingCount, 0x15555556u);
  wrappingCount.resize(12, 0);
  // The payload size must equal 4 + 12 * count exactly. A count of 2 needs 28 bytes, 1 needs 16
  // and 0 needs 4, so these three fail by being too short, one byte too long and twelve bytes too
  // long.
  Bytes sixteenBytesCountTwo;
  u32(sixteenBytesCountTwo, 2);
  sixteenBytesCountTwo.resize(16, 0);
  Bytes seventeenBytesCountOne = entries({{0, 1.0}});
  seventeenBytesCountOne.push_back(0);
  Bytes countZeroWithExtra = entries({});
  countZeroWithExtra.resize(16, 0);

  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"11 bytes", shortHeader},
      {"header only, body length 0", header("OVEQ", 1, 0)},
      {"wrong magic",
       [&] {
         Bytes b = blob({good});
         b[3] = 'X';
         return b;
       }()},
      {"preset magic",
       [&] {
         Bytes b = blob({good});
         b[2] = 'P';
         b[3] = 'R';
         return b;
       }()},
      {"version 0",
       [&] {
         Bytes b = blob({good});
         b[4] = 0;
         return b;
       }()},
      {"version 2",
       [&] {
         Bytes b = blob({good});
         b[4] = 2;
         return b;
       }()},
      {"body longer than the bytes", bodyTooLong},
      {"7 stray bytes in the body", stray7},
      {"1 stray byte in the body", stray1},
      {"chunk longer than the body", chunkTooLong},
      {"chunk length 0xFFFFFFFF", chunkHuge},
      {"no PARM", blob({view})},
      {"only an unknown chunk", blob({chunk("XTRA", {})})},
      {"two PARM", blob({good, view, good})},
      {"two empty PARM", blob({parm({}), parm({})})},
      {"NaN in PARM", blob({parm({{0, 1.0}, {1, kNaN}})})},
      {"+inf in PARM", blob({parm({{3, kInf}})})},
      {"-inf in PARM", blob({view, parm({{3, -kInf}})})},
      {"PARM of 3 bytes", blob({chunk("PARM", {0, 0, 0})})},
      {"PARM of 0 bytes", blob({chunk("PARM", {})})},
      {"PARM of 17 bytes, count 1", blob({chunk("PARM", seventeenBytesCountOne)})},
      {"PARM of 16 bytes, count 2", blob({chunk("PARM", sixteenBytesCountTwo)})},
      {"PARM of 16 bytes, count 0", blob({chunk("PARM", countZeroWithExtra)})},
      {"PARM count wrapping in 32 bits", blob({chunk("PARM", wrappingCount)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object per case keeps one case's damage from showing up in the next.
    Outputs out;
    EXPECT_EQ(out.read(c.bytes), -1);
    out.expectUntouched();
  }

  // A null pointer is refused even when the size given with it is large enough for a header.
  Outputs out;
  EXPECT_EQ(
      orvane::state::read(nullptr, 100, out.values, &out.view, &out.ref, &out.settings, &out.slots),
      -1);
  out.expectUntouched();
}

// The length is the result, so a blob longer than an int32 can report is refused before its
// body is looked at (only the header is real here).
TEST(State, RejectsABlobTooLongToReport) {
  // The whole blob would be 0x7FFFFFF8 + 12 = 0x80000004 bytes, just past the int32 maximum of
  // 0x7FFFFFFF.
  const Bytes b = header("OVEQ", 1, 0x7FFFFFF8u);
  Outputs out;
  // The size passed in is larger than the claimed blob, so the check for a body longer than the
  // bytes cannot be what refuses it. The vector really holds 12 bytes, and reading on into the
  // body would run off its end.
  EXPECT_EQ(orvane::state::read(b.data(), std::size_t{0x80000000u} + 16, out.values, &out.view,
                                &out.ref, &out.settings, &out.slots),
            -1);
  out.expectUntouched();
}

// Success replaces every output, including those whose chunk is absent: the sentinels give way to
// defaults and the slots become empty. Loading a state therefore leaves nothing behind from the
// one before.
TEST(State, EmptyParametersAndDefaultsOfMissingChunks) {
  Outputs out;
  const Bytes b = blob({parm({})});
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(out.read(b), 24);
  EXPECT_TRUE(out.values.empty());
  expectSame(out.view, View{});
  expectSame(out.ref, PresetRef{});
  expectSame(out.settings, Settings{});
  EXPECT_FALSE(out.slots.has_value());
}

TEST(State, BytesAfterTheBlobAreNotRead) {
  Bytes b = blob({parm({{5, 2.0}})});
  // Taken before the extra bytes are appended, since the reader must return the blob's own length,
  // here 12 + 8 + 16 = 36, and not the size it was handed.
  const int32_t length = static_cast<int32_t>(b.size());
  u32(b, 1);  // the bypass word that follows a host's copy
  text(b, "garbage");
  Outputs out;
  EXPECT_EQ(out.read(b), length);
  expectSame(out.values, {{5, 2.0}});
}

TEST(State, ChunksInAnyOrderAndUnknownChunksSkipped) {
  // Neither sorting nor a range check applies to ids: 300 and -7 come back unchanged and in stored
  // order.
  const Bytes p = parm({{1, 1.0}, {300, -4.0}, {-7, 0.5}});  // ids are taken as stored
  const Bytes r = prst(2, "Sub/Name");
  const Bytes a = absl(1, 0, "", {{4, 25.0}});
  const Bytes v = chunk("VIEW", viewPayload(1000, 700, -0.5, 24, 0, 1, 0, 24.0, 1));
  const Bytes z = anlz(1, 3, 2, 0x6);
  // The 3-byte payload leaves the next chunk at an unaligned offset, which shows that the reader
  // skips by the exact length.
  const Bytes unknown = chunk("XTRA", {1, 2, 3});
  // A chunk with no payload still moves the walk on by its 8 header bytes, and a tag of zeros is
  // treated as an unknown one.
  const Bytes empty = chunk("\0\0\0\0", {});

  const Bytes orders[] = {
      blob({p, r, a, v, z}),
      blob({z, v, a, r, p}),
      blob({unknown, v, p, empty, z, r, a, unknown}),
  };
  for (const Bytes& b : orders) {
    Outputs out;
    EXPECT_EQ(out.read(b), static_cast<int32_t>(b.size()));
    expectSame(out.values, {{1, 1.0}, {300, -4.0}, {-7, 0.5}});
    expectSame(out.ref, PresetRef{2, "Sub/Name"});
    // Kind 0 with an empty name is valid inside a slot, whereas a PRST chunk of kind 0 is dropped.
    expectSame(out.slots, Slots{true, Slot{PresetRef{0, ""}, {{4, 25.0}}}});
    expectSame(out.view, viewOf(1000, 700, -0.5, 24.0, false, true, false, true));
    expectSame(out.settings, settingsOf(1, 3, 2, false, true, true, false));
  }
}

TEST(State, SixteenBytePayloadWithCountOne) {
  Outputs out;
  // The return value counts the blob header, the chunk header and the payload: 36 bytes.
  EXPECT_EQ(out.read(blob({chunk("PARM", entries({{229, 150.0}}))})), 12 + 8 + 16);
  expectSame(out.values, {{229, 150.0}});
}

// A malformed optional chunk is dropped alone: it takes its default, the rest is applied.
TEST(State, MalformedOptionalChunksAreIgnored) {
  const Bytes p = parm({{0, -3.0}});
  Bytes longName = absl(0, 1, "Default", {});
  // Offset 16 is the 8-byte chunk header plus the two 4-byte fields before the name length. The
  // payload is 23 bytes, so a 40-byte name cannot fit.
  longName[8 + 8] = 40;  // the name length now runs past the payload
  Bytes shortName = absl(0, 1, "Default", {{1, 1.0}});
  // The count is now read from the final 't' (0x74) and the first three bytes of the real count,
  // 1, 0 and 0. That gives 0x174 = 372 entries, far more than the 17 bytes left can hold.
  shortName[8 + 8] = 6;  // the entry list then starts one byte early

  const struct {
    const char* what;
    Bytes chunk;
  } cases[] = {
      {"ABSL name longer than its payload", longName},
      {"ABSL entry list misaligned", shortName},
      {"ABSL of 11 bytes", chunk("ABSL", Bytes(11, 0))},
      {"ABSL of kind 3", absl(0, 3, "x", {})},
      {"ABSL holding NaN", absl(1, 1, "x", {{0, kNaN}})},
      {"ABSL without its count", chunk("ABSL", Bytes(12, 0))},
      {"PRST of kind 3", prst(3, "Default")},
      {"PRST of kind 0", prst(0, "Default")},
      {"PRST of kind -1", prst(0xFFFFFFFFu, "Default")},
      {"PRST of 3 bytes", chunk("PRST", {1, 0, 0})},
      {"VIEW of 7 bytes", chunk("VIEW", Bytes(7, 1))},
      {"ANLZ of 15 bytes", chunk("ANLZ", Bytes(15, 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outputs out;
    // The ANLZ chunk at the end differs from the default settings, so finding its values in the
    // output proves that the walk went on past the dropped chunk.
    const Bytes b = blob({p, c.chunk, anlz(0, 0, 0, 0)});
    EXPECT_EQ(out.read(b), static_cast<int32_t>(b.size()));
    expectSame(out.values, {{0, -3.0}});
    expectSame(out.settings, settingsOf(0, 0, 0, false, false, false, false));
    expectSame(out.view, View{});
    expectSame(out.ref, PresetRef{});
    EXPECT_FALSE(out.slots.has_value());
  }
}

// Valid repeats of optional chunks are allowed and the last one wins, while a second PARM rejects
// the blob. An invalid repeat changes nothing: PRST of kind 3 and ABSL of kind 9 come last of
// their tags, yet "Second" and "b" stay.
TEST(State, ALaterValidChunkReplacesAnEarlierOne) {
  Outputs out;
  const Bytes b =
      blob({prst(1, "First"), absl(1, 2, "a", {}), parm({}),
            chunk("VIEW", viewPayload(1, 2, 0.5, 20, 1, 1, 1, 20, 1)), prst(2, "Second"),
            prst(3, "ignored"), absl(0, 1, "b", {{3, 1.0}}), absl(1, 9, "ignored", {}),
            chunk("VIEW", viewPayload(640, 480, 0, 0, 0, 0, 0, 0, 0)), anlz(3, 0, 0, 15),
            anlz(0, 1, 2, 0)});
  EXPECT_GT(out.read(b), 0);
  expectSame(out.ref, PresetRef{2, "Second"});
  expectSame(out.slots, Slots{false, Slot{PresetRef{1, "b"}, {{3, 1.0}}}});
  // The second VIEW starts again from the defaults: nothing of the first survives.
  expectSame(out.view, viewOf(640, 480, 0, 12));
  expectSame(out.settings, settingsOf(0, 1, 2, false, false, false, false));
}

TEST(State, PresetNamesAreTakenAsStored) {
  // The name holds a zero byte and 0xFF, and the length 7 stops before the literal's last byte,
  // cutting a three-byte UTF-8 sequence short. It must come back unchanged, so the reader may
  // neither stop at a zero nor validate the encoding.
  const std::string name("A\0B\xFF/\xE2\x88\x9E", 7);
  Outputs out;
  EXPECT_GT(out.read(blob({parm({}), prst(1, name)})), 0);
  expectSame(out.ref, PresetRef{1, name});
  // Reuses the same outputs, so the empty name also has to replace the one read before. A 4-byte
  // payload, a kind and no name, is valid.
  EXPECT_GT(out.read(blob({parm({}), prst(2, "")})), 0);
  expectSame(out.ref, PresetRef{2, ""});
}

// A short VIEW is valid from 8 bytes up, and each field beyond the size is taken when the payload
// reaches its end. The integer range and notes come as a pair: at 23 bytes the range is complete
// but still ignored until 24. The lengths just below each step pin these limits.
TEST(State, ViewLengthLadder) {
  // The integer range is 18 and the double 18.5, so the step from 39 to 40 bytes shows that the
  // double takes over once it is present.
  const Bytes full = viewPayload(1280, 720, 0.25, 18, 1, 1, 1, 18.5, 1);
  const View defaults;
  const View sized = viewOf(1280, 720, 0, 12);
  const View warped = viewOf(1280, 720, 0.25, 12);
  const View ranged = viewOf(1280, 720, 0.25, 18, true);
  const View all = viewOf(1280, 720, 0.25, 18, true, true);
  const View top = viewOf(1280, 720, 0.25, 18, true, true, true);
  const View exact = viewOf(1280, 720, 0.25, 18.5, true, true, true);
  const View mini = viewOf(1280, 720, 0.25, 18.5, true, true, true, true);
  const struct {
    std::size_t length;
    View view;
  } cases[] = {
      {7, defaults}, {8, sized},   {15, sized}, {16, warped}, {23, warped},
      {24, ranged},  {27, ranged}, {28, all},   {31, all},    {32, top},
      {39, top},     {40, exact},  {43, exact}, {44, mini},   {60, mini},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes payload = full;
    // Growing to 60 appends 16 zero bytes past the last known field, and these must be ignored.
    payload.resize(c.length, 0);
    Outputs out;
    EXPECT_GT(out.read(blob({parm({}), chunk("VIEW", payload)})), 0);
    expectSame(out.view, c.view);
  }
}

// A bad double range gives the default 12, not the valid integer 18 stored beside it. Non-finite
// warp becomes 0, while a finite one is clamped to -1 to 1. Any non-zero flag word counts as true,
// and the size is not checked at all.
TEST(State, ViewFieldsOutOfRange) {
  const struct {
    const char* what;
    Bytes payload;
    View view;
  } cases[] = {
      {"double range 40", viewPayload(0, 0, 0, 18, 0, 0, 0, 40.0, 0), View{}},
      {"double range NaN", viewPayload(0, 0, 0, 18, 0, 0, 0, kNaN, 0), View{}},
      {"double range 6 and 30", viewPayload(0, 0, 0, 18, 0, 0, 0, 6.0, 0), viewOf(0, 0, 0, 6)},
      {"double range 30", viewPayload(0, 0, 0, 18, 0, 0, 0, 30.0, 0), viewOf(0, 0, 0, 30)},
      {"double range 30.5", viewPayload(0, 0, 0, 18, 0, 0, 0, 30.5, 0), View{}},
      {"warp NaN", viewPayload(0, 0, kNaN, 12, 0, 0, 0, 12, 0), View{}},
      {"warp inf", viewPayload(0, 0, kInf, 12, 0, 0, 0, 12, 0), View{}},
      {"warp -3", viewPayload(0, 0, -3.0, 12, 0, 0, 0, 12, 0), viewOf(0, 0, -1, 12)},
      {"warp 2", viewPayload(0, 0, 2.0, 12, 0, 0, 0, 12, 0), viewOf(0, 0, 1, 12)},
      {"negative size as stored", viewPayload(-5, 99999, 0, 12, 0, 0, 0, 12, 0),
       viewOf(-5, 99999, 0, 12)},
      {"flags other than 1", viewPayload(0, 0, 0, 12, 2, 0x100, 0x80000000u, 12, 7),
       viewOf(0, 0, 0, 12, true, true, true, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outputs out;
    EXPECT_GT(out.read(blob({parm({}), chunk("VIEW", c.payload)})), 0);
    expectSame(out.view, c.view);
  }

  // The integer range alone (24 bytes): unsigned, so a negative value fails the range test.
  const struct {
    uint32_t stored;
    double dbRange;
  } integers[] = {{18, 18}, {6, 6}, {30, 30}, {5, 12}, {31, 12}, {0xFFFFFFFAu, 12}};
  for (const auto& c : integers) {
    SCOPED_TRACE(c.stored);
    Bytes payload = viewPayload(0, 0, 0, c.stored, 0, 0, 0, 0, 0);
    // Cuts the payload before the double range, whose 0 would otherwise decide the result and give
    // 12 in every case. 0xFFFFFFFA is -6 if read as signed.
    payload.resize(24);
    Outputs out;
    EXPECT_GT(out.read(blob({parm({}), chunk("VIEW", payload)})), 0);
    expectSame(out.view, viewOf(0, 0, 0, c.dbRange));
  }
}

// Each field falls back alone to its own default when out of range: speed above 3 becomes 2, tilt
// above 4 becomes 2, range above 2 becomes 1. In the first case speed 7 and range 3 are replaced
// while tilt 4 stays.
TEST(State, AnalyzerFieldsOutOfRange) {
  const struct {
    Bytes chunk;
    Settings settings;
  } cases[] = {
      {anlz(7, 4, 3, 10), settingsOf(2, 4, 1, false, true, false, true)},
      {anlz(3, 5, 2, 0x1F0), settingsOf(3, 2, 2, false, false, false, false)},  // low byte only
      {anlz(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFF), settingsOf(2, 0, 1, true, true, true, true)},
      {chunk("ANLZ",
             [] {
               Bytes p;
               u32(p, 1);
               u32(p, 1);
               u32(p, 1);
               u32(p, 1);
               u32(p, 99);
               return p;
             }()),
       settingsOf(1, 1, 1, true, false, false, false)},  // a longer payload is read too
  };
  for (const auto& c : cases) {
    Outputs out;
    EXPECT_GT(out.read(blob({c.chunk, parm({})})), 0);
    expectSame(out.settings, c.settings);
  }
}

TEST(State, OnlyTheGivenOutputsAreFilled) {
  const Bytes b = blob({parm({{7, 7.0}}), prst(1, "Default"), anlz(0, 0, 0, 0)});
  // Null marks an output the caller doesn't want. The returned length still covers the entire
  // blob, including the chunks whose content had nowhere to go.
  std::vector<Value> values;
  EXPECT_EQ(orvane::state::read(b.data(), b.size(), values, nullptr, nullptr, nullptr, nullptr),
            static_cast<int32_t>(b.size()));
  expectSame(values, {{7, 7.0}});
}

// Which optional chunks the writer emits, told by the bytes' tags.
bool hasTag(const Bytes& b, const char* tag) {
  // Starts after the 12-byte header and steps from chunk to chunk, so tag letters inside a
  // payload, such as in a preset name, are not mistaken for a chunk.
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) return true;
    uint32_t length;
    // Copied in the machine's own byte order, so the walk expects a little-endian host to match
    // the stored lengths.
    std::memcpy(&length, b.data() + at + 4, 4);
    at += 8 + length;
  }
  return false;
}

// Whether a chunk is written depends on the values as they would be stored. A range of 31 is
// stored as 12, a lone width as 0, so both count as defaults and give no VIEW. Freeze is not
// stored, so freezing alone gives no ANLZ.
TEST(State, WriterLeavesOutDefaultViewAndAnalyzer) {
  const struct {
    const char* what;
    View view;
    bool written;
  } views[] = {
      {"defaults", View{}, false},
      {"width 0, height 720", viewOf(0, 720, 0, 12), false},
      {"width 1280, height 0", viewOf(1280, 0, 0, 12), false},
      {"dbRange 31 (stored as 12)", viewOf(0, 0, 0, 31), false},
      {"dbRange NaN", viewOf(0, 0, 0, kNaN), false},
      {"warp NaN (stored as 0)", viewOf(0, 0, kNaN, 12), false},
      {"1280 x 720", viewOf(1280, 720, 0, 12), true},
      {"dbRange 6", viewOf(0, 0, 0, 6), true},
      {"warp -0.01", viewOf(0, 0, -0.01, 12), true},
      {"notes", viewOf(0, 0, 0, 12, true), true},
      {"show all ranges", viewOf(0, 0, 0, 12, false, true), true},
      {"panel on top", viewOf(0, 0, 0, 12, false, false, true), true},
      {"compact panel", viewOf(0, 0, 0, 12, false, false, false, true), true},
  };
  for (const auto& c : views) {
    SCOPED_TRACE(c.what);
    const Bytes b = orvane::state::write({}, c.view, PresetRef{}, Settings{}, nullptr);
    EXPECT_EQ(hasTag(b, "VIEW"), c.written);
    // 24 bytes is the smallest state; VIEW adds 8 + 44 and, in the second table, ANLZ adds 8 + 16.
    EXPECT_EQ(b.size(), 24u + (c.written ? 52u : 0u));
  }

  const struct {
    const char* what;
    Settings settings;
    bool written;
  } analyzers[] = {
      {"defaults", Settings{}, false},
      {"frozen", settingsOf(2, 2, 1, true, true, true, false, true), false},
      {"speed", settingsOf(3, 2, 1, true, true, true, false), true},
      {"tilt", settingsOf(2, 0, 1, true, true, true, false), true},
      {"range", settingsOf(2, 2, 2, true, true, true, false), true},
      {"pre", settingsOf(2, 2, 1, false, true, true, false), true},
      {"post", settingsOf(2, 2, 1, true, false, true, false), true},
      {"sidechain", settingsOf(2, 2, 1, true, true, false, false), true},
      {"peak hold", settingsOf(2, 2, 1, true, true, true, true), true},
  };
  for (const auto& c : analyzers) {
    SCOPED_TRACE(c.what);
    const Bytes b = orvane::state::write({}, View{}, PresetRef{}, c.settings, nullptr);
    EXPECT_EQ(hasTag(b, "ANLZ"), c.written);
    EXPECT_EQ(b.size(), 24u + (c.written ? 24u : 0u));
  }

  EXPECT_FALSE(
      hasTag(orvane::state::write({}, View{}, PresetRef{0, "x"}, Settings{}, nullptr), "PRST"));
  // ABSL depends on the pointer alone: even default slots are written when one is passed. The
  // chunk is 8 + 12 + 4 = 24 bytes with an empty name and list.
  const Slots defaultSlots;
  const Bytes withSlots = orvane::state::write({}, View{}, PresetRef{}, Settings{}, &defaultSlots);
  EXPECT_TRUE(hasTag(withSlots, "ABSL"));
  EXPECT_EQ(withSlots.size(), 24u + 24u);
}

// Cases whose cleaned values would all be defaults also set a flag such as notes, since VIEW would
// otherwise not be written. Infinite warp becomes 0 and is not clamped to an end. The integer
// range is the rounded double: 12.5 gives 13 and 29.4 gives 29, while the double keeps the exact
// value.
TEST(State, WriterSanitisesTheView) {
  const struct {
    const char* what;
    View view;
    Bytes payload;
  } cases[] = {
      {"dbRange 6 at both places", viewOf(0, 0, 0, 6), viewPayload(0, 0, 0, 6, 0, 0, 0, 6.0, 0)},
      {"warp NaN as 0", viewOf(0, 0, kNaN, 12, true), viewPayload(0, 0, 0, 12, 1, 0, 0, 12, 0)},
      {"warp 2 as 1", viewOf(0, 0, 2.0, 12), viewPayload(0, 0, 1.0, 12, 0, 0, 0, 12, 0)},
      {"warp -inf as 0", viewOf(0, 0, -kInf, 12, false, true),
       viewPayload(0, 0, 0, 12, 0, 1, 0, 12, 0)},
      {"dbRange 12.5 rounds away from zero", viewOf(0, 0, 0, 12.5),
       viewPayload(0, 0, 0, 13, 0, 0, 0, 12.5, 0)},
      {"dbRange 29.4", viewOf(0, 0, 0, 29.4), viewPayload(0, 0, 0, 29, 0, 0, 0, 29.4, 0)},
      {"size only when both are set", viewOf(1280, 0, 0, 12, false, false, false, true),
       viewPayload(0, 0, 0, 12, 0, 0, 0, 12, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = orvane::state::write({}, c.view, PresetRef{}, Settings{}, nullptr);
    ASSERT_EQ(b.size(), 24u + 52u);
    // Skips the 12-byte header and the 12-byte empty PARM, so that what remains must be the VIEW
    // chunk and nothing more.
    EXPECT_EQ(Bytes(b.begin() + 24, b.end()), chunk("VIEW", c.payload));
  }
}

TEST(State, RoundTrips) {
  // The fixed seed makes a failing round repeat on the same build. The standard leaves the
  // distributions' algorithms and the order of argument evaluation open, so another toolchain may
  // draw other states, and the checks must hold for those too.
  std::mt19937 random(20261221);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const auto integer = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const auto name = [&] {
    std::string s(static_cast<std::size_t>(integer(0, 40)), '\0');
    // Covers every byte value, zero included, so names are tested as raw bytes and not as text.
    for (char& c : s) c = static_cast<char>(integer(0, 255));
    return s;
  };
  const auto list = [&] {
    std::vector<Value> v(static_cast<std::size_t>(integer(0, 300)));
    // Ids may repeat within a list, and the comparison below expects duplicates and order to
    // survive.
    for (Value& e : v) e = {integer(-1000, 1000), uniform(-1e6, 1e6)};
    return v;
  };

  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Value> values = list();
    // Half of the widths are forced to 0 so that the rule about a half-set size is met often. Warp
    // and range are drawn beyond their limits on both sides for the same reason.
    const View view =
        viewOf(integer(0, 1) ? integer(-10, 4000) : 0, integer(0, 3000), uniform(-1.5, 1.5),
               uniform(0, 40), integer(0, 1), integer(0, 1), integer(0, 1), integer(0, 1));
    const PresetRef ref{integer(0, 2), name()};
    const Settings settings =
        settingsOf(integer(0, 3), integer(0, 4), integer(0, 2), integer(0, 1), integer(0, 1),
                   integer(0, 1), integer(0, 1), integer(0, 1));
    const Slots slots{integer(0, 1) != 0, Slot{PresetRef{integer(0, 2), name()}, list()}};
    const bool withSlots = integer(0, 1) != 0;

    const Bytes b = orvane::state::write(values, view, ref, settings, withSlots ? &slots : nullptr);
    Outputs out;
    ASSERT_EQ(out.read(b), static_cast<int32_t>(b.size()));
    expectSame(out.values, values);
    // A reference of kind 0 is not written, so its name is lost and the default comes back. The
    // slots below keep theirs even at kind 0.
    expectSame(out.ref, ref.kind == 0 ? PresetRef{} : ref);
    expectSame(out.slots, withSlots ? std::optional<Slots>(slots) : std::nullopt);

    // The view as sanitised, with its size only when both sides are set.
    View sanitised = view;
    sanitised.warp = std::min(std::max(view.warp, -1.0), 1.0);
    // An in-range value is expected back exactly, which works because the reader takes the stored
    // double over the rounded integer. If the cleaned view equals the defaults no VIEW is written,
    // and the reader's defaults still match.
    if (!(view.dbRange >= 6 && view.dbRange <= 30)) sanitised.dbRange = 12;
    if (view.width == 0 || view.height == 0) sanitised.width = sanitised.height = 0;
    expectSame(out.view, sanitised);
    Settings unfrozen = settings;
    unfrozen.freeze = false;
    expectSame(out.settings, unfrozen);
  }
}

}  // namespace
