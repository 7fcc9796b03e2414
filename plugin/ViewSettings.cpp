/*
 * Loads and saves the display flags and analyser options as small "key=value" text files, and
 * fills the live ViewSettings fields from them. Loading starts from defaults and lets recognised
 * lines override them, so a missing or damaged file still gives usable settings. Saving builds the
 * complete text and replaces the file in one step. Construction reads both files once; after that,
 * remember rereads the display file before changing a flag in it.
 */
#include "plugin/ViewSettings.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "plugin/Presets.h"

namespace orvane::presets {

namespace {

constexpr char kDisplayFile[] = "display.txt";
constexpr char kAnalyzerFile[] = "analyzer.txt";

// Gives no lines when the file cannot be read. Both "\n" and "\r\n" end a line, and a last line
// without an ending is kept: "a=1\r\nb=0" gives "a=1" and "b=0".
std::vector<std::string> readLines(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::vector<std::string> lines;
  if (!readAll(path, bytes)) return lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, stop - start);
    start = end + 1;
  }
  return lines;
}

// Written to a fresh temporary file renamed over the old one, so a link placed where the file
// belongs is replaced, never followed, and a reader sees the old file or the new one. Anything
// else in its place (a folder, a FIFO) is left alone.
void writeText(const std::string& folder, const char* file, const std::string& text) {
  createFolder(folder);
  const std::string path = folder + "/" + file;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return;
  // The temporary file sits in the same folder because rename cannot cross file systems. mkostemp
  // fills in the X's in place, so temp then holds the real name that rename and unlink need.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return;
  // mkostemp creates the file readable by its owner only; this lets others read it too.
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried, and a short one continues from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

// Meaningful for 0 to 9 only; flags arrive here as 0 or 1.
char digit(int value) { return static_cast<char>('0' + value); }

std::string line(const char* key, int value) {
  return std::string(key) + '=' + digit(value) + '\n';
}

}  // namespace

Display loadDisplay(const std::string& folder) {
  Display display;
  if (folder.empty()) return display;
  // Lines only ever switch a flag on: "notes=0" after "notes=1" does not clear it.
  for (const std::string& l : readLines(folder + "/" + kDisplayFile)) {
    if (l == "showAllRanges=1") display.showAllRanges = true;
    if (l == "notes=1") display.notes = true;
    if (l == "panelTop=1") display.panelTop = true;
    if (l == "panelMini=1") display.panelMini = true;
  }
  return display;
}

void saveDisplay(const std::string& folder, const Display& display) {
  if (folder.empty()) return;
  writeText(folder, kDisplayFile,
            line("showAllRanges", display.showAllRanges) + line("notes", display.notes) +
                line("panelTop", display.panelTop) + line("panelMini", display.panelMini));
}

analyzer::Settings loadAnalyzer(const std::string& folder) {
  analyzer::Settings s;
  if (folder.empty()) return s;
  // Leaves the field alone when the character is out of range: with a count of 4, '0' to '3' are
  // taken and '7' keeps the earlier value.
  const auto index = [](char c, int count, uint8_t& field) {
    if (c >= '0' && c < '0' + count) field = static_cast<uint8_t>(c - '0');
  };
  for (const std::string& l : readLines(folder + "/" + kAnalyzerFile)) {
    const std::size_t equals = l.find('=');
    if (equals == std::string::npos || equals + 1 >= l.size()) continue;
    const std::string key = l.substr(0, equals);
    // Only the first character after '=' counts, so "speed=27" reads as 2. For the on/off keys,
    // anything but '1' means false.
    const char c = l[equals + 1];
    if (key == "speed")
      index(c, 4, s.speed);
    else if (key == "tilt")
      index(c, 5, s.tilt);
    else if (key == "range")
      index(c, 3, s.range);
    else if (key == "pre")
      s.pre = c == '1';
    else if (key == "post")
      s.post = c == '1';
    else if (key == "sidechain")
      s.sidechain = c == '1';
    else if (key == "peakHold")
      s.peakHold = c == '1';
  }
  s.freeze = false;
  return s;
}

// The keys must stay the same as those loadAnalyzer compares, which skips unknown ones silently.
void saveAnalyzer(const std::string& folder, const analyzer::Settings& settings) {
  if (folder.empty()) return;
  writeText(folder, kAnalyzerFile,
            line("speed", settings.speed) + line("tilt", settings.tilt) +
                line("range", settings.range) + line("pre", settings.pre) +
                line("post", settings.post) + line("sidechain", settings.sidechain) +
                line("peakHold", settings.peakHold));
}

}  // namespace orvane::presets

namespace orvane::ui {

ViewSettings::ViewSettings() : ViewSettings(presets::userFolder()) {}

// warp and dbRange keep their initial values, as neither file holds them.
ViewSettings::ViewSettings(std::string folder) : settingsFolder(std::move(folder)) {
  const presets::Display display = presets::loadDisplay(settingsFolder);
  notes.store(display.notes);
  showAllRanges.store(display.showAllRanges);
  panelTop.store(display.panelTop);
  panelMini.store(display.panelMini);
  analyzer.store(wordOf(presets::loadAnalyzer(settingsFolder)));
}

void ViewSettings::remember(bool presets::Display::*flag, bool value) const {
  presets::Display display = presets::loadDisplay(settingsFolder);
  // A missing file reads as all false, so remembering false then creates no file.
  if (display.*flag == value) return;
  display.*flag = value;
  presets::saveDisplay(settingsFolder, display);
}

}  // namespace orvane::ui
