#pragma once
// Replaces the global operator new of the test executable that includes this header (in one
// file only) with one that counts, so a test can show that code allocates nothing.

#include <atomic>
#include <cstdlib>
#include <new>

namespace orvane::test {
inline std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
  orvane::test::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
