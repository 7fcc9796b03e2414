/*
 * Formats a band's frequency, gain, Q and slope as two readout lines. readoutLines asks noteText
 * for the bracketed note and uses append to put separators only between values that are present.
 */
#include "ui/panel/ReadoutText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dsp/BandPrototypes.h"
#include "plugin/Text.h"
#include "ui/BandTraits.h"

namespace orvane::text {
namespace {

const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

void append(std::string& line, const std::string& item) {
  if (!line.empty()) line += " \xC2\xB7 ";
  line += item;
}

}  // namespace

std::string noteText(double frequency) {
  if (!std::isfinite(frequency) || frequency <= 0.0) return std::string();
  const double x = 12.0 * std::log2(frequency / 440.0);
  const long n = std::lround(x);
  // The remainder after rounding to the nearest semitone is at most half a semitone, so cents run
  // from -50 to 50.
  const long cents = std::lround((x - double(n)) * 100.0);
  // Semitones above C0; floor and a non-negative remainder keep notes below C0 in the table.
  const long fromC0 = n + 57;
  // C++ division truncates towards zero, so negative values need their own branch: fromC0 = -1
  // gives octave -(12 / 12) = -1 and index 11, which is B-1.
  const long octave = fromC0 >= 0 ? fromC0 / 12 : -((11 - fromC0) / 12);
  const long index = fromC0 - 12 * octave;
  // Octaves of finite doubles stay within four digits; the room is for the compiler.
  char text[48];
  std::snprintf(text, sizeof text, "%s%ld %c %ldc", kNames[index], octave, cents < 0 ? '-' : '+',
                std::labs(cents));
  return text;
}

std::array<std::string, 2> readoutLines(const BandParams& band) {
  const Shown f = shownValue(Unit::Hz, band.freq);
  std::string frequency = f.number + " " + f.unit;
  const std::string note = noteText(band.freq);
  if (!note.empty()) frequency += " [" + note + "]";

  std::string values;
  if (isGainType(band.type)) append(values, shownValue(Unit::Db, band.gain).number + " dB");
  if (ui::hasQ(band)) append(values, "Q " + shownValue(Unit::Plain, band.q).number);
  // A designSlope of 0 leaves the slope out.
  const int slope = designSlope(band);
  if (slope != 0) append(values, std::to_string(slope) + " dB/oct");
  return {frequency, values};
}

}  // namespace orvane::text
