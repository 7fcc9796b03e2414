#pragma once
// Value texts of the parameters: the host's one string per plain value (such as "-6.0 dB"),
// the editor's display form, and the one parser of typed or host texts.
// Independent of the process locale: a host may set a locale with a decimal comma.

#include <array>
#include <cstddef>
#include <string>

namespace iplug {
class IParam;
}

namespace orvane::text {

enum class Unit : int { Plain = 0, Db = 1, Percent = 2, Hz = 3, Ms = 4, Ratio = 5 };

// The unit of parameter id's value.
Unit unitOf(int id);

// The host text of a plain value in the given unit ("∞:1" in UTF-8 for the top ratio).
std::string format(Unit unit, double value);

// The host text of a plain value of parameter id: reals by `format`, switches and lists by the
// text of the entry at the value rounded half away from zero (empty when there is none).
std::string paramText(int id, const iplug::IParam& param, double value);

// The editor's display form of a value, UTF-8.
struct Shown {
  std::string number;  // the value as shown
  std::string unit;    // shown beside the number; may be empty
  std::string edit;    // placed in a text entry when the user starts typing
};

Shown shownValue(Unit unit, double value);

// What printf writes into a 32-byte buffer for "%.<precision>f<suffix>" in the C locale, less
// the sign of a value that prints as minus zero: the editor's plain numbers.
std::string number(double value, int precision, const char* suffix = "");

// Reads a typed or host text (a number with an optional unit suffix, such as "2.5 kHz" or
// "-3 dB"; "∞" or "inf" for a ratio) and clamps it to [minimum, maximum]. Numbers are read
// as strtod reads them in the C locale. On failure, value is left unchanged.
bool parseValue(const char* text, Unit unit, double minimum, double maximum, double& value);

// The plain value of parameter id named by text: reals through `parseValue`, switches and
// lists by a whole, case-insensitive match of an entry's text. On failure, value is left
// unchanged.
bool paramFromText(int id, const iplug::IParam& param, const char* text, double& value);

// A host's UTF-16 text as UTF-8 for `paramFromText`: at most kHostTextUnits units, up to a zero
// unit; U+221E becomes "∞", other units outside ASCII become '?'. Every unit may take three
// bytes, so the result has room for all of them and its zero (a null text gives "").
constexpr std::size_t kHostTextUnits = 128;
using NarrowedText = std::array<char, 3 * kHostTextUnits + 1>;
NarrowedText narrowHostText(const char16_t* text);

}  // namespace orvane::text
