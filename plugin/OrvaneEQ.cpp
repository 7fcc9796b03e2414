/*
 * Connects the host to the signal processor: sets up the parameters, hands the audio thread
 * snapshots of them and reports latency and tail. Parameter callbacks merely bump paramChanges;
 * ProcessBlock compares that counter with the last one it saw and rebuilds processor.params when
 * it moved. OnReset prepares the processor and posts the phase mode, leaving the host reports to
 * OnIdle when it runs off the main thread. OnIdle also carries later mode switches, so that mode
 * and latency change together.
 */
#include "plugin/OrvaneEQ.h"

#include <xmmintrin.h>

#include <cstring>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace orvane {

namespace {
// Packs four characters with the first in the top byte: "OvEQ" gives 0x4F764551. The array of five
// admits just four characters and their terminator.
constexpr int fourCC(const char (&c)[5]) {
  return (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
}

// Until the presets' blobs are built, the program list carries the names alone.
constexpr const char* kFactoryPresetNames[] = {
    "Default",        "Low Cut 80 Hz", "Vocal Presence", "Vocal De-Ess",
    "Kick Tighten",   "Bass Clarity",  "Acoustic Guitar", "Mix Bus Air",
    "Mastering Gentle Tilt", "De-Mud", "Dynamic Low-End Control", "Wider Highs",
    "Telephone"};

int latencyOf(int mode, double sampleRate) { return mode == 1 ? naturalPhaseLatency(sampleRate) : 0; }

// The fields the tail depends on; an inactive band's settings do not count.
bool sameTailKey(const Params& a, const Params& b) {
  // Written as !(a == b) so that a NaN counts as a difference and the tail is worked out again.
  if (a.phaseMode != b.phaseMode || !(a.gainScale == b.gainScale)) return false;
  for (int i = 0; i < kBandCount; ++i) {
    const BandParams& x = a.bands[i];
    const BandParams& y = b.bands[i];
    if (x.active != y.active) return false;
    // Both bands are inactive here, so their other fields cannot matter.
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
  // Equals the number of names in kFactoryPresetNames, from which the constructor makes one preset
  // each; change both together.
  c.nPresets = 13;
  // The second input pair is the sidechain, which ProcessBlock reads as inputs 2 and 3.
  c.channelIOStr = "2.2-2";
  c.pluginName = "Orvane EQ";
  c.productName = "Orvane EQ";
  c.mfrName = "Valdrun Forge";
  c.vendorVersion = 0x00010000;
  c.uniqueID = fourCC("OvEQ");
  c.mfrID = fourCC("VFRG");
  // Only the starting value; OnReset and OnIdle set the latency of the current phase mode.
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = 1280;
  c.plugHeight = 720;
  c.plugMinWidth = 800;
  c.plugMinHeight = 450;
  c.plugMaxWidth = 16384;
  c.plugMaxHeight = 16384;
  c.plugHostResize = true;
  c.bundleID = "com.valdrunforge.vst3.OrvaneEQ";
  c.appGroupID = "com.valdrunforge.shared";
  return c;
}

}  // namespace orvane

using namespace orvane;

OrvaneEQ::OrvaneEQ(const iplug::InstanceInfo& info) : iplug::IPlugVST3(info, pluginConfig()) {
  for (int id = 0; id < ParamIndex::Count; ++id) {
    iplug::IParam& param = *GetParam(id);
    initParam(id, param);
    if (param.HasDisplayTexts()) param.TrimDisplayTexts();
  }
  for (const char* name : kFactoryPresetNames) MakePresetFromChunk(name, iplug::IByteChunk());
}

OrvaneEQ::~OrvaneEQ() = default;

// The base class runs first, and its failure is passed on before the parameter list is touched.
Steinberg::tresult PLUGIN_API OrvaneEQ::initialize(Steinberg::FUnknown* context) {
  const Steinberg::tresult result = IPlugVST3::initialize(context);
  if (result != Steinberg::kResultOk) return result;
  // The framework keeps no bypass parameter of its own: the host's bypass is parameter 2.
  if (Steinberg::Vst::Parameter* bypass = parameters.getParameter(ParamIndex::Bypass))
    bypass->getInfo().flags |= Steinberg::Vst::ParameterInfo::kIsBypass;
  return Steinberg::kResultOk;
}

// The index is ignored: any change makes the next block take a whole new snapshot. The release
// pairs with the acquire in ProcessBlock.
void OrvaneEQ::OnParamChange(int) { paramChanges.fetch_add(1, std::memory_order_release); }

void OrvaneEQ::OnParamChangeUI(int, iplug::EParamSource) {
  paramChanges.fetch_add(1, std::memory_order_release);
}

bool OrvaneEQ::OnMessage(int msgTag, int, int dataSize, const void* pData) {
  if (msgTag != kListenTag || dataSize != static_cast<int>(sizeof(ListenMessage)) || !pData) return false;
  ListenMessage message;
  // Copied out because pData carries no promise of alignment.
  std::memcpy(&message, pData, sizeof message);
  // The unsigned comparison rejects negative bands too: -1 becomes 4294967295.
  if (static_cast<uint32_t>(message.band) >= static_cast<uint32_t>(kBandCount)) return false;
  if (message.mode < 0 || message.mode > 2) return false;
  // Mode and band travel in one atomic value, so the reader cannot see a mix of two messages. The
  // band fits the low four bits: mode 2, band 5 gives 37.
  processor.listenRequest.exchange((message.mode << 4) | message.band);
  return true;
}

int32_t OrvaneEQ::phaseModeParam() const {
  return static_cast<int32_t>(GetParam(ParamIndex::PhaseMode)->Value());
}

Params OrvaneEQ::currentParams() const {
  return paramsFrom([this](int id) { return GetParam(id)->Value(); });
}

void OrvaneEQ::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) {
  const unsigned savedCsr = _mm_getcsr();
  // Writes the register only if a wanted bit is missing: the usual 0x1F80 lacks the two denormal
  // bits, so it becomes 0x9FC0.
  const bool setCsr = (savedCsr & kBlockCsr) != kBlockCsr;
  if (setCsr) _mm_setcsr(savedCsr | kBlockCsr);

  // Loaded before the parameters are read, so a change counted during the read still differs on
  // the next block.
  const int32_t changes = paramChanges.load(std::memory_order_acquire);
  bool snapshot = changes != lastParamChanges;
  // Without a counted change, the 64th block in a row takes a snapshot anyway.
  if (!snapshot) snapshot = quietBlocks++ >= 63;
  if (snapshot) {
    lastParamChanges = changes;
    quietBlocks = 0;
    Params p = currentParams();
    // Gain Scale is a percentage: at 150 the factor is 1.5 and a 6 dB band gain becomes 9 dB. The
    // range is left as it is, with the factor passed along in the band.
    const double scale = p.gainScale / 100.0;
    bool wanted = false;
    bool relevant = false;
    for (BandParams& band : p.bands) {
      band.gain *= scale;
      band.gainScale = scale;
      const bool external = band.dynamics && band.type <= BandType::HighShelf && band.sidechain == 1;
      // Wanted counts inactive bands as well; relevant needs the band to be active.
      wanted = wanted || external;
      relevant = relevant || (external && band.active);
    }
    processor.params = p;
    processor.zeroLatency.bandsSettled = false;
    processor.sidechainWanted = wanted;
    processor.sidechainRelevant = relevant;
  }

  const bool connected = IsChannelConnected(iplug::kInput, 2);
  sidechainConnected.store(connected, std::memory_order_relaxed);
  // With a single sidechain channel, that channel serves as both left and right.
  const double* sidechain[2] = {inputs[2], IsChannelConnected(iplug::kInput, 3) ? inputs[3] : inputs[2]};

  const bool running = GetTransportIsRunning();
  // Held gain changes are cleared once, as the transport goes from stopped to running.
  if (running && !processor.transportWasRunning) {
    for (auto& held : processor.gainChanges.held) held.store(0.0f, std::memory_order_relaxed);
  }
  processor.transportWasRunning = running;

  processor.process(inputs, outputs, nFrames, connected ? sidechain : nullptr);
  // OnIdle watches this count to tell whether audio is still running.
  processCount.fetch_add(1, std::memory_order_relaxed);

  // Gives the calling thread its own floating-point mode back.
  if (setCsr) _mm_setcsr(savedCsr);
}

void OrvaneEQ::OnReset() {
  processor.prepare(GetSampleRate(), GetBlockSize());
  // The change counter starts at 1, so 0 makes the next block take a fresh snapshot.
  lastParamChanges = 0;
  const int32_t mode = phaseModeParam();
  // Posted before the thread check, so the processor gets the mode whichever thread resets it.
  processor.postedMode.exchange(mode);
  if (!OnMainThread()) {
    // Reporting latency and the tail are host calls for the main thread.
    resetModeForIdle.store(mode);
    return;
  }
  // Drops a mode left by an earlier reset, which would otherwise overwrite this one on the next
  // idle tick.
  resetModeForIdle.store(-1);
  appliedMode = mode;
  const int latency = latencyOf(mode, GetSampleRate());
  if (latency != GetLatency()) SetLatency(latency);
  // The tail also depends on the sample rate, which sameTailKey does not compare.
  tailValid = false;
  updateTail();
}

void OrvaneEQ::updateTail() {
  const Params p = currentParams();
  if (tailValid && sameTailKey(p, tailParams)) return;
  tailParams = p;
  tailValid = true;
  const int32_t tail = Processor::tailFor(p, GetSampleRate());
  if (tail != GetTailSize()) SetTailSize(tail);
}

void OrvaneEQ::OnIdle() {
  // Taking the value and leaving -1 in one step handles each deferred reset once.
  const int32_t deferredMode = resetModeForIdle.exchange(-1);
  if (deferredMode >= 0) {
    appliedMode = deferredMode;
    const int latency = latencyOf(deferredMode, GetSampleRate());
    if (latency != GetLatency()) SetLatency(latency);
    tailValid = false;
  }

  const int32_t count = processCount.load(std::memory_order_relaxed);
  // Counts ticks without a processed block and stays at 15, so it cannot overflow.
  idleTicks = count == lastProcessCount ? std::min(idleTicks, 14) + 1 : 0;
  lastProcessCount = count;

  updateTail();

  const int32_t mode = phaseModeParam();
  if (mode == appliedMode) return;
  // appliedMode keeps its old value here, so the switch is tried again once bypass is off.
  if (GetParam(ParamIndex::Bypass)->Value() >= 0.5) return;
  // Waits for the processor to be ready, but 15 ticks without audio are enough, since no block may
  // come to make it ready.
  if (processor.switchReady.load(std::memory_order_acquire) || idleTicks >= 15) {
    appliedMode = mode;
    processor.postedMode.exchange(mode);
    SetLatency(latencyOf(mode, GetSampleRate()));
  }
}
