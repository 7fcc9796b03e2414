#pragma once
// The preset model: which preset is loaded and what loading it produced (its baseline, for the
// modified mark), preset loading as one host gesture batch, and the hidden A/B slot. It lives
// in the plug-in object so that it survives the editor window.

#include <functional>
#include <mutex>
#include <vector>

#include "plugin/ParamAccess.h"
#include "plugin/State.h"

namespace orvane::state {

// PresetRef::kind by name; the numbers are the ones the state and the A/B slot store.
enum PresetKind : int32_t { kNoPreset = 0, kFactoryPreset = 1, kUserPreset = 2 };

}  // namespace orvane::state

namespace orvane::presets {

class Current {
 public:
  void set(state::PresetRef ref, std::vector<double> baseline);
  state::PresetRef ref() const;

  // Guards ref and baseline; the editor reads the baseline under it for the modified mark.
  mutable std::mutex mutex;
  state::PresetRef presetRef;
  std::vector<double> baseline;  // 230 values by id, or empty when none is known
};

}  // namespace orvane::presets

namespace orvane {

class ABSlots {
 public:
  void set(state::Slots newSlots);
  // The hidden slot follows a user preset that was renamed or deleted; true when its
  // reference changed.
  bool retarget(const state::PresetRef& from, const state::PresetRef& to);
  state::Slots copy() const;

  mutable std::mutex mutex;
  state::Slots slots;
};

}  // namespace orvane

namespace orvane::ui {

class PresetLoad {
 public:
  PresetLoad(ParamAccess* access, std::function<void()> onChanged, std::string folder);

  // Defaults for every id, then each given value constrained; later duplicates win.
  std::vector<double> full(const std::vector<state::Value>& values) const;
  // What ref would load; empty for no preset, an unknown factory name or an unreadable file.
  std::vector<double> baseline(const state::PresetRef& ref) const;
  // The 229 current values without Bypass.
  std::vector<state::Value> live() const;
  void load(const state::PresetRef& ref, const std::vector<state::Value>& values);
  // Loads a factory preset by name or a user preset from its file; false, with nothing
  // changed, when there is no such preset or its file cannot be read.
  bool pick(const state::PresetRef& ref);
  // Loads the preset before (-1) or after (+1) the current one, passing over user presets
  // whose files cannot be read; whether one was loaded.
  bool step(int direction);
  // Loads a preset file from anywhere, taking it into the folder; false when it was refused.
  bool import(const std::string& path);

  // The user preset operations the editor asks for, each on the files and then on the model.
  // Writes the live values as user preset name.
  bool save(const std::string& name);
  // Saves under the typed text made a free name; false when it cleans to nothing.
  bool saveAs(const std::string& typed);
  // Renames user preset from to the typed text; false when nothing was renamed.
  bool rename(const std::string& from, const std::string& typed);
  bool remove(const std::string& name);
  // Drops the current preset after its file was deleted.
  void forget();
  // After the user preset name was written with values, renamed to another name, or deleted:
  // the current preset and the hidden slot follow the file, and the host hears of it whenever
  // the preset its project names changed.
  void saved(const std::string& name, const std::vector<state::Value>& values);
  void renamed(const std::string& from, const std::string& to);
  void deleted(const std::string& name);
  bool modified() const;
  void toggleAB();
  void copyAB();

  ParamAccess* access;
  BandEdits edits;
  std::function<void()> onChanged;
  // After a load, an A/B toggle or a forget: the current preset may be another one now.
  std::function<void()> onCurrentChanged;
  presets::Current current;
  ABSlots slots;
  std::string folder;  // the user preset folder

 private:
  std::vector<double> readBack() const;
  void changed() const {
    if (onChanged) onChanged();
  }
  void currentChanged() const {
    if (onCurrentChanged) onCurrentChanged();
  }
};

}  // namespace orvane::ui
