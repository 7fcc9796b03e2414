#pragma once
// The band readout's two text lines and the musical note of a frequency.

#include <array>
#include <string>

#include "records/ParamRecords.h"

namespace orvane::text {

// The note nearest to frequency and the deviation from it, such as "A4 + 0c" or "C#3 - 12c"
// (A4 = 440 Hz; semitone and cents round halves away from zero). Empty for a frequency that is
// not a finite positive number.
std::string noteText(double frequency);

// The frequency line ("1.00 kHz [B5 + 21c]") and the values line: gain, Q and slope, each only
// where the band's type uses it, joined by " · ".
std::array<std::string, 2> readoutLines(const BandParams& band);

}  // namespace orvane::text
