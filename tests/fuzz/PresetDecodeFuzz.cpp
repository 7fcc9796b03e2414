// Any bytes given to the preset-blob reader: no crash, and an accepted blob re-encodes to one
// that reads back the same. A rejected blob leaves both outputs as they were.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace presets = orvane::presets;
  std::string name = "sentinel";
  std::vector<orvane::state::Value> values = {{42, 4.2}};
  const int32_t length = presets::decode(data, size, name, values);
  if (length < 0) {
    if (name != "sentinel" || values.size() != 1 || values[0].id != 42) std::abort();
    return 0;
  }
  if (static_cast<std::size_t>(length) > size) std::abort();
  for (const auto& v : values) {
    if (v.id == 2) std::abort();  // Bypass never comes out of a preset
  }
  const std::vector<uint8_t> again = presets::encode(name, values);
  std::string name2;
  std::vector<orvane::state::Value> values2;
  if (presets::decode(again.data(), again.size(), name2, values2) !=
      static_cast<int32_t>(again.size())) {
    std::abort();
  }
  if (name2 != name || values2.size() != values.size()) std::abort();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values2[i].id != values[i].id ||
        std::memcmp(&values2[i].value, &values[i].value, sizeof(double)) != 0) {
      std::abort();
    }
  }
  return 0;
}
