/*
 * Loads, saves, renames and deletes presets and keeps the current preset and the hidden A/B slot
 * in step with them. A load fills a complete value list from defaults and stored values, writes it
 * through BandEdits and then records what the parameters really hold as the baseline for
 * modified(). Current and ABSlots each guard their data with their own mutex, and parameter writes
 * and callbacks happen after those locks are released. Bypass stays outside presets and slots
 * throughout.
 */
#include "plugin/PresetLoad.h"

#include <cmath>
#include <utility>

#include "plugin/FactoryPresets.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"

namespace orvane::presets {

// Reference and baseline change under one lock, so a reader holding it cannot pair one preset's
// name with another's values.
void Current::set(state::PresetRef ref, std::vector<double> values) {
  std::lock_guard<std::mutex> lock(mutex);
  presetRef = std::move(ref);
  baseline = std::move(values);
}

state::PresetRef Current::ref() const {
  std::lock_guard<std::mutex> lock(mutex);
  return presetRef;
}

}  // namespace orvane::presets

namespace orvane {

namespace {
bool sameRef(const state::PresetRef& a, const state::PresetRef& b) {
  return a.kind == b.kind && a.name == b.name;
}
}  // namespace

void ABSlots::set(state::Slots newSlots) {
  std::lock_guard<std::mutex> lock(mutex);
  slots = std::move(newSlots);
}

// Compares and replaces under one lock, so a slot set by another thread in between is not
// overwritten. The result tells whether the reference changed, so equal names give false.
bool ABSlots::retarget(const state::PresetRef& from, const state::PresetRef& to) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!sameRef(slots.other.ref, from) || sameRef(from, to)) return false;
  slots.other.ref = to;
  return true;
}

state::Slots ABSlots::copy() const {
  std::lock_guard<std::mutex> lock(mutex);
  return slots;
}

}  // namespace orvane

