#pragma once
// How everything outside the audio path reads and writes parameters, and how it groups its
// writes into host edit gestures.

#include <cstdint>
#include <utility>
#include <vector>

#include "plugin/Params.h"

namespace iplug {
class IEditorDelegate;
}

namespace orvane::ui {

// Ids are parameter ids 0 to 229; values are plain unless called normalised.
class ParamAccess {
 public:
  virtual double value(int id) const = 0;
  virtual double defaultOf(int id) const = 0;
  virtual double constrain(int id, double value) const = 0;
  virtual double toNormalized(int id, double value) const = 0;
  virtual double fromNormalized(int id, double normalized) const = 0;
  virtual void begin(int id) = 0;
  // When this returns, value(id) already gives the value sent.
  virtual void send(int id, double normalized) = 0;
  virtual void end(int id) = 0;

 protected:
  ~ParamAccess() = default;
};

// Over the plug-in's own parameters and its host: the conversions are the parameters' own,
// so comparisons with stored values are exact.
class DelegateAccess final : public ParamAccess {
 public:
  explicit DelegateAccess(iplug::IEditorDelegate* delegate = nullptr) : delegate(delegate) {}

  double value(int id) const override;
  double defaultOf(int id) const override;
  double constrain(int id, double value) const override;
  double toNormalized(int id, double value) const override;
  double fromNormalized(int id, double normalized) const override;
  void begin(int id) override;
  void send(int id, double normalized) override;
  void end(int id) override;

  iplug::IEditorDelegate* delegate;
};

// Whether value differs from reference as a setting: by more than tolerance (plain) and also
// once both are kept as many hosts keep them, normalised in a 32-bit float. What such a host
// hands back is the value it was given, not an edit. A NaN difference does not count.
bool differs(const ParamAccess& access, int id, double value, double reference, double tolerance);

using Pairs = std::vector<std::pair<int32_t, double>>;

class BandEdits {
 public:
  explicit BandEdits(ParamAccess* access = nullptr) : access(access) {}

  // All begins, then all values, then all ends, in list order: one group of edits for the host.
  void write(const Pairs& pairs);
  // Writes only the pairs that would change something; true when any was written.
  bool set(const Pairs& pairs);
  // set of every id but Bypass; values are indexed by id.
  bool setInScope(const std::vector<double>& values);
  bool inUse(int band) const;
  // Replaces the open drag without ending it: an owner ends its drag before the next.
  void beginDrag(const std::vector<int32_t>& ids);
  // Ends every gesture of the open drag; none is open afterwards.
  void endDrag();
  Pairs defaultsOf(int band) const;
  void removeBand(int band) { write(defaultsOf(band)); }
  BandParams band(int b) const;

  ParamAccess* access;
  std::vector<int32_t> dragging;
};

}  // namespace orvane::ui
