// Once prepared, the analyser tick allocates nothing: neither our code (counted through
// operator new) nor FFTW inside the transform (its malloc and memalign calls are redirected
// here by the linker's --wrap, which works because the library is linked statically).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/Spectrum.h"
#include "tests/support/Noise.h"

namespace {
// Counts heap use by putting a counter in front of the C allocators and the global operator new,
// each of which then forwards the request. The tests read both counters, do some work and judge
// the difference, since the totals already include whatever ran before. One test proves that the
// counters move at all; the other relies on that when it demands a difference of zero over a run
// of analyser ticks.
std::atomic<long> gNews{0};
std::atomic<long> gMallocs{0};
}  // namespace

extern "C" {
// The linker binds each __real_ name to the original allocator. The wrappers must call these:
// plain malloc would be redirected back into the wrapper and recurse.
void* __real_malloc(std::size_t n);
void* __real_calloc(std::size_t n, std::size_t size);
void* __real_realloc(void* p, std::size_t n);
void* __real_memalign(std::size_t alignment, std::size_t n);
int __real_posix_memalign(void** p, std::size_t alignment, std::size_t n);
void* __real_aligned_alloc(std::size_t alignment, std::size_t n);

void* __wrap_malloc(std::size_t n) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(n);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, std::size_t n) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(p, n);
}
void* __wrap_memalign(std::size_t alignment, std::size_t n) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_memalign(alignment, n);
}
int __wrap_posix_memalign(void** p, std::size_t alignment, std::size_t n) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_posix_memalign(p, alignment, n);
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t n) {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  return __real_aligned_alloc(alignment, n);
}
}

void* operator new(std::size_t n) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here, so a zero-byte request asks
  // for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above came from malloc, so both forms of delete must give it back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orvane::analyzer {
namespace {

TEST(SpectrumRealTime, AllocationCountersSeeFftwAndOurs) {
  // The check is only worth something if the counters see both kinds of allocation.
  const long news = gNews.load(), mallocs = gMallocs.load();
  {
    RealFft fft;
    ASSERT_TRUE(fft.prepare(4096));
  }
  EXPECT_GT(gMallocs.load(), mallocs) << "FFTW's planner allocates, and must be seen";
  Spectrum s;
  s.prepare(48000.0);
  EXPECT_GT(gNews.load(), news);
}

TEST(SpectrumRealTime, TickPushAndLevelsAllocateNothing) {
  for (double rate : {48000.0, 96000.0, 192000.0}) {
    Spectrum s;
    s.prepare(rate);
    std::vector<double> f(600);
    // Log-spaced from 15 Hz to 15·2000 = 30000 Hz; at 48 kHz the top columns lie above fs/2.
    for (size_t i = 0; i < f.size(); ++i) f[i] = 15.0 * std::pow(2000.0, i / 599.0);
    Spectrum::Columns columns;
    s.columns(f.data(), static_cast<int>(f.size()), columns);
    std::vector<float> out(f.size()), samples(4096);
    test::Noise noise(5);

    // Read only after the vectors, prepare() and columns() have done their allocating; any earlier
    // and set-up would count against the tick.
    const long news = gNews.load(), mallocs = gMallocs.load();
    Settings settings;
    for (int tick = 0; tick < 60; ++tick) {
      for (float& x : samples) x = static_cast<float>(noise.bipolar());
      // The last five of each twenty ticks bring no audio. The largest push is 1200 + 54·40 = 3360
      // samples, within the 4096 available.
      if (tick % 20 < 15) s.push(samples.data(), 1200 + tick * 40);
      settings.peakHold = tick % 7 < 4;
      settings.speed = static_cast<uint8_t>(tick % 4);
      settings.tilt = static_cast<uint8_t>(tick % 5);
      settings.freeze = tick % 13 == 12;
      s.update(0.025 + 0.01 * (tick % 3), settings, tick % 5 != 4);
      s.levels(columns, settings, out, false);
      s.levels(columns, settings, out, true);
    }
    EXPECT_EQ(gNews.load() - news, 0) << rate;
    EXPECT_EQ(gMallocs.load() - mallocs, 0) << rate;
  }
}

}  // namespace
}  // namespace orvane::analyzer
