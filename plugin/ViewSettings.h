#pragma once
// The editor's view options and the analyser's options, kept by the plug-in object so that
// they outlive the editor window, and the two settings files in the user preset folder that
// carry the display flags and analyser options from one instance to the next.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "records/AnalyzerSettings.h"

namespace orvane::presets {

// The content of "display.txt".
struct Display {
  bool showAllRanges = false;
  bool notes = false;
  bool panelTop = false;
  bool panelMini = false;
};

// An empty folder, a missing or unreadable file give all four flags false; only a line that is
// exactly "key=1" sets a flag.
Display loadDisplay(const std::string& folder);

// Writes the four lines "showAllRanges=", "notes=", "panelTop=", "panelMini=" with 0 or 1.
// Nothing when the folder is empty; write errors are ignored.
void saveDisplay(const std::string& folder, const Display& display);

// The defaults, overridden line by line by "speed=", "tilt=", "range=" (a digit in range),
// "pre=", "post=", "sidechain=", "peakHold=" (true only for 1). freeze is always false.
analyzer::Settings loadAnalyzer(const std::string& folder);

// Writes the seven lines of the options above, one digit each; freeze is not written.
// Nothing when the folder is empty; write errors are ignored.
void saveAnalyzer(const std::string& folder, const analyzer::Settings& settings);

}  // namespace orvane::presets

namespace orvane::ui {

// Shared by the plug-in's host calls and the editor, both on the main thread at any time:
// every field but the folder is atomic, and the analyser options travel as one word so that
// a reader never sees half an update.
struct ViewSettings {
  // The user preset folder, with the flags and analyser options read from its files.
  ViewSettings();
  // The given folder instead (empty: no files are read or written).
  explicit ViewSettings(std::string folder);

  ViewSettings(const ViewSettings&) = delete;
  ViewSettings& operator=(const ViewSettings&) = delete;

  static uint64_t wordOf(const analyzer::Settings& settings) {
    uint64_t word = 0;
    std::memcpy(&word, &settings, sizeof word);
    return word;
  }
  static analyzer::Settings settingsOf(uint64_t word) {
    analyzer::Settings settings;
    std::memcpy(static_cast<void*>(&settings), &word, sizeof settings);
    return settings;
  }

  analyzer::Settings analyzerSettings() const { return settingsOf(analyzer.load()); }
  void setAnalyzer(const analyzer::Settings& settings) { analyzer.exchange(wordOf(settings)); }

  // Stores one display flag in "display.txt" (e.g. &presets::Display::notes), keeping the
  // other flags as the file has them, which another instance may have written. Does not write
  // when the file already holds the value. The live field is the caller's to set.
  void remember(bool presets::Display::*flag, bool value) const;

  const std::string settingsFolder;
  std::atomic<double> warp{0.0};
  std::atomic<double> dbRange{12.0};
  std::atomic<bool> notes{false};
  std::atomic<bool> showAllRanges{false};
  std::atomic<bool> panelTop{false};
  std::atomic<bool> panelMini{false};
  std::atomic<uint64_t> analyzer{wordOf(analyzer::Settings{})};
};

}  // namespace orvane::ui
