/*
 * Ties the host, the parameters, the signal processor and the editor together. Parameter changes
 * bump an atomic counter; the audio callback compares it with the value it last saw and hands the
 * processor a fresh snapshot. Phase Mode takes a second path: the main thread posts it to the
 * processor and reports latency and tail to the host, while a reset on another thread leaves its
 * mode in an atomic to be settled later. Saved states and presets share one restore routine, which
 * decodes a blob completely before applying it.
 */
#include "bundle/OrvaneEQ.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "bundle/Identity.h"
#include "framework/Utf16.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/EditorSize.h"
#include "plugin/FactoryPresets.h"
#include "plugin/Presets.h"
#include "plugin/Text.h"
#include "ui/Editor.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

std::atomic<uint64_t> gAnalyzerFrames{0};

namespace orvane {

namespace {
// Packs four characters with the first in the high byte, so "OvEQ" gives 0x4F764551. The array of
// five counts the terminator, so a literal of another length does not compile.
constexpr int fourCC(const char (&c)[5]) {
  return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
}

// More than this is never read from a host stream: our state is a few kilobytes.
constexpr size_t kMaxStateBytes = 1u << 20;

// How long the state or preset blob at bytes is, or -1 when it is neither; nothing is applied.
int32_t blobLength(const uint8_t* bytes, size_t size) {
  // Tries the preset format first and the state format second, the same order as UnserializeState,
  // so both agree on which format a blob has and where it ends.
  std::string name;
  std::vector<state::Value> values;
  const int32_t presetLength = presets::decode(bytes, size, name, values);
  if (presetLength >= 0) return presetLength;
  state::View view;
  state::PresetRef ref;
  analyzer::Settings settings;
  std::optional<state::Slots> slots;
  // Whatever the failed preset decode left in values must not mix with what the state reader adds.
  values.clear();
  return state::read(bytes, size, values, &view, &ref, &settings, &slots);
}

// The fields the tail depends on; an inactive band's settings do not count.
bool sameTailKey(const Params& a, const Params& b) {
  // Floating-point fields are compared as !(a == b), so a NaN counts as a difference and the tail
  // is recomputed instead of a stale one being kept.
  if (a.phaseMode != b.phaseMode || !(a.gainScale == b.gainScale)) return false;
  for (int i = 0; i < kBandCount; ++i) {
    const BandParams& x = a.bands[i];
    const BandParams& y = b.bands[i];
    if (x.active != y.active) return false;
    if (!x.active) continue;
    if (x.type != y.type || !(x.freq == y.freq) || !(x.gain == y.gain) || !(x.q == y.q) ||
        x.slope != y.slope || x.dynamics != y.dynamics || !(x.range == y.range))
      return false;
  }
  return true;
}

// Flush-to-zero, denormals-are-zero and all six exception masks.
constexpr unsigned kBlockCsr = 0x8000u | 0x0040u | 0x1F80u;
}  // namespace

iplug::Config pluginConfig() {
  iplug::Config c;
  c.nParams = ParamIndex::Count;
  c.nPresets = 13;
  // Two stereo inputs, main and sidechain, and one stereo output. ProcessBlock relies on this
  // layout when it takes channels 2 and 3 as the sidechain.
  c.channelIOStr = "2.2-2";
  c.pluginName = kPluginName;
  c.productName = kPluginName;
  c.mfrName = kVendor;
  c.vendorVersion = kVersion;
  c.uniqueID = fourCC("OvEQ");
  c.mfrID = fourCC("VFRG");
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = kEditorWidth;
  c.plugHeight = kEditorHeight;
  c.plugMinWidth = kMinEditorWidth;
  c.plugMinHeight = kMinEditorHeight;
  c.plugMaxWidth = kMaxEditorSize;
  c.plugMaxHeight = kMaxEditorSize;
  c.plugHostResize = true;
  c.bundleID = "com.valdrunforge.vst3.OrvaneEQ";
  c.appGroupID = "com.valdrunforge.shared";
  return c;
}

}  // namespace orvane

