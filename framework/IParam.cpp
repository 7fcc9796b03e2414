/*
 * Converts plug-in parameter values between plain units and positions in [0, 1], and turns them
 * into text. The typed initialisers prepare the display texts or function, then hand over to one
 * shared routine that sets range, stepping, shape, default and current value. Conversions go
 * through the shape, which reads the range back from the parameter, and through Constrain, which
 * gives a finite value within range.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace iplug {

double ShapeLinear::NormalizedToValue(double n, const IParam& p) const {
  return p.GetMin() + n * (p.GetMax() - p.GetMin());
}

double ShapeLinear::ValueToNormalized(double v, const IParam& p) const {
  const double span = p.GetMax() - p.GetMin();
  // An empty range, such as a list with a single text, gives position 0 instead of dividing by
  // zero.
  return span > 0.0 ? (v - p.GetMin()) / span : 0.0;
}

double ShapeExp::NormalizedToValue(double n, const IParam& p) const {
  // With min 20 and max 20000, position 0.5 gives 20 · 1000^0.5, about 632.5; equal steps in
  // position multiply the value by equal ratios.
  return p.GetMin() * std::pow(p.GetMax() / p.GetMin(), n);
}

double ShapeExp::ValueToNormalized(double v, const IParam& p) const {
  const double span = std::log(p.GetMax() / p.GetMin());
  return span > 0.0 ? std::log(v / p.GetMin()) / span : 0.0;
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}
IParam::~IParam() = default;

void IParam::Init(EParamType type, const char* name, double defaultValue, double minVal,
                  double maxVal, double step, bool stepped, const Shape& shape) {
  mType = type;
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
  // Swapped limits are put in order, as std::clamp requires.
  mMin = std::min(minVal, maxVal);
  mMax = std::max(minVal, maxVal);
  mStep = step;
  mStepped = stepped;
  // The caller's shape may be a temporary, so the parameter keeps its own copy.
  mShape = shape.Clone();
  mDefault = mMin;  // Constrain falls back on the default, so give it a valid one first
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitDouble(const char* name, double defaultValue, double minVal, double maxVal,
                        double step, const char*, int, const char*, const Shape& shape, EParamUnit,
                        DisplayFunc displayFunc) {
  mDisplayTexts.clear();
  mDisplayFunc = std::move(displayFunc);
  Init(kTypeDouble, name, defaultValue, minVal, maxVal, step, false, shape);
}

void IParam::InitBool(const char* name, bool defaultValue, const char*, int, const char*,
                      const char* offText, const char* onText) {
  mDisplayFunc = nullptr;
  mDisplayTexts = {{0.0, offText ? offText : ""}, {1.0, onText ? onText : ""}};
  Init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, true, ShapeLinear());
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts,
                      int, const char*) {
  mDisplayFunc = nullptr;
  mDisplayTexts.clear();
  double value = 0.0;
  for (const char* t : texts) mDisplayTexts.push_back({value++, t ? t : ""});
  // Three texts have values 0, 1 and 2, so max is 2; an empty list is handled apart because size()
  // - 1 would wrap around.
  const double maxVal = texts.size() > 0 ? static_cast<double>(texts.size() - 1) : 0.0;
  Init(kTypeEnum, name, defaultValue, 0.0, maxVal, 1.0, true, ShapeLinear());
}

double IParam::Constrain(double value) const {
  if (!std::isfinite(value)) return mDefault;
  // Steps count from min, not from zero. Clamping comes last because rounding can pass max: with
  // range 0 to 1 and step 0.4, 1.0 rounds to 1.2 and returns to 1.0.
  if (mStepped && mStep > 0.0) value = mMin + std::round((value - mMin) / mStep) * mStep;
  return std::clamp(value, mMin, mMax);
}

double IParam::ToNormalized(double value) const {
  const double n = mShape->ValueToNormalized(Constrain(value), *this);
  // std::clamp lets NaN through, so a shape's non-finite result is caught first.
  return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

double IParam::FromNormalized(double normalized) const {
  if (!std::isfinite(normalized)) return mDefault;
  // With four list texts, position 0.6 gives 1.8, which rounds to 2; converting back gives 2/3,
  // not 0.6.
  return Constrain(mShape->NormalizedToValue(std::clamp(normalized, 0.0, 1.0), *this));
}

const char* IParam::GetDisplayText(int index) const {
  return index >= 0 && index < NDisplayTexts() ? mDisplayTexts[index].text.c_str() : "";
}

double IParam::GetDisplayTextValue(int index) const {
  return index >= 0 && index < NDisplayTexts() ? mDisplayTexts[index].value : 0.0;
}

void IParam::GetDisplay(double value, std::string& text) const {
  if (mDisplayFunc) {
    // The function receives the value as passed in, not constrained.
    mDisplayFunc(value, text);
    return;
  }
  const double v = Constrain(value);
  for (const DisplayText& d : mDisplayTexts) {
    // Exact comparison works since list values and stepped results are both small whole numbers.
    if (d.value == v) {
      text = d.text;
      return;
    }
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  // A number too long for the buffer gives an empty text.
  text.assign(buf, r.ec == std::errc() ? r.ptr : buf);
}

}  // namespace iplug
