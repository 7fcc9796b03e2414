#pragma once
// Both channels of one sample side by side; lane-wise IEEE arithmetic (a GCC vector type, so
// the compiler keeps each lane's operations in the written order).

namespace orvane {

typedef double SamplePair __attribute__((vector_size(16)));

}  // namespace orvane
