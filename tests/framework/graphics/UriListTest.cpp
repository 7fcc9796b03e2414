// What the editor window makes of a text/uri-list dropped on it: local paths only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/IGraphicsLinux.h"

namespace {

TEST(EditorDrops, OnlyLocalFileUrisBecomePathsPercentDecoded) {
  using iplug::igraphics::IGraphicsLinux;
  const std::string list =
      "# a comment line\r\n"
      "file:///home/user/My%20Presets/Warm%C3%A9.ovpr\r\n"
      "file://localhost/tmp/a%2Bb\r\n"
      "file://otherhost/tmp/remote\r\n"
      "http://example.invalid/x\r\n"
      "file:///tmp/bad%2\r\n"
      "file:///tmp/nul%00cut\r\n"
      "file:///tmp/last";  // no line end
  EXPECT_EQ(IGraphicsLinux::LocalPathsFromUriList(list),
            (std::vector<std::string>{"/home/user/My Presets/Warm\xC3\xA9.ovpr", "/tmp/a+b",
                                      "/tmp/last"}));
  EXPECT_TRUE(IGraphicsLinux::LocalPathsFromUriList("").empty());
}

}  // namespace
