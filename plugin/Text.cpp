#include "plugin/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "framework/IParam.h"
#include "plugin/Params.h"

namespace orvane::text {

namespace {

// What printf writes into a 32-byte buffer for "%.<precision>f<suffix>", in the C locale,
// followed by the zero-sign rule: a sign in front of nothing but zeros is dropped, so that
// -0.04 dB reads "0.0 dB" rather than "-0.0 dB".
std::string number(double value, int precision, const char* suffix) {
  // Room for the widest fixed-point double; the result is then cut as printf would cut it.
  char wide[400];
  const auto r = std::to_chars(wide, wide + sizeof wide, value, std::chars_format::fixed,
                               precision);
  std::string text(wide, r.ec == std::errc() ? r.ptr : wide);
  text += suffix;
  constexpr std::size_t kBufferBytes = 32;
  if (text.size() > kBufferBytes - 1) text.resize(kBufferBytes - 1);

  if (!text.empty() && text[0] == '-') {
    const std::size_t end = std::min(text.find_first_of(" %:", 1), text.size());
    bool onlyZeros = true;
    for (std::size_t i = 1; i < end; ++i) onlyZeros = onlyZeros && (text[i] == '0' || text[i] == '.');
    if (onlyZeros) text.erase(0, 1);
  }
  return text;
}

}  // namespace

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

}  // namespace orvane::text
