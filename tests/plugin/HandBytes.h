#pragma once
// Little-endian pieces of stored blobs, put together by hand rather than through the writer,
// so that tests can build files the writer would never make.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orvane::test {

using Bytes = std::vector<uint8_t>;

inline void u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void f64(Bytes& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
inline void text(Bytes& b, const std::string& s) {
  for (char c : s) b.push_back(static_cast<uint8_t>(c));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace orvane::test
