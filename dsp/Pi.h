#pragma once
// π for the signal path, the editor and their tests: one definition instead of one per file.

namespace orvane {

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace orvane
