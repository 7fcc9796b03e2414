#pragma once
// The analyser frames between the audio thread (the one writer of `written`) and the editor
// (the one writer of `read`). Capture runs only while `open`, never overwrites unread frames,
// and publishes a block's frames only after they are complete.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace orvane::analyzer {

// One captured instant: the mono mix of the input, the output and the sidechain.
struct Frame {
  float pre = 0.0f;
  float post = 0.0f;
  float sidechain = 0.0f;
};

inline constexpr uint64_t kRingFrames = 65536;

struct FrameRing {
  // Called by the editor's opening on the main thread: sized once, never freed while the
  // plug-in lives, so a block that began before a close still writes into valid memory.
  void openForEditor() {
    if (frames.empty()) frames.assign(kRingFrames, Frame{});
    read.store(written.load(std::memory_order_acquire), std::memory_order_release);
    open.store(true, std::memory_order_release);
  }
  void close() { open.store(false, std::memory_order_release); }

  // Audio thread, before processing: fills pre and sidechain of as many free frames as the
  // block has samples; returns how many were taken (0 while closed).
  int capture(const double* const* inputs, const double* const* sidechain, int n) {
    if (!open.load(std::memory_order_acquire) || frames.empty() || n <= 0) return 0;
    const uint64_t w = written.load(std::memory_order_relaxed);
    const uint64_t free = kRingFrames - (w - read.load(std::memory_order_acquire));
    const int count = static_cast<int>(std::min<uint64_t>(free, static_cast<uint64_t>(n)));
    for (int i = 0; i < count; ++i) {
      Frame& f = frames[(w + static_cast<uint64_t>(i)) % kRingFrames];
      f.pre = static_cast<float>((inputs[0][i] + inputs[1][i]) * 0.5);
      f.post = 0.0f;
      f.sidechain =
          sidechain ? static_cast<float>((sidechain[0][i] + sidechain[1][i]) * 0.5) : 0.0f;
    }
    return count;
  }

  // Audio thread, after processing: completes and publishes the captured frames.
  void publish(const double* const* outputs, int count, bool sidechainPresent) {
    if (count <= 0) return;
    const uint64_t w = written.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
      Frame& f = frames[(w + static_cast<uint64_t>(i)) % kRingFrames];
      f.post = static_cast<float>((outputs[0][i] + outputs[1][i]) * 0.5);
      if (!sidechainPresent) f.sidechain = 0.0f;
    }
    written.store(w + static_cast<uint64_t>(count), std::memory_order_release);
  }

  std::vector<Frame> frames;
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> read{0};
  std::atomic<bool> open{false};
};

}  // namespace orvane::analyzer
