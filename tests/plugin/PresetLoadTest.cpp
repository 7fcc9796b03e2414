/*
 * Checks that loading, comparing, swapping and storing presets through PresetLoad leaves the
 * parameters, the host and the model's references in agreement. The model writes through a
 * delegate that owns real parameters and logs its gesture calls, so a test can act on the model
 * and then read values, log, current reference, baseline and hidden A/B slot. The fixture starts
 * with the factory preset Default as both the current and the hidden reference. Direct parameter
 * writes stay out of the log, which lets tests tell outside edits from the model's own. A counter
 * behind the model's callback records notices sent apart from gestures.
 */
#include "plugin/PresetLoad.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/IEditorDelegate.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"
#include "tests/support/TempFolder.h"

namespace {

using orvane::ABSlots;
using orvane::BandField;
using orvane::ParamIndex;
using orvane::paramOf;
using orvane::state::PresetRef;
using orvane::state::Slots;
using orvane::state::Value;
using orvane::ui::DelegateAccess;
using orvane::ui::PresetLoad;

constexpr int kCount = ParamIndex::Count;
// Loads never change this parameter and live() leaves it out, so expected tables patch it
// separately from the rest.
constexpr int kBypass = ParamIndex::Bypass;

// The plug-in's 230 parameters behind a host that records every gesture call in order.
class RecordingDelegate : public iplug::IEditorDelegate {
 public:
  RecordingDelegate() {
    for (int id = 0; id < kCount; ++id) orvane::initParam(id, params[id]);
  }
  iplug::IParam* GetParam(int i) override { return &params[i]; }
  const iplug::IParam* GetParam(int i) const override { return &params[i]; }
  void BeginInformHostOfParamChangeFromUI(int i) override { calls.push_back({'b', i}); }
  void SendParameterValueFromUI(int i, double n) override {
    // The value is stored before the call is logged and before onSend runs, so a callback already
    // reads the new setting. It arrives normalised, and the trip back to a plain value can shift
    // the last digits.
    params[i].SetNormalized(n);
    calls.push_back({'s', i});
    // Most tests leave onSend empty, and calling an empty std::function throws.
    if (onSend) onSend(i);
  }
  void EndInformHostOfParamChangeFromUI(int i) override { calls.push_back({'e', i}); }
  void SendArbitraryMsgFromUI(int, int, int, const void*) override {}

  struct Call {
    char kind;  // b(egin), s(end), e(nd)
    int id;
  };
  iplug::IParam params[kCount];
  // A written parameter adds three entries, so size() / 3 is the number of parameters written.
  // Tests clear the log to look at one operation alone.
  std::vector<Call> calls;
  std::function<void(int)> onSend;
};

// Values that went through the host's normalised form are equal up to its rounding.
::testing::AssertionResult close(double got, double want) {
  // The allowance is absolute up to a size of 1 and relative above it: 4000 Hz may be off by
  // 0.000004, while an expected 0 accepts at most 0.000000001.
  if (std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", expected " << want;
}

// A reference in a table of cases.
struct Ref {
  // 1 looks the name up among the factory presets, 2 among the user files, and 0 stands for no
  // preset.
  int32_t kind;
  const char* name;
  PresetRef get() const { return {kind, name}; }
};

// A model set up the way the plug-in constructor leaves it, over a temporary preset folder.
class PresetLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty folder name every preset file operation is refused, so later failures would
    // point at the wrong cause.
    ASSERT_FALSE(folder.empty());
    const PresetRef def{1, "Default"};
    // The parameters still hold their defaults here, so this baseline matches them and modified()
    // starts out false.
    model.current.set(def, model.baseline(def));
    // Slot A is shown and B hidden. A slot without values stands for every default, so the first
    // toggle of a fresh model has nothing to write.
    model.slots.set({false, {def, {}}});
  }
  double value(int id) const { return host.params[id].Value(); }
  double def(int id) const { return host.params[id].GetDefault(); }
  // Goes round the delegate, so nothing reaches host.calls. It plays the part of a knob moved or a
  // value set by the host.
  void set(int id, double v) { host.params[id].Set(v); }
  std::vector<double> values() const {
    std::vector<double> v(kCount);
    for (int id = 0; id < kCount; ++id) v[id] = value(id);
    return v;
  }
  // Every parameter moved off its default, Bypass on.
  void scramble() {
    // The target depends on where the parameter stands: a normalised 0.7 goes to 0.1 and 0.2 goes
    // to 0.9, a shift of at least 0.4 before any rounding to steps.
    for (int id = 0; id < kCount; ++id) {
      const iplug::IParam& p = host.params[id];
      set(id, p.FromNormalized(p.GetNormalized() > 0.5 ? 0.1 : 0.9));
    }
    set(kBypass, 1.0);
  }
  // The found index is used without a check, so the name must be spelled exactly as in the factory
  // table.
  static const orvane::presets::Factory& factory(const std::string& name) {
    return orvane::presets::factory()[static_cast<size_t>(orvane::presets::findFactory(name))];
  }