using namespace orvane;

OrvaneEQ::OrvaneEQ(const iplug::InstanceInfo& info)
    : iplug::IPlugVST3(info, pluginConfig()),
      access(this),
      mPresets(
          &access, [this] { stateChanged(); }, viewSettings.settingsFolder) {
  for (int id = 0; id < ParamIndex::Count; ++id) {
    iplug::IParam& param = *GetParam(id);
    initParam(id, param);
    if (param.HasDisplayTexts()) param.TrimDisplayTexts();
  }
  for (const presets::Factory& preset : presets::factory()) {
    // Factory presets are stored in the same encoding that UnserializeState tries first, so a
    // recall from the host's list can take that branch.
    const std::vector<uint8_t> blob = presets::encode(preset.name, preset.values);
    MakePresetFromChunk(preset.name.c_str(),
                        iplug::IByteChunk(blob.data(), static_cast<int>(blob.size())));
  }
  const state::PresetRef defaultRef{1, "Default"};
  // Kind 1 marks a factory preset, which is what followCurrentPreset tests. A new instance
  // therefore starts on Default, with the other slot naming the same preset and holding no values
  // yet.
  mPresets.current.set(defaultRef, mPresets.baseline(defaultRef));
  mPresets.slots.set({false, {defaultRef, {}}});
  // An editor's preset load tells the host the Preset parameter moved.
  mPresets.onCurrentChanged = [this] {
    if (followCurrentPreset()) RestartComponent(Steinberg::Vst::kParamValuesChanged);
  };
  presets::createFolder(presets::userFolder());

  SetMakeGraphicsFunc(iplug::igraphics::MakeGraphics);
  SetLayoutFunc([this](iplug::igraphics::IGraphics* g) {
    if (g) layoutEditorIn(*g);
  });
}

OrvaneEQ::~OrvaneEQ() = default;

Steinberg::tresult PLUGIN_API OrvaneEQ::initialize(Steinberg::FUnknown* context) {
  // The base class must succeed first. If it fails, its result goes back to the host and the
  // bypass parameter is not touched.
  const Steinberg::tresult result = IPlugVST3::initialize(context);
  if (result != Steinberg::kResultOk) return result;
  // The framework keeps no bypass parameter of its own: the host's bypass is parameter 2.
  if (Steinberg::Vst::Parameter* bypass = parameters.getParameter(ParamIndex::Bypass))
    bypass->getInfo().flags |= Steinberg::Vst::ParameterInfo::kIsBypass;
  return Steinberg::kResultOk;
}

// ---- State ----------------------------------------------------------------------------------

bool OrvaneEQ::SerializeState(iplug::IByteChunk& chunk) const {
  std::vector<state::Value> values;
  values.reserve(ParamIndex::Count);
  for (int id = 0; id < ParamIndex::Count; ++id) {
    const iplug::IParam& param = *GetParam(id);
    // One bad value must not make the whole project unrestorable.
    const double v = param.Value();
    values.push_back({id, std::isfinite(v) ? v : param.GetDefault()});
  }
  // The slots are copied out once, so the blob is written from one consistent copy even though the
  // encoder takes them by pointer.
  const state::Slots slots = mPresets.slots.copy();
  const std::vector<uint8_t> blob = state::write(values, editorView(), mPresets.current.ref(),
                                                 viewSettings.analyzerSettings(), &slots);
  chunk.PutBytes(blob.data(), static_cast<int>(blob.size()));
  return chunk.Size() > 0;
}

