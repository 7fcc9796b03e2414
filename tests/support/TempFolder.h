#pragma once
// A fresh folder of the tests' own below $TMPDIR (else /tmp), removed with all it holds when
// the object goes, so that no test touches the user's files or another test's.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvane::test {

class TempFolder {
 public:
  // The folder's name starts with "orvane-<what>-".
  explicit TempFolder(const std::string& what = "test") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-" + what + "-XXXXXX";
    if (::mkdtemp(pattern.data())) mPath = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when no folder could be made.
  const std::filesystem::path& path() const { return mPath; }
  std::string string() const { return mPath.string(); }
  std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

 private:
  std::filesystem::path mPath;
};

}  // namespace orvane::test