  // Members are built in this order and destroyed in reverse. The folder has to exist before its
  // path is copied, and the model must go before the access object and the host it points to.
  const orvane::test::TempFolder temp{"presetload"};
  std::string folder = temp.string();
  RecordingDelegate host;
  DelegateAccess access{&host};
  // Counts the model's own notices. A load that writes parameters leaves it alone, because the
  // gestures already tell the host; a change of reference with no value written raises it by one.
  int changedCalls = 0;
  PresetLoad model{&access, [this] { ++changedCalls; }, folder};
};

TEST_F(PresetLoadTest, LoadSetsListedValuesConstrainedAndDefaultsTheRest) {
  const int q = paramOf(0, BandField::Q);
  const int type = paramOf(3, BandField::Type);
  const int gain = paramOf(7, BandField::Gain);
  struct Case {
    const char* what;
    std::vector<Value> values;
    std::vector<std::pair<int, double>> expected;  // the rest at defaults, Bypass as it was
  };
  // The id kCount is the first one past the end, so it pins the edge of the range check, with -1
  // doing the same below zero. A skipped id must not stop the entries after it, as the last case
  // shows with id 0.
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"foreign ids only", {{-1, 5.0}, {kCount, 1.0}, {kCount + 1, 1.0}, {100000, 1.0}}, {}},
      {"Q above its range", {{q, 100.0}}, {{q, 40.0}}},
      {"list value between two steps", {{type, 2.4}}, {{type, 2.0}}},
      {"later duplicate wins", {{gain, 3.0}, {gain, -4.5}}, {{gain, -4.5}}},
      {"sparse list with foreign ids",
       {{gain, 6.0}, {-7, 1.0}, {500, 2.0}, {0, -3.0}},
       {{gain, 6.0}, {0, -3.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves everything away first, so a parameter the load forgot to reset still holds a stray
    // value and fails the check.
    scramble();
    model.load({0, ""}, c.values);
    std::vector<double> want(kCount);
    for (int id = 0; id < kCount; ++id) want[id] = def(id);
    for (const auto& [id, v] : c.expected) want[id] = v;
    // Comes after the defaults are filled in: scramble() switched Bypass on, and the load must
    // leave it on.
    want[kBypass] = 1.0;
    for (int id = 0; id < kCount; ++id)
      EXPECT_TRUE(close(value(id), want[id])) << "parameter " << id;
  }
}

TEST_F(PresetLoadTest, BypassInTheListIsLeftAloneAndTheBaselineHoldsTheCurrentOne) {
  for (const double bypass : {0.0, 1.0}) {
    SCOPED_TRACE(bypass);
    set(kBypass, bypass);
    host.calls.clear();
    // The list asks for the opposite of the current Bypass, so applying it would show in the
    // value, the log or the baseline.
    model.load({2, "Mine"}, {{kBypass, 1.0 - bypass}, {0, -2.0}});
    EXPECT_EQ(value(kBypass), bypass);
    for (const auto& call : host.calls) EXPECT_NE(call.id, kBypass) << call.kind;
    // The baseline is shared under this mutex, so a direct read holds it. No model method is
    // called while it is held, because a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(model.current.mutex);
    ASSERT_EQ(model.current.baseline.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(model.current.baseline[kBypass], bypass);
    EXPECT_EQ(model.current.baseline[0], -2.0);
  }
}

// Loads a setting twice and judges the second load only, with log and counter cleared in between.
// No gesture can tell the host about the new reference then, so the model has to report it itself,
// exactly once.
TEST_F(PresetLoadTest, LoadingWhatIsAlreadySetEditsNothingAndReportsOnce) {
  const int q = paramOf(4, BandField::Q);
  struct Case {
    const char* what;
    std::vector<Value> setting;  // loaded first
    bool again;                  // load the live values read back after it, else the same list
  };
  // A Q of 100 is held as 40 after the first load. The second load must compare after limiting, or
  // 100 against 40 would look like a change.
  const std::vector<Case> cases = {
      {"Default over the defaults", {}, false},
      {"a Q above its range, twice", {{q, 100.0}}, false},
      {"the setting saved as a preset", factory("Vocal Presence").values, true},
      {"the setting saved as a preset", factory("Telephone").values, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.load({1, "first"}, c.setting);
    // live() gives the parameters' own figures, which can differ in the last digits from those
    // listed in the factory preset.
    const std::vector<Value> again = c.again ? model.live() : c.setting;
    host.calls.clear();
    changedCalls = 0;
    model.load({2, "second"}, again);
    EXPECT_TRUE(host.calls.empty()) << host.calls.size() / 3 << " parameters written";
    EXPECT_EQ(changedCalls, 1);
    EXPECT_EQ(model.current.ref().name, "second");
    EXPECT_FALSE(model.modified());
  }
  // Anything written is the host's to hear of: the model adds no notice of its own.
  changedCalls = 0;
  // load() takes the values from its caller and uses the reference as a label, so the name of one
  // preset can go with the values of another.
  model.load({1, "Telephone"}, factory("Vocal Presence").values);
  EXPECT_FALSE(host.calls.empty());
  EXPECT_EQ(changedCalls, 0);
}

// Reloading a factory preset (the user picks the loaded one again, or the host repeats a
// program change) should be silent; it is not while a preset value does not survive the
// trip through the normalised form exactly (4000 Hz comes back as 4000.0000000000009) and
// the skip test compares the preset's value with the parameter's exactly.
TEST_F(PresetLoadTest, ReloadingAFactoryPresetEditsNothing) {
  for (const auto& preset : orvane::presets::factory()) {
    model.load({1, preset.name}, preset.values);
    host.calls.clear();
    changedCalls = 0;
    model.load({1, preset.name}, preset.values);
    EXPECT_TRUE(host.calls.empty())
        << preset.name << ": " << host.calls.size() / 3 << " parameters written";
    EXPECT_EQ(changedCalls, 1) << preset.name;
  }
}

// The baseline is read back after the parameters' own rounding, so no factory preset can
// come out of its own load already marked.
TEST_F(PresetLoadTest, NoFactoryPresetIsModifiedRightAfterLoading) {
  for (const auto& preset : orvane::presets::factory()) {
    model.load({1, preset.name}, preset.values);
    EXPECT_FALSE(model.modified()) << preset.name;
    EXPECT_EQ(model.current.ref().kind, 1);
    EXPECT_EQ(model.current.ref().name, preset.name);
  }
}

// The mark is worked out by comparing live values with the baseline and is not remembered, so
// moving a value back clears it.
TEST_F(PresetLoadTest, ModifiedMarkFollowsEditsButNeverBypass) {
  const auto& preset = factory("Vocal Presence");
  model.load({1, preset.name}, preset.values);
  const int gain = paramOf(1, BandField::Gain);
  const double loaded = value(gain);

  set(gain, loaded + 0.5);
  EXPECT_TRUE(model.modified()) << "0.5 dB up";
  set(gain, loaded);
  EXPECT_FALSE(model.modified()) << "moved back exactly";
  set(kBypass, 1.0);
  EXPECT_FALSE(model.modified()) << "Bypass on";
  set(kBypass, 0.0);
  EXPECT_FALSE(model.modified()) << "Bypass off";

  // An empty baseline goes with having no preset. Even a change of 6 then has nothing to be
  // compared with.
  model.current.set({0, ""}, {});
  set(gain, loaded + 6.0);
  EXPECT_FALSE(model.modified()) << "without a baseline nothing is modified";
}

// A baseline is a full vector indexed by id: defaults first, then the preset's values after
// limiting. A reference that resolves to nothing gives an empty vector, not the defaults.
TEST_F(PresetLoadTest, BaselineOfWhatAReferenceWouldLoad) {
  const std::vector<Value> kick = {{paramOf(0, BandField::Active), 1.0},
                                   {paramOf(0, BandField::Q), 100.0}};
  ASSERT_TRUE(orvane::presets::save(folder, "Drums/Kick", kick));

  std::vector<double> defaults(kCount);
  // Bypass can stay at its default here because no parameter has been moved, so its live value is
  // the same.
  for (int id = 0; id < kCount; ++id) defaults[id] = def(id);
  std::vector<double> kickValues = defaults;
  kickValues[paramOf(0, BandField::Active)] = 1.0;
  kickValues[paramOf(0, BandField::Q)] = 40.0;
  std::vector<double> telephone = defaults;
  // The comparison below is exact, so the expected values pass through Constrain alone and never
  // through the normalised form.
  for (const Value& v : factory("Telephone").values)
    telephone[v.id] = host.params[v.id].Constrain(v.value);

  struct Case {
    Ref ref;
    std::vector<double> expected;
  };
  // Names match by exact case for both kinds, and a name is not tried under the other kind:
  // Telephone as a user preset gives nothing. The path with ".." would reach the saved file on
  // disk but is still refused as a name.
  const std::vector<Case> cases = {
      {{1, "Default"}, defaults},
      {{1, "Telephone"}, telephone},
      {{1, "telephone"}, {}},
      {{1, "No Such Preset"}, {}},
      {{1, ""}, {}},
      {{0, "Telephone"}, {}},
      {{3, "Telephone"}, {}},
      {{2, "Drums/Kick"}, kickValues},
      {{2, "drums/kick"}, {}},
      {{2, "Missing"}, {}},
      {{2, "Drums/../Drums/Kick"}, {}},
      {{2, "Telephone"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ref.kind) + " \"" + c.ref.name + "\"");
    const std::vector<double> got = model.baseline(c.ref.get());
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t id = 0; id < got.size(); ++id)
      EXPECT_EQ(got[id], c.expected[id]) << "parameter " << id;
  }
}

// forget() clears the current reference and baseline. A hidden slot that names the same preset, by
// kind and exact bytes, loses its reference but keeps its values, so toggling still brings that
// setting back.
TEST_F(PresetLoadTest, ForgetRetargetsOnlyTheHiddenSlotOfTheDeletedPreset) {
  const std::vector<Value> hiddenValues = {{0, -1.0}, {4, 50.0}};
  struct Case {
    Ref hidden;
    Ref after;
  };
  const std::vector<Case> cases = {
      {{2, "Drums/Kick"}, {0, ""}},
      {{2, "Drums/kick"}, {2, "Drums/kick"}},
      {{2, "Drums/Kick "}, {2, "Drums/Kick "}},
      {{1, "Drums/Kick"}, {1, "Drums/Kick"}},
      {{2, "Snare"}, {2, "Snare"}},
      {{1, "Default"}, {1, "Default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hidden.kind) + " \"" + c.hidden.name + "\"");
    model.current.set({2, "Drums/Kick"}, std::vector<double>(kCount, 0.0));
    // B is marked as shown so that a slot rebuilt from scratch, with the flag back at false, would
    // be noticed.
    model.slots.set({true, {c.hidden.get(), hiddenValues}});
    model.forget();
    const Slots slots = model.slots.copy();
    EXPECT_EQ(slots.other.ref.kind, c.after.kind);
    EXPECT_EQ(slots.other.ref.name, c.after.name);
    EXPECT_TRUE(slots.showingB);
    ASSERT_EQ(slots.other.values.size(), hiddenValues.size());
    EXPECT_EQ(slots.other.values[1].value, 50.0);
    EXPECT_EQ(model.current.ref().kind, 0);
    EXPECT_EQ(model.current.ref().name, "");
    std::lock_guard<std::mutex> lock(model.current.mutex);
    EXPECT_TRUE(model.current.baseline.empty());
  }
}

// The host's project stores the current preset's reference and the hidden slot's: after a
// user preset was saved, renamed or deleted, the host hears of it (once) exactly when one of
// them changed.
TEST_F(PresetLoadTest, SavedRenamedAndDeletedPresetsTellTheHostWhenAStoredReferenceChanged) {
  // The acts only tell the model what happened to a preset, so none of these names needs a file
  // behind it.
  struct Step {
    const char* what;
    std::function<void()> before;  // sets the scene, unheard
    std::function<void()> act;
    bool changes;
  };
  const auto none = [] {};
  // The steps share one model and depend on their order: Mine is saved, renamed to Ours, then to
  // Theirs, and then deleted from the hidden slot and from the current preset in turn.
  const Step steps[] = {
      {"saved under a new name", none, [&] { model.saved("Mine", model.live()); }, true},
      {"saved over itself", none, [&] { model.saved("Mine", model.live()); }, false},
      {"renamed while also in the hidden slot",
       [&] {
         model.slots.set({false, {{2, "Mine"}, {}}});
       },
       [&] { model.renamed("Mine", "Ours"); }, true},
      {"renamed to its own name", none, [&] { model.renamed("Ours", "Ours"); }, false},
      {"another preset renamed", none, [&] { model.renamed("Ghost", "Spirit"); }, false},
      {"renamed while only in the hidden slot",
       [&] {
         // Takes the current reference away from Ours, so that only the hidden slot still names
         // it.
         model.current.set({1, "Telephone"}, {});
       },
       [&] { model.renamed("Ours", "Theirs"); }, true},
      {"another preset deleted", none, [&] { model.deleted("Nothing"); }, false},
      {"deleted while only in the hidden slot", none, [&] { model.deleted("Theirs"); }, true},
      {"the current preset deleted",
       [&] {
         model.current.set({2, "Theirs"}, {});
       },
       [&] { model.deleted("Theirs"); }, true},
      {"deleted again", none, [&] { model.deleted("Theirs"); }, false},
  };
  // Joins both references into one string, such as 2Mine|1Default, so a single comparison catches
  // a change in either.
  const auto stored = [&] {
    const PresetRef cur = model.current.ref(), hidden = model.slots.copy().other.ref;
    return std::to_string(cur.kind) + cur.name + "|" + std::to_string(hidden.kind) + hidden.name;
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.before();
    // Read after before() has run, so setting the scene is not taken for the step's own change.
    const std::string was = stored();
    const int calls = changedCalls;
    s.act();
    EXPECT_EQ(stored() != was, s.changes) << was << " -> " << stored();
    EXPECT_EQ(changedCalls - calls, s.changes ? 1 : 0);
  }
}

// Linux file names are case-sensitive, so a reference must be too.
TEST(ABSlots, RetargetMatchesKindAndExactBytes) {
  struct Case {
    Ref from;
    bool moves;
  };
  const std::vector<Case> cases = {
      {{2, "Vox/Lead"}, true},   {{2, "vox/lead"}, false}, {{2, "Vox/LEAD"}, false},
      {{2, "Vox/Lead "}, false}, {{2, "Vox"}, false},      {{1, "Vox/Lead"}, false},
      {{0, "Vox/Lead"}, false},  {{2, ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.kind) + " \"" + c.from.name + "\"");
    ABSlots slots;
    // The slot gets a value so that a retarget replacing the whole slot, and not just its
    // reference, would fail the size check.
    slots.set({false, {Ref{2, "Vox/Lead"}.get(), {{0, 1.0}}}});
    EXPECT_EQ(slots.retarget(c.from.get(), Ref{2, "Vox/Lead 2"}.get()), c.moves);
    const Slots got = slots.copy();
    EXPECT_EQ(got.other.ref.kind, 2);
    EXPECT_EQ(got.other.ref.name, c.moves ? "Vox/Lead 2" : "Vox/Lead");
    ASSERT_EQ(got.other.values.size(), 1u);
  }
}

// A toggle swaps the live setting and its reference with the hidden slot. Bypass belongs to
// neither side, so a filled slot holds kCount - 1 values and Bypass stays on throughout.
TEST_F(PresetLoadTest, TogglingABTwiceRestoresTheSettingAndReference) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "preset edited before the toggles" : "preset as loaded");
    // The first pass ends with a full list in the hidden slot. It is emptied again so that both
    // passes toggle to a slot without values.
    model.slots.set({false, {{1, "Default"}, {}}});
    const auto& preset = factory("Telephone");
    model.load({1, preset.name}, preset.values);
    if (edited) set(paramOf(2, BandField::Gain), 5.5);
    set(kBypass, 1.0);
    const std::vector<double> a = values();
    ASSERT_EQ(model.modified(), edited);

    model.toggleAB();
    {
      const Slots slots = model.slots.copy();
      EXPECT_TRUE(slots.showingB);
      EXPECT_EQ(slots.other.ref.name, "Telephone");
      EXPECT_EQ(slots.other.values.size(), static_cast<size_t>(kCount - 1));
    }
    // The untouched slot B has no values: everything but Bypass at its default.
    EXPECT_EQ(model.current.ref().name, "Default");
    for (int id = 0; id < kCount; ++id)
      EXPECT_TRUE(close(value(id), id == kBypass ? 1.0 : def(id))) << "parameter " << id;
    EXPECT_FALSE(model.modified());

    model.toggleAB();
    const Slots slots = model.slots.copy();
    EXPECT_FALSE(slots.showingB);
    EXPECT_EQ(slots.other.ref.kind, 1);
    EXPECT_EQ(slots.other.ref.name, "Default");
    EXPECT_EQ(model.current.ref().kind, 1);
    EXPECT_EQ(model.current.ref().name, "Telephone");
    for (int id = 0; id < kCount; ++id) EXPECT_TRUE(close(value(id), a[id])) << "parameter " << id;
    // An edited preset must come back as edited. That works only if the baseline is the preset's
    // own setting and not the values just restored.
    EXPECT_EQ(model.modified(), edited);
  }
}

