#pragma once
// Steady biquads of several sections run as one cascade on both channels, in direct form I.
// Four kernels compute the same sums: plain, with fused multiply-adds where the processor
// has them (fewer operations, a shorter recursion), in 256-bit passes of two sections side
// by side where it also has AVX, and in 512-bit passes of four where it has AVX-512 (F, VL),
// to the bit the 256-bit passes' results. The choice is made once at load time. Gliding
// sections run as a cascade too, in plain sums only. Audio thread; nothing here allocates.

#include "dsp/Sections.h"

namespace orvane {

// One entry of a cascade: coefficients and the section's history
// (x1 A, x1 B, x2 A, x2 B, y1 A, y1 B, y2 A, y2 B).
struct ZeroLatencySection {
  const Biquad* coeffs = nullptr;
  double* state = nullptr;
};

// Biquads of several sections on both channels in one cascade, in place over n samples;
// runs split wherever a section's input history does not continue its predecessor's output
// history.
void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n);
// How wide the cascades' kernels may go; the narrow one is what older processors get.
enum class CascadeKernel { Narrow, Avx, Avx512 };
// The same with the kernel at most as wide as asked (it runs only where the processor has
// it).
void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n,
                 CascadeKernel widest);

// A section whose coefficients glide: each sample first adds step to them, except that the
// block's last sample sets them to target when `lands`. inputA and inputB, where set, receive
// the section's input of sample j at j·inputStride.
struct RampingSection {
  Biquad* coeffs = nullptr;
  const Biquad* step = nullptr;
  const Biquad* target = nullptr;
  bool lands = false;
  double* state = nullptr;
  double* inputA = nullptr;
  double* inputB = nullptr;
  int inputStride = 1;
};

// Gliding sections on both channels in one cascade, in place over n samples, each section's
// sums as `(b0·x + (b1·x1 + b2·x2 − a2·y2)) − a1·y1` without fused multiply-adds.
void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n);
// The same with the kernel at most as wide as asked (it runs only where the processor has it).
void runRampingSections(const RampingSection* entries, int count, double* a, double* b, int n,
                        CascadeKernel widest);

}  // namespace orvane