int OrvaneEQ::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
  // Returns the position just after the blob, or -1 if it is neither format. With startPos 10 and
  // a 300-byte blob the result is 310. Both decoders finish before anything is applied, so a
  // refused blob leaves the plug-in as it was.
  if (startPos < 0 || startPos >= chunk.Size()) return -1;
  const uint8_t* bytes = chunk.GetData() + startPos;
  const size_t size = static_cast<size_t>(chunk.Size() - startPos);

  std::string name;
  std::vector<state::Value> values;
  const int32_t presetLength = presets::decode(bytes, size, name, values);
  if (presetLength >= 0) {
    // A preset may list fewer values than there are parameters; full() turns the list into a
    // vector indexed by parameter id, which the Bypass line and setParams need.
    std::vector<double> v = mPresets.full(values);
    v[ParamIndex::Bypass] = GetParam(ParamIndex::Bypass)->Value();  // presets never touch Bypass
    // A name found among the factory presets becomes a kind 1 reference. Other names give an empty
    // reference, and followCurrentPreset then leaves the host's preset value alone.
    const state::PresetRef ref =
        presets::findFactory(name) >= 0 ? state::PresetRef{1, name} : state::PresetRef{};
    mPresets.current.set(ref, mPresets.baseline(ref));
    followCurrentPreset();
    setParams(v);
    return startPos + presetLength;
  }

  state::View view;
  state::PresetRef ref;
  analyzer::Settings settings;
  std::optional<state::Slots> slots;
  values.clear();
  const int32_t length = state::read(bytes, size, values, &view, &ref, &settings, &slots);
  if (length < 0) return -1;
  // Starting from the defaults means a parameter absent from the blob gets its default, not the
  // value left by the previous project. Ids outside the range are dropped below, since they would
  // index past the vector.
  std::vector<double> p(ParamIndex::Count);
  for (int id = 0; id < ParamIndex::Count; ++id)
    p[static_cast<size_t>(id)] = GetParam(id)->GetDefault();
  for (const state::Value& value : values) {
    if (value.id >= 0 && value.id < ParamIndex::Count)
      p[static_cast<size_t>(value.id)] = value.value;
  }
  if (slots) {
    mPresets.slots.set(std::move(*slots));
  } else {
    // A state without slots gets an other slot that matches what is being restored: the same
    // preset reference and the same values, except for Bypass, which is left out.
    state::Slots fresh{false, {ref, {}}};
    for (int id = 0; id < ParamIndex::Count; ++id) {
      if (id != ParamIndex::Bypass) fresh.other.values.push_back({id, p[static_cast<size_t>(id)]});
    }
    mPresets.slots.set(std::move(fresh));
  }
  mPresets.current.set(ref, mPresets.baseline(ref));
  // Must follow the set above, because it reads the current reference back to find the preset's
  // index.
  followCurrentPreset();
  setParams(p);
  setEditorView(view, settings);
  return startPos + length;
}

Steinberg::tresult PLUGIN_API OrvaneEQ::setState(Steinberg::IBStream* stream) {
  if (!stream) return Steinberg::kInvalidArgument;
  try {
    // Hosts may hand a stream that does not begin at offset 0.
    Steinberg::int64 start = 0;
    if (stream->tell(&start) != Steinberg::kResultOk) start = 0;
    iplug::IByteChunk chunk;
    char piece[128];
    for (;;) {
      Steinberg::int32 got = 0;
      // A failed read normally ends the loop even if it delivered bytes. For the one host tested
      // here those bytes are kept, and the loop ends when a read delivers none.
      const bool ok = stream->read(piece, sizeof piece, &got) == Steinberg::kResultOk;
      if (got <= 0 || (!ok && !HostIsWaveLab())) break;
      chunk.PutBytes(piece, got);
      // Our blob is self-delimiting: what a host stores after it is not read beyond the cap.
      if (static_cast<size_t>(chunk.Size()) >= kMaxStateBytes) break;
    }
    // The blob and the word after it are both checked before anything is applied: a state
    // refused for its missing word must not have half-restored the setting.
    const int32_t length =
        chunk.Size() > 0 ? blobLength(chunk.GetData(), static_cast<size_t>(chunk.Size())) : -1;
    if (length < 0) return Steinberg::kResultFalse;
    Steinberg::int64 at = 0;
    // The loop above usually read beyond the blob, so the stream goes back to its end. The length
    // counts from where the stream stood at entry: start 16 and length 3000 seek to 3016.
    if (stream->seek(start + length, Steinberg::IBStream::kIBSeekSet, &at) != Steinberg::kResultOk)
      return Steinberg::kResultFalse;
    // The word may come in several short reads.
    uint8_t bypassWord[4];
    Steinberg::int32 have = 0;
    while (have < 4) {
      Steinberg::int32 got = 0;
      // A read that succeeds with no bytes is refused too; otherwise a stream that ends inside the
      // word would keep this loop going forever.
      if (stream->read(bypassWord + have, 4 - have, &got) != Steinberg::kResultOk || got <= 0)
        return Steinberg::kResultFalse;
      have += got;
    }
    // The word's presence is all that is required; its bytes are not used. Bypass comes from the
    // blob's own parameter list, or keeps its present value when the blob is a preset.
    if (UnserializeState(chunk, 0) < 0) return Steinberg::kResultFalse;
    UpdateParams();
    OnRestoreState();
    return Steinberg::kResultOk;
  } catch (...) {
    // Exceptions are turned into a result code here, because they must not reach the host.
    return Steinberg::kOutOfMemory;
  }
}

