// The band readout's texts: the note of a frequency and the two lines for each band type.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/dsp/TestSupport.h"
#include "ui/panel/ReadoutText.h"

namespace {

using orvane::BandParams;
using orvane::BandType;
using orvane::test::band;
using orvane::text::noteText;
using orvane::text::readoutLines;

TEST(NoteText, NamesTheNearestNoteWithItsOctaveAndCents) {
  struct Case {
    double hz;
    const char* text;
  };
  const Case cases[] = {
      {440.0, "A4 + 0c"},
      {440.0 * std::pow(2.0, -30.0 / 1200.0), "A4 - 30c"},
      {1000.0, "B5 + 21c"},
      {261.6256, "C4 + 0c"},  // middle C
      {277.18, "C#4 + 0c"},
      {30000.0, "A#10 + 10c"},
      // A semitone and a cent that sit exactly half way round away from zero.
      {440.0 * std::pow(2.0, 0.5 / 12.0) * 1.0000001, "A#4 - 50c"},
      {440.0 * std::pow(2.0, 50.5 / 1200.0), "A#4 - 50c"},
      {440.0 * std::pow(2.0, -50.5 / 1200.0), "G#4 + 50c"},
      // Below C0 the octave goes negative and the name still comes from the table: 15 Hz is
      // 49 cents under B-1 (15.43 Hz).
      {15.0, "B-1 - 49c"},
      {16.3516, "C0 + 0c"},
      {8.1758, "C-1 + 0c"},
      {7.7169, "B-2 + 0c"},
      {1e-300, "F-1001 - 32c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(noteText(c.hz), c.text);
  }
}

TEST(NoteText, IsEmptyForAFrequencyThatIsNotFinitePositive) {
  for (double hz :
       {0.0, -0.0, -440.0, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(hz);
    EXPECT_EQ(noteText(hz), "");
  }
}

TEST(ReadoutLines, ShowEachValueOnlyWhereTheTypeUsesIt) {
  struct Case {
    BandParams band;
    const char* frequency;
    const char* values;
  };
  const Case cases[] = {
      {band(BandType::Bell, 440.0, 3.0, 0.71, 12), "440 Hz [A4 + 0c]", "+3.0 dB · Q 0.71"},
      {band(BandType::Bell, 1000.0, 0.0, 1.0, 12), "1.00 kHz [B5 + 21c]", "0.0 dB · Q 1.00"},
      {band(BandType::LowCut, 80.0, 6.0, 2.0, 24), "80.0 Hz [D#2 + 49c]", "24 dB/oct"},
      {band(BandType::HighCut, 15000.0, 0.0, 1.0, 30), "15.00 kHz [A#9 + 10c]", "30 dB/oct"},
      // A cut's slope is designed in steps of 6 up to 96.
      {band(BandType::HighCut, 15000.0, 0.0, 1.0, 96), "15.00 kHz [A#9 + 10c]", "96 dB/oct"},
      {band(BandType::LowShelf, 100.0, -4.5, 0.7, 6), "100 Hz [G2 + 35c]", "-4.5 dB · 6 dB/oct"},
      {band(BandType::LowShelf, 100.0, -4.5, 0.7, 12), "100 Hz [G2 + 35c]",
       "-4.5 dB · Q 0.70 · 12 dB/oct"},
      // Shelves go no steeper than 24.
      {band(BandType::HighShelf, 8000.0, 2.0, 1.0, 96), "8.00 kHz [B8 + 21c]",
       "+2.0 dB · Q 1.00 · 24 dB/oct"},
      {band(BandType::Tilt, 1000.0, 1.0, 1.0, 6), "1.00 kHz [B5 + 21c]", "+1.0 dB · 6 dB/oct"},
      {band(BandType::Tilt, 1000.0, 1.0, 1.0, 48), "1.00 kHz [B5 + 21c]",
       "+1.0 dB · Q 1.00 · 12 dB/oct"},
      {band(BandType::Notch, 60.0, 5.0, 8.0, 24), "60.0 Hz [B1 - 49c]", "Q 8.00"},
      {band(BandType::BandPass, 2500.0, 5.0, 0.5, 24), "2.50 kHz [D#7 + 8c]", "Q 0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const auto lines = readoutLines(c.band);
    EXPECT_EQ(lines[0], c.frequency);
    EXPECT_EQ(lines[1], c.values);
  }
}

}  // namespace
