/*
 * Gives code outside the audio path its parameter access and turns setting changes into host edit
 * gestures. DelegateAccess forwards to the framework's parameters, while BandEdits builds on the
 * ParamAccess interface, filtering out values that would change nothing before it writes. Both
 * tolerate a null target: reads give 0 and writes do nothing.
 */
#include "plugin/ParamAccess.h"

#include <cmath>

#include "framework/IEditorDelegate.h"

namespace orvane::ui {

namespace {
// The one check of delegate and id that the DelegateAccess methods rely on; a null result selects
// their fallback.
const iplug::IParam* paramAt(const iplug::IEditorDelegate* delegate, int id) {
  return delegate && id >= 0 && id < ParamIndex::Count ? delegate->GetParam(id) : nullptr;
}
}  // namespace

double DelegateAccess::value(int id) const {
  const iplug::IParam* p = paramAt(delegate, id);
  return p ? p->Value() : 0.0;
}

double DelegateAccess::defaultOf(int id) const {
  const iplug::IParam* p = paramAt(delegate, id);
  return p ? p->GetDefault() : 0.0;
}

// Without a parameter the value comes back unchanged, unlike the other conversions, which give 0.
double DelegateAccess::constrain(int id, double v) const {
  const iplug::IParam* p = paramAt(delegate, id);
  return p ? p->Constrain(v) : v;
}

double DelegateAccess::toNormalized(int id, double v) const {
  const iplug::IParam* p = paramAt(delegate, id);
  return p ? p->ToNormalized(v) : 0.0;
}

double DelegateAccess::fromNormalized(int id, double normalized) const {
  const iplug::IParam* p = paramAt(delegate, id);
  return p ? p->FromNormalized(normalized) : 0.0;
}

void DelegateAccess::begin(int id) {
  if (paramAt(delegate, id)) delegate->BeginInformHostOfParamChangeFromUI(id);
}

void DelegateAccess::send(int id, double normalized) {
  if (paramAt(delegate, id)) delegate->SendParameterValueFromUI(id, normalized);
}

void DelegateAccess::end(int id) {
  if (paramAt(delegate, id)) delegate->EndInformHostOfParamChangeFromUI(id);
}

bool differs(const ParamAccess& access, int id, double value, double reference, double tolerance) {
  // The negated test also returns false when the difference is NaN.
  if (!(std::fabs(value - reference) > tolerance)) return false;
  // Two plain values that land on the same 32-bit float are one setting, even when they lie
  // further apart than the tolerance.
  return static_cast<float>(access.toNormalized(id, value)) !=
         static_cast<float>(access.toNormalized(id, reference));
}

// Sends every pair without checking for a change; set does that filtering first.
void BandEdits::write(const Pairs& pairs) {
  if (!access) return;
  for (const auto& [id, v] : pairs) access->begin(id);
  for (const auto& [id, v] : pairs) access->send(id, access->toNormalized(id, v));
  for (const auto& [id, v] : pairs) access->end(id);
}

bool BandEdits::set(const Pairs& pairs) {
  if (!access) return false;
  Pairs kept;
  for (const auto& pair : pairs) {
    const double current = access->value(pair.first);
    // NaN on either side compares unequal, so it counts as a change.
    if (pair.second == current) continue;
    // A request outside the allowed values changes nothing if its constrained form is already
    // held.
    if (access->constrain(pair.first, pair.second) == current) continue;
    // What the parameter would hold after the host's normalised round trip: a preset value
    // such as 4000 Hz comes back as 4000.0000000000009 and must not count as a change.
    if (access->fromNormalized(pair.first, access->toNormalized(pair.first, pair.second)) ==
        current)
      continue;
    kept.push_back(pair);
  }
  // An empty list opens no gesture.
  write(kept);
  return !kept.empty();
}

bool BandEdits::setInScope(const std::vector<double>& values) {
  Pairs pairs;
  // A list shorter than the parameter count sets just the ids it has.
  for (int id = 0; id < ParamIndex::Count && id < static_cast<int>(values.size()); ++id) {
    if (id != ParamIndex::Bypass) pairs.emplace_back(id, values[static_cast<size_t>(id)]);
  }
  return set(pairs);
}

// A band counts as in use once one of its fields is more than 0.001 from its default, so a band
// that is switched off can still be in use.
bool BandEdits::inUse(int b) const {
  if (!access) return false;
  for (int k = 0; k < kBandFieldCount; ++k) {
    const int id = paramOf(b, k);
    if (differs(*access, id, access->value(id), access->defaultOf(id), 0.001)) return true;
  }
  return false;
}

void BandEdits::beginDrag(const std::vector<int32_t>& ids) {
  dragging = ids;
  if (!access) return;
  for (int32_t id : dragging) access->begin(id);
}

void BandEdits::endDrag() {
  // The list is cleared even without access, so a later endDrag cannot end the same gestures
  // twice.
  if (access) {
    for (int32_t id : dragging) access->end(id);
  }
  dragging.clear();
}

Pairs BandEdits::defaultsOf(int b) const {
  Pairs pairs;
  for (int k = 0; k < kBandFieldCount; ++k) {
    const int id = paramOf(b, k);
    pairs.emplace_back(id, access ? access->defaultOf(id) : 0.0);
  }
  return pairs;
}

BandParams BandEdits::band(int b) const {
  // Reads plain parameter values, so the gain is unscaled and the band's gainScale is 1.
  return bandFrom([this](int id) { return access ? access->value(id) : 0.0; }, b);
}

}  // namespace orvane::ui
