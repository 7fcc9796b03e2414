// User preset files and the "OVPR" blob: exact bytes, what decode rejects (changing nothing),
// the folder rules, and each file operation with the unsafe cases it must refuse. Every test
// works in its own temporary folder; none touches the real HOME.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/FactoryPresets.h"
#include "plugin/Presets.h"
#include "plugin/State.h"
#include "HandBytes.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace presets = orvane::presets;
using orvane::state::PresetRef;
using orvane::state::Value;
using orvane::test::Bytes;

// Encoding drops a value like this one, while decoding a blob that contains it fails as a whole.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using orvane::test::f64;
using orvane::test::text;
using orvane::test::u32;

// A state blob holding only a PARM chunk, put together by hand.
Bytes stateBlob(const std::vector<Value>& values) {
  Bytes b;
  text(b, "OVEQ");
  u32(b, 1);
  // The length counts what follows it: 8 bytes of chunk tag and length, 4 for the entry count and
  // 12 per entry, a 4-byte id and an 8-byte double. Two entries give 8 + 4 + 24 = 36, and the
  // chunk's own length below is 28.
  u32(b, static_cast<uint32_t>(8 + 4 + 12 * values.size()));
  text(b, "PARM");
  u32(b, static_cast<uint32_t>(4 + 12 * values.size()));
  u32(b, static_cast<uint32_t>(values.size()));
  for (const Value& v : values) {
    u32(b, static_cast<uint32_t>(v.id));
    f64(b, v.value);
  }
  return b;
}

// Builds the expected bytes without calling encode, so encode is not checked against itself. The
// name has a byte count and no terminator, and it starts at offset 12, after tag, version and
// length.
Bytes presetBlob(const std::string& name, const Bytes& state, uint32_t version = 1) {
  Bytes b;
  text(b, "OVPR");
  u32(b, version);
  u32(b, static_cast<uint32_t>(name.size()));
  text(b, name);
  b.insert(b.end(), state.begin(), state.end());
  return b;
}

// Makes missing parent folders, so a test can place a file in a sub-folder in one call.
void writeBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so comparing it with a real blob fails and does not
// throw.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Order counts and values must be exactly equal. A NaN would never match, not even itself.
bool sameValues(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].value != b[i].value) return false;
  }
  return true;
}

// The two lists share no id, so a file overwritten with the wrong one is easy to tell.
const std::vector<Value> kSome = {{5, 1.0}, {6, 2.0}, {7, 440.0}, {8, -3.5}};
const std::vector<Value> kOther = {{19, 1.0}, {21, 1000.0}};

// A fresh folder per test; the preset folder is a sub-folder so that escapes land beside it.
class PresetFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root the paths below would be relative to the working directory.
    ASSERT_FALSE(root.empty());
    folder = (root / "Orvane EQ").string();
    fs::create_directories(folder);
  }

  // Only appends the extension and checks nothing, so tests can also place files where the preset
  // functions would refuse the name.
  fs::path file(const std::string& name) const {
    return fs::path(folder) / (name + presets::kExtension);
  }
  void put(const std::string& name, const std::vector<Value>& values) const {
    // The stored name is the part after the last slash: Drums/Kick is stored as Kick. Without a
    // slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
    writeBytes(file(name), presets::encode(name.substr(name.rfind('/') + 1), values));
  }
  // Every path below the root, so that a test can prove nothing else changed.
  std::vector<std::string> tree() const {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(root)) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // Must stay ahead of root, which is initialised from it.
  const orvane::test::TempFolder temp{"presets"};
  const fs::path root = temp.path();
  std::string folder;
};

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The text is copied because a later setenv may invalidate the pointer getenv returned. An
    // empty old value still counts as set, so it is restored as empty and not removed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// ---- the blob ----

TEST(PresetBlob, EncodesTheExactBytes) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<Value> values;
    Bytes expected;
  };
  // A dropped entry must also be missing from the count and from both lengths, or the blob would
  // not match the one built by hand. In the third case five values go in and two are written.
  const Case cases[] = {
      {"empty default", "Default", {}, presetBlob("Default", stateBlob({}))},
      {"values kept in order",
       "Kick",
       {{7, 440.0}, {5, 1.0}},
       presetBlob("Kick", stateBlob({{7, 440.0}, {5, 1.0}}))},
      {"bypass and non-finite values left out",
       "x",
       {{2, 1.0}, {5, 1.0}, {6, kNaN}, {8, std::numeric_limits<double>::infinity()}, {9, -2.0}},
       presetBlob("x", stateBlob({{5, 1.0}, {9, -2.0}}))},
      {"UTF-8 name bytes as given", "W\xC3\xA4rme", {}, presetBlob("W\xC3\xA4rme", stateBlob({}))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(presets::encode(c.name, c.values), c.expected) << c.what;
  }
  // 12 bytes of header, 7 for the name, 12 for the start of the state blob and 12 for a PARM chunk
  // with no entries.
  EXPECT_EQ(presets::encode("Default", {}).size(), 43u);
}

TEST(PresetBlob, DecodesWhatItEncodes) {
  const Bytes blob = presets::encode("Snare Crack", kSome);
  std::string name;
  std::vector<Value> values;
  // On success decode returns the number of bytes the blob takes up.
  ASSERT_EQ(presets::decode(blob.data(), blob.size(), name, values),
            static_cast<int32_t>(blob.size()));
  EXPECT_EQ(name, "Snare Crack");
  EXPECT_TRUE(sameValues(values, kSome));
}