// A host that keeps normalised values as 32-bit floats (and sets them all again after a
// restore) hands every value back rounded: the preset shown is not modified by that.
TEST_F(PresetLoadTest, ValuesAFloatHostEchoesLeaveThePresetUnmodified) {
  // A float keeps 24 significant bits, so many normalised doubles come back slightly changed.
  const auto echo = [this] {
    for (int id = 0; id < kCount; ++id)
      host.params[id].SetNormalized(static_cast<float>(host.params[id].GetNormalized()));
  };
  ASSERT_TRUE(orvane::presets::save(folder, "Bright",
                                    {{paramOf(0, BandField::Active), 1.0},
                                     {paramOf(0, BandField::Frequency), 14321.5},
                                     {paramOf(0, BandField::Gain), 27.31},
                                     {paramOf(0, BandField::Q), 23.456}}));
  std::vector<Value> bright;
  ASSERT_TRUE(orvane::presets::load(folder, "Bright", bright));
  struct Case {
    const char* what;
    std::function<void()> reach;
  };
  // The cases run in order on one model. The last one toggles back from where the one before it
  // ended.
  const Case cases[] = {
      {"Default, as the plug-in starts", [] {}},
      {"a user preset loaded",
       [&] {
         model.load({2, "Bright"}, bright);
       }},
      {"a factory preset loaded",
       [&] {
         model.load({1, "Telephone"}, factory("Telephone").values);
       }},
      // A > B, then to B and back: each side compares with its preset as stored.
      {"the hidden slot shown",
       [&] {
         model.copyAB();
         model.toggleAB();
       }},
      {"and back again", [&] { model.toggleAB(); }},
  };
  for (const Case& c : cases) {
    c.reach();
    // Checked before the echo, since a preset already marked would make the second check
    // meaningless.
    ASSERT_FALSE(model.modified()) << c.what;
    echo();
    EXPECT_FALSE(model.modified()) << c.what << ", echoed";
  }
  // A real edit still shows, however small, once a float host can hold it.
  const int gain = paramOf(0, BandField::Gain);
  set(gain, value(gain) + 0.5);
  // The allowance that absorbs float rounding has to stay below a change of 0.5.
  EXPECT_TRUE(model.modified());
}

