// The module's entry points: what a Linux host calls after dlopen, and the class factory.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "bundle/Identity.h"
#include "bundle/OrvaneEQ.h"
#include "framework/PluginFactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#define ORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace iplug {
OrvaneEQ* MakePlug(const InstanceInfo& info);
}

namespace {

bool InitModule() { return true; }
bool DeinitModule() { return true; }

// The mutex is built on the first call, which the language makes thread-safe, so it does not
// depend on static initialisers having run at load time.
std::mutex& constructionLock() {
  static std::mutex m;
  return m;
}

iplug::FactoryRecord factoryRecord(const iplug::Config& config) {
  return {config.mfrName, "https://www.valdrunforge.com/orvane-eq/",
          "mailto:support@valdrunforge.com", Steinberg::PFactoryInfo::kUnicode};
}

// An exception must not cross into the host, so a failed construction becomes a null pointer. The
// cast goes through one named interface because a plug-in with several interfaces can reach
// FUnknown by more than one base.
Steinberg::FUnknown* createInstance(void*) {
  try {
    OrvaneEQ* plug = iplug::MakePlug(iplug::InstanceInfo());
    return static_cast<Steinberg::Vst::IAudioProcessor*>(plug);
  } catch (...) {
    return nullptr;
  }
}

iplug::ClassRecord classRecord(const iplug::Config& config) {
  iplug::ClassRecord c = {};
  // The framework's processor-class prefix, then the maker code and the plug-in code.
  const uint8_t prefix[8] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E};
  for (int i = 0; i < 8; ++i) c.cid[i] = prefix[i];
  for (int i = 0; i < 4; ++i) {
    // The codes go in high byte first: VFRG becomes 56 46 52 47 in bytes 8 to 11, and OvEQ becomes
    // 4F 76 45 51 in bytes 12 to 15. Hosts find the class by this ID, so changing either code
    // orphans saved projects.
    c.cid[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(config.mfrID) >> (24 - 8 * i));
    c.cid[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(config.uniqueID) >> (24 - 8 * i));
  }
  c.cardinality = Steinberg::PClassInfo::kManyInstances;
  c.category = kVstAudioEffectClass;
  c.name = config.pluginName;
  c.classFlags = Steinberg::Vst::kSimpleModeSupported;
  c.subCategories = "Fx|EQ";
  c.vendor = "";
  c.version = orvane::kVersionString;
  c.sdkVersion = "VST 3.8.1";
  c.create = createInstance;
  c.context = nullptr;
  return c;
}

}  // namespace

namespace iplug {
OrvaneEQ* MakePlug(const InstanceInfo& info) {
  // Held until the constructor returns, so two threads asking for instances build them one after
  // the other.
  std::lock_guard<std::mutex> lock(constructionLock());
  return new OrvaneEQ(info);
}
}  // namespace iplug

ORVANE_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
  try {
    const iplug::Config config = orvane::pluginConfig();
    return iplug::acquireFactory(factoryRecord(config), classRecord(config));
  } catch (...) {
    return nullptr;
  }
}

ORVANE_EXPORT bool ModuleEntry(void*) { return InitModule(); }
ORVANE_EXPORT bool ModuleExit() { return DeinitModule(); }
ORVANE_EXPORT bool bundleEntry(void*) { return InitModule(); }
ORVANE_EXPORT bool bundleExit() { return DeinitModule(); }

// A process-wide total: ProcessBlock of each instance adds the frames it captured.
ORVANE_EXPORT uint64_t OrvaneAnalyzerFrames() { return gAnalyzerFrames.load(); }