namespace orvane::ui {

PresetLoad::PresetLoad(ParamAccess* a, std::function<void()> callback, std::string presetFolder)
    : access(a), edits(a), onChanged(std::move(callback)), folder(std::move(presetFolder)) {}

// Starts from the defaults, so an id missing from the stored list gets its default instead of
// keeping the live value. Ids out of range are skipped, and for a repeated id the last value wins.
std::vector<double> PresetLoad::full(const std::vector<state::Value>& values) const {
  std::vector<double> v(ParamIndex::Count);
  for (int id = 0; id < ParamIndex::Count; ++id) v[static_cast<size_t>(id)] = access->defaultOf(id);
  for (const state::Value& value : values) {
    if (value.id >= 0 && value.id < ParamIndex::Count)
      v[static_cast<size_t>(value.id)] = access->constrain(value.id, value.value);
  }
  return v;
}

// An empty result means there is no preset to compare with, or that it could not be found or read;
// modified() then reports false.
std::vector<double> PresetLoad::baseline(const state::PresetRef& ref) const {
  if (ref.kind == state::kFactoryPreset) {
    const int32_t index = presets::findFactory(ref.name);
    if (index >= 0) return full(presets::factory()[static_cast<size_t>(index)].values);
  } else if (ref.kind == state::kUserPreset) {
    std::vector<state::Value> values;
    if (presets::load(folder, ref.name, values)) return full(values);
  }
  return {};
}

std::vector<state::Value> PresetLoad::live() const {
  std::vector<state::Value> values;
  // One less than the parameter count, because Bypass is left out.
  values.reserve(ParamIndex::Count - 1);
  for (int id = 0; id < ParamIndex::Count; ++id) {
    if (id != ParamIndex::Bypass) values.push_back({id, access->value(id)});
  }
  return values;
}

std::vector<double> PresetLoad::readBack() const {
  std::vector<double> values(ParamIndex::Count);
  for (int id = 0; id < ParamIndex::Count; ++id)
    values[static_cast<size_t>(id)] = access->value(id);
  return values;
}

void PresetLoad::load(const state::PresetRef& ref, const std::vector<state::Value>& values) {
  std::vector<double> v = full(values);
  // Set before the writes, so code that runs during them already finds the new preset as current.
  current.set(ref, v);
  const bool wrote = edits.setInScope(v);
  // The baseline is what the parameters hold after the round trip, Bypass as it is.
  current.set(ref, readBack());
  currentChanged();
  // When the preset equals the live settings no parameter is sent, so the change of preset is
  // reported here.
  if (!wrote) changed();
}

// Returns false before anything is changed if the preset cannot be found or read. The user file is
// opened only for a user reference.
bool PresetLoad::pick(const state::PresetRef& ref) {
  std::vector<state::Value> values;
  if (ref.kind == state::kFactoryPreset) {
    const int32_t index = presets::findFactory(ref.name);
    if (index < 0) return false;
    values = presets::factory()[static_cast<size_t>(index)].values;
  } else if (ref.kind != state::kUserPreset || !presets::load(folder, ref.name, values)) {
    return false;
  }
  load(ref, values);
  return true;
}

bool PresetLoad::step(int direction) {
  const std::vector<std::string> names = presets::list(folder);
  state::PresetRef ref = current.ref();
  // Passes over user presets that do not load. The limit ends the search even if none does: three
  // files allow at most four tries.
  for (size_t tries = 0; tries < names.size() + 1; ++tries) {
    ref = presets::step(ref, names, direction);
    std::vector<state::Value> values;
    if (ref.kind == state::kFactoryPreset || presets::load(folder, ref.name, values)) break;
  }
  // Reads the chosen preset again, so a file that vanished in the meantime gives false.
  return pick(ref);
}

bool PresetLoad::import(const std::string& path) {
  std::vector<state::Value> values;
  const std::string name = presets::import(folder, path, values);
  if (name.empty()) return false;
  load({state::kUserPreset, name}, values);
  return true;
}

bool PresetLoad::save(const std::string& name) {
  // The same captured list goes to the file and to the new baseline, so an edit made during the
  // save shows up as a modification.
  const std::vector<state::Value> values = live();
  if (!presets::save(folder, name, values)) return false;
  saved(name, values);
  return true;
}

bool PresetLoad::saveAs(const std::string& typed) {
  const std::string name = presets::cleanName(typed);
  // A name that is empty after cleaning stops here, before a file name is sought.
  return !name.empty() && save(presets::freeName(folder, name));
}

bool PresetLoad::rename(const std::string& from, const std::string& typed) {
  const std::string name = presets::cleanName(typed);
  if (from.empty() || name.empty()) return false;
  const std::string to = presets::rename(folder, from, name);
  // The file has its new name whatever follows: the slot and the current preset follow it.
  if (to.empty()) return false;
  renamed(from, to);
  return true;
}

bool PresetLoad::remove(const std::string& name) {
  // The references are dropped only once the file is really gone.
  if (name.empty() || !presets::remove(folder, name)) return false;
  deleted(name);
  return true;
}

// Clears the preset's name and baseline but leaves the parameters alone, so the sound stays as it
// is.
void PresetLoad::forget() {
  const state::PresetRef ref = current.ref();
  // Must use the reference read before current is cleared, since the hidden slot may name the same
  // preset.
  slots.retarget(ref, {state::kNoPreset, std::string()});
  current.set({state::kNoPreset, std::string()}, {});
  currentChanged();
  if (ref.kind != state::kNoPreset) changed();
}

void PresetLoad::saved(const std::string& name, const std::vector<state::Value>& values) {
  const state::PresetRef ref{state::kUserPreset, name};
  const bool named = sameRef(current.ref(), ref);
  // live() leaves out Bypass, so the baseline holds its default there; modified() skips that
  // entry.
  current.set(ref, full(values));
  if (!named) changed();
}

void PresetLoad::renamed(const std::string& from, const std::string& to) {
  const state::PresetRef old{state::kUserPreset, from}, now{state::kUserPreset, to};
  bool moved = slots.retarget(old, now);
  // Only the preset the rename was for: whatever a host restore made current meanwhile stays.
  if (from != to && sameRef(current.ref(), old)) {
    std::vector<double> values = baseline(now);
    // If the renamed file cannot be read, the old baseline is kept. The lock ends with this block,
    // because current.set below takes the same mutex and would otherwise deadlock.
    if (values.empty()) {
      std::lock_guard<std::mutex> lock(current.mutex);
      values = current.baseline;
    }
    current.set(now, std::move(values));
    moved = true;
  }
  if (moved) changed();
}

void PresetLoad::deleted(const std::string& name) {
  const state::PresetRef ref{state::kUserPreset, name};
  // forget() also clears the hidden slot if it names this preset, so the other branch is needed
  // only when a different preset is current.
  if (sameRef(current.ref(), ref))
    forget();
  else if (slots.retarget(ref, {state::kNoPreset, std::string()}))
    changed();
}

// Compares the live parameters with the baseline under the lock, so that the list cannot be
// replaced during the loop. An empty baseline counts as unmodified.
bool PresetLoad::modified() const {
  std::lock_guard<std::mutex> lock(current.mutex);
  for (size_t id = 0; id < current.baseline.size(); ++id) {
    if (id == static_cast<size_t>(ParamIndex::Bypass)) continue;
    const int i = static_cast<int>(id);
    if (differs(*access, i, access->value(i), current.baseline[id], 1e-6)) return true;
  }
  return false;
}

// Swaps the live settings with the hidden slot. They are captured before anything is written,
// because the writes below replace them.
void PresetLoad::toggleAB() {
  const state::PresetRef ref = current.ref();
  std::vector<state::Value> values = live();
  state::Slot hidden;
  {
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.slots.showingB = !slots.slots.showingB;
    // The hidden slot is moved out before its place is filled with the live settings, all under
    // one lock.
    hidden = std::move(slots.slots.other);
    slots.slots.other = {ref, std::move(values)};
  }
  // The baseline comes from the preset itself, not from the slot's values, so edits stored in the
  // slot still show as modified.
  current.set(hidden.ref, baseline(hidden.ref));
  // Ids that the slot lacks go to their defaults, so a slot without values brings up the default
  // settings.
  const bool wrote = edits.setInScope(full(hidden.values));
  currentChanged();
  if (!wrote) changed();
}

// Overwrites the hidden slot with the live settings and preset name; showingB and the parameters
// stay as they are.
void PresetLoad::copyAB() {
  const state::PresetRef ref = current.ref();
  std::vector<state::Value> values = live();
  {
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.slots.other = {ref, std::move(values)};
  }
  changed();
}

}  // namespace orvane::ui