TEST_F(PresetLoadTest, ToggleOrCopyThatChangesNothingReportsOnce) {
  // From the defaults the initial empty slot B writes nothing.
  model.toggleAB();
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(changedCalls, 1);

  set(0, -4.0);
  // Copying fills the hidden slot and writes no parameter, so the callback is the only way the
  // host learns of it.
  model.copyAB();
  EXPECT_EQ(changedCalls, 2);
  EXPECT_TRUE(host.calls.empty());
  const Slots copied = model.slots.copy();
  EXPECT_TRUE(copied.showingB) << "a copy keeps the slot shown";
  EXPECT_EQ(copied.other.ref.name, "Default");

  model.toggleAB();  // both slots now hold the same setting
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(changedCalls, 3);
  EXPECT_EQ(value(0), -4.0);
  EXPECT_FALSE(model.slots.copy().showingB);
}

// The log must hold all begins, then all sends, then all ends, with the same ids in rising order
// each time. For changes to 3 and 8 that is b3 b8 s3 s8 e3 e8.
TEST_F(PresetLoadTest, LoadIsOneGestureBatchOfTheChangedParameters) {
  set(kBypass, 1.0);
  set(paramOf(9, BandField::Gain), 7.0);  // a stray edit the preset must undo
  std::vector<PresetRef> seenDuringSend;
  host.onSend = [&](int) { seenDuringSend.push_back(model.current.ref()); };
  const auto& preset = factory("Telephone");
  const std::vector<double> before = values();
  model.load({1, preset.name}, preset.values);

  std::vector<int> changed;
  // Found by comparing values, so a parameter sent without changing makes the log longer than
  // three calls per id and fails the size check.
  for (int id = 0; id < kCount; ++id)
    if (value(id) != before[id]) changed.push_back(id);
  ASSERT_FALSE(changed.empty());
  ASSERT_EQ(host.calls.size(), 3 * changed.size());
  const char phases[] = {'b', 's', 'e'};
  for (size_t phase = 0; phase < 3; ++phase) {
    for (size_t i = 0; i < changed.size(); ++i) {
      const auto& call = host.calls[phase * changed.size() + i];
      EXPECT_EQ(call.kind, phases[phase]) << "call " << phase * changed.size() + i;
      EXPECT_EQ(call.id, changed[i]) << "call " << phase * changed.size() + i;
    }
  }
  EXPECT_EQ(value(paramOf(9, BandField::Gain)), 0.0);
  EXPECT_EQ(value(kBypass), 1.0);
  // Whoever redraws while the batch is sent already sees the new preset's name.
  ASSERT_EQ(seenDuringSend.size(), changed.size());
  for (const PresetRef& ref : seenDuringSend) EXPECT_EQ(ref.name, "Telephone");
}

