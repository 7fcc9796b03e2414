#include "framework/IPlugVST3.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "cmake/TargetClones.h"
#include "framework/IPlugVST3RunLoop.h"
#include "framework/PluginFactory.h"
#include "framework/Utf16.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ProgramListID kFactoryProgramList = 1;
// Pieces never exceed this, whatever block size the host announces.
constexpr int kMaxPiece = 8192;
constexpr int kDefaultPiece = 1024;
// Scratch channels: one silent input, four converted inputs, two outputs, two discarded outputs.
// The silent one is zeroed when the scratch is sized and stays so: ProcessBlock only reads its
// inputs.
enum Scratch {
  kSilence,
  kIn0,
  kIn1,
  kIn2,
  kIn3,
  kOut0,
  kOut1,
  kDiscard0,
  kDiscard1,
  kScratchCount
};

// A 32-bit host's samples to and from double precision, four to a vector where the processor
// has AVX2 (every conversion exact or rounded to nearest, as one at a time).
ORVANE_TARGET_CLONES("avx2", "default") void widen(const float* from, double* to, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// Beyond the largest float a cast gives infinity, which a host may pass on to its mix: the
// output saturates there instead. The fix works on the cast's bits (an infinity's, less one,
// are the largest float of its sign), so every other sample is the plain cast and the loop
// stays free of branches.
ORVANE_TARGET_CLONES("avx2", "default") void narrow(const double* from, float* to, int n) {
  for (int i = 0; i < n; ++i) {
    const float cast = static_cast<float>(from[i]);
    uint32_t bits;
    std::memcpy(&bits, &cast, sizeof bits);
    bits -= (bits & 0x7fffffffu) == 0x7f800000u ? 1u : 0u;
    std::memcpy(to + i, &bits, sizeof bits);
  }
}

// The host's view of one parameter: conversions and texts come from the framework's IParam.
class HostParameter : public Parameter {
 public:
  HostParameter(const IParam& param, ParamID id) : mParam(param) {
    info.id = id;
    utf8ToUtf16(param.GetName(), info.title, 128);
    utf8ToUtf16(param.GetName(), info.shortTitle, 128);
    info.units[0] = 0;
    info.stepCount =
        param.GetStepped() ? static_cast<int32>(std::lround(param.GetMax() - param.GetMin())) : 0;
    info.defaultNormalizedValue = param.ToNormalized(param.GetDefault());
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    if (param.Type() == IParam::kTypeEnum) info.flags |= ParameterInfo::kIsList;
    valueNormalized = param.GetNormalized();
  }

  void toString(ParamValue normalized, String128 string) const override {
    std::string text;
    mParam.GetDisplay(mParam.FromNormalized(normalized), text);
    utf8ToUtf16(text, string, 128);
  }

  bool fromString(const TChar* string, ParamValue& normalized) const override {
    if (!string) return false;
    const std::string text = utf16ToUtf8(string, 128);
    for (int i = 0; i < mParam.NDisplayTexts(); ++i) {
      if (text == mParam.GetDisplayText(i)) {
        normalized = mParam.ToNormalized(mParam.GetDisplayTextValue(i));
        return true;
      }
    }
    double value = 0.0;
    const char* begin = text.data();
    while (*begin == ' ') ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    normalized = mParam.ToNormalized(value);
    return true;
  }

  ParamValue toPlain(ParamValue normalized) const override {
    return mParam.FromNormalized(normalized);
  }
  ParamValue toNormalized(ParamValue plain) const override { return mParam.ToNormalized(plain); }

 private:
  const IParam& mParam;
};

AudioBus* audioBus(BusList& list, int32 index) {
  if (index < 0 || index >= static_cast<int32>(list.size())) return nullptr;
  return static_cast<AudioBus*>(list[static_cast<size_t>(index)].get());
}

// One bit per output channel that is exactly silent. The scan stops at the first sample that
// is not, which for sound is the first.
template <typename T>
bool allZero(const T* samples, int32 n) {
  for (int32 i = 0; i < n; ++i)
    if (samples[i] != T(0)) return false;
  return true;
}

uint64 SilenceFlags(const AudioBusBuffers& bus, int32 sampleSize, int32 n) {
  uint64 flags = 0;
  const int32 channels = std::min(bus.numChannels, 64);
  for (int32 c = 0; c < channels; ++c) {
    const bool silent = sampleSize == kSample64 ? bus.channelBuffers64 && bus.channelBuffers64[c] &&
                                                      allZero(bus.channelBuffers64[c], n)
                                                : bus.channelBuffers32 && bus.channelBuffers32[c] &&
                                                      allZero(bus.channelBuffers32[c], n);
    if (silent) flags |= uint64(1) << c;
  }
  return flags;
}

bool acceptedSampleSize(int32 size) { return size == kSample32 || size == kSample64; }

constexpr int kEditorFps = 60;

}  // namespace