TEST(PresetBlob, AcceptsTrailingBytesOtherChunksAndDropsBypass) {
  // Inner blob with a PRST chunk after PARM, stored Bypass, then unrelated trailing bytes.
  Bytes state;
  text(state, "OVEQ");
  u32(state, 1);
  // What follows the length: a PARM chunk of 8 + 4 + 24 = 36 bytes with two entries, and a PRST
  // chunk of 8 + 4 + 3 = 15, so 51.
  const uint32_t body = (8 + 4 + 24) + (8 + 4 + 3);
  u32(state, body);
  text(state, "PARM");
  u32(state, 4 + 24);
  u32(state, 2);
  u32(state, 2);
  f64(state, 1.0);
  u32(state, 5);
  f64(state, 1.0);
  text(state, "PRST");
  u32(state, 7);
  u32(state, 2);
  text(state, "abc");
  Bytes blob = presetBlob("N", state);
  // Taken before the extra bytes go on, because decode has to report where the blob ends and not
  // how much it was given.
  const int32_t length = static_cast<int32_t>(blob.size());
  blob.insert(blob.end(), {0xDE, 0xAD, 0xBE, 0xEF});

  std::string name;
  // Starts with an entry in it to show that decode replaces the list and does not append.
  std::vector<Value> values = {{99, 9.0}};
  ASSERT_EQ(presets::decode(blob.data(), blob.size(), name, values), length);
  EXPECT_EQ(name, "N");
  EXPECT_TRUE(sameValues(values, {{5, 1.0}}));
}

TEST(PresetBlob, RejectionChangesNothing) {
  const Bytes good = presets::encode("Good", kSome);
  // Changes one byte of a good blob, so a rejection can have only that cause.
  auto with = [&good](std::size_t at, uint8_t byte) {
    Bytes b = good;
    b[at] = byte;
    return b;
  };
  Bytes hugeName = good;
  // Bytes 8 to 11 hold the name length, here the largest 32-bit number. Adding the 12 header bytes
  // in 32 bits would wrap to 11 and look short enough.
  hugeName[8] = hugeName[9] = hugeName[10] = hugeName[11] = 0xFF;
  Bytes nameOneTooLong = good;
  // After the 12-byte header, size - 12 bytes remain, and one more reaches just past the end. The
  // good blob is 88 bytes long, so the length is 77 and fits in the single byte written.
  nameOneTooLong[8] = static_cast<uint8_t>(good.size() - 12 + 1);
  Bytes nanValue = presetBlob("n", stateBlob({{5, kNaN}}));
  Bytes noState = presetBlob("only a name", {});
  Bytes innerTruncated(good.begin(), good.end() - 1);
  Bytes innerBadMagic = with(16, 'X');  // first byte of "OVEQ"
  // A PARM count that wraps to match a short payload in 32 bits.
  Bytes wrappedCount = presetBlob("w", stateBlob({{5, 1.0}}));
  // Skips the header, the one-letter name, the 12 bytes of tag, version and length that start the
  // state blob, and the chunk's tag and length, which makes 33.
  const std::size_t countAt = 12 + 1 + 12 + 8;
  wrappedCount[countAt] = 0x56;
  wrappedCount[countAt + 1] = 0x55;
  wrappedCount[countAt + 2] = 0x55;
  // Completes the little-endian count 0x15555556, or 357913942. Times 12 that is 4294967304, which
  // is 8 in 32 bits, and with the 4 bytes of the count 12, within the 16 bytes the chunk really
  // has. Only arithmetic that cannot wrap rejects it.
  wrappedCount[countAt + 3] = 0x15;

  const Bytes badMagic = with(0, 'X');
  const Bytes version0 = with(4, 0);
  const Bytes version2 = with(4, 2);

  struct Case {
    const char* what;
    const uint8_t* data;
    std::size_t size;
  };
  // The null case claims 100 bytes so that the length check alone cannot reject it, and 11 is one
  // byte less than the fixed header.
  const Case cases[] = {
      {"null", nullptr, 100},
      {"shorter than the header", good.data(), 11},
      {"empty", good.data(), 0},
      {"wrong magic", badMagic.data(), badMagic.size()},
      {"version 0", version0.data(), version0.size()},
      {"version 2", version2.data(), version2.size()},
      {"name length beyond the bytes", hugeName.data(), hugeName.size()},
      {"name length one past the end", nameOneTooLong.data(), nameOneTooLong.size()},
      {"no state blob", noState.data(), noState.size()},
      {"state blob cut short", innerTruncated.data(), innerTruncated.size()},
      {"state blob with a wrong magic", innerBadMagic.data(), innerBadMagic.size()},
      {"non-finite value", nanValue.data(), nanValue.size()},
      {"wrapping entry count", wrappedCount.data(), wrappedCount.size()},
  };
  for (const Case& c : cases) {
    // Known contents go in first, so a decode that clears or half fills its outputs before failing
    // is caught.
    std::string name = "sentinel";
    std::vector<Value> values = {{42, 4.2}};
    EXPECT_EQ(presets::decode(c.data, c.size, name, values), -1) << c.what;
    EXPECT_EQ(name, "sentinel") << c.what;
    EXPECT_TRUE(sameValues(values, {{42, 4.2}})) << c.what;
  }
}

// ---- the folder ----

