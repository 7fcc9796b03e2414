#pragma once
// FNV-1a over every byte fed to it: pins a signal path's output and state bit for bit, so a
// change meant to be only faster shows the first bit it alters.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orvane::test {

struct Fnv1a {
  uint64_t h = 0xcbf29ce484222325ull;

  void add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  // One value's bytes, as its own type holds them.
  template <typename T>
  void add(T v) {
    static_assert(std::is_arithmetic_v<T>, "hash numbers by their bytes");
    add(&v, sizeof v);
  }
};

}  // namespace orvane::test
