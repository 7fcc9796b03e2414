#pragma once
// Steady biquads of several sections run as one cascade on both channels, in direct form I.
// Three kernels compute the same sums: plain, with fused multiply-adds where the processor
// has them (fewer operations, a shorter recursion), and in 256-bit passes of two sections
// side by side where it also has AVX. The choice is made once at load time. Audio thread;
// nothing here allocates.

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
// The same with the 256-bit passes allowed or not (they run only where the processor has
// them); the narrow form is what older processors get.
void runSections(ZeroLatencySection* entries, int count, double* a, double* b, int n, bool wide);

}  // namespace orvane
