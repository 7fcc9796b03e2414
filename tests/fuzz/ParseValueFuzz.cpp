// Any text given to the value parser, for every unit: no crash, an accepted value is finite
// and inside the given range, a refused one leaves the value as it was.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace text = orvane::text;
  if (size == 0) return 0;
  const int unit = data[0] % 6;
  // The parser takes a NUL-terminated text: whatever follows an inner NUL is not seen.
  const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
  static const double ranges[][2] = {{-30, 30}, {0, 100}, {10, 30000}, {0.1, 5000}, {1, 100}};
  for (const auto& range : ranges) {
    double value = -12345.0;
    if (text::parseValue(typed.c_str(), static_cast<text::Unit>(unit), range[0], range[1], value)) {
      if (!std::isfinite(value) || value < range[0] || value > range[1]) std::abort();
    } else if (value != -12345.0) {
      std::abort();
    }
  }
  return 0;
}