IPlugVST3::IPlugVST3(const InstanceInfo&, const Config& config)
    : mConfig(config),
      mParams(static_cast<size_t>(std::max(config.nParams, 0))),
      mAudioInputs(kAudio, Vst::kInput),
      mAudioOutputs(kAudio, Vst::kOutput),
      mMainThread(std::this_thread::get_id()),
      mEditorWidth(config.plugWidth),
      mEditorHeight(config.plugHeight),
      mLatency(config.latency) {
  mPresets.reserve(static_cast<size_t>(std::max(config.nPresets, 0)));
  mUIGestures.assign(mParams.size(), 0);
  ResizeScratch(kDefaultPiece);
}

IPlugVST3::~IPlugVST3() {
  // A view holds a reference to us, so an editor cannot normally still be open here.
  CloseEditor();
  StopIdleTimer();
}

void IPlugVST3::ProcessBlock(sample** inputs, sample** outputs, int nFrames) {
  for (int c = 0; c < 2; ++c) {
    if (outputs[c] != inputs[c])
      std::memcpy(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
  }
}

// ---- State -------------------------------------------------------------------------------------

bool IPlugVST3::SerializeState(IByteChunk& chunk) const {
  for (const IParam& p : mParams) {
    const double v = p.Value();
    chunk.Put(&v);
  }
  return true;
}

int IPlugVST3::UnserializeState(const IByteChunk& chunk, int startPos) {
  std::vector<double> values(mParams.size());
  int pos = startPos;
  for (double& v : values) {
    pos = chunk.Get(&v, pos);
    if (pos < 0 || !std::isfinite(v)) return -1;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    mParams[i].Set(values[i]);
    OnParamChange(static_cast<int>(i));
  }
  return pos;
}

void IPlugVST3::OnRestoreState() {
  SendCurrentParamValuesFromDelegate();
  UpdateParams();
  RestartComponent(kParamValuesChanged);
}

tresult PLUGIN_API IPlugVST3::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  try {
    IByteChunk chunk;
    if (!SerializeState(chunk) || chunk.Size() == 0) return kResultFalse;
    int32 written = 0;
    if (state->write(chunk.GetData(), chunk.Size(), &written) != kResultOk ||
        written != chunk.Size())
      return kResultFalse;
    const int32 bypassWord = 0;  // the framework keeps no bypass of its own
    written = 0;
    if (state->write(const_cast<int32*>(&bypassWord), 4, &written) != kResultOk || written != 4)
      return kResultFalse;
    return kResultOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  try {
    IByteChunk chunk;
    char buffer[128];
    for (;;) {
      int32 got = 0;
      if (state->read(buffer, sizeof buffer, &got) != kResultOk || got <= 0) break;
      chunk.PutBytes(buffer, got);
    }
    // The default state has no trailing bypass word to look for: it was consumed above.
    const int pos = UnserializeState(chunk, 0);
    if (pos < 0) return kResultFalse;
    UpdateParams();
    OnRestoreState();
    return kResultOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*) {
  // Component and controller are one object: the component state is already in place.
  return kResultOk;
}

// ---- Parameters --------------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  // The SDK's container throws on an index out of range; nothing may throw into the host.
  if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kInvalidArgument;
  return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
  return EditControllerEx1::getUnitInfo(unitIndex, info);
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID tag) {
  if (tag < static_cast<ParamID>(NParams())) return mParams[tag].GetNormalized();
  return EditControllerEx1::getParamNormalized(tag);
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                                    String128 string) {
  if (!std::isfinite(valueNormalized)) return kResultFalse;
  try {
    return EditControllerEx1::getParamStringByValue(tag, std::clamp(valueNormalized, 0.0, 1.0),
                                                    string);
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID tag, TChar* string,
                                                    ParamValue& valueNormalized) {
  try {
    return EditControllerEx1::getParamValueByString(tag, string, valueNormalized);
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID tag, ParamValue value) {
  try {
    return SetParamNormalizedFromHost(tag, value);
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult IPlugVST3::SetParamNormalizedFromHost(ParamID tag, ParamValue value) {
  if (!std::isfinite(value)) return kResultFalse;
  value = std::clamp(value, 0.0, 1.0);
  if (tag < static_cast<ParamID>(NParams())) {
    const int idx = static_cast<int>(tag);
    mParams[tag].SetNormalized(value);
    if (Parameter* p = parameters.getParameter(tag)) p->setNormalized(mParams[tag].GetNormalized());
    OnParamChange(idx);
    OnParamChangeUI(idx, kHost);
    return kResultOk;
  }
  if (tag == PresetParamId() && NPresets() > 0) {
    Parameter* p = parameters.getParameter(tag);
    // Restoring a preset locks and allocates: only ever on the main thread. A change that
    // cannot be applied leaves the parameter naming the preset that is loaded.
    if (!p || !OnMainThread()) return kResultFalse;
    // One mapping both ways, the parameter's own: the host shows the text of the index it loads.
    const int idx = static_cast<int>(p->toPlain(value));
    // A host answering our own restart by writing every value back is no program change:
    // reloading the preset would throw away the setting that was just restored.
    if (mRestarting && idx == static_cast<int>(p->toPlain(p->getNormalized()))) return kResultOk;
    if (!RestorePreset(idx)) return kResultFalse;
    p->setNormalized(p->toNormalized(idx));
    return kResultOk;
  }
  return EditControllerEx1::setParamNormalized(tag, value);
}

void IPlugVST3::UpdateParams() {
  for (int i = 0; i < NParams(); ++i) {
    if (Parameter* p = parameters.getParameter(static_cast<ParamID>(i)))
      p->setNormalized(mParams[static_cast<size_t>(i)].GetNormalized());
  }
}

void IPlugVST3::SerializeEditorSize(IByteChunk& chunk) const {
  const int32 w = mEditorWidth;
  const int32 h = mEditorHeight;
  chunk.Put(&w);
  chunk.Put(&h);
  chunk.Put(&mEditorScale);
}

bool IPlugVST3::UnserializeEditorSize(const IByteChunk& chunk) {
  int32 w = 0;
  int32 h = 0;
  float scale = 1.0f;
  int pos = chunk.Get(&w, 0);
  pos = pos < 0 ? pos : chunk.Get(&h, pos);
  pos = pos < 0 ? pos : chunk.Get(&scale, pos);
  if (pos < 0 || w <= 0 || h <= 0 || !std::isfinite(scale) || scale <= 0.0f) return false;
  mEditorScale = scale;
  if (mGraphics) {
    // The open editor takes the size and the host window follows (EditorResize remembers it).
    mGraphics->Resize(w, h, 1.f, true);
    return true;
  }
  mEditorWidth = w;
  mEditorHeight = h;
  return true;
}

bool IPlugVST3::MakePresetFromChunk(const char* name, const IByteChunk& chunk) {
  mPresets.push_back({name ? name : "", chunk});
  return true;
}

bool IPlugVST3::SetCurrentPresetIndex(int idx) {
  Parameter* p = NPresets() > 0 ? parameters.getParameter(PresetParamId()) : nullptr;
  if (!p || idx < 0 || idx >= NPresets()) return false;
  const ParamValue value = p->toNormalized(idx);
  if (p->getNormalized() == value) return false;
  p->setNormalized(value);
  return true;
}

bool IPlugVST3::RestorePreset(int idx) {
  if (idx < 0 || idx >= NPresets() || !OnMainThread()) return false;
  if (UnserializeState(mPresets[static_cast<size_t>(idx)].chunk, 0) < 1) return false;
  OnRestoreState();
  return true;
}

void IPlugVST3::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  if (!GetParam(paramIdx)) return;
  ++mUIGestures[static_cast<size_t>(paramIdx)];
  beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  IParam* param = GetParam(paramIdx);
  if (!param || !std::isfinite(normalizedValue)) return;
  param->SetNormalized(std::clamp(normalizedValue, 0.0, 1.0));
  const ParamValue stored = param->GetNormalized();
  if (Parameter* p = parameters.getParameter(static_cast<ParamID>(paramIdx)))
    p->setNormalized(stored);
  OnParamChange(paramIdx);
  performEdit(static_cast<ParamID>(paramIdx), stored);
}

void IPlugVST3::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (!GetParam(paramIdx)) return;
  int& open = mUIGestures[static_cast<size_t>(paramIdx)];
  if (open > 0) --open;
  endEdit(static_cast<ParamID>(paramIdx));
}

double IPlugVST3::GetParamDefaultNormalized(int paramIdx) const {
  const IParam* param = GetParam(paramIdx);
  return param ? param->ToNormalized(param->GetDefault()) : 0.0;
}

bool IPlugVST3::GetParamNormalized(int paramIdx, double& normalized) const {
  const IParam* param = GetParam(paramIdx);
  if (!param) return false;
  normalized = param->GetNormalized();
  return true;
}

void IPlugVST3::PopupHostContextMenuForParam(int paramIdx, float x, float y) {
  if (!GetParam(paramIdx) || !componentHandler || !mEditorView) return;
  FUnknownPtr<IComponentHandler3> handler(componentHandler);
  if (!handler) return;
  const ParamID id = static_cast<ParamID>(paramIdx);
  IPtr<IContextMenu> menu = owned(handler->createContextMenu(mEditorView, &id));
  // The host may run the menu modally; the editor's graphics must not be touched after it.
  if (menu) menu->popup(static_cast<UCoord>(std::lround(x)), static_cast<UCoord>(std::lround(y)));
}

// ---- Editor ------------------------------------------------------------------------------------

bool IPlugVST3::OpenEditor(void* parent, Linux::IRunLoop* runLoop) {
  if (mGraphics || mOpeningEditor || !mMakeGraphicsFunc || !parent || !runLoop) return false;
  mOpeningEditor = true;
  std::unique_ptr<igraphics::IGraphics> graphics;
  try {
    // Made at the default size, within the limits, then resized to the remembered size.
    graphics = mMakeGraphicsFunc(*this, mConfig.plugWidth, mConfig.plugHeight, kEditorFps, 1.f);
    if (graphics)
      graphics->SetSizeConstraints(mConfig.plugMinWidth, mConfig.plugMaxWidth,
                                   mConfig.plugMinHeight, mConfig.plugMaxHeight);
  } catch (...) {
    graphics.reset();
  }
  if (!graphics || !graphics->OpenWindow(parent, MakeEventLoop(runLoop))) {
    mOpeningEditor = false;
    return false;
  }
  mGraphics = std::move(graphics);
  if (mEditorWidth > 0 && mEditorHeight > 0)
    mGraphics->Resize(mEditorWidth, mEditorHeight, 1.f, false);
  // The first layout builds the editor; the graphics run it again after every resize.
  if (mLayoutFunc) {
    mLayoutFunc(mGraphics.get());
    mGraphics->SetLayoutFunc([this](igraphics::IGraphics& g) {
      if (mLayoutFunc) mLayoutFunc(&g);
    });
  }
  mEditorWidth = mGraphics->Width();
  mEditorHeight = mGraphics->Height();
  OnUIOpen();
  // Only now: the first frame may read what OnUIOpen prepared.
  if (mGraphics) mGraphics->StartFrameTimer();
  mOpeningEditor = false;
  return mGraphics != nullptr;
}

void IPlugVST3::CloseEditor() {
  if (!mGraphics || mClosingEditor) return;
  mClosingEditor = true;
  OnUIClose();
  // Out of the member first: whatever runs during the teardown sees no editor.
  std::unique_ptr<igraphics::IGraphics> graphics = std::move(mGraphics);
  mEditorView = nullptr;
  mEditorWidth = graphics->Width();
  mEditorHeight = graphics->Height();
  mEditorScale = 1.0f;
  // Timer and events stop before the controls go (last attached first); a drag in progress
  // ends its framework gesture on the way.
  graphics->CloseWindow();
  graphics.reset();
  // Gestures the controls began themselves and never ended: the host must not be left
  // waiting for them.
  for (size_t i = 0; i < mUIGestures.size(); ++i) {
    while (mUIGestures[i] > 0) {
      --mUIGestures[i];
      endEdit(static_cast<ParamID>(i));
    }
  }
  mClosingEditor = false;
}

namespace {
// The SDK's VirtualKeyCodes and KeyModifier values (keycodes.h, which the packaged SDK lacks).
enum HostKey : int16 {
  kHostKeyBack = 1,
  kHostKeyTab = 2,
  kHostKeyReturn = 4,
  kHostKeyEscape = 6,
  kHostKeySpace = 7,
  kHostKeyEnd = 9,
  kHostKeyHome = 10,
  kHostKeyLeft = 11,
  kHostKeyRight = 13,
  kHostKeyEnter = 19,
  kHostKeyDelete = 22
};
enum HostModifier : int16 {
  kHostShift = 1 << 0,
  kHostAlt = 1 << 1,
  kHostCommand = 1 << 2,
  kHostControl = 1 << 3
};

// Hosts pass some keys as their control character rather than as a virtual key.
int virtualKeyOfCharacter(char16 key) {
  switch (key) {
    case 0x08:
      return kVK_BACK;
    case 0x09:
      return kVK_TAB;
    case 0x0A:
    case 0x0D:
      return kVK_RETURN;
    case 0x1B:
      return kVK_ESCAPE;
    case 0x7F:
      return kVK_DELETE;
    default:
      return kVK_NONE;
  }
}

int virtualKeyOf(int16 keyCode) {
  switch (keyCode) {
    case kHostKeyBack:
      return kVK_BACK;
    case kHostKeyTab:
      return kVK_TAB;
    case kHostKeyReturn:
    case kHostKeyEnter:
      return kVK_RETURN;
    case kHostKeyEscape:
      return kVK_ESCAPE;
    case kHostKeyEnd:
      return kVK_END;
    case kHostKeyHome:
      return kVK_HOME;
    case kHostKeyLeft:
      return kVK_LEFT;
    case kHostKeyRight:
      return kVK_RIGHT;
    case kHostKeyDelete:
      return kVK_DELETE;
    default:
      return kVK_NONE;
  }
}
}  // namespace

bool IPlugVST3::OnHostKey(char16 key, int16 keyCode, int16 modifiers, bool isUp) {
  if (!mGraphics) return false;
  const int vk = keyCode != 0 ? virtualKeyOf(keyCode) : virtualKeyOfCharacter(key);
  IKeyPress press("", vk, modifiers & kHostShift, (modifiers & (kHostCommand | kHostControl)) != 0,
                  modifiers & kHostAlt);
  if (press.VK == kVK_NONE) {
    char16 text[2] = {keyCode == kHostKeySpace ? char16(' ') : key, 0};
    if (text[0] < 0x20 || text[0] == 0x7F || (text[0] >= 0xD800 && text[0] < 0xE000)) text[0] = 0;
    const std::string utf8 = utf16ToUtf8(text, 2);
    std::strncpy(press.utf8, utf8.c_str(), sizeof press.utf8 - 1);
    if (!press.utf8[0]) return false;
  }
  return isUp ? mGraphics->OnKeyUp(0.f, 0.f, press) : mGraphics->OnKeyDown(0.f, 0.f, press);
}

void IPlugVST3::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* pData) {
  OnMessage(msgTag, ctrlTag, dataSize, pData);
}

void IPlugVST3::SendCurrentParamValuesFromDelegate() {
  // A state restored on another thread reaches the editor at its next frame instead.
  if (!mGraphics || !OnMainThread()) return;
  for (int i = 0; i < NParams(); ++i)
    mGraphics->SetControlValueFromDelegate(i, mParams[static_cast<size_t>(i)].GetNormalized());
}

void IPlugVST3::OnParamReset(EParamSource) {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

void IPlugVST3::SetDirtyFlag() { setDirty(true); }

void IPlugVST3::RestartComponent(int32 flags) {
  if (!componentHandler) return;
  // Hosts answer a restart by calling us back (reading or setting parameters); a restart asked
  // for from inside one would re-enter the host, which some hosts do not survive (a lock they
  // hold). It is asked for once the outer one has returned.
  mPendingRestart |= flags;
  if (mRestarting) return;
  mRestarting = true;
  // Bounded: a host whose every answer asks for another restart must not hang us.
  for (int round = 0; round < 8 && mPendingRestart != 0 && componentHandler; ++round) {
    const int32 pending = mPendingRestart;
    mPendingRestart = 0;
    componentHandler->restartComponent(pending);
  }
  mPendingRestart = 0;
  mRestarting = false;
}

void IPlugVST3::SetLatency(int samples) {
  mLatency.store(samples, std::memory_order_relaxed);
  RestartComponent(kLatencyChanged);
}

bool IPlugVST3::HostIsWaveLab() const {
  std::string lower = mHostName;
  for (char& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return lower.find("wavelab") != std::string::npos;
}

// ---- FUnknown, IPluginBase ---------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IComponent::iid)) {
    addRef();
    *obj = static_cast<IComponent*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) {
    addRef();
    *obj = static_cast<IAudioProcessor*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, IProcessContextRequirements::iid)) {
    addRef();
    *obj = static_cast<IProcessContextRequirements*>(this);
    return kResultOk;
  }
  return EditControllerEx1::queryInterface(iid, obj);
}

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context) {
  try {
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk) return result;
    mMainThread = std::this_thread::get_id();

    mHostName.clear();
    if (context) {
      FUnknownPtr<IHostApplication> app(context);
      String128 name = {};
      if (app && app->getName(name) == kResultOk) mHostName = utf16ToUtf8(name, 128);
    }

    mAudioInputs.clear();
    mAudioOutputs.clear();
    mAudioInputs.push_back(
        owned(new AudioBus(STR16("Main"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    mAudioInputs.push_back(owned(new AudioBus(STR16("Aux"), kAux, 0, SpeakerArr::kStereo)));
    mAudioOutputs.push_back(
        owned(new AudioBus(STR16("Output"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    mAuxActive.store(false);
    mAuxChannels.store(2);

    parameters.removeAll();
    for (int i = 0; i < NParams(); ++i)
      parameters.addParameter(
          new HostParameter(mParams[static_cast<size_t>(i)], static_cast<ParamID>(i)));

    if (NPresets() > 0) {
      addUnit(new Unit(STR16("Root"), kRootUnitId, kNoParentUnitId, kFactoryProgramList));
      auto* list = new ProgramList(STR16("Factory Presets"), kFactoryProgramList, kRootUnitId);
      auto* presetParam = new StringListParameter(
          STR16("Preset"), PresetParamId(), nullptr,
          ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange,
          kRootUnitId);
      for (const Preset& preset : mPresets) {
        String128 name = {};
        utf8ToUtf16(preset.name, name, 128);
        list->addProgram(name);
        presetParam->appendString(name);
      }
      addProgramList(list);
      parameters.addParameter(presetParam);
    }

    auto loopOf = [](FUnknown* unknown) {
      Linux::IRunLoop* runLoop = nullptr;
      if (unknown && unknown->queryInterface(Linux::IRunLoop::iid,
                                             reinterpret_cast<void**>(&runLoop)) != kResultOk)
        runLoop = nullptr;
      return owned(runLoop);
    };
    if (FUnknown* factoryContext = factoryHostContext()) {
      OfferRunLoop(RunLoopSource::Factory, loopOf(factoryContext));
      factoryContext->release();
    }
    OfferRunLoop(RunLoopSource::Initialize, loopOf(context));
    return kResultOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

tresult PLUGIN_API IPlugVST3::terminate() {
  for (auto& loop : mRunLoops) loop = nullptr;
  mFrameRunLoops.clear();
  StopIdleTimer();
  mAudioInputs.clear();
  mAudioOutputs.clear();
  return EditControllerEx1::terminate();
}

// ---- Idle timer --------------------------------------------------------------------------------

void IPlugVST3::OfferRunLoop(RunLoopSource source, Linux::IRunLoop* runLoop) {
  if (source == RunLoopSource::Frame) {
    // Every view's frame offers its own: a host may hold two views, and either may go first.
    if (!runLoop) return;
    try {
      mFrameRunLoops.emplace_back(runLoop);
    } catch (...) {
      return;
    }
  } else {
    IPtr<Linux::IRunLoop>& slot = mRunLoops[static_cast<int>(source)];
    if (slot.get() == runLoop) return;
    slot = runLoop;
  }
  MoveIdleTimer();
}

void IPlugVST3::WithdrawRunLoop(RunLoopSource source, Linux::IRunLoop* runLoop) {
  if (source != RunLoopSource::Frame) {
    if (mRunLoops[static_cast<int>(source)].get() == runLoop) OfferRunLoop(source, nullptr);
    return;
  }
  const auto offered = std::find_if(mFrameRunLoops.begin(), mFrameRunLoops.end(),
                                    [runLoop](const auto& loop) { return loop.get() == runLoop; });
  if (offered == mFrameRunLoops.end()) return;
  mFrameRunLoops.erase(offered);
  MoveIdleTimer();
}

void IPlugVST3::LookForRunLoop() {
  if (!OnMainThread()) return;
  Linux::IRunLoop* runLoop = nullptr;
  if (componentHandler &&
      componentHandler->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) !=
          kResultOk)
    runLoop = nullptr;
  // A handler that stops answering keeps the loop it gave: hosts do not take a loop back.
  if (runLoop) OfferRunLoop(RunLoopSource::Handler, owned(runLoop));
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  const tresult result = EditControllerEx1::setComponentHandler(handler);
  // Another handler's loop is not this one's.
  mRunLoops[static_cast<int>(RunLoopSource::Handler)] = nullptr;
  MoveIdleTimer();
  LookForRunLoop();
  return result;
}

void IPlugVST3::MoveIdleTimer() {
  Linux::IRunLoop* best = nullptr;
  for (const auto& loop : mRunLoops) {
    if (loop) {
      best = loop.get();
      break;
    }
  }
  // The frame that came first, while it lasts: the timer does not move for each new view.
  if (!best && !mFrameRunLoops.empty()) best = mFrameRunLoops.front().get();
  if (best == mRunLoop.get()) return;
  // Off the old loop before onto the new one: the idle work never runs twice in a turn.
  StopIdleTimer();
  if (!best) return;
  std::unique_ptr<igraphics::IEventLoop> loop = MakeEventLoop(best);
  if (!loop) return;
  mIdleTimer = loop->AddTimer(20, [this] { TimerTick(); });
  if (mIdleTimer) mRunLoop = best;
}

void IPlugVST3::StopIdleTimer() {
  mIdleTimer.reset();
  mRunLoop = nullptr;
}

void IPlugVST3::TimerTick() {
  if (mInTimer) return;  // a host modal loop may spin the run loop inside our own work
  mInTimer = true;
  OnIdle();
  mInTimer = false;
}

// ---- IComponent --------------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID) { return kNotImplemented; }

tresult PLUGIN_API IPlugVST3::setIoMode(IoMode) { return kResultOk; }

int32 PLUGIN_API IPlugVST3::getBusCount(MediaType type, BusDirection dir) {
  if (type != kAudio) return 0;
  return static_cast<int32>(dir == Vst::kInput ? mAudioInputs.size() : mAudioOutputs.size());
}

tresult PLUGIN_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) {
  if (type != kAudio) return kInvalidArgument;
  AudioBus* b = audioBus(dir == Vst::kInput ? mAudioInputs : mAudioOutputs, index);
  if (!b) return kInvalidArgument;
  bus.mediaType = kAudio;
  bus.direction = dir;
  return b->getInfo(bus) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index,
                                          TBool state) {
  if (type != kAudio) return kInvalidArgument;
  AudioBus* b = audioBus(dir == Vst::kInput ? mAudioInputs : mAudioOutputs, index);
  if (!b) return kInvalidArgument;
  b->setActive(state);
  if (dir == Vst::kInput && index == 1) mAuxActive.store(state != 0);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state) {
  mActive = state != 0;
  return kResultOk;
}

// ---- IAudioProcessor ---------------------------------------------------------------------------

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
  if (!inputs || !outputs || numIns < 1 || numIns > 2 || numOuts != 1) return kResultFalse;
  if (inputs[0] != SpeakerArr::kStereo || outputs[0] != SpeakerArr::kStereo) return kResultFalse;
  if (numIns == 2 && inputs[1] != SpeakerArr::kStereo && inputs[1] != SpeakerArr::kMono)
    return kResultFalse;
  if (numIns == 2) {
    if (AudioBus* aux = audioBus(mAudioInputs, 1)) aux->setArrangement(inputs[1]);
    mAuxChannels.store(SpeakerArr::getChannelCount(inputs[1]));
  }
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(BusDirection dir, int32 index,
                                                SpeakerArrangement& arr) {
  AudioBus* b = audioBus(dir == Vst::kInput ? mAudioInputs : mAudioOutputs, index);
  if (!b) return kInvalidArgument;
  arr = b->getArrangement();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return acceptedSampleSize(symbolicSampleSize) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() {
  return static_cast<uint32>(std::max(GetLatency(), 0));
}

uint32 PLUGIN_API IPlugVST3::getTailSamples() {
  return static_cast<uint32>(std::max(GetTailSize(), 0));
}

uint32 PLUGIN_API IPlugVST3::getProcessContextRequirements() {
  return IProcessContextRequirements::kNeedTransportState;
}

void IPlugVST3::ResizeScratch(int frames) {
  frames = std::clamp(frames, 1, kMaxPiece);
  if (frames == mScratchFrames) return;
  mScratch.assign(static_cast<size_t>(frames) * kScratchCount, 0.0);
  mScratchFrames = frames;
}

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setup) {
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 ||
      !acceptedSampleSize(setup.symbolicSampleSize) || setup.maxSamplesPerBlock <= 0)
    return kResultFalse;
  try {
    // Buffers change only while the host is not processing; pieces cover any block size.
    if (!mProcessing) ResizeScratch(setup.maxSamplesPerBlock);
  } catch (...) {
    return kOutOfMemory;
  }
  mSampleRate = setup.sampleRate;
  mBlockSize = setup.maxSamplesPerBlock;
  mSampleSize = setup.symbolicSampleSize;
  OnReset();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool state) {
  mProcessing = state != 0;
  if (!mProcessing) OnReset();
  return kResultOk;
}

void IPlugVST3::ApplyInputParameterChanges(IParameterChanges* changes) {
  if (!changes) return;
  const int32 count = changes->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    const int32 points = queue->getPointCount();
    // Program changes are the main thread's (setParamNormalized); only the plug-in's own apply.
    if (points <= 0 || id >= static_cast<ParamID>(NParams())) continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
    mParams[id].SetNormalized(std::clamp(value, 0.0, 1.0));
    OnParamChange(static_cast<int>(id));
  }
}

tresult PLUGIN_API IPlugVST3::process(ProcessData& data) {
  ApplyInputParameterChanges(data.inputParameterChanges);
  mTransportRunning =
      data.processContext && (data.processContext->state & ProcessContext::kPlaying);
  // A call without samples or outputs only flushes parameters; it is not audio.
  if (data.numSamples <= 0 || data.numOutputs < 1 || !data.outputs ||
      data.outputs[0].numChannels < 1)
    return kResultOk;
  if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)
    return kResultFalse;
  int sidechainChannels = 0;
  if (mAuxActive.load(std::memory_order_relaxed) && data.numInputs > 1 && data.inputs)
    sidechainChannels =
        std::min(data.inputs[1].numChannels, mAuxChannels.load(std::memory_order_relaxed));
  ProcessPieces(data, std::max(sidechainChannels, 0));
  data.outputs[0].silenceFlags =
      SilenceFlags(data.outputs[0], data.symbolicSampleSize, data.numSamples);
  return kResultOk;
}

void IPlugVST3::ProcessPieces(ProcessData& data, int sidechainChannels) {
  const bool is64 = data.symbolicSampleSize == kSample64;
  const int n = data.numSamples;
  double* scratch[kScratchCount];
  for (int s = 0; s < kScratchCount; ++s)
    scratch[s] = mScratch.data() + static_cast<size_t>(s) * mScratchFrames;

  // Host channel pointers, or null where the host gave none.
  auto hostInput = [&](int bus, int ch) -> void* {
    if (bus >= data.numInputs || !data.inputs || ch >= data.inputs[bus].numChannels) return nullptr;
    return is64 ? static_cast<void*>(data.inputs[bus].channelBuffers64
                                         ? data.inputs[bus].channelBuffers64[ch]
                                         : nullptr)
                : static_cast<void*>(data.inputs[bus].channelBuffers32
                                         ? data.inputs[bus].channelBuffers32[ch]
                                         : nullptr);
  };
  auto hostOutput = [&](int ch) -> void* {
    if (ch >= data.outputs[0].numChannels) return nullptr;
    return is64 ? static_cast<void*>(data.outputs[0].channelBuffers64
                                         ? data.outputs[0].channelBuffers64[ch]
                                         : nullptr)
                : static_cast<void*>(data.outputs[0].channelBuffers32
                                         ? data.outputs[0].channelBuffers32[ch]
                                         : nullptr);
  };
  void* in[4] = {hostInput(0, 0), hostInput(0, 1), nullptr, nullptr};
  if (sidechainChannels > 0) in[2] = hostInput(1, 0);
  if (sidechainChannels > 1) in[3] = hostInput(1, 1);
  void* out[2] = {hostOutput(0), hostOutput(1)};
  mSidechainChannels = in[2] ? (in[3] ? 2 : 1) : 0;

  for (int offset = 0; offset < n; offset += mScratchFrames) {
    const int frames = std::min(mScratchFrames, n - offset);
    sample* inputs[4];
    sample* outputs[2];
    for (int c = 0; c < 4; ++c) {
      if (!in[c]) {
        inputs[c] = scratch[kSilence];
      } else if (is64) {
        inputs[c] = static_cast<double*>(in[c]) + offset;
      } else {
        // A main channel is converted straight into its output's buffer, which the block
        // then processes in place: one copy fewer.
        double* to = c < 2 && out[c] ? scratch[kOut0 + c] : scratch[kIn0 + c];
        widen(static_cast<const float*>(in[c]) + offset, to, frames);
        inputs[c] = to;
      }
    }
    for (int c = 0; c < 2; ++c) {
      if (!out[c])
        outputs[c] = scratch[kDiscard0 + c];
      else if (is64)
        outputs[c] = static_cast<double*>(out[c]) + offset;
      else
        outputs[c] = scratch[kOut0 + c];
    }
    ProcessBlock(inputs, outputs, frames);
    if (!is64) {
      for (int c = 0; c < 2; ++c) {
        if (!out[c]) continue;
        narrow(outputs[c], static_cast<float*>(out[c]) + offset, frames);
      }
    }
  }
}

bool IPlugVST3::IsChannelConnected(ERoute direction, int chIdx) const {
  if (chIdx < 0) return false;
  if (direction == iplug::kOutput) return chIdx < 2;
  if (chIdx < 2) return true;
  return chIdx - 2 < mSidechainChannels;
}

}  // namespace iplug
