/*
 * Serialises an instance's setting into a 12-byte header and a run of tagged chunks, and parses
 * such bytes back. Writing first decides which optional chunks are needed, adds up the exact size,
 * then appends header and chunks in one pass. Reading walks the chunks by their stored lengths,
 * gathers results in locals and hands them over at the end. A bad header, broken chunk framing or
 * a missing, repeated or malformed parameter chunk rejects the blob, while unknown tags and
 * unusable optional chunks are passed over.
 */
#include "plugin/State.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "plugin/LittleEndian.h"

namespace orvane::state {

namespace {

// Magic, version and body length, four bytes each; the body length does not count these twelve
// bytes.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
// Seven four-byte fields and two doubles: 28 + 16.
constexpr std::size_t kViewBytes = 44;
constexpr std::size_t kAnalyzerBytes = 16;

void putI32(std::vector<uint8_t>& bytes, int32_t v) { putU32(bytes, static_cast<uint32_t>(v)); }
void putText(std::vector<uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(getU32(p)); }

void putValues(std::vector<uint8_t>& bytes, const std::vector<Value>& values) {
  putU32(bytes, static_cast<uint32_t>(values.size()));
  for (const Value& v : values) {
    putI32(bytes, v.id);
    putDouble(bytes, v.value);
  }
}

// A count-prefixed entry list filling exactly length bytes. The size check is done in 64 bits
// before anything is allocated: in 32 bits a huge count could wrap to match a short payload.
bool readParameters(const uint8_t* payload, std::size_t length, std::vector<Value>& values) {
  if (length < 4) return false;
  const uint64_t count = getU32(payload);
  // Two entries need exactly 4 + 2 * 12 = 28 bytes. A count of 0x40000000 times 12 is 3 * 2^32,
  // which in 32 bits would wrap to 0 and pass for a 4-byte payload. A count of 0 in 4 bytes is a
  // valid empty list.
  if (static_cast<uint64_t>(length) - 4 != kEntryBytes * count) return false;
  std::vector<Value> entries(static_cast<std::size_t>(count));
  const uint8_t* p = payload + 4;
  for (Value& v : entries) {
    v.id = getI32(p);
    v.value = getDouble(p + 4);
    // One NaN or infinity refuses the whole list; values keeps its old content, as entries is
    // moved into it only after the loop.
    if (!std::isfinite(v.value)) return false;
    p += kEntryBytes;
  }
  values = std::move(entries);
  return true;
}

// NaN and infinities become 0; finite values are clamped, so 1.5 gives 1.0.
double sanitisedWarp(double warp) {
  return std::isfinite(warp) ? std::min(std::max(warp, -1.0), 1.0) : 0.0;
}
// Written so that NaN fails the range test.
double sanitisedRange(double dbRange) { return dbRange >= 6.0 && dbRange <= 30.0 ? dbRange : 12.0; }

// freeze is not compared because the chunk does not carry it: settings that differ from the
// defaults in freeze alone write no ANLZ chunk.
bool isDefault(const analyzer::Settings& s) {
  const analyzer::Settings d;
  return s.speed == d.speed && s.tilt == d.tilt && s.range == d.range && s.pre == d.pre &&
         s.post == d.post && s.sidechain == d.sidechain && s.peakHold == d.peakHold;
}

// Accepts payloads of several lengths: each test admits the next group of fields, and fields
// beyond the end keep their defaults. The caller must ensure at least 8 bytes, as width and height
// are read unconditionally.
View readView(const uint8_t* p, std::size_t length) {
  View v;
  v.width = getI32(p);
  v.height = getI32(p + 4);
  if (length >= 16) v.warp = sanitisedWarp(getDouble(p + 8));
  if (length >= 24) {
    const uint32_t range = getU32(p + 16);  // unsigned: a negative range fails the test
    v.dbRange = range >= 6 && range <= 30 ? static_cast<double>(range) : 12.0;
    v.notes = getU32(p + 20) != 0;
  }
  if (length >= 28) v.showAllRanges = getU32(p + 24) != 0;
  if (length >= 32) v.panelTop = getU32(p + 28) != 0;
  // Replaces the whole-number range from offset 16. write stores both, so 7.5 arrives as 8 there
  // and as 7.5 here. An out-of-range double gives 12 even if the whole number was usable.
  if (length >= 40) v.dbRange = sanitisedRange(getDouble(p + 32));
  if (length >= 44) v.panelMini = getU32(p + 40) != 0;
  return v;
}

// Needs 16 bytes. An index out of range falls back to a fixed choice instead of failing, and flag
// bits above the lowest four are ignored: flags of 5 turn on pre and sidechain only.
analyzer::Settings readAnalyzer(const uint8_t* p) {
  analyzer::Settings s;
  const uint32_t speed = getU32(p);
  const uint32_t tilt = getU32(p + 4);
  const uint32_t range = getU32(p + 8);
  const uint32_t flags = getU32(p + 12) & 0xFF;
  s.speed = static_cast<uint8_t>(speed < 4 ? speed : 2);
  s.tilt = static_cast<uint8_t>(tilt < 5 ? tilt : 2);
  s.range = static_cast<uint8_t>(range < 3 ? range : 1);
  s.pre = (flags & 1) != 0;
  s.post = (flags & 2) != 0;
  s.sidechain = (flags & 4) != 0;
  s.peakHold = (flags & 8) != 0;
  s.freeze = false;
  return s;
}

}  // namespace

std::vector<uint8_t> write(const std::vector<Value>& values, const View& view, const PresetRef& ref,
                           const analyzer::Settings& settings, const Slots* slots) {
  const double warp = sanitisedWarp(view.warp);
  const double dbRange = sanitisedRange(view.dbRange);
  // A size counts only as a pair: 800 by 0 is stored as 0 by 0.
  const bool sized = view.width != 0 && view.height != 0;
  const bool writeView = sized || warp != 0.0 || dbRange != 12.0 || view.notes ||
                         view.showAllRanges || view.panelTop || view.panelMini;
  const bool writeAnalyzer = !isDefault(settings);
  const bool writePreset = ref.kind != 0;

  // Must match the appends below byte for byte, because the header's body length is taken from it.
  // Two parameters and nothing else give 12 + 8 + 4 + 24 = 48 bytes, with a body length of 36.
  std::size_t size = kHeaderBytes + kChunkHeaderBytes + 4 + kEntryBytes * values.size();
  if (writePreset) size += kChunkHeaderBytes + 4 + ref.name.size();
  if (slots) {
    size += kChunkHeaderBytes + 16 + slots->other.ref.name.size() +
            kEntryBytes * slots->other.values.size();
  }
  if (writeView) size += kChunkHeaderBytes + kViewBytes;
  if (writeAnalyzer) size += kChunkHeaderBytes + kAnalyzerBytes;

  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  putU32(bytes, kMagic);
  putU32(bytes, kVersion);
  putU32(bytes, static_cast<uint32_t>(size - kHeaderBytes));

  putU32(bytes, kParameters);
  putU32(bytes, static_cast<uint32_t>(4 + kEntryBytes * values.size()));
  putValues(bytes, values);

  if (writePreset) {
    putU32(bytes, kPresetTag);
    // The name has no length field of its own; read takes whatever follows the 4-byte kind.
    putU32(bytes, static_cast<uint32_t>(4 + ref.name.size()));
    putI32(bytes, ref.kind);
    putText(bytes, ref.name);
  }

  if (slots) {
    const Slot& other = slots->other;
    putU32(bytes, kSlotsTag);
    putU32(bytes,
           static_cast<uint32_t>(16 + other.ref.name.size() + kEntryBytes * other.values.size()));
    putU32(bytes, slots->showingB ? 1u : 0u);
    putU32(bytes, static_cast<uint32_t>(other.ref.kind));
    // Here the name needs an explicit length, since the value list follows it in the same chunk.
    putU32(bytes, static_cast<uint32_t>(other.ref.name.size()));
    putText(bytes, other.ref.name);
    putValues(bytes, other.values);
  }

  if (writeView) {
    putU32(bytes, kViewTag);
    putU32(bytes, static_cast<uint32_t>(kViewBytes));
    putI32(bytes, sized ? view.width : 0);
    putI32(bytes, sized ? view.height : 0);
    putDouble(bytes, warp);
    putI32(bytes, static_cast<int32_t>(std::lround(dbRange)));
    putU32(bytes, view.notes ? 1u : 0u);
    putU32(bytes, view.showAllRanges ? 1u : 0u);
    putU32(bytes, view.panelTop ? 1u : 0u);
    putDouble(bytes, dbRange);
    putU32(bytes, view.panelMini ? 1u : 0u);
  }

  if (writeAnalyzer) {
    putU32(bytes, kAnalyzerTag);
    putU32(bytes, static_cast<uint32_t>(kAnalyzerBytes));
    putU32(bytes, settings.speed);
    putU32(bytes, settings.tilt);
    putU32(bytes, settings.range);
    putU32(bytes, (settings.pre ? 1u : 0u) | (settings.post ? 2u : 0u) |
                      (settings.sidechain ? 4u : 0u) | (settings.peakHold ? 8u : 0u));
  }
  return bytes;
}

int32_t read(const uint8_t* data, std::size_t size, std::vector<Value>& values, View* view,
             PresetRef* ref, analyzer::Settings* settings, std::optional<Slots>* slots) {
  if (!data || size < kHeaderBytes) return -1;
  if (getU32(data) != kMagic || getU32(data + 4) != kVersion) return -1;
  const uint64_t body = getU32(data + 8);
  if (body > size - kHeaderBytes || body == 0) return -1;
  // The length is the result: a blob too long to report is refused.
  if (kHeaderBytes + body > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;

  // Everything is read into locals first; the outputs change only once the blob is accepted.
  bool haveParameters = false;
  std::vector<Value> parameters;
  View readViewValue;
  PresetRef readRef;
  analyzer::Settings readSettings;
  std::optional<Slots> readSlots;

  const uint8_t* chunk = data + kHeaderBytes;
  uint64_t remaining = body;
  // Each round consumes at least 8 bytes, so empty payloads cannot stall the loop. The chunks must
  // fill the body exactly: 1 to 7 bytes left over reject the blob.
  while (remaining != 0) {
    if (remaining < kChunkHeaderBytes) return -1;
    const uint32_t tag = getU32(chunk);
    const uint64_t p = getU32(chunk + 4);
    if (p > remaining - kChunkHeaderBytes) return -1;
    const uint8_t* payload = chunk + kChunkHeaderBytes;
    const std::size_t length = static_cast<std::size_t>(p);

    if (tag == kParameters) {
      if (haveParameters || !readParameters(payload, length, parameters)) return -1;
      haveParameters = true;
    } else if (tag == kPresetTag) {
      if (length >= 4) {
        const int32_t kind = getI32(payload);
        // Any other kind leaves readRef as it is. When an optional chunk is repeated, the last
        // usable one wins.
        if (kind == 1 || kind == 2) {
          readRef.kind = kind;
          readRef.name.assign(reinterpret_cast<const char*>(payload + 4), length - 4);
        }
      }
    } else if (tag == kSlotsTag) {
      if (length >= 12) {
        const uint32_t kind = getU32(payload + 4);
        const uint64_t nameLength = getU32(payload + 8);
        std::vector<Value> slotValues;
        // The name length is checked before it is subtracted, so the remainder cannot wrap. With a
        // 5-byte name and two values the chunk has 45 bytes, and readParameters gets 45 - 12 - 5 =
        // 28. A failure here drops only this chunk.
        if (kind <= 2 && nameLength <= length - 12 &&
            readParameters(payload + 12 + nameLength, length - 12 - nameLength, slotValues)) {
          Slots s;
          s.showingB = getU32(payload) != 0;
          s.other.ref.kind = static_cast<int32_t>(kind);
          s.other.ref.name.assign(reinterpret_cast<const char*>(payload + 12),
                                  static_cast<std::size_t>(nameLength));
          s.other.values = std::move(slotValues);
          readSlots = std::move(s);
        }
      }
    } else if (tag == kViewTag) {
      if (length >= 8) readViewValue = readView(payload, length);
    } else if (tag == kAnalyzerTag) {
      if (length >= kAnalyzerBytes) readSettings = readAnalyzer(payload);
    }

    chunk += kChunkHeaderBytes + length;
    remaining -= kChunkHeaderBytes + p;
  }
  if (!haveParameters) return -1;

  values = std::move(parameters);
  if (view) *view = readViewValue;
  if (ref) *ref = std::move(readRef);
  if (settings) *settings = readSettings;
  if (slots) *slots = std::move(readSlots);
  // Fits, because longer blobs were refused before parsing.
  return static_cast<int32_t>(kHeaderBytes + body);
}

}  // namespace orvane::state
