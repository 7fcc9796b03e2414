/*
 * Defines each host parameter's name, range and default, and converts band records back into
 * parameter values. initParam handles the global ids itself and splits a band id into band and
 * field for initBand. Defaults come from default-constructed Params records, so parameters and
 * records start out equal. List parameters hold an index, which makes the order of their texts
 * part of the stored setting.
 */
#include "plugin/Params.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/IParam.h"
#include "plugin/Text.h"

namespace orvane {

namespace {

// Indexed by BandField, so the order must follow that enum.
const char* const kNames[kBandFieldCount] = {
    "Active",   "Type",      "Frequency", "Gain",  "Q",      "Slope",   "Placement",
    "Dynamics", "Threshold", "Range",     "Ratio", "Attack", "Release", "Sidechain",
};

// The Slope default is given as a list index; it is the index of BandParams' default slope.
constexpr int kDefaultSlopeIndex = 1;
// Stops the build if the default slope in the record and the list index drift apart.
static_assert(kSlopesDbPerOct[kDefaultSlopeIndex] == BandParams{}.slope);

// Sets up a continuous parameter with a step of 0.001. The formatter captures the id by value
// because it is called after this function has returned; the id selects the unit of the text.
void initReal(iplug::IParam& param, int id, const char* name, double defaultValue, double minimum,
              double maximum, const iplug::Shape& shape) {
  param.InitDouble(name, defaultValue, minimum, maximum, 0.001, "", iplug::IParam::kFlagsNone, "",
                   shape, iplug::IParam::kUnitCustom, [id](double value, std::string& text) {
                     text = text::format(text::unitOf(id), value);
                   });
}

void initSwitch(iplug::IParam& param, const char* name, bool defaultValue) {
  param.InitBool(name, defaultValue, "", iplug::IParam::kFlagsNone, "", "Off", "On");
}

void initBand(iplug::IParam& param, int id, int b, int k, const BandParams& d) {
  // Bands count from 0 in the code and from 1 in the names: b = 0, k = 3 gives "Band 1 Gain".
  const std::string name = "Band " + std::to_string(b + 1) + " " + kNames[k];
  // Points into name, so it is valid only until this function returns.
  const char* n = name.c_str();
  const iplug::ShapeLinear linear;
  const iplug::ShapeExp exponential;
  switch (k) {
    case BandField::Active:
      initSwitch(param, n, d.active);
      break;
    case BandField::Type:
      // The position in this list is the number kept in BandParams::type; inserting a text in the
      // middle would change the meaning of saved settings.
      param.InitEnum(
          n, d.type,
          {"Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt"},
          iplug::IParam::kFlagsNone, "");
      break;
    case BandField::Frequency:
      // The ranges with the exponential shape start above zero, as a logarithmic scale requires;
      // gain, threshold and range reach zero or below and stay linear.
      initReal(param, id, n, d.freq, 15.0, 30000.0, exponential);
      break;
    case BandField::Gain:
      initReal(param, id, n, d.gain, -30.0, 30.0, linear);
      break;
    case BandField::Q:
      initReal(param, id, n, d.q, 0.025, 40.0, exponential);
      break;
    case BandField::Slope:
      // The default is an index here, not a slope in dB. slopeOf looks the chosen index up in
      // kSlopesDbPerOct, so the texts must follow that table's order.
      param.InitEnum(n, kDefaultSlopeIndex,
                     {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "30 dB/oct", "36 dB/oct",
                      "48 dB/oct", "72 dB/oct", "96 dB/oct"},
                     iplug::IParam::kFlagsNone, "");
      break;
    case BandField::Placement:
      param.InitEnum(n, d.placement, {"Stereo", "Left", "Right", "Mid", "Side"},
                     iplug::IParam::kFlagsNone, "");
      break;
    case BandField::Dynamics:
      initSwitch(param, n, d.dynamics);
      break;
    case BandField::Threshold:
      initReal(param, id, n, d.threshold, -60.0, 0.0, linear);
      break;
    case BandField::Range:
      initReal(param, id, n, d.range, -30.0, 30.0, linear);
      break;
    case BandField::Ratio:
      initReal(param, id, n, d.ratio, 1.0, 100.0, exponential);
      break;
    case BandField::Attack:
      initReal(param, id, n, d.attack, 0.1, 500.0, exponential);
      break;
    case BandField::Release:
      initReal(param, id, n, d.release, 1.0, 5000.0, exponential);
      break;
    case BandField::Sidechain:
      param.InitEnum(n, d.sidechain, {"Band Input", "External"}, iplug::IParam::kFlagsNone, "");
      break;
    default:
      break;
  }
}

}  // namespace

void initParam(int id, iplug::IParam& param) {
  // A fresh record supplies the defaults for the global parameters and for the band passed to
  // initBand.
  const Params d;
  const iplug::ShapeLinear linear;
  switch (id) {
    case ParamIndex::OutputGain:
      initReal(param, id, "Output Gain", d.outputGain, -30.0, 30.0, linear);
      return;
    case ParamIndex::AutoGain:
      initSwitch(param, "Auto Gain", d.autoGain);
      return;
    case ParamIndex::Bypass:
      initSwitch(param, "Bypass", d.bypass);
      return;
    case ParamIndex::PhaseMode:
      param.InitEnum("Phase Mode", d.phaseMode, {"Zero Latency", "Natural Phase"},
                     iplug::IParam::kFlagsNone, "");
      return;
    case ParamIndex::Wet:
      initReal(param, id, "Wet", d.wet, 0.0, 100.0, linear);
      return;
    case ParamIndex::GainScale:
      initReal(param, id, "Gain Scale", d.gainScale, 0.0, 200.0, linear);
      return;
    default: {
      // Ids outside the band block, negative ones included, leave the parameter untouched. It also
      // keeps the index into d.bands in range.
      if (id < ParamIndex::FirstBand || id >= ParamIndex::GainScale) return;
      // Band ids run field by field within each band: id 50 is 45 past FirstBand, so b = 3 and k =
      // 3, which is "Band 4 Gain".
      const int b = (id - ParamIndex::FirstBand) / kBandFieldCount;
      const int k = (id - ParamIndex::FirstBand) % kBandFieldCount;
      initBand(param, id, b, k, d.bands[b]);
      return;
    }
  }
}

// Searches the whole table, so a slope that is not in it still gets an index, and one beyond
// either end gets the nearest entry.
int32_t slopeIndexOf(int32_t slopeDbPerOct) {
  int32_t best = 0;
  for (int32_t i = 1; i < kSlopeCount; ++i) {
    // In 64 bits: the distance from an extreme int32 slope overflows 32 bits.
    const int64_t distance = std::llabs(int64_t{slopeDbPerOct} - kSlopesDbPerOct[i]);
    // The strict comparison settles ties: a slope of 9 is 3 away from both 6 and 12 and keeps
    // index 0.
    if (distance < std::llabs(int64_t{slopeDbPerOct} - kSlopesDbPerOct[best])) best = i;
  }
  return best;
}

// The reverse of bandFrom, except that the band's gainScale has no parameter and is dropped. A
// gain that was already scaled would be written as it stands.
std::vector<std::pair<int32_t, double>> valuesOf(const BandParams& band, int b) {
  // 1.0 and 0.0 lie on either side of the 0.5 threshold in switchOf.
  const auto flag = [](bool on) { return on ? 1.0 : 0.0; };
  return {
      {paramOf(b, BandField::Active), flag(band.active)},
      {paramOf(b, BandField::Type), static_cast<double>(band.type)},
      {paramOf(b, BandField::Frequency), band.freq},
      {paramOf(b, BandField::Gain), band.gain},
      {paramOf(b, BandField::Q), band.q},
      {paramOf(b, BandField::Slope), static_cast<double>(slopeIndexOf(band.slope))},
      {paramOf(b, BandField::Placement), static_cast<double>(band.placement)},
      {paramOf(b, BandField::Dynamics), flag(band.dynamics)},
      {paramOf(b, BandField::Threshold), band.threshold},
      {paramOf(b, BandField::Range), band.range},
      {paramOf(b, BandField::Ratio), band.ratio},
      {paramOf(b, BandField::Attack), band.attack},
      {paramOf(b, BandField::Release), band.release},
      {paramOf(b, BandField::Sidechain), static_cast<double>(band.sidechain)},
  };
}

}  // namespace orvane
