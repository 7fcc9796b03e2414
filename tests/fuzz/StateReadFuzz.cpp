// Any bytes given to the state-blob reader: no crash, a rejected blob touches no output, and
// an accepted one is written back into a blob that the reader accepts with the same values.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "plugin/State.h"

namespace state = orvane::state;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<state::Value> values = {{42, 4.2}};
  state::View view;
  view.width = 777;
  state::PresetRef ref{9, "sentinel"};
  orvane::analyzer::Settings settings;
  settings.speed = 99;
  std::optional<state::Slots> slots;
  const int32_t length = state::read(data, size, values, &view, &ref, &settings, &slots);
  if (length < 0) {
    if (values.size() != 1 || view.width != 777 || ref.kind != 9 || settings.speed != 99 || slots) {
      std::abort();
    }
    return 0;
  }
  if (static_cast<std::size_t>(length) > size) std::abort();
  if (settings.speed > 3 || settings.tilt > 4 || settings.range > 2 || settings.freeze)
    std::abort();
  if (!(view.warp >= -1.0 && view.warp <= 1.0) || !(view.dbRange >= 6.0 && view.dbRange <= 30.0)) {
    std::abort();
  }

  const state::Slots* kept = slots ? &*slots : nullptr;
  const std::vector<uint8_t> again = state::write(values, view, ref, settings, kept);
  std::vector<state::Value> values2;
  if (state::read(again.data(), again.size(), values2, nullptr, nullptr, nullptr, nullptr) !=
      static_cast<int32_t>(again.size())) {
    std::abort();
  }
  if (values2.size() != values.size()) std::abort();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values2[i].id != values[i].id ||
        std::memcmp(&values2[i].value, &values[i].value, sizeof(double)) != 0) {
      std::abort();
    }
  }
  return 0;
}
