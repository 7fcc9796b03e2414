#include "plugin/Text.h"

#include <locale.h>  // newlocale: a C locale object, never the process locale
#include <stdlib.h>  // strtod_l

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "framework/IParam.h"
#include "plugin/Params.h"

namespace orvane::text {

namespace {

// What printf writes for "%.<precision>f" in the C locale ("nan", "-inf" included).
std::string printed(double value, int precision) {
  // Room for the widest fixed-point double.
  char wide[400];
  const auto r =
      std::to_chars(wide, wide + sizeof wide, value, std::chars_format::fixed, precision);
  return std::string(wide, r.ec == std::errc() ? r.ptr : wide);
}

// "%.1f" below 99.95, "%.0f" from there on: the editor's plain number of Hz and ms.
std::string tenths(double value) { return printed(value, value < 99.95 ? 1 : 0); }

// White space and case as the C locale has them, whatever the process locale says.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Made once and never freed; glibc hands out its static C locale object for it.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// strtod in the C locale: decimal, exponent and hexadecimal forms, "inf", "infinity" and
// "nan", a leading sign; end is where the number stopped (text when nothing was read).
double readNumber(const char* text, const char*& end) {
  end = text;
  const locale_t c = cLocale();
  if (c == static_cast<locale_t>(nullptr)) return 0.0;
  const int savedErrno = errno;  // an overflow to ±inf is not a failure here
  char* stop = nullptr;
  const double v = strtod_l(text, &stop, c);
  errno = savedErrno;
  end = stop ? stop : text;
  return v;
}

const char kInfinitySign[] = "\xE2\x88\x9E";

bool sameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

}  // namespace

// A sign in front of nothing but zeros is dropped, so that -0.04 dB reads "0.0 dB" rather than
// "-0.0 dB".
std::string number(double value, int precision, const char* suffix) {
  std::string text = printed(value, precision);
  text += suffix;
  constexpr std::size_t kBufferBytes = 32;
  if (text.size() > kBufferBytes - 1) text.resize(kBufferBytes - 1);

  if (!text.empty() && text[0] == '-') {
    const std::size_t end = std::min(text.find_first_of(" %:", 1), text.size());
    bool onlyZeros = true;
    for (std::size_t i = 1; i < end; ++i)
      onlyZeros = onlyZeros && (text[i] == '0' || text[i] == '.');
    if (onlyZeros) text.erase(0, 1);
  }
  return text;
}

Unit unitOf(int id) {
  if (id == ParamIndex::OutputGain) return Unit::Db;
  if (id == ParamIndex::Wet || id == ParamIndex::GainScale) return Unit::Percent;
  if (id < ParamIndex::FirstBand) return Unit::Plain;
  switch ((id - ParamIndex::FirstBand) % kBandFieldCount) {
    case BandField::Frequency:
      return Unit::Hz;
    case BandField::Gain:
    case BandField::Threshold:
    case BandField::Range:
      return Unit::Db;
    case BandField::Ratio:
      return Unit::Ratio;
    case BandField::Attack:
    case BandField::Release:
      return Unit::Ms;
    default:
      return Unit::Plain;
  }
}

std::string format(Unit unit, double value) {
  // Written so that NaN fails `value < 99.95` (whole numbers for Hz and ms) and also fails
  // `value >= 99.95` (no infinity sign for a ratio).
  switch (unit) {
    case Unit::Db:
      return number(value, 1, " dB");
    case Unit::Percent:
      return number(value, 0, " %");
    case Unit::Hz:
      return value < 99.95 ? number(value, 1, "") : number(value, 0, "");
    case Unit::Ms:
      return value < 99.95 ? number(value, 1, " ms") : number(value, 0, " ms");
    case Unit::Ratio:
      return value >= 99.95 ? std::string("\xE2\x88\x9E:1") : number(value, 1, ":1");
    case Unit::Plain:
    default:
      return number(value, 2, "");
  }
}

std::string paramText(int id, const iplug::IParam& param, double value) {
  if (param.Type() == iplug::IParam::kTypeDouble) return format(unitOf(id), value);
  const double rounded = std::round(value);
  for (int i = 0; i < param.NDisplayTexts(); ++i) {
    if (param.GetDisplayTextValue(i) == rounded) return param.GetDisplayText(i);
  }
  return std::string();
}

Shown shownValue(Unit unit, double value) {
  switch (unit) {
    case Unit::Db: {
      if (std::abs(value) < 0.05) return {"0.0", "dB", "0.0"};
      std::string n = printed(value, 1);
      if (n.empty() || n[0] != '-') n.insert(0, 1, '+');
      return {n, "dB", n};
    }
    case Unit::Hz:
      if (value >= 999.5) return {printed(value / 1000.0, 2), "kHz", tenths(value)};
      return {tenths(value), "Hz", tenths(value)};
    case Unit::Ms:
      return {tenths(value), "ms", tenths(value)};
    case Unit::Ratio:
      if (value >= 99.95) return {kInfinitySign, ":1", "inf"};
      return {printed(value, 1), ":1", printed(value, 1)};
    case Unit::Plain:
    case Unit::Percent:
    default:
      return {printed(value, 2), "", printed(value, 2)};
  }
}

bool parseValue(const char* text, Unit unit, double minimum, double maximum, double& value) {
  if (!text) return false;
  while (isSpace(*text)) ++text;

  double v = 0.0;
  const char* rest = text;
  // Byte by byte: the text may end before three bytes.
  if (unit == Unit::Ratio && text[0] == kInfinitySign[0] && text[1] == kInfinitySign[1] &&
      text[2] == kInfinitySign[2]) {
    v = std::numeric_limits<double>::infinity();
    rest = text + 3;
  } else {
    v = readNumber(text, rest);
    if (rest == text || std::isnan(v)) return false;
  }

  // The longest accepted suffix has three characters; anything longer fails early.
  char suffix[4] = {};
  std::size_t n = 0;
  for (; *rest; ++rest) {
    if (isSpace(*rest)) continue;
    if (n == 3) return false;
    suffix[n++] = lower(*rest);
  }
  const std::string_view s(suffix, n);

  double factor = 1.0;
  bool accepted = false;
  switch (unit) {
    case Unit::Db:
      accepted = s.empty() || s == "db";
      break;
    case Unit::Percent:
      accepted = s.empty() || s == "%";
      break;
    case Unit::Hz:
      accepted = s.empty() || s == "hz";
      if (s == "k" || s == "khz") {
        accepted = true;
        factor = 1000.0;
      }
      break;
    case Unit::Ms:
      accepted = s.empty() || s == "ms";
      break;
    case Unit::Ratio:
      accepted = s.empty() || s == ":1";
      break;
    case Unit::Plain:
    default:
      accepted = s.empty();
      break;
  }
  if (!accepted) return false;
  if (unit != Unit::Ratio && std::isinf(v)) return false;

  value = std::max(std::min(v * factor, maximum), minimum);
  return true;
}

bool paramFromText(int id, const iplug::IParam& param, const char* text, double& value) {
  if (!text) return false;
  while (*text == ' ') ++text;

  if (param.Type() == iplug::IParam::kTypeDouble) {
    double v = 0.0;
    if (!parseValue(text, unitOf(id), param.GetMin(), param.GetMax(), v)) return false;
    value = std::max(std::min(v, param.GetMax()), param.GetMin());
    return true;
  }
  for (int i = 0; i < param.NDisplayTexts(); ++i) {
    if (sameIgnoringCase(text, param.GetDisplayText(i))) {
      value = param.GetDisplayTextValue(i);
      return true;
    }
  }
  return false;
}

NarrowedText narrowHostText(const char16_t* text) {
  NarrowedText out{};
  if (!text) return out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < kHostTextUnits && text[i] != 0; ++i) {
    if (text[i] == 0x221E) {
      for (int b = 0; b < 3; ++b) out[n++] = kInfinitySign[b];
    } else {
      out[n++] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
  }
  out[n] = 0;
  return out;
}

}  // namespace orvane::text