void OrvaneEQ::OnRestoreState() {
  // The latency first: a host reading the values back then sees the mode they belong to.
  hostChangedParams();
  IPlugVST3::OnRestoreState();
}

bool OrvaneEQ::followCurrentPreset() {
  const state::PresetRef ref = mPresets.current.ref();
  // A user preset, or none, has no entry in the host's list: the value stays as it is.
  if (ref.kind != 1) return false;
  return SetCurrentPresetIndex(presets::findFactory(ref.name));
}

void OrvaneEQ::setParams(const std::vector<double>& values) {
  // All values are stored before the single notification below, so code that reacts to it reads
  // the complete new set. A vector shorter than the parameter list leaves the remaining parameters
  // unchanged.
  for (int id = 0; id < ParamIndex::Count && id < static_cast<int>(values.size()); ++id)
    GetParam(id)->Set(values[static_cast<size_t>(id)]);
  OnParamReset(iplug::kPresetRecall);
}

state::View OrvaneEQ::editorView() const {
  iplug::IByteChunk record;
  // The size is read back from the framework's own record, width at byte 0 and height at byte 4. A
  // field that cannot be read becomes 0, which setEditorView takes as no saved size.
  SerializeEditorSize(record);
  state::View view;
  int32_t w = 0;
  int32_t h = 0;
  view.width = record.Get(&w, 0) >= 0 ? w : 0;
  view.height = record.Get(&h, 4) >= 0 ? h : 0;
  view.warp = viewSettings.warp.load();
  view.dbRange = viewSettings.dbRange.load();
  view.notes = viewSettings.notes.load();
  view.showAllRanges = viewSettings.showAllRanges.load();
  view.panelTop = viewSettings.panelTop.load();
  view.panelMini = viewSettings.panelMini.load();
  return view;
}

void OrvaneEQ::setEditorView(const state::View& view, const analyzer::Settings& settings) {
  viewSettings.warp.exchange(view.warp);
  viewSettings.dbRange.exchange(view.dbRange);
  viewSettings.notes.exchange(view.notes);
  viewSettings.showAllRanges.exchange(view.showAllRanges);
  viewSettings.panelTop.exchange(view.panelTop);
  viewSettings.panelMini.exchange(view.panelMini);
  viewSettings.setAnalyzer(settings);
  // A zero size means none was saved: the view options above still apply, but the editor keeps its
  // current size.
  if (view.width == 0 || view.height == 0) return;
  // A negative size counts as large.
  const uint32_t maxSize = kMaxEditorSize;
  // The unsigned cast is what makes a negative size large: -1 becomes 4294967295, which min cuts
  // to the maximum. The lower limit is applied afterwards.
  uint32_t w = std::min(static_cast<uint32_t>(view.width), maxSize);
  uint32_t h = std::min(static_cast<uint32_t>(view.height), maxSize);
  w = std::max<uint32_t>(w, kMinEditorWidth);
  h = std::max<uint32_t>(h, kMinEditorHeight);
  iplug::IByteChunk record;
  const int32_t wi = static_cast<int32_t>(w);
  const int32_t hi = static_cast<int32_t>(h);
  const float scale = 1.0f;
  // The order is fixed: width, height, then scale, each four bytes, matching the offsets that
  // editorView reads.
  record.Put(&wi);
  record.Put(&hi);
  record.Put(&scale);
  if (!HasGraphics()) SetEditorSize(wi, hi);
  UnserializeEditorSize(record);
}