// The plug-in follows the current preset (the host's Preset parameter names it): it hears of
// every change, once the new preset's values are in place.
TEST_F(PresetLoadTest, EveryChangeOfTheCurrentPresetIsAnnouncedAfterItsValues) {
  const int gain = paramOf(0, BandField::Gain);
  struct Seen {
    int kind;
    std::string name;
    double gain;
  };
  std::vector<Seen> seen;
  // The gain is read inside the callback. An announcement made before the values were written
  // would record the stray 7.0 and not 0.0.
  model.onCurrentChanged = [&] {
    const PresetRef ref = model.current.ref();
    seen.push_back({ref.kind, ref.name, value(gain)});
  };
  set(gain, 7.0);
  model.load({1, "Vocal De-Ess"}, factory("Vocal De-Ess").values);
  set(gain, 5.0);
  model.toggleAB();  // to the hidden slot, "Default"
  model.toggleAB();  // back
  model.forget();
  // One each for the load, the two toggles and forget().
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "Vocal De-Ess");
  EXPECT_EQ(seen[0].gain, 0.0);
  EXPECT_EQ(seen[1].name, "Default");
  EXPECT_EQ(seen[1].gain, def(gain));
  EXPECT_EQ(seen[2].name, "Vocal De-Ess");
  // This is the edit made before the first toggle, carried through the hidden slot and back.
  EXPECT_EQ(seen[2].gain, 5.0);
  EXPECT_EQ(seen[3].kind, 0);
  model.copyAB();  // the current preset stays what it is
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(PresetLoadTest, LiveIsEveryValueButBypassInIdOrder) {
  scramble();
  const std::vector<Value> live = model.live();
  ASSERT_EQ(live.size(), static_cast<size_t>(kCount - 1));
  int expectedId = 0;
  for (const Value& v : live) {
    // Steps over the one id live() leaves out: with Bypass at 2 the ids run 0, 1, 3.
    if (expectedId == kBypass) ++expectedId;
    EXPECT_EQ(v.id, expectedId);
    EXPECT_EQ(v.value, value(expectedId));
    ++expectedId;
  }
}

}  // namespace

