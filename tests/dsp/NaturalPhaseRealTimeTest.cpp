// The natural-phase engine on the audio thread: neither `process` (with redesigns and
// cross-fades in every placement mode) nor `prepare` and `reset` allocate. The C allocation
// functions are counted as well as operator new, so nothing below the engine escapes.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "dsp/NaturalPhaseEngine.h"
#include "TestSupport.h"

namespace {
// Constant-initialized, so allocations made before main already find a valid counter. Relaxed
// increments suffice because only the total matters.
std::atomic<long> gAllocations{0};
}

extern "C" {
// The replacements below forward to these glibc entry points; calling malloc by its public name
// from inside them would recurse.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
// Counts one per call, even if the block is resized in place. free is not replaced, since all
// these blocks still come from glibc's own heap.
void* realloc(void* p, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
// Failure is reported through the return value, and *out is written only on success.
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, n);
}
}

// Goes through the counting malloc, so one new adds exactly one. A zero size becomes 1 because
// malloc(0) may return null, which new must not do.
void* operator new(std::size_t n) {
  if (void* p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }

namespace orvane {
namespace {

BandParams band(int type, double freq, double gain, int placement) {
  return test::band(type, freq, gain, 0.9, 24, placement);
}

// Guards against a zero count that only means the hooks are not linked in. The three expected are
// the vector object, its 100 doubles and the malloc of 16 bytes.
TEST(NaturalPhaseRealTime, TheCountersSeeAllocations) {
  const long before = gAllocations.load();
  auto v = std::make_unique<std::vector<double>>(100);
  void* p = std::malloc(16);
  std::free(p);
  EXPECT_GE(gAllocations.load() - before, 3);
}

TEST(NaturalPhaseRealTime, PrepareResetProcessAndRedesignsAllocateNothing) {
  auto engine = std::make_unique<NaturalPhaseEngine>();
  BandParams bands[kBandCount];
  std::vector<double> left(256), right(256);
  const int placements[][2] = {{Placement::Stereo, Placement::Stereo},
                               {Placement::Left, Placement::Right},
                               {Placement::Mid, Placement::Side},
                               {Placement::Left, Placement::Mid}};
  double sink = 0.0;

  // Taken after the engine and buffers exist, so their storage is excluded while prepare is
  // counted.
  const long before = gAllocations.load();
  // Rates go up and then down on one engine, so switching to a larger or smaller rate class is
  // covered too.
  for (double fs : {48000.0, 192000.0, 96000.0, 44100.0}) {
    engine->prepare(fs);
    for (int round = 0; round < 8; ++round) {
      // Eight rounds visit each placement pair twice. The Bell frequency differs in every round,
      // which forces a redesign even when a pair returns.
      const int* p = placements[round % 4];
      bands[0] = band(BandType::Bell, 1000.0 + 100 * round, 6.0, p[0]);
      bands[3] = band(BandType::HighCut, 9000.0, 0.0, p[1]);
      bands[5] = band(BandType::LowShelf, 150.0, -4.0 + round, Placement::Stereo);
      // Two intervals per setting: a full paced design and its cross-fade.
      for (int done = 0; done < 2 * engine->interval(); done += 256) {
        for (int i = 0; i < 256; ++i) left[i] = right[i] = std::sin(0.05 * (done + i));
        // Blocks are whole, so the last may overshoot: at 48 kHz two intervals are 960 samples,
        // run as four blocks or 1024 samples.
        engine->process(bands, left.data(), right.data(), 256);
        sink += left[255] + right[128];
      }
    }
    // A reset makes the next call design completely at its first sample, so this covers the
    // immediate design as well as the paced one.
    engine->reset();
    engine->process(bands, left.data(), right.data(), 256);
  }
  // Read before the assertions, so nothing they allocate can enter the difference.
  const long after = gAllocations.load();
  EXPECT_EQ(after - before, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace orvane