// ---- Editor view ------------------------------------------------------------------------------

OrvaneEQ::View::View(OrvaneEQ& plug) : IPlugVST3View(plug), owner(&plug) {}

OrvaneEQ::View::~View() {
  // The host may have created a newer view before releasing this one. The pointer is cleared only
  // if it still refers to this view, so the newer one stays reachable.
  if (owner && owner->view == this) owner->view = nullptr;
}

Steinberg::tresult PLUGIN_API OrvaneEQ::View::checkSizeConstraint(Steinberg::ViewRect* rect) {
  if (!rect) return Steinberg::kInvalidArgument;
  // The top-left corner stays where the host put it; the fitted width and height move the right
  // and bottom edges.
  int w = rect->right - rect->left;
  int h = rect->bottom - rect->top;
  fitHostSize(w, h, owner->GetPlatformWindowScale());
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return Steinberg::kResultOk;
}

Steinberg::IPlugView* PLUGIN_API OrvaneEQ::createView(Steinberg::FIDString name) {
  if (!name || !mConfig.plugHasUI || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0)
    return nullptr;
  auto* created = new (std::nothrow) View(*this);
  // A failed allocation leaves the stored pointer alone and returns null to the host. The view
  // returned here belongs to the host, and view merely refers to it.
  if (created) view = created;
  return created;
}

void OrvaneEQ::OnParentWindowResize(int width, int height) {
  // Only an open editor follows the host's window.
  iplug::igraphics::IGraphics* ui = GetUI();
  if (!ui) return;
  // Lets EditorResize detect that the host called back during its request, so it must change
  // before this method returns.
  ++hostResizes;
  const double s = GetPlatformWindowScale();
  // A host that ignores checkSizeConstraint still gets no size outside the editor's limits.
  const int n = std::clamp(fitPoints(width, s), kMinEditorWidth, kMaxEditorSize);
  const int m = std::clamp(fitPoints(height, s), kMinEditorHeight, kMaxEditorSize);
  ui->Resize(n, m, 1.f, false);
  const float d = ui->GetDrawScale();
  // The drawn size is cut to whole units before the window scale is applied. With a width of 1001,
  // draw scale 0.75 and window scale 2, 750.75 becomes 750 and 1500 is stored, not 1501.
  SetEditorSize(static_cast<int>(s * std::trunc(ui->Width() * d)),
                static_cast<int>(s * std::trunc(ui->Height() * d)));
}

bool OrvaneEQ::EditorResize(int width, int height) {
  if ((width != GetEditorWidth() || height != GetEditorHeight()) && view && view->GetFrame()) {
    Steinberg::ViewRect rect(0, 0, width, height);
    // Say 1000 by 600 is requested and the host grants 900 by 600 through OnParentWindowResize.
    // The count then differs, and the early return keeps the granted size from being overwritten
    // by the requested one.
    const int answers = hostResizes;
    const Steinberg::tresult result = view->GetFrame()->resizeView(view, &rect);
    // The host answered inside the call: what it granted is remembered already.
    if (hostResizes != answers) return true;
    if (result != Steinberg::kResultTrue) return false;
  }
  SetEditorSize(width, height);
  return true;
}

// ---- Parameters -------------------------------------------------------------------------------

void OrvaneEQ::OnParamChange(int) { paramChanges.fetch_add(1, std::memory_order_release); }