TEST(PresetFolderRule, FollowsTheEnvironment) {
  struct Case {
    const char* dir;   // ORVANE_PRESET_DIR, null for unset
    const char* home;  // HOME, null for unset
    std::string expected;
  };
  // A set variable is taken word for word, even when relative or empty. Empty does not fall back
  // to HOME, and that is how user presets are switched off.
  const Case cases[] = {
      {"/some/where", "/home/u", "/some/where"},
      {"relative dir/", nullptr, "relative dir/"},
      {"", "/home/u", ""},
      {"/some/where", "relative", "/some/where"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv dir("ORVANE_PRESET_DIR", c.dir);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(presets::userFolder(), c.expected) << (c.dir ? c.dir : "(unset)");
  }
}

TEST(PresetFolderRule, WithoutAnOverrideLivesInTheVst3PresetFolderOfAnAbsoluteHome) {
  struct Case {
    const char* home;  // null for unset
    std::string expected;
  };
  const Case cases[] = {
      {"/home/u", "/home/u/.vst3/presets/Valdrun Forge/Orvane EQ"},
      {"/home/with space", "/home/with space/.vst3/presets/Valdrun Forge/Orvane EQ"},
      // Never a folder under the host's working directory.
      {nullptr, ""},
      {"", ""},
      {"home/u", ""},
      {"./u", ""},
      {"~", ""},
  };
  // Unset for the whole loop, since a value inherited from the caller's environment would win over
  // HOME.
  ScopedEnv dir("ORVANE_PRESET_DIR", nullptr);
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(presets::userFolder(), c.expected) << (c.home ? c.home : "(unset)");
  }
}

TEST_F(PresetFolder, AnEmptyFolderSettingDisablesEveryOperation) {
  ScopedEnv dir("ORVANE_PRESET_DIR", "");
  // HOME points at a real folder, so code that wrongly fell back to it would leave something
  // behind for the last check to find.
  ScopedEnv home("HOME", root.c_str());
  put("Kick", kSome);
  const auto before = tree();
  const std::string none = presets::userFolder();
  ASSERT_EQ(none, "");
  std::vector<Value> values = {{42, 4.2}};
  EXPECT_TRUE(presets::list(none).empty());
  EXPECT_FALSE(presets::load(none, "Kick", values));
  EXPECT_FALSE(presets::save(none, "Kick", kSome));
  EXPECT_EQ(presets::rename(none, "Kick", "Snare"), "");
  EXPECT_FALSE(presets::remove(none, "Kick"));
  // The file named here is a good preset, so the empty folder is the only reason for the refusal.
  EXPECT_EQ(presets::import(none, file("Kick").string(), values), "");
  presets::createFolder(none);
  EXPECT_TRUE(sameValues(values, {{42, 4.2}}));
  EXPECT_EQ(tree(), before);
}

TEST_F(PresetFolder, CreateFolderMakesParents) {
  const fs::path deep = root / "a" / "b" / "c";
  presets::createFolder(deep.string());
  EXPECT_TRUE(fs::is_directory(deep));
}

// ---- listing ----

TEST_F(PresetFolder, ListsSortedIgnoringCaseOwnPresetsFirst) {
  put("b", kSome);
  // The extension matches in any case, and the listed name is the file name without it.
  writeBytes(fs::path(folder) / "A.ORVANEPRESET", presets::encode("A", kSome));
  writeBytes(fs::path(folder) / "notes.txt", {'x'});
  // Nothing is left once the extension is taken off, so there is no name to list.
  writeBytes(fs::path(folder) / ".orvanepreset", presets::encode("", kSome));
  writeBytes(fs::path(folder) / "half.orvanepreset.part", presets::encode("", kSome));
  put("Z/x", kSome);
  put("ab", kSome);
  put("a", kSome);
  put("zz", kSome);
  put("a folder/inner", kSome);
  // Names at the top level come first, then those in sub-folders, each group compared without
  // regard to case. That puts zz ahead of a folder/inner, and the folder Z after a folder.
  EXPECT_EQ(presets::list(folder),
            (std::vector<std::string>{"A", "a", "ab", "b", "zz", "a folder/inner", "Z/x"}));
}

TEST_F(PresetFolder, ListsFourFolderLevelsDeep) {
  put("L0", kSome);
  put("1/L1", kSome);
  put("1/2/L2", kSome);
  put("1/2/3/L3", kSome);
  put("1/2/3/4/L4", kSome);
  // Five folders down, one more than the listing goes, so L5 is missing from the result.
  put("1/2/3/4/5/L5", kSome);
  EXPECT_EQ(presets::list(folder),
            (std::vector<std::string>{"L0", "1/L1", "1/2/L2", "1/2/3/L3", "1/2/3/4/L4"}));
}

TEST_F(PresetFolder, LeavesOutEntriesNoOtherOperationCouldUse) {
  put("Good", kSome);
  writeBytes(fs::path(folder) / "bad\x01name.orvanepreset", presets::encode("x", kSome));
  writeBytes(fs::path(folder) / "back\\slash.orvanepreset", presets::encode("x", kSome));
  writeBytes(fs::path(folder) / "co:lon.orvanepreset", presets::encode("x", kSome));
  // The file name is fine here; the control character in the folder name is what makes the entry
  // unusable.
  writeBytes(fs::path(folder) / "tab\tfolder" / "in.orvanepreset", presets::encode("x", kSome));
  EXPECT_EQ(presets::list(folder), (std::vector<std::string>{"Good"}));
}

TEST_F(PresetFolder, ListsNothingForAMissingFolder) {
  EXPECT_TRUE(presets::list((root / "missing").string()).empty());
}

// ---- loading ----

