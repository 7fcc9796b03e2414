/*
 * Sends blocks of constant samples through a ring shared by an audio thread and an editor, so that
 * stored values can be worked out by hand. Each block takes two steps: capture returns how many
 * input frames fitted, and publish gets the output with that count. The written and read counters
 * decide how much room is left.
 */
#include "plugin/FrameRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orvane::analyzer::FrameRing;
using orvane::analyzer::kRingFrames;

struct Block {
  explicit Block(int n, double l = 0.5, double r = 0.25)
      : left(static_cast<size_t>(n), l), right(static_cast<size_t>(n), r) {}
  // The pointer array is a member, so the result is valid only while the Block lives.
  const double* const* channels() {
    ptr[0] = left.data();
    ptr[1] = right.data();
    return ptr;
  }
  std::vector<double> left, right;
  const double* ptr[2] = {};
};

// One block through the ring as the audio thread does it; returns the frames taken.
int captureBlock(FrameRing& ring, int n, bool sidechainPresent = true) {
  Block in(n), sc(n, 1.0, 0.0), out(n, -1.0, -0.5);
  const int count = ring.capture(in.channels(), sc.channels(), n);
  ring.publish(const_cast<double* const*>(out.channels()), count, sidechainPresent);
  return count;
}

TEST(FrameRing, CapturesOnlyWhileOpenAndNeverOverwritesUnreadFrames) {
  FrameRing ring;
  EXPECT_EQ(captureBlock(ring, 512), 0);
  EXPECT_EQ(ring.written.load(), 0u);
  EXPECT_TRUE(ring.frames.empty()) << "sized at the first opening only";

  ring.openForEditor();
  ASSERT_EQ(ring.frames.size(), kRingFrames);
  EXPECT_EQ(captureBlock(ring, 0), 0);
  EXPECT_EQ(captureBlock(ring, 1000), 1000);
  // Each value is the mean of left and right: (0.5 + 0.25) / 2 = 0.375 and (-1.0 - 0.5) / 2 =
  // -0.75.
  const orvane::analyzer::Frame& f = ring.frames[0];
  EXPECT_FLOAT_EQ(f.pre, 0.375f);
  EXPECT_FLOAT_EQ(f.post, -0.75f);
  EXPECT_FLOAT_EQ(f.sidechain, 0.5f);

  // Fill up to the last free frame, then a longer block takes only what is free.
  for (uint64_t left = kRingFrames - 1000; left > 4096; left -= 4096)
    EXPECT_EQ(captureBlock(ring, 4096), 4096);
  // Both counters run on without wrapping at the ring size, so their difference is the number of
  // unread frames. The loop leaves at most 4096 free, fewer than the 8192 asked for next.
  const uint64_t free = kRingFrames - (ring.written.load() - ring.read.load());
  EXPECT_EQ(captureBlock(ring, 8192), static_cast<int>(free));
  EXPECT_EQ(captureBlock(ring, 64), 0) << "a full ring captures nothing";
  ring.read.fetch_add(100);  // the editor reads
  EXPECT_EQ(captureBlock(ring, 64), 64);

  ring.close();
  EXPECT_EQ(captureBlock(ring, 64), 0);
  const auto* data = ring.frames.data();
  ring.openForEditor();
  EXPECT_EQ(ring.frames.data(), data) << "a second opening keeps the frames";
  EXPECT_EQ(ring.read.load(), ring.written.load()) << "unread frames are discarded";
}

TEST(FrameRing, SidechainIsClearedUnlessPresent) {
  FrameRing ring;
  ring.openForEditor();
  captureBlock(ring, 10, false);
  EXPECT_EQ(ring.frames[3].sidechain, 0.0f);
  Block in(10);
  EXPECT_EQ(ring.capture(in.channels(), nullptr, 10), 10);
  // The first block filled frames 0 to 9, so 13 is the fourth frame of this one.
  EXPECT_EQ(ring.frames[13].sidechain, 0.0f);
}

}  // namespace