void OrvaneEQ::OnParamChangeUI(int, iplug::EParamSource source) {
  paramChanges.fetch_add(1, std::memory_order_release);
  // Changes from other sources skip this step.
  if (source == iplug::kHost) hostChangedParams();
}

bool OrvaneEQ::OnMessage(int msgTag, int, int dataSize, const void* pData) {
  // The size must match exactly, as the copy below reads a whole ListenMessage. It is copied
  // rather than cast because the host's buffer may not be aligned for the struct.
  if (msgTag != kListenTag || dataSize != static_cast<int>(sizeof(ListenMessage)) || !pData)
    return false;
  ListenMessage message;
  std::memcpy(&message, pData, sizeof message);
  if (static_cast<uint32_t>(message.band) >= static_cast<uint32_t>(kBandCount)) return false;
  if (message.mode < 0 || message.mode > 2) return false;
  // Mode and band travel in one atomic so the audio thread cannot see a new mode with an old band.
  // The band sits in the low four bits: mode 2 and band 5 give 37. OnUIClose stores 0, which is
  // mode 0.
  processor.listenRequest.exchange((message.mode << 4) | message.band);
  return true;
}

Steinberg::tresult PLUGIN_API OrvaneEQ::getParamStringByValue(
    Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized,
    Steinberg::Vst::String128 string) {
  // Tags past our own parameters are left to the framework; our tags equal the parameter ids, so
  // the cast below is a valid index.
  if (tag >= static_cast<Steinberg::Vst::ParamID>(ParamIndex::Count))
    return IPlugVST3::getParamStringByValue(tag, valueNormalized, string);
  if (!string || !std::isfinite(valueNormalized)) return Steinberg::kResultFalse;
  try {
    const iplug::IParam& param = *GetParam(static_cast<int>(tag));
    const std::string text =
        text::paramText(static_cast<int>(tag), param, param.FromNormalized(valueNormalized));
    // 128 is the capacity of String128 in UTF-16 units, not bytes.
    iplug::utf8ToUtf16(text, string, 128);
    return Steinberg::kResultOk;
  } catch (...) {
    return Steinberg::kOutOfMemory;
  }
}

Steinberg::tresult PLUGIN_API
OrvaneEQ::getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                Steinberg::Vst::ParamValue& valueNormalized) {
  if (!string) return Steinberg::kResultFalse;
  if (tag >= static_cast<Steinberg::Vst::ParamID>(ParamIndex::Count))
    return IPlugVST3::getParamValueByString(tag, string, valueNormalized);
  const int id = static_cast<int>(tag);
  const iplug::IParam& param = *GetParam(id);
  const text::NarrowedText narrowed =
      text::narrowHostText(reinterpret_cast<const char16_t*>(string));
  double value = 0.0;
  // Text that cannot be parsed leaves the caller's valueNormalized unchanged.
  if (!text::paramFromText(id, param, narrowed.data(), value)) return Steinberg::kResultFalse;
  valueNormalized = param.ToNormalized(value);
  return Steinberg::kResultOk;
}

void OrvaneEQ::OnUIOpen() {
  ring.openForEditor();
  SendCurrentParamValuesFromDelegate();
}

void OrvaneEQ::OnUIClose() {
  ring.close();
  processor.listenRequest.exchange(0);  // listening stops with the editor
  // A copy is changed and stored back, so closing the editor clears the freeze but keeps the other
  // analyser settings, which SerializeState saves.
  analyzer::Settings settings = viewSettings.analyzerSettings();
  settings.freeze = false;
  viewSettings.setAnalyzer(settings);
}

int32_t OrvaneEQ::phaseModeParam() const {
  return static_cast<int32_t>(GetParam(ParamIndex::PhaseMode)->Value());
}

