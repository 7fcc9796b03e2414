#pragma once
// The "OVEQ" state blob: the whole setting of an instance (parameter values, the loaded
// preset, the hidden A/B slot, the editor view, the analyser options) as tagged chunks of
// little-endian bytes. Hosts keep it in their projects and preset files wrap it, so the
// reader takes bytes from anywhere: it checks everything and, when it rejects a blob,
// touches none of its outputs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/AnalyzerSettings.h"

namespace orvane::state {

// A tag as the little-endian uint32 that its four bytes form in reading order.
constexpr uint32_t tagOf(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

inline constexpr uint32_t kMagic = tagOf("OVEQ");
inline constexpr uint32_t kParameters = tagOf("PARM");
inline constexpr uint32_t kPresetTag = tagOf("PRST");
inline constexpr uint32_t kSlotsTag = tagOf("ABSL");
inline constexpr uint32_t kViewTag = tagOf("VIEW");
inline constexpr uint32_t kAnalyzerTag = tagOf("ANLZ");
inline constexpr uint32_t kVersion = 1;

// One stored parameter value.
struct Value {
  int32_t id = 0;
  double value = 0.0;  // plain
};

// Which preset is loaded.
struct PresetRef {
  int32_t kind = 0;  // 0 none, 1 factory preset, 2 user preset
  std::string name;  // UTF-8; a user preset's name relative to the preset folder
};

struct Slot {
  PresetRef ref;
  std::vector<Value> values;
};

// The A/B state: only the slot that is not shown is kept; the parameters hold the other.
struct Slots {
  bool showingB = false;
  Slot other;
};

// The editor view as stored.
struct View {
  int32_t width = 0;  // 0 when no size is stored
  int32_t height = 0;
  double warp = 0.0;      // frequency-axis warp, -1 to 1
  double dbRange = 12.0;  // graph dB range, 6 to 30
  bool notes = false;
  bool showAllRanges = false;
  bool panelTop = false;
  bool panelMini = false;
};

// The blob of the given setting; no ABSL chunk when slots is null. The view is sanitised,
// and VIEW, ANLZ and PRST are left out when they hold only defaults (kind 0 for PRST).
std::vector<uint8_t> write(const std::vector<Value>& values, const View& view, const PresetRef& ref,
                           const analyzer::Settings& settings, const Slots* slots);

// Reads a blob from the first size bytes of data (bytes after the blob are not looked at):
// its length on success, -1 on rejection, with no output touched. values receives the PARM
// entries; each other output is filled only when given, with its default when the blob
// holds no valid chunk for it (slots: nullopt).
int32_t read(const uint8_t* data, std::size_t size, std::vector<Value>& values, View* view,
             PresetRef* ref, analyzer::Settings* settings, std::optional<Slots>* slots);

}  // namespace orvane::state