TEST_F(PresetFolder, LoadsUnderTheFileNameNotTheStoredName) {
  // The file name identifies a preset. If the stored name were used, the listing would show a name
  // that load could not find.
  writeBytes(file("Drums/Mine"), presets::encode("Someone Else's", kSome));
  std::vector<Value> values;
  ASSERT_TRUE(presets::load(folder, "Drums/Mine", values));
  EXPECT_TRUE(sameValues(values, kSome));
  EXPECT_EQ(presets::list(folder), (std::vector<std::string>{"Drums/Mine"}));
}

TEST_F(PresetFolder, RefusesNamesThatLeaveTheFolder) {
  // Decoy files where each refused name could lead if it were used as a path.
  writeBytes(root / "x.orvanepreset", presets::encode("x", kSome));
  writeBytes(fs::path(folder) / "k", presets::encode("k", kSome));  // "k\0b" cut at the NUL
  writeBytes(file("a/b"), presets::encode("b", kSome));
  writeBytes(file("a"), presets::encode("a", kSome));
  // The explicit length 3 keeps the NUL and the letter after it in the string; without it the name
  // would be a plain k.
  const std::string refused[] = {
      "../x", "a//b", "/abs",  "a\\b",    "c:d",   "",       "/",
      "a/",   "/a",   ".",     "..",      "a/./b", "a/../a", std::string("k\0b", 3),
      "a\tb", "a\nb", "a\x1f", "\x7f\x01"};
  const auto before = tree();
  for (const std::string& name : refused) {
    std::vector<Value> values = {{42, 4.2}};
    EXPECT_FALSE(presets::load(folder, name, values)) << name;
    EXPECT_TRUE(sameValues(values, {{42, 4.2}})) << name;
    // Saves other values than the decoys hold. tree() sees only paths, so an overwritten decoy
    // shows up in the byte comparisons at the end.
    EXPECT_FALSE(presets::save(folder, name, kOther)) << name;
    EXPECT_FALSE(presets::remove(folder, name)) << name;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(readBytes(root / "x.orvanepreset"), presets::encode("x", kSome));
  EXPECT_EQ(readBytes(fs::path(folder) / "k"), presets::encode("k", kSome));
  EXPECT_EQ(readBytes(file("a")), presets::encode("a", kSome));
  EXPECT_EQ(readBytes(file("a/b")), presets::encode("b", kSome));
}

TEST_F(PresetFolder, ReadsFilesUpToOneMebibyte) {
  Bytes exact = presets::encode("Big", kSome);
  exact.resize(presets::kMaxFileBytes, 0xAB);  // the blob, then bytes decode does not look at
  writeBytes(file("Exact"), exact);
  // One byte over the limit. The blob in front is the same good one, so size alone decides.
  Bytes over = exact;
  over.push_back(0xAB);
  writeBytes(file("Over"), over);

  std::vector<Value> values;
  EXPECT_TRUE(presets::load(folder, "Exact", values));
  EXPECT_TRUE(sameValues(values, kSome));
  values = {{42, 4.2}};
  EXPECT_FALSE(presets::load(folder, "Over", values));
  EXPECT_TRUE(sameValues(values, {{42, 4.2}}));
}

TEST_F(PresetFolder, ReadsRegularFilesOnly) {
  ASSERT_EQ(::mkfifo(file("Pipe").c_str(), 0600), 0);  // would block an ordinary open
  fs::create_directories(file("Dir"));
  // Has the right tag but ends inside the version field.
  writeBytes(file("Damaged"), {'O', 'V', 'P', 'R', 1, 0});
  writeBytes(file("Target"), presets::encode("Target", kSome));
  fs::create_symlink(file("Target"), file("Link"));

  for (const char* name : {"Pipe", "Dir", "Damaged", "Missing"}) {
    std::vector<Value> values = {{42, 4.2}};
    EXPECT_FALSE(presets::load(folder, name, values)) << name;
    EXPECT_TRUE(sameValues(values, {{42, 4.2}})) << name;
  }
  std::vector<Value> values;
  EXPECT_TRUE(presets::load(folder, "Link", values));  // a link to a regular file reads it
  EXPECT_TRUE(sameValues(values, kSome));
}

// ---- saving ----

TEST_F(PresetFolder, SavesTheBlobUnderTheLastNamePart) {
  ASSERT_TRUE(presets::save(folder, "Mix/Bus/Glue", kSome));
  EXPECT_EQ(readBytes(file("Mix/Bus/Glue")), presets::encode("Glue", kSome));
  std::vector<Value> values;
  ASSERT_TRUE(presets::load(folder, "Mix/Bus/Glue", values));
  EXPECT_TRUE(sameValues(values, kSome));
  // A save writes to the final path plus .part first, and that file must be gone once the save has
  // succeeded.
  EXPECT_FALSE(fs::exists(file("Mix/Bus/Glue").string() + ".part"));
}

TEST_F(PresetFolder, SaveReplacesTheFileInOneStep) {
  put("Kick", kSome);
  // A reader that had the old file open keeps seeing it whole: the new content is a new file
  // renamed into place, never the old one rewritten.
  std::ifstream reader(file("Kick"), std::ios::binary);
  ASSERT_TRUE(presets::save(folder, "Kick", kOther));
  // The old file is read through a stream opened before the save. The extra parentheses around the
  // first iterator keep the line from being parsed as a function declaration.
  const Bytes seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, presets::encode("Kick", kSome));
  EXPECT_EQ(readBytes(file("Kick")), presets::encode("Kick", kOther));
  EXPECT_FALSE(fs::exists(file("Kick").string() + ".part"));
}

