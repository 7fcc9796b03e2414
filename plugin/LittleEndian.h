#pragma once
// The stored formats' numbers: little-endian, written and read byte by byte, so that neither
// the state blob nor the preset blob depends on the machine's byte order.

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane::state {

inline void putU32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void putDouble(std::vector<uint8_t>& bytes, double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline double getDouble(const uint8_t* p) {
  const uint64_t u = static_cast<uint64_t>(getU32(p)) | static_cast<uint64_t>(getU32(p + 4)) << 32;
  double v = 0.0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace orvane::state
