#pragma once
// The editor's embedded resources, generated at build time: Inter Regular and Bold (SIL Open
// Font License) subset to the glyphs the editor draws, and the maker's 158 x 22 RGBA logo.
// The arrays are static data: the graphics layer keeps pointers to them without copying.

#include <cstddef>

namespace orvane {
namespace assets {

extern const unsigned char kInterRegular[];
extern const std::size_t kInterRegularSize;
extern const unsigned char kInterBold[];
extern const std::size_t kInterBoldSize;
extern const unsigned char kLogoPng[];
extern const std::size_t kLogoPngSize;

// The code points the subset fonts keep, as hb-subset ranges; the tests check each of them.
inline constexpr const char* kFontUnicodes = "20-7E,A0-FF,2026,2039,203A,221E";

}  // namespace assets
}  // namespace orvane
