#pragma once
// The thirteen presets built into the plug-in: the host's program list, the first entries of
// the preset bar and the start of preset stepping. A factory preset is known by its name.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/State.h"

namespace orvane::presets {

struct Factory {
  std::string name;
  std::vector<state::Value> values;  // only the ids the preset sets; the rest load as defaults
};

inline constexpr int kFactoryCount = 13;

// The presets in program-list order, built once (thread-safe) and never changed.
const std::vector<Factory>& factory();

// The index of the factory preset named exactly name (bytes and case), or -1.
int32_t findFactory(const std::string& name);

}  // namespace orvane::presets