// The browser only asks: each user preset operation changes the folder and the model together,
// and one refused changes neither.
TEST_F(PresetLoadTest, PresetFileOperationsChangeTheFolderAndTheModelTogether) {
  using orvane::presets::list;
  using Names = std::vector<std::string>;
  const auto current = [&] { return model.current.ref().name; };
  const auto hidden = [&] { return model.slots.copy().other.ref.name; };

  EXPECT_TRUE(model.save("Mine"));
  EXPECT_EQ(list(folder), Names{"Mine"});
  EXPECT_EQ(current(), "Mine");
  // Saving as a name already in use takes the next free one, while save() writes under the name it
  // is given.
  EXPECT_TRUE(model.saveAs("Mine"));
  EXPECT_EQ(list(folder), (Names{"Mine", "Mine (2)"}));
  EXPECT_EQ(current(), "Mine (2)");
  EXPECT_FALSE(model.saveAs(" ."));
  EXPECT_EQ(list(folder), (Names{"Mine", "Mine (2)"}));

  // Puts Mine in the hidden slot while Mine (2) is current, so the rename must follow the first
  // and leave the second alone.
  model.slots.set({false, {{orvane::state::kUserPreset, "Mine"}, {}}});
  EXPECT_TRUE(model.rename("Mine", "Ours"));
  EXPECT_EQ(list(folder), (Names{"Mine (2)", "Ours"}));
  EXPECT_EQ(hidden(), "Ours");
  EXPECT_EQ(current(), "Mine (2)");
  // In turn: no preset to rename, a new name that cleans to nothing, and a preset that has no
  // file.
  for (const auto& [from, typed] : {std::pair{"", "Theirs"}, {"Ours", "/"}, {"Ghost", "Spirit"}}) {
    EXPECT_FALSE(model.rename(from, typed)) << from << " to " << typed;
    EXPECT_EQ(list(folder), (Names{"Mine (2)", "Ours"}));
  }

  EXPECT_TRUE(model.remove("Mine (2)"));
  EXPECT_EQ(list(folder), Names{"Ours"});
  EXPECT_EQ(model.current.ref().kind, orvane::state::kNoPreset);
  EXPECT_FALSE(model.remove("Mine (2)"));

  EXPECT_TRUE(model.pick({orvane::state::kUserPreset, "Ours"}));
  EXPECT_EQ(current(), "Ours");
  EXPECT_FALSE(model.pick({orvane::state::kUserPreset, "Ghost"}));
  EXPECT_FALSE(model.pick({orvane::state::kFactoryPreset, "Ghost"}));
  EXPECT_FALSE(model.pick({orvane::state::kNoPreset, ""}));
  // The refused picks must leave the earlier choice in place.
  EXPECT_EQ(current(), "Ours");
}