void OrvaneEQ::layoutEditorIn(iplug::igraphics::IGraphics& graphics) {
  // Band gains as set: paramsFrom leaves every gainScale at 1.
  const auto params = [this] { return ui::ParamSnapshot{currentParams(), GetSampleRate()}; };
  // The editor receives a function rather than fixed values: each call rereads the parameters and
  // the sample rate. It captures this, so it must not be called after the plug-in is gone.
  ui::layoutEditor(graphics, {params, processor.meter, processor.gainChanges, sidechainConnected,
                              processor.sidechainPresent, ring, mPresets, viewSettings});
}

Params OrvaneEQ::currentParams() const {
  return paramsFrom([this](int id) { return GetParam(id)->Value(); });
}

void OrvaneEQ::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) {
  const unsigned savedCsr = _mm_getcsr();
  // The register is written only if one of the wanted bits is missing. The usual 0x1F80 lacks
  // flush-to-zero and denormals-are-zero, so it becomes 0x9FC0 for the block and is restored at
  // the end; this thread belongs to the host.
  const bool setCsr = (savedCsr & kBlockCsr) != kBlockCsr;
  if (setCsr) _mm_setcsr(savedCsr | kBlockCsr);

  // Read before the parameters are. A change that lands while the snapshot is being taken raises
  // the counter above this value, so the next block takes another snapshot.
  const int32_t changes = paramChanges.load(std::memory_order_acquire);
  bool snapshot = changes != lastParamChanges;
  // With no change reported, 63 blocks pass and the 64th takes a snapshot anyway, because the
  // counter is compared before it is incremented.
  if (!snapshot) snapshot = quietBlocks++ >= 63;
  if (snapshot) {
    lastParamChanges = changes;
    quietBlocks = 0;
    processor.takeSnapshot(currentParams());
  }

  const bool connected = IsChannelConnected(iplug::kInput, 2);
  sidechainConnected.store(connected, std::memory_order_relaxed);
  // A mono sidechain feeds its one channel to both sides. The array is handed on only when channel
  // 2 is connected.
  const double* sidechain[2] = {inputs[2],
                                IsChannelConnected(iplug::kInput, 3) ? inputs[3] : inputs[2]};

  const bool running = GetTransportIsRunning();
  // Only the step from stopped to running clears the held values, so they stay readable after
  // playback stops.
  if (running && !processor.transportWasRunning) {
    for (auto& held : processor.gainChanges.held) held.store(0.0f, std::memory_order_relaxed);
  }
  processor.transportWasRunning = running;

  const double* const* handedSidechain = connected ? sidechain : nullptr;
  // Must come before process: a host may pass the same buffers for input and output, and
  // processing would then overwrite the input. The output half is published afterwards, for the
  // number of frames captured here.
  const int captured = ring.capture(inputs, handedSidechain, nFrames);
  processor.process(inputs, outputs, nFrames, handedSidechain);
  if (captured > 0) {
    ring.publish(outputs, captured, processor.sidechainPresent.load(std::memory_order_relaxed));
    gAnalyzerFrames.fetch_add(static_cast<uint64_t>(captured), std::memory_order_relaxed);
  }
  // OnIdle watches this count to tell whether blocks are still arriving.
  processCount.fetch_add(1, std::memory_order_relaxed);

  if (setCsr) _mm_setcsr(savedCsr);
}

void OrvaneEQ::OnReset() {
  processor.prepare(GetSampleRate(), GetBlockSize());
  // The change counter starts at 1, so zero makes the next block see a difference and take a
  // snapshot right after the reset.
  lastParamChanges = 0;
  const int32_t mode = phaseModeParam();
  if (!OnMainThread()) {
    processor.postedMode.exchange(mode);
    // Reporting latency and the tail are host calls for the main thread.
    resetModeForIdle.store(mode);
    return;
  }
  // Cancels a mode left by an earlier reset on another thread; otherwise the next settle would put
  // that older mode back.
  resetModeForIdle.store(-1);
  applyMode(mode);
}