TEST_F(PresetFolder, FailedSaveKeepsWhatWasThereAndLeavesNoTemporary) {
  // The directory has something in it, so a save that cleared the way for itself would be noticed.
  fs::create_directories(file("Dir") / "inside");  // a directory where the file would go
  EXPECT_FALSE(presets::save(folder, "Dir", kSome));
  EXPECT_TRUE(fs::is_directory(file("Dir") / "inside"));
  EXPECT_FALSE(fs::exists(file("Dir").string() + ".part"));

  writeBytes(root / "blocker", {'x'});  // a file where a sub-folder would go
  // Here the preset folder's own path is a regular file, so no folder can be made there and the
  // file must survive.
  const std::string blocked = (root / "blocker").string();
  EXPECT_FALSE(presets::save(blocked, "Kick", kSome));
  EXPECT_EQ(readBytes(root / "blocker"), Bytes{'x'});
}

TEST_F(PresetFolder, SaveNeverWritesThroughALinkLeftAsTheTemporary) {
  writeBytes(root / "outside.txt", {'k', 'e', 'e', 'p'});
  // A save that simply opened the .part name for writing would follow this link and overwrite
  // outside.txt.
  fs::create_symlink(root / "outside.txt", file("Kick").string() + ".part");
  put("Stale", kSome);
  writeBytes(file("Stale").string() + ".part", {'h', 'a', 'l', 'f'});  // left by a crash

  ASSERT_TRUE(presets::save(folder, "Kick", kSome));
  ASSERT_TRUE(presets::save(folder, "Stale", kOther));
  EXPECT_EQ(readBytes(root / "outside.txt"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(readBytes(file("Kick")), presets::encode("Kick", kSome));
  EXPECT_EQ(readBytes(file("Stale")), presets::encode("Stale", kOther));
  // symlink_status looks at the link itself, so a link left behind counts even if its target were
  // gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file("Kick").string() + ".part")));
  EXPECT_FALSE(fs::exists(file("Stale").string() + ".part"));
}

// ---- new names ----

TEST(PresetNames, CleanName) {
  // Control bytes and reserved characters are removed, not replaced, and then spaces and dots are
  // trimmed from both ends: "  My:Preset?. " loses : and ? and then its edges. The byte 0x7F is
  // kept, and so is the space before it. At the length limit a two-byte character after
  // kMaxNameBytes - 1 letters is dropped whole, while after kMaxNameBytes - 2 it just fits.
  const struct {
    std::string typed;
    std::string expected;
  } cases[] = {
      {"  My:Preset?. ", "MyPreset"},
      {"...", ""},
      {"a\tb", "ab"},
      {"", ""},
      {"<>:\"/\\|?*", ""},
      {"Kick / Snare", "Kick  Snare"},
      {" . Kick.v2 . ", "Kick.v2"},
      {std::string("nul\0here", 8), "nulhere"},
      {"\x01\x1f Lead \x7f", "Lead \x7f"},
      {"W\xC3\xA4rme \xE2\x88\x9E", "W\xC3\xA4rme \xE2\x88\x9E"},
      // Kept to kMaxNameBytes, never cutting a character, trimmed again after the cut.
      {std::string(presets::kMaxNameBytes + 40, 'x'), std::string(presets::kMaxNameBytes, 'x')},
      {std::string(presets::kMaxNameBytes - 1, 'x') + "\xC3\xA4",
       std::string(presets::kMaxNameBytes - 1, 'x')},
      {std::string(presets::kMaxNameBytes - 3, 'x') + " . \xE2\x88\x9E",
       std::string(presets::kMaxNameBytes - 3, 'x')},
      {std::string(presets::kMaxNameBytes - 2, 'x') + "\xC3\xA4",
       std::string(presets::kMaxNameBytes - 2, 'x') + "\xC3\xA4"},
  };
  for (const auto& c : cases) EXPECT_EQ(presets::cleanName(c.typed), c.expected) << c.typed;
}

TEST_F(PresetFolder, FreeNameNumbersFromTheGivenName) {
  put("Kick", kSome);
  put("Kick (2)", kSome);
  put("Drums/Snare", kSome);
  // The target does not exist, so a check that follows links would call this name free although a
  // directory entry already has it.
  fs::create_symlink(root / "nowhere", file("Dangling"));
  // The number is added to the whole given name, so Kick (2) becomes Kick (2) (2) and not Kick
  // (3). Only the same sub-folder matters: Drums/Snare does not make a top-level Snare taken.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Kick", "Kick (3)"}, {"Kick (2)", "Kick (2) (2)"},
      {"Hat", "Hat"},       {"Drums/Snare", "Drums/Snare (2)"},
      {"Snare", "Snare"},   {"Dangling", "Dangling (2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(presets::freeName(folder, c.name), c.expected) << c.name;
}

// ---- renaming ----

TEST_F(PresetFolder, RenameKeepsTheSubFolderAndTheStoredNameFollows) {
  put("Drums/Kick", kSome);
  // The typed text is cleaned and replaces only the last part of the old name. The result is the
  // full new name, which the caller needs because cleaning or numbering may have changed it.
  ASSERT_EQ(presets::rename(folder, "Drums/Kick", " Big:Kick? "), "Drums/BigKick");
  EXPECT_FALSE(fs::exists(file("Drums/Kick")));
  EXPECT_EQ(readBytes(file("Drums/BigKick")), presets::encode("BigKick", kSome));
}

TEST_F(PresetFolder, RenameCases) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;  // existing[i] holds the value {5 + i, 1}
    std::string old;
    const char* text;
    std::string expected;                 // the result
    std::vector<std::string> afterwards;  // the listing afterwards, sorted
  };
  // A preset's own name does not count as taken, so renaming Kick to Kick gives Kick and not Kick
  // (2). Names that differ only in case are different presets, so Kick becomes kick when that is
  // free and kick (2) when it is not.
  const Case cases[] = {
      {"only the case changes", {"Drums/Kick"}, "Drums/Kick", "kick", "Drums/kick", {"Drums/kick"}},
      {"the other-case name is another preset",
       {"Drums/Kick", "Drums/kick"},
       "Drums/Kick",
       "kick",
       "Drums/kick (2)",
       {"Drums/kick", "Drums/kick (2)"}},
      {"taken",
       {"Drums/Kick", "Drums/Snare"},
       "Drums/Kick",
       "Snare",
       "Drums/Snare (2)",
       {"Drums/Snare", "Drums/Snare (2)"}},
      {"a name taken in another folder is free here",
       {"Kick", "Drums/Snare"},
       "Kick",
       "Snare",
       "Snare",
       {"Drums/Snare", "Snare"}},
      {"cleans to nothing", {"Drums/Kick"}, "Drums/Kick", " ..  ", "", {"Drums/Kick"}},
      {"same name", {"Drums/Kick"}, "Drums/Kick", "Kick", "Drums/Kick", {"Drums/Kick"}},
      {"same after cleaning",
       {"Drums/Kick"},
       "Drums/Kick",
       " Ki\tck.",
       "Drums/Kick",
       {"Drums/Kick"}},
      {"missing old preset", {"Drums/Snare"}, "Drums/Gone", "Kick", "", {"Drums/Snare"}},
      {"old name with a control byte",
       {"Drums/Snare"},
       "Drums/Sn\x01are",
       "Kick",
       "",
       {"Drums/Snare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases reuse the same names, so a file left over from the one before would change which names
    // are free.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < c.existing.size(); ++i) {
      // Each preset gets an id of its own, 5 for the first and 6 for the second, so the contents
      // show which file ended up where.
      put(c.existing[i], {{5 + static_cast<int32_t>(i), 1.0}});
    }
    EXPECT_EQ(presets::rename(folder, c.old, c.text), c.expected);
    std::vector<std::string> listed = presets::list(folder);
    // list() orders names by its own rules, while the table is in plain byte order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.afterwards);
    // Every other preset keeps its own values (nothing was overwritten), and the renamed one
    // carries the old one's values under its new stored name.
    for (std::size_t i = 0; i < c.existing.size(); ++i) {
      const std::vector<Value> own = {{5 + static_cast<int32_t>(i), 1.0}};
      // Where this preset should be now: under the new name if it was the one renamed and the
      // rename was accepted, otherwise where it was.
      const std::string& name =
          c.existing[i] == c.old && !c.expected.empty() ? c.expected : c.existing[i];
      EXPECT_EQ(readBytes(file(name)), presets::encode(name.substr(name.rfind('/') + 1), own))
          << name;
    }
  }
}

TEST_F(PresetFolder, RenameRefusesAnOldNameOutsideTheFolder) {
  // A good preset really exists at the place the name leads to, so the refusal comes from the name
  // and not from a missing file.
  writeBytes(root / "x.orvanepreset", presets::encode("x", kSome));
  EXPECT_EQ(presets::rename(folder, "../x", "y"), "");
  EXPECT_TRUE(fs::exists(root / "x.orvanepreset"));
  EXPECT_TRUE(presets::list(folder).empty());
}

// ---- deleting ----

TEST_F(PresetFolder, RemovesRegularFilesAndLinksOnly) {
  put("Kick", kSome);
  put("Target", kSome);
  fs::create_directories(file("Dir"));
  fs::create_directories(root / "elsewhere");
  ASSERT_EQ(::mkfifo(file("Pipe").c_str(), 0600), 0);
  fs::create_symlink(file("Target"), file("Link"));
  // A link to a folder cannot be a preset, so it is refused although links to preset files are
  // accepted.
  fs::create_symlink(root / "elsewhere", file("FolderLink"));

  for (const char* name : {"Dir", "Pipe", "FolderLink", "Missing"}) {
    EXPECT_FALSE(presets::remove(folder, name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(file("Dir")));
  EXPECT_TRUE(fs::is_fifo(file("Pipe")));
  EXPECT_TRUE(fs::is_symlink(file("FolderLink")));

  // A link that is listed and loads as a preset is deleted as one: the link, not its target.
  const std::vector<std::string> listed = presets::list(folder);
  ASSERT_NE(std::find(listed.begin(), listed.end(), "Link"), listed.end());
  EXPECT_TRUE(presets::remove(folder, "Link"));
  // The link's own status is tested, because its target is meant to remain and is checked next.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file("Link"))));
  EXPECT_TRUE(fs::is_regular_file(file("Target")));

  EXPECT_TRUE(presets::remove(folder, "Kick"));
  EXPECT_FALSE(fs::exists(file("Kick")));
  EXPECT_FALSE(presets::remove(folder, "Kick"));
}

// ---- importing ----

TEST_F(PresetFolder, ImportCopiesUnderAFreeTopLevelName) {
  // The name is already taken by a preset with other values, so an import that overwrote it would
  // show.
  put("Warm", kOther);
  writeBytes(root / "drop" / "Warm.ORVANEPRESET", presets::encode("Stored", kSome));
  std::vector<Value> values;
  ASSERT_EQ(presets::import(folder, (root / "drop" / "Warm.ORVANEPRESET").string(), values),
            "Warm (2)");
  EXPECT_TRUE(sameValues(values, kSome));
  // An import copies the bytes as they are, so the stored name stays Stored. A rename, in
  // contrast, writes the new name into the file.
  EXPECT_EQ(readBytes(file("Warm (2)")), presets::encode("Stored", kSome));
  EXPECT_EQ(readBytes(file("Warm")), presets::encode("Warm", kOther));
  EXPECT_TRUE(fs::exists(root / "drop" / "Warm.ORVANEPRESET"));
  EXPECT_FALSE(fs::exists(file("Warm (2)").string() + ".part"));
}

TEST_F(PresetFolder, ImportOfAListedFileReturnsItsName) {
  put("Drums/Kick", kSome);
  // Importing a file that is already in the folder must not make a copy, so the tree has to look
  // the same afterwards.
  const auto before = tree();
  std::vector<Value> values;
  EXPECT_EQ(presets::import(folder, file("Drums/Kick").string(), values), "Drums/Kick");
  EXPECT_TRUE(sameValues(values, kSome));
  // The same file reached through another spelling of its path.
  values.clear();
  // The text differs but the file is the same, so comparing path strings would miss it and make a
  // second copy.
  const std::string other = folder + "/Drums/../Drums/Kick.orvanepreset";
  EXPECT_EQ(presets::import(folder, other, values), "Drums/Kick");
  EXPECT_TRUE(sameValues(values, kSome));
  EXPECT_EQ(tree(), before);
}

TEST_F(PresetFolder, ImportCleansTheStemSoThePresetCanBeUsed) {
  // The last two stems are "." and "..", and both clean to nothing. The first gets the fallback
  // name, and the second finds it taken and is numbered.
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"Bad\x01Name.orvanepreset", "BadName"},
      {" Lead .orvanepreset", "Lead"},
      {"..orvanepreset", presets::kImportedName},
      {"...orvanepreset", "Imported (2)"},
  };
  for (const auto& c : cases) {
    const fs::path source = root / "drop" / c.file;
    writeBytes(source, presets::encode("x", kSome));
    std::vector<Value> values;
    const std::string name = presets::import(folder, source.string(), values);
    EXPECT_EQ(name, c.expected) << c.file;
    std::vector<Value> loaded;
    EXPECT_TRUE(presets::load(folder, name, loaded)) << c.file;
    // Loading, renaming and removing show that the cleaned name is one the other operations
    // accept.
    EXPECT_EQ(presets::rename(folder, name, std::string(name) + " x"), name + " x") << c.file;
    EXPECT_TRUE(presets::remove(folder, name + " x")) << c.file;
    put(c.expected, kSome);  // keep the name taken for the next case
  }
}

TEST_F(PresetFolder, ImportRefusals) {
  ASSERT_EQ(::mkfifo((root / "Pipe.orvanepreset").c_str(), 0600), 0);
  fs::create_directories(root / "Dir.orvanepreset");
  // The contents are a good preset, so only the extension can be the reason to refuse it. The next
  // file has no dot at all, so it has no extension either.
  writeBytes(root / "Text.txt", presets::encode("x", kSome));
  writeBytes(root / "orvanepreset", presets::encode("x", kSome));
  writeBytes(root / "Damaged.orvanepreset", {'O', 'V', 'P', 'R'});
  Bytes big = presets::encode("x", kSome);
  // The front is still a good blob, so it is the single byte over the limit that counts.
  big.resize(presets::kMaxFileBytes + 1);
  writeBytes(root / "Big.orvanepreset", big);
  const auto before = tree();
  for (const char* name : {"Pipe.orvanepreset", "Dir.orvanepreset", "Text.txt", "orvanepreset",
                           "Damaged.orvanepreset", "Big.orvanepreset", "Missing.orvanepreset"}) {
    std::vector<Value> values = {{42, 4.2}};
    EXPECT_EQ(presets::import(folder, (root / name).string(), values), "") << name;
    EXPECT_TRUE(sameValues(values, {{42, 4.2}})) << name;
  }
  EXPECT_EQ(tree(), before);
}

// ---- links below the folder ----

// Every entry below top outside skip, links not followed: a file with its bytes, a link with
// its target, a folder as a mark.
std::map<std::string, std::string> contentsBelow(const fs::path& top, const fs::path& skip = {}) {
  std::map<std::string, std::string> contents;
  // The iterator is advanced by hand because only the iterator itself can be told not to enter a
  // folder.
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == skip) {
      // Without this the increment after continue would go into the skipped folder.
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = it->symlink_status();
    // Only regular files are read. The type comes from the link's own status, so a link is
    // recorded by its target's path and never opened.
    const Bytes bytes = fs::is_regular_file(status) ? readBytes(it->path()) : Bytes{};
    contents[it->path().string()] =
        fs::is_symlink(status)     ? "-> " + fs::read_symlink(it->path()).string()
        : fs::is_directory(status) ? "folder"
                                   : std::string(bytes.begin(), bytes.end());
  }
  return contents;
}

// The folder is the tree of real sub-folders under it: a link to a folder (elsewhere, to "/",
// back up, to itself or to nothing) is neither listed, entered nor written through, by a name
// that passes through it or by a file dropped from there; a linked preset file stays a preset.
TEST_F(PresetFolder, LinkedFoldersAreNeitherListedEnteredNorWrittenThrough) {
  const fs::path elsewhere = root / "elsewhere" / "dir";
  writeBytes(elsewhere / "inner.orvanepreset", presets::encode("inner", kOther));
  writeBytes(elsewhere / "other.orvanepreset", presets::encode("other", kOther));
  put("Mine", kSome);
  put("Real/Kick", kSome);
  const fs::path here(folder);
  fs::create_symlink(elsewhere, here / "linkdir");
  // A listing that followed this link would walk the whole file system, and the one to "." below
  // would lead it back into the same folder again and again.
  fs::create_symlink("/", here / "rootlink");
  fs::create_symlink("..", here / "uplink");
  fs::create_symlink(".", here / "loop");
  fs::create_symlink(root / "missing", here / "gone");
  // A link to a single preset file, unlike the folder links above, must still be listed.
  fs::create_symlink(elsewhere / "other.orvanepreset", file("Linked"));
  const std::vector<std::string> own = {"Linked", "Mine", "Real/Kick"};
  EXPECT_EQ(presets::list(folder), own);

  const struct {
    const char* through;
    std::string name;
  } cases[] = {
      {"a linked folder", "linkdir/inner"},
      {"a linked folder", "linkdir/other"},
      {"a link to /", "rootlink" + root.string() + "/elsewhere/dir/inner"},  // root is absolute
      {"a link up", "uplink/elsewhere/dir/inner"},
      {"a link up", "uplink/Orvane EQ/Mine"},
      {"a loop", "loop/Mine"},
      {"a loop", "loop/linkdir/other"},
      {"a dangling link", "gone/inner"},
  };
  const auto before = contentsBelow(root);
  // Leaves out the preset folder, which the imports below are allowed to change, so this part must
  // stay the same to the end.
  const auto outside = contentsBelow(root, here);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.through) + ": " + c.name);
    std::vector<Value> values = {{42, 4.2}};
    EXPECT_FALSE(presets::load(folder, c.name, values));
    EXPECT_TRUE(sameValues(values, {{42, 4.2}}));
    EXPECT_FALSE(presets::save(folder, c.name, kSome));
    EXPECT_EQ(presets::rename(folder, c.name, "Moved"), "");
    EXPECT_FALSE(presets::remove(folder, c.name));
    // Since the name is never looked up through the link, nothing appears to hold it and it comes
    // back without a number.
    EXPECT_EQ(presets::freeName(folder, c.name), c.name);
    EXPECT_EQ(contentsBelow(root), before);
  }
  // A file dropped from there is one of the folder's own only when it is a listed file (Mine
  // through the loop; the target of Linked); any other is copied in. Either way saving the
  // preset it became writes inside the folder.
  std::size_t copies = 0;
  for (const auto& c : cases) {
    const fs::path dropped = here / (c.name + presets::kExtension);
    // exists() follows links, so the name behind the dangling link is skipped here.
    if (!fs::exists(dropped)) continue;
    SCOPED_TRACE(std::string("dropped through ") + c.through + ": " + c.name);
    std::vector<Value> values;
    const std::string name = presets::import(folder, dropped.string(), values);
    ASSERT_FALSE(name.empty());
    const std::vector<std::string> listed = presets::list(folder);
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    // Not one of the original names, so the file was copied in. Mine reached through the loop
    // comes back as Mine and is not counted.
    if (std::find(own.begin(), own.end(), name) == own.end()) {
      EXPECT_EQ(name.find('/'), std::string::npos) << name;  // copies land at the top level
      ++copies;
    }
    EXPECT_TRUE(presets::save(folder, name, kSome)) << name;
    // Saving over Linked must put a file of its own in the folder and leave the link's target as
    // it was.
    EXPECT_EQ(contentsBelow(root, here), outside);
  }
  // A lower bound, because saving Linked puts a regular file in place of the link. When its old
  // target is dropped again through the loop, it is no longer one of the folder's own and can add
  // a fourth copy.
  EXPECT_GE(copies, 3u);  // elsewhere's inner, reached three ways
  EXPECT_EQ(presets::list(folder).size(), own.size() + copies);
}

