#pragma once
// A fixed ring of `Channels` parallel delay lines of `Size` samples sharing one write
// position: samples are addressed relative to it, so a delay is a negative offset. Nothing
// allocates.

#include <algorithm>
#include <cstdint>

namespace orvane {

template <int Channels, int Size>
class DelayRing {
 public:
  // Silence, position 0.
  void reset() {
    std::fill(&samples[0][0], &samples[0][0] + Channels * Size, 0.0);
    position = 0;
  }

  // Channel c, `offset` samples after the write position (before it when negative, down to
  // −Size).
  double& at(int c, int offset) { return samples[c][wrap(position + offset)]; }
  double at(int c, int offset) const { return samples[c][wrap(position + offset)]; }

  void advance(int n) { position = wrap(position + n); }

 private:
  static int wrap(int i) {
    if constexpr ((Size & (Size - 1)) == 0)
      return i & (Size - 1);
    else
      return (i % Size + Size) % Size;
  }

  double samples[Channels][Size] = {};
  int32_t position = 0;
};

}  // namespace orvane