void OrvaneEQ::applyMode(int32_t mode) {
  appliedMode = mode;
  processor.postedMode.exchange(mode);
  const int latency = latencyOf(mode, GetSampleRate());
  if (latency != GetLatency()) SetLatency(latency);
  // The tail also depends on the sample rate, which sameTailKey does not compare, so the cached
  // result must be dropped after a reset.
  tailValid = false;
  updateTail();
}

void OrvaneEQ::settleDeferredReset() {
  // Taking the mode and clearing the slot is one atomic step, so a mode stored by another thread
  // meanwhile is neither lost nor handled twice. OnReset has already posted it to the processor,
  // so it is not posted again.
  const int32_t deferredMode = resetModeForIdle.exchange(-1);
  if (deferredMode < 0) return;
  appliedMode = deferredMode;
  const int latency = latencyOf(deferredMode, GetSampleRate());
  if (latency != GetLatency()) SetLatency(latency);
  tailValid = false;
}

void OrvaneEQ::hostChangedParams() {
  if (!OnMainThread()) return;
  // Settled first so that appliedMode is up to date when it is compared with the parameter below.
  settleDeferredReset();
  // The idle timer keeps the tail and does the switch; without it nothing would.
  LookForRunLoop();
  if (HasRunLoop()) return;
  updateTail();
  const int32_t mode = phaseModeParam();
  if (mode == appliedMode) return;
  // Not processing: nothing to fade, and the host may read the latency before any block.
  if (!IsProcessing()) {
    applyMode(mode);
    return;
  }
  // Processing: the processor keeps a post until its fade-out is done, so it is posted now,
  // and the host is told the latency will change (kLatencyChanged). A host that answers by
  // deactivating and reactivating applies the mode in that reset; one that only reads the
  // latency back gets the new one. While Bypass holds the switch nothing is posted.
  if (GetParam(ParamIndex::Bypass)->Value() >= 0.5) {
    RestartComponent(Steinberg::Vst::kLatencyChanged);
    return;
  }
  appliedMode = mode;
  processor.postedMode.exchange(mode);
  SetLatency(latencyOf(mode, GetSampleRate()));
}

Steinberg::tresult PLUGIN_API OrvaneEQ::setActive(Steinberg::TBool state) {
  // The base class goes first: a deferred mode left by a reset during this call can then be
  // settled right after it.
  const Steinberg::tresult result = IPlugVST3::setActive(state);
  // A host without a run loop may have stopped processing on its audio thread.
  if (OnMainThread() && !HasRunLoop()) settleDeferredReset();
  return result;
}

void OrvaneEQ::updateTail() {
  const Params p = currentParams();
  // Parameter changes that cannot alter the tail, such as moving an inactive band, stop here and
  // cost no recomputation or host call.
  if (tailValid && sameTailKey(p, tailParams)) return;
  tailParams = p;
  tailValid = true;
  const int32_t tail = Processor::tailFor(p, GetSampleRate());
  if (tail != GetTailSize()) SetTailSize(tail);
}

void OrvaneEQ::OnIdle() {
  settleDeferredReset();

  const int32_t count = processCount.load(std::memory_order_relaxed);
  // Counts ticks without a new block and stops at 15: 14 goes to 15, and 15 stays there. A single
  // new block sets it back to 0.
  idleTicks = count == lastProcessCount ? std::min(idleTicks, 14) + 1 : 0;
  lastProcessCount = count;

  updateTail();

  const int32_t mode = phaseModeParam();
  if (mode == appliedMode) return;
  // The mode stays unapplied while Bypass is on; a later tick finds the same difference and
  // switches once Bypass is off.
  if (GetParam(ParamIndex::Bypass)->Value() >= 0.5) return;
  // Normally the processor signals when it is ready for the switch. If no blocks have arrived for
  // 15 ticks, that signal may never come, so the switch goes ahead without it.
  if (processor.switchReady.load(std::memory_order_acquire) || idleTicks >= 15) {
    appliedMode = mode;
    processor.postedMode.exchange(mode);
    SetLatency(latencyOf(mode, GetSampleRate()));
  }
}
