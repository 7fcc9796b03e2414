// The two settings files: the exact text written, how each line is read, and the view settings
// an instance starts from. Every test works in its own temporary folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "plugin/ViewSettings.h"
#include "records/AnalyzerSettings.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace presets = orvane::presets;
using orvane::analyzer::Settings;
using orvane::presets::Display;
using orvane::ui::ViewSettings;

// Gives each test a folder path that does not exist yet. Tests that need a file call write, which
// creates the folder; the others see how loading and saving cope without one.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root the folder would be the relative path "Orvane EQ", and the tests would
    // write into the current directory. A fatal failure in SetUp keeps the test body from running.
    ASSERT_FALSE(root.empty());
    folder = (root / "Orvane EQ").string();
  }
  // Replaces the whole file. Binary mode keeps CR and LF as given, and the unnamed stream closes
  // at the end of the statement, so the text is on file before a load follows.
  void write(const char* file, const std::string& text) const {
    fs::create_directories(folder);
    std::ofstream(fs::path(folder) / file, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so a comparison with expected text fails instead of
  // crashing.
  std::string read(const char* file) const {
    std::ifstream in(fs::path(folder) / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Members are initialised in the order of declaration, and root is taken from temp, so temp must
  // stay first.
  const orvane::test::TempFolder temp{"settings"};
  const fs::path root = temp.path();
  std::string folder;
};

// One letter per set flag and a dash per clear one: showAllRanges and panelTop alone give "S-T-".
// The empty string in front makes each + append a character; without it the characters would be
// added as integers.
std::string flags(const Display& d) {
  return std::string() + (d.showAllRanges ? 'S' : '-') + (d.notes ? 'N' : '-') +
         (d.panelTop ? 'T' : '-') + (d.panelMini ? 'M' : '-');
}

// speed tilt range, then pre post sidechain peakHold freeze.
std::string fields(const Settings& s) {
  // The defaults read "221 11100": speed 2, tilt 2, range 1, then pre, post and sidechain on,
  // peakHold and freeze off. The indices go through to_string because a uint8_t appended directly
  // would become a character with that code.
  return std::to_string(s.speed) + std::to_string(s.tilt) + std::to_string(s.range) + ' ' +
         (s.pre ? '1' : '0') + (s.post ? '1' : '0') + (s.sidechain ? '1' : '0') +
         (s.peakHold ? '1' : '0') + (s.freeze ? '1' : '0');
}

TEST_F(SettingsFolder, WritesDisplayTextExactly) {
  presets::saveDisplay(folder, {true, false, true, false});  // creates the folder too
  EXPECT_EQ(read("display.txt"), "showAllRanges=1\nnotes=0\npanelTop=1\npanelMini=0\n");
  // The second save has to replace the text; appending would leave the first four lines in front.
  presets::saveDisplay(folder, {false, true, false, true});
  EXPECT_EQ(read("display.txt"), "showAllRanges=0\nnotes=1\npanelTop=0\npanelMini=1\n");
}

// A flag is set by a line that is exactly its key and "=1" once a single CR at the end is taken
// off. The flags start clear and lines can set but not clear them, so "notes=0" after "notes=1"
// changes nothing. A second CR stays part of the line and spoils it.
TEST_F(SettingsFolder, ReadsDisplayLines) {
  const struct {
    const char* what;
    std::string text;
    const char* expected;
  } cases[] = {
      {"CR LF ends", "showAllRanges=0\r\nnotes=1\r\npanelTop=0\r\npanelMini=1\r\n", "-N-M"},
      {"all set, no final LF", "showAllRanges=1\nnotes=1\npanelTop=1\npanelMini=1", "SNTM"},
      {"any order, empty lines", "\n\npanelTop=1\n\nshowAllRanges=1\n", "S-T-"},
      {"a later 0 does not clear", "notes=1\nnotes=0\n", "-N--"},
      {"spaces and extra digits ignored",
       "notes = 1\nnotes=1 \npanelTop=11\n panelMini=1\nshowAllRanges=1\r\r\n", "----"},
      {"other case and other keys ignored", "Notes=1\nNOTES=1\nnote=1\nnotes=true\n", "----"},
      {"empty file", "", "----"},
  };
  for (const auto& c : cases) {
    write("display.txt", c.text);
    EXPECT_EQ(flags(presets::loadDisplay(folder)), c.expected) << c.what;
  }
}

TEST_F(SettingsFolder, WritesAnalyzerTextExactly) {
  Settings s;
  s.speed = 3;
  s.tilt = 0;
  s.range = 2;
  s.pre = false;
  s.post = true;
  s.sidechain = false;
  s.peakHold = true;
  s.freeze = true;  // never written
  presets::saveAnalyzer(folder, s);
  EXPECT_EQ(read("analyzer.txt"),
            "speed=3\ntilt=0\nrange=2\npre=0\npost=1\nsidechain=0\npeakHold=1\n");
  presets::saveAnalyzer(folder, Settings{});
  EXPECT_EQ(read("analyzer.txt"),
            "speed=2\ntilt=2\nrange=1\npre=1\npost=1\nsidechain=1\npeakHold=0\n");
}

// These lines are read more loosely than the display ones: the first character after the equals
// sign decides and the rest is ignored, so "range=2x" gives 2 and "speed=12" gives 1. An index out
// of range or an empty value leaves the field as it was, which is why "sidechain=" stays on. For a
// flag, another character than 1 means off, and later lines override earlier ones.
TEST_F(SettingsFolder, ReadsAnalyzerLines) {
  const struct {
    const char* what;
    std::string text;
    const char* expected;
  } cases[] = {
      {"the documented mix", "speed=3\ntilt=9\nrange=2x\npre=0\npeakHold=1\n", "322 01110"},
      {"nothing after the equals sign", "speed=\n", "221 11100"},
      {"two digits: the first counts", "speed=12\n", "121 11100"},
      {"later lines override", "speed=0\nspeed=3\npre=0\npre=1\n", "321 11100"},
      {"limits of each index", "speed=4\ntilt=5\nrange=3\n", "221 11100"},
      {"top of each index", "speed=3\ntilt=4\nrange=2\n", "342 11100"},
      {"flags: only 1 is true", "pre=x\npost=2\nsidechain=\npeakHold=1\n", "221 00110"},
      {"CR LF ends", "tilt=0\r\npost=0\r\n", "201 10100"},
      {"no equals sign, other keys", "speed 3\nSpeed=3\n speed=3\nfreeze=1\n=3\n", "221 11100"},
      {"empty file", "", "221 11100"},
  };
  for (const auto& c : cases) {
    write("analyzer.txt", c.text);
    EXPECT_EQ(fields(presets::loadAnalyzer(folder)), c.expected) << c.what;
  }
}

TEST_F(SettingsFolder, RoundTrips) {
  for (int bits = 0; bits < 16; ++bits) {
    const Display d{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    presets::saveDisplay(folder, d);
    EXPECT_EQ(flags(presets::loadDisplay(folder)), flags(d));
  }
  for (int speed = 0; speed < 4; ++speed) {
    for (int bits = 0; bits < 16; ++bits) {
      Settings s;
      s.speed = static_cast<uint8_t>(speed);
      // The remainders reach each valid tilt from 0 to 4 and each range from 0 to 2 within the
      // sixteen rounds. A larger index would be refused on loading and come back as the default.
      s.tilt = static_cast<uint8_t>(bits % 5);
      s.range = static_cast<uint8_t>(bits % 3);
      s.pre = bits & 1;
      s.post = bits & 2;
      s.sidechain = bits & 4;
      s.peakHold = bits & 8;
      // Set on purpose although it is not stored: the loaded settings must come back with freeze
      // off.
      s.freeze = true;
      presets::saveAnalyzer(folder, s);
      Settings expected = s;
      expected.freeze = false;
      EXPECT_EQ(fields(presets::loadAnalyzer(folder)), fields(expected));
    }
  }
}

// Covers first a folder that does not exist, then a directory and a FIFO standing where the files
// belong. A plain open of a FIFO for reading blocks until a writer appears, so a loader that did
// this would hang here.
TEST_F(SettingsFolder, MissingOrUnusableFilesGiveDefaults) {
  EXPECT_EQ(flags(presets::loadDisplay(folder)), "----");
  EXPECT_EQ(fields(presets::loadAnalyzer(folder)), "221 11100");
  fs::create_directories(fs::path(folder) / "display.txt");
  ASSERT_EQ(::mkfifo((fs::path(folder) / "analyzer.txt").c_str(), 0600), 0);  // never waited on
  EXPECT_EQ(flags(presets::loadDisplay(folder)), "----");
  EXPECT_EQ(fields(presets::loadAnalyzer(folder)), "221 11100");
  // Saving must leave such entries in place, and it must return without waiting for a reader of
  // the FIFO.
  presets::saveDisplay(folder, {true, true, true, true});
  presets::saveAnalyzer(folder, Settings{});
  EXPECT_TRUE(fs::is_directory(fs::path(folder) / "display.txt"));
  EXPECT_TRUE(fs::is_fifo(fs::path(folder) / "analyzer.txt"));
}

TEST_F(SettingsFolder, ALinkInTheFilesPlaceIsReplacedNeverFollowed) {
  // A file outside the folder, and links to it where the two settings files belong.
  const fs::path outside = root / "outside.txt";
  std::ofstream(outside, std::ios::binary) << "keep me";
  fs::create_directories(folder);
  fs::create_symlink(outside, fs::path(folder) / "display.txt");
  fs::create_symlink(outside, fs::path(folder) / "analyzer.txt");
  presets::saveDisplay(folder, {true, false, false, false});
  Settings s;
  s.speed = 3;
  presets::saveAnalyzer(folder, s);
  std::ifstream in(outside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "keep me");
  // symlink_status describes the entry itself. Plain status would follow a link to outside.txt and
  // report a regular file even if the link were still there.
  for (const char* file : {"display.txt", "analyzer.txt"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(folder) / file))) << file;
  EXPECT_EQ(flags(presets::loadDisplay(folder)), "S---");
  EXPECT_EQ(presets::loadAnalyzer(folder).speed, 3);
  // Nothing but the two files is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(SettingsFolder, AnEmptyFolderReadsAndWritesNothing) {
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECTs, which do not return early and skip that step.
  const fs::path here = fs::current_path();
  fs::create_directories(root / "cwd");
  fs::current_path(root / "cwd");  // a relative path would land here
  presets::saveDisplay("", {true, true, true, true});
  Settings s;
  // Differs from the default speed of 2, so settings that were stored somewhere after all would
  // show up in the load below.
  s.speed = 0;
  presets::saveAnalyzer("", s);
  EXPECT_EQ(flags(presets::loadDisplay("")), "----");
  EXPECT_EQ(fields(presets::loadAnalyzer("")), "221 11100");
  EXPECT_TRUE(fs::is_empty(root / "cwd"));
  fs::current_path(here);
}

TEST_F(SettingsFolder, ViewSettingsStartFromTheFiles) {
  write("display.txt", "notes=1\npanelMini=1\n");
  write("analyzer.txt", "speed=0\npeakHold=1\n");
  const ViewSettings view(folder);
  EXPECT_EQ(view.settingsFolder, folder);
  EXPECT_EQ(view.warp.load(), 0.0);
  EXPECT_EQ(view.dbRange.load(), 12.0);
  EXPECT_TRUE(view.notes.load());
  EXPECT_FALSE(view.showAllRanges.load());
  EXPECT_FALSE(view.panelTop.load());
  EXPECT_TRUE(view.panelMini.load());
  // Speed and peakHold come from the file; the fields it does not name keep their defaults.
  EXPECT_EQ(fields(view.analyzerSettings()), "021 11110");
}

TEST_F(SettingsFolder, ViewSettingsWithoutAFolderHoldDefaults) {
  const char* old = std::getenv("ORVANE_PRESET_DIR");
  // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps an
  // unset variable apart from an empty one, so the right state can be restored.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("ORVANE_PRESET_DIR", "", 1);
  // Built while the variable is empty; the environment is restored before the first check, so a
  // failure cannot leak it into other tests.
  const ViewSettings view;
  if (saved)
    ::setenv("ORVANE_PRESET_DIR", saved->c_str(), 1);
  else
    ::unsetenv("ORVANE_PRESET_DIR");
  EXPECT_EQ(view.settingsFolder, "");
  EXPECT_EQ(view.warp.load(), 0.0);
  EXPECT_EQ(view.dbRange.load(), 12.0);
  EXPECT_FALSE(view.notes || view.showAllRanges || view.panelTop || view.panelMini);
  EXPECT_EQ(fields(view.analyzerSettings()), "221 11100");
}

// The values differ from the defaults in each field but post, so a lost or swapped byte shows in
// the text. Unlike in the file, freeze is carried along here.
TEST_F(SettingsFolder, AnalyzerWordCarriesAllEightBytes) {
  ViewSettings view(folder);
  Settings s;
  s.speed = 1;
  s.tilt = 4;
  s.range = 0;
  s.pre = false;
  s.sidechain = false;
  s.peakHold = true;
  s.freeze = true;
  view.setAnalyzer(s);
  EXPECT_EQ(fields(view.analyzerSettings()), "140 01011");
  // Passing the settings between threads must not hide a lock inside the atomic.
  EXPECT_TRUE(view.analyzer.is_lock_free());
}

TEST_F(SettingsFolder, RememberChangesOneFlagAndKeepsTheFile) {
  write("display.txt", "showAllRanges=1\npanelTop=1\n");  // as another instance left it
  const ViewSettings view(folder);
  write("display.txt", "showAllRanges=1\npanelTop=0\npanelMini=1\n");  // changed since

  // The file is read again before it is changed: the view had loaded panelTop as set, yet the
  // newer panelTop=0 and panelMini=1 survive. Writing back the view's own flags would undo what
  // another instance saved.
  view.remember(&Display::notes, true);
  EXPECT_EQ(read("display.txt"), "showAllRanges=1\nnotes=1\npanelTop=0\npanelMini=1\n");
  EXPECT_FALSE(view.notes.load());  // the live field is the caller's

  // Already as wanted: the file is not written (a hand-made form survives).
  write("display.txt", "notes=1\r\n");
  view.remember(&Display::notes, true);
  EXPECT_EQ(read("display.txt"), "notes=1\r\n");
  // The file does not name panelMini, which reads as clear, so asking for clear is no change and
  // the CR LF form stays.
  view.remember(&Display::panelMini, false);
  EXPECT_EQ(read("display.txt"), "notes=1\r\n");

  // A real change rewrites the file in full, with the four keys in their fixed order and LF ends.
  view.remember(&Display::notes, false);
  EXPECT_EQ(read("display.txt"), "showAllRanges=0\nnotes=0\npanelTop=0\npanelMini=0\n");
}

TEST_F(SettingsFolder, IndependentOfTheProcessLocale) {
  // A host may switch to a locale with other digits or separators; the files must not care.
  const char* chosen = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // A failed setlocale leaves the locale unchanged. If neither name is installed, the test still
  // runs, in the locale it started with.
  if (!chosen) chosen = std::setlocale(LC_ALL, "C.UTF-8");
  Settings s;
  s.speed = 3;
  presets::saveAnalyzer(folder, s);
  presets::saveDisplay(folder, {true, false, false, true});
  EXPECT_EQ(read("analyzer.txt"),
            "speed=3\ntilt=2\nrange=1\npre=1\npost=1\nsidechain=1\npeakHold=0\n");
  EXPECT_EQ(fields(presets::loadAnalyzer(folder)), "321 11100");
  EXPECT_EQ(flags(presets::loadDisplay(folder)), "S--M");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