// ---- stepping ----

TEST(PresetStep, WalksFactoryThenUserPresetsAndWraps) {
  const std::vector<std::string> user = {"Mine", "Drums/Kick"};
  const std::vector<std::string> none;
  struct Case {
    int fromKind;
    const char* fromName;
    // A pointer to one of the two lists above, which outlive the table.
    const std::vector<std::string>* names;
    int direction;
    int kind;
    const char* name;
  };
  // The factory presets run from Default to Telephone and the user presets follow in the order
  // given. A reference found in neither has no position, so stepping forward gives the very first
  // entry and stepping back the very last. Without user presets the walk wraps from Telephone
  // straight to Default.
  const Case cases[] = {
      {0, "", &user, +1, 1, "Default"},
      {0, "", &user, -1, 2, "Drums/Kick"},
      {0, "", &none, -1, 1, "Telephone"},
      {2, "Drums/Kick", &user, +1, 1, "Default"},
      {1, "Default", &user, -1, 2, "Drums/Kick"},
      {1, "Default", &none, -1, 1, "Telephone"},
      {1, "Telephone", &user, +1, 2, "Mine"},
      {1, "Telephone", &none, +1, 1, "Default"},
      {2, "Mine", &user, -1, 1, "Telephone"},
      {1, "Low Cut 80 Hz", &user, +1, 1, "Vocal Presence"},
      {1, "default", &user, +1, 1, "Default"},  // not a factory name: no position
      {2, "Gone", &user, -1, 2, "Drums/Kick"},
      {2, "Default", &none, +1, 1, "Default"},  // the kind decides where to look
  };
  for (const Case& c : cases) {
    const PresetRef got = presets::step({c.fromKind, c.fromName}, *c.names, c.direction);
    EXPECT_EQ(got.kind, c.kind) << c.fromName << " " << c.direction;
    EXPECT_EQ(got.name, c.name) << c.fromName << " " << c.direction;
  }
}

}  // namespace
