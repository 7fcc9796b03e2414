// Any content in "display.txt" and "analyzer.txt": no crash, and what is read is always a
// valid setting (indices in range, freeze off).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/ViewSettings.h"
#include "tests/support/TempFolder.h"

namespace {

// Passes each input to both settings loaders through real files, then sends what they return
// through the savers and loads it again. The folder is made once, before the first input, and its
// path is shared by every run, each of which overwrites both files. A broken rule ends in abort,
// which the fuzzer reports as a crash.
std::string folder;

void put(const char* file, const uint8_t* data, std::size_t size) {
  const std::string path = folder + "/" + file;
  // O_TRUNC drops the previous input, so a shorter one leaves no old tail behind.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  // An empty input skips the write and leaves an empty file, which is a case worth loading too.
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static, so the folder object lives until the process exits and not just until this function
  // returns.
  static const orvane::test::TempFolder temp("settings");
  if (temp.path().empty()) std::abort();
  folder = temp.string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace presets = orvane::presets;
  put("display.txt", data, size);
  put("analyzer.txt", data, size);
  const presets::Display display = presets::loadDisplay(folder);
  const orvane::analyzer::Settings s = presets::loadAnalyzer(folder);
  if (s.speed > 3 || s.tilt > 4 || s.range > 2 || s.freeze) std::abort();
  // What was read is written and read back unchanged.
  presets::saveDisplay(folder, display);
  presets::saveAnalyzer(folder, s);
  const presets::Display d2 = presets::loadDisplay(folder);
  const orvane::analyzer::Settings s2 = presets::loadAnalyzer(folder);
  if (d2.notes != display.notes || d2.showAllRanges != display.showAllRanges ||
      d2.panelTop != display.panelTop || d2.panelMini != display.panelMini) {
    std::abort();
  }
  if (s2.speed != s.speed || s2.tilt != s.tilt || s2.range != s.range || s2.pre != s.pre ||
      s2.post != s.post || s2.sidechain != s.sidechain || s2.peakHold != s.peakHold) {
    std::abort();
  }
  return 0;
}
