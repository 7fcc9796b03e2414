#include "TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstpluginterfacesupport.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/Noise.h"

#ifndef ORVANE_DEFAULT_BUNDLE_SO
#define ORVANE_DEFAULT_BUNDLE_SO ""
#endif
#ifndef ORVANE_DEFAULT_PRESET_DIR
#define ORVANE_DEFAULT_PRESET_DIR ""
#endif

namespace orvane::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// F2 AE E7 0D 00 DE 4F 4E, then "VFRG", then "OvEQ".
const TUID kOrvaneClassId = {'\xF2', '\xAE', '\xE7', '\x0D', '\x00', '\xDE', '\x4F', '\x4E',
                             'V',    'F',    'R',    'G',    'O',    'v',    'E',    'Q'};

// ---- Strings -------------------------------------------------------------------------------

std::string toUtf8(const char16* text, size_t maxUnits) {
  // Ends at the first zero unit or after maxUnits, whichever comes first, so a text that fills its
  // buffer without a terminator is not read past its end.
  std::string out;
  for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
    uint32_t c = static_cast<uint16_t>(text[i]);
    // A high surrogate is joined with the next unit only if that unit is within bounds and is a
    // low surrogate. Otherwise it goes through alone as a three-byte sequence.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxUnits) {
      uint32_t lo = static_cast<uint16_t>(text[i + 1]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment skips the
        // low half, which would otherwise be written a second time.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Expects well-formed UTF-8. The lead byte decides how many continuation bytes follow and which of
// its own bits count; a sequence cut off by the end of the string simply stops there.
std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c = b;
    int extra = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      extra = 1;
    }
    ++i;
    // The mask also removes the sign extension of a negative char, so byte A9 adds 0x29 on
    // platforms where char is signed.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) c = (c << 6) | (s[i] & 0x3F);
    if (c >= 0x10000) {
      // Code points above FFFF need two units. 0x1F600 leaves 0xF600, whose upper bits give D83D
      // and whose lower ten give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// The environment variable wins over the path built in at compile time, and an empty variable
// counts as unset.
std::string bundlePath() {
  const char* env = std::getenv("ORVANE_BUNDLE_SO");
  if (env != nullptr && *env != '\0') return env;
  return ORVANE_DEFAULT_BUNDLE_SO;
}

// ---- Run loop and host context -------------------------------------------------------------

tresult PLUGIN_API FakeRunLoop::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API FakeRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                     Linux::FileDescriptor) {
  if (handler == nullptr) return kInvalidArgument;
  std::lock_guard<std::mutex> lock(mMutex);
  // The descriptor is not kept. Handlers are held so that they can be counted and unregistered;
  // tick() fires timers only.
  mHandlers.push_back(handler);
  return kResultOk;
}

tresult PLUGIN_API FakeRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = std::find(mHandlers.begin(), mHandlers.end(), handler);
  if (it == mHandlers.end()) return kInvalidArgument;
  mHandlers.erase(it);
  return kResultOk;
}

tresult PLUGIN_API FakeRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds) {
  // An interval of 0 is refused, as is a null handler, and neither touches the registration count
  // that tests read.
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  std::lock_guard<std::mutex> lock(mMutex);
  mTimers.push_back({handler, milliseconds});
  ++mRegistrations;
  return kResultOk;
}

tresult PLUGIN_API FakeRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  std::lock_guard<std::mutex> lock(mMutex);
  // Removes one entry per call, the first with this handler. A handler registered twice therefore
  // has to be unregistered twice.
  auto it = std::find_if(mTimers.begin(), mTimers.end(),
                         [&](const Timer& t) { return t.handler == handler; });
  if (it == mTimers.end()) return kInvalidArgument;
  mTimers.erase(it);
  ++mUnregistrations;
  return kResultOk;
}

// Each round calls every registered timer once, whatever its interval. No real time passes, so
// tests decide exactly when timers fire.
void FakeRunLoop::tick(int times) {
  for (int i = 0; i < times; ++i) {
    // A handler may unregister itself (or others) while it runs: fire from a copy, and only
    // those still registered.
    for (const Timer& t : timers()) {
      bool still = false;
      {
        // The lock covers only the lookup. It must be released before onTimer(), because a handler
        // that unregisters itself takes the same mutex and would deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        still = std::any_of(mTimers.begin(), mTimers.end(),
                            [&](const Timer& x) { return x.handler == t.handler; });
      }
      if (still) t.handler->onTimer();
    }
  }
}

// Returns a copy, so callers can walk the list while handlers register and unregister.
std::vector<FakeRunLoop::Timer> FakeRunLoop::timers() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTimers;
}
int FakeRunLoop::registrations() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRegistrations;
}
int FakeRunLoop::unregistrations() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mUnregistrations;
}
int FakeRunLoop::eventHandlers() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mHandlers.size());
}

tresult PLUGIN_API HostContext::getName(String128 name) {
  const std::u16string n = u"Orvane Test Host";
  // Clearing all 128 units first also supplies the terminator, since the copy brings none of its
  // own.
  std::fill(name, name + 128, 0);
  std::copy(n.begin(), n.end(), name);
  return kResultOk;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    // Counted even when no loop is offered, so a test can see that the plug-in asked.
    ++mRunLoopQueries;
    Linux::IRunLoop* loop = mRunLoop.load();
    if (loop != nullptr) {
      // The caller receives its own reference and releases it later, as with any interface
      // obtained through queryInterface.
      loop->addRef();
      *obj = loop;
      return kResultOk;
    }
    *obj = nullptr;
    // Returns here rather than going on to the base class, so a host without a run loop clearly
    // says so.
    return kNoInterface;
  }
  if (FUnknownPrivate::iidEqual(iid, IPlugInterfaceSupport::iid) && getPlugInterfaceSupport())
    return getPlugInterfaceSupport()->queryInterface(iid, obj);
  return HostApplication::queryInterface(iid, obj);
}

// ---- Module --------------------------------------------------------------------------------

Module::Module() : mFactoryContext(nullptr) {
  // Keep the plug-in's preset and settings files inside the build tree, not the user's home.
  if (std::getenv("ORVANE_PRESET_DIR") == nullptr && *ORVANE_DEFAULT_PRESET_DIR != '\0')
    setenv("ORVANE_PRESET_DIR", ORVANE_DEFAULT_PRESET_DIR, 0);
  // Failures from here on are kept as text in mError rather than thrown, so Module::get() still
  // returns an object and the tests can print the reason.
  const std::string path = bundlePath();
  if (path.empty()) {
    mError = "no bundle path (set ORVANE_BUNDLE_SO)";
    return;
  }
  // RTLD_NOW makes an unresolved function fail here instead of at its first call later on.
  // RTLD_LOCAL keeps the plug-in's symbols from being used to resolve libraries loaded afterwards.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (mHandle == nullptr) {
    // dlerror() may return null, and building a std::string from null is not allowed.
    const char* e = dlerror();
    mError = std::string("dlopen failed: ") + (e ? e : "?");
    return;
  }
  mGetFactory = reinterpret_cast<GetFactoryProc>(dlsym(mHandle, "GetPluginFactory"));
  mEntry = reinterpret_cast<EntryProc>(dlsym(mHandle, "ModuleEntry"));
  mExit = reinterpret_cast<ExitProc>(dlsym(mHandle, "ModuleExit"));
  // Optional, unlike the factory and the entry function: if it is not exported this is null and
  // loading continues.
  mFrames = reinterpret_cast<FramesProc>(dlsym(mHandle, "OrvaneAnalyzerFrames"));
  if (mGetFactory == nullptr) {
    mError = "GetPluginFactory not exported";
    return;
  }
  // Linux hosts enter the module before asking for its factory.
  if (mEntry == nullptr || !mEntry(mHandle)) {
    mError = "ModuleEntry missing or failed";
    // With the pointer cleared, factory() returns null and no Plugin can create an instance from a
    // module that was never entered.
    mGetFactory = nullptr;
  }
}

// The constructor runs once, on the first call, even if several threads arrive together. A failed
// load is not retried; every later caller sees the same error.
Module& Module::get() {
  // Never destroyed: the module stays loaded (and entered) until the process ends, as in a
  // host, so no instance can outlive its code.
  static Module* module = new Module();
  return *module;
}

// Null means either that no module is loaded or that it does not export the name.
void* Module::symbol(const char* name) const {
  return mHandle != nullptr ? dlsym(mHandle, name) : nullptr;
}

IPtr<IPluginFactory> Module::factory() const {
  if (mGetFactory == nullptr) return nullptr;
  // The exported function already hands over a reference. owned() takes it without adding another,
  // so the IPtr's release balances it.
  return owned(mGetFactory());
}

// ---- Component handler ---------------------------------------------------------------------

RecordingHandler::RecordingHandler() : mCalls(new Call[kCapacity]) {}

tresult PLUGIN_API RecordingHandler::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
    *obj = static_cast<IComponentHandler*>(this);
    return kResultOk;
  }
  // Each interface needs its own cast, because the object has several base classes and each has
  // its own address within it.
  if (FUnknownPrivate::iidEqual(iid, IComponentHandler2::iid)) {
    *obj = static_cast<IComponentHandler2*>(this);
    return kResultOk;
  }
  // Without a loop to offer, this falls through to the remaining checks and ends in kNoInterface.
  // The query is counted either way.
  if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    ++mRunLoopQueries;
    if (Linux::IRunLoop* loop = mRunLoop.load()) {
      loop->addRef();
      *obj = loop;
      return kResultOk;
    }
  }
  // Offered only when mOffersMenus is set, so tests can also act as a host that has no context
  // menus.
  if (FUnknownPrivate::iidEqual(iid, IComponentHandler3::iid) && mOffersMenus) {
    *obj = static_cast<IComponentHandler3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

IContextMenu* PLUGIN_API RecordingHandler::createContextMenu(IPlugView* view,
                                                             const ParamID* paramId) {
  // A null paramId means the menu is not for a particular parameter and is recorded as kNoParamId.
  record(Kind::ContextMenu, paramId ? *paramId : kNoParamId, 0, 0);
  mMenuView = view;
  // The same menu object is returned every time. The added reference belongs to the caller, which
  // releases it as it would a newly created menu.
  mMenu.addRef();
  return &mMenu;
}

tresult PLUGIN_API RecordingHandler::Menu::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IContextMenu::iid)) {
    addRef();
    *obj = static_cast<IContextMenu*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
tresult PLUGIN_API RecordingHandler::Menu::getItem(int32, Item&, IContextMenuTarget**) {
  return kResultFalse;
}
// Items are accepted but not stored, which is why getItem and removeItem have nothing to return.
tresult PLUGIN_API RecordingHandler::Menu::addItem(const Item&, IContextMenuTarget*) {
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::Menu::removeItem(const Item&, IContextMenuTarget*) {
  return kResultFalse;
}
tresult PLUGIN_API RecordingHandler::Menu::popup(UCoord x, UCoord y) {
  // Nothing is displayed. The coordinates travel in the call's value and flags fields: x is in
  // value, y in flags.
  mOwner.record(Kind::MenuPopup, 0, x, y);
  return kResultOk;
}

void RecordingHandler::record(Kind kind, ParamID id, ParamValue value, int32 flags) {
  // fetch_add gives each caller its own slot, so several threads can record without a lock and
  // without allocating. Calls beyond kCapacity are counted but not stored. The count rises before
  // the slot is filled, so read the list once other recording threads have stopped.
  size_t i = mCount.fetch_add(1);
  if (i < kCapacity) mCalls[i] = {kind, id, value, flags, std::this_thread::get_id()};
}

tresult PLUGIN_API RecordingHandler::beginEdit(ParamID id) {
  record(Kind::Begin, id, 0, 0);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::performEdit(ParamID id, ParamValue v) {
  record(Kind::Perform, id, v, 0);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::endEdit(ParamID id) {
  record(Kind::End, id, 0, 0);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::restartComponent(int32 flags) {
  record(Kind::Restart, 0, 0, flags);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::setDirty(TBool state) {
  record(Kind::Dirty, 0, state ? 1 : 0, 0);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::requestOpenEditor(FIDString) {
  record(Kind::RequestOpenEditor, 0, 0, 0);
  // The request is recorded but declined, so the plug-in sees a host that did not open the editor.
  return kResultFalse;
}
tresult PLUGIN_API RecordingHandler::startGroupEdit() {
  record(Kind::StartGroup, 0, 0, 0);
  return kResultOk;
}
tresult PLUGIN_API RecordingHandler::finishGroupEdit() {
  record(Kind::FinishGroup, 0, 0, 0);
  return kResultOk;
}

std::vector<RecordingHandler::Call> RecordingHandler::calls() const {
  // The counter can run past the capacity, while the array cannot.
  size_t n = std::min(mCount.load(), kCapacity);
  return std::vector<Call>(mCalls.get(), mCalls.get() + n);
}

int RecordingHandler::count(Kind kind) const {
  int n = 0;
  for (const Call& c : calls()) n += c.kind == kind;
  return n;
}

// Compares the thread stored with each call, so 0 means that every recorded call came from the
// given thread.
int RecordingHandler::callsOffThread(std::thread::id thread) const {
  int n = 0;
  for (const Call& c : calls()) n += c.thread != thread;
  return n;
}

// Only the counter is reset. Old entries stay in the array, out of reach of calls(), until new
// ones overwrite them.
void RecordingHandler::clear() { mCount = 0; }

// ---- Parameter changes ---------------------------------------------------------------------

ParamQueue::ParamQueue(int capacity) : mPoints(static_cast<size_t>(capacity)) {}

tresult PLUGIN_API ParamQueue::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IParamValueQueue::iid)) {
    *obj = static_cast<IParamValueQueue*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= mCount) return kInvalidArgument;
  sampleOffset = mPoints[index].offset;
  value = mPoints[index].value;
  return kResultOk;
}

// The storage is sized in the constructor, so adding a point never allocates. A full queue answers
// kResultFalse.
tresult PLUGIN_API ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  if (mCount >= static_cast<int32>(mPoints.size())) return kResultFalse;
  // Points stay ordered by offset; a second point at an offset replaces the first.
  int32 i = mCount;
  while (i > 0 && mPoints[i - 1].offset > sampleOffset) --i;
  if (i > 0 && mPoints[i - 1].offset == sampleOffset) {
    mPoints[i - 1].value = value;
    index = i - 1;
    return kResultOk;
  }
  // Shifts from the top down so that no point is overwritten before it has moved. With offsets 0
  // and 64, adding 32 stops at i = 1, moves 64 to slot 2 and returns index 1.
  for (int32 k = mCount; k > i; --k) mPoints[k] = mPoints[k - 1];
  mPoints[i] = {sampleOffset, value};
  ++mCount;
  index = i;
  return kResultOk;
}

ParamChanges::ParamChanges(int maxParams, int maxPointsPerParam) {
  // All queues exist from the start and mUsed says how many are in use. The vector does not grow
  // when parameters are added, so queue pointers already handed out stay valid.
  mQueues.reserve(static_cast<size_t>(maxParams));
  for (int i = 0; i < maxParams; ++i) mQueues.emplace_back(maxPointsPerParam);
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IParameterChanges::iid)) {
    *obj = static_cast<IParameterChanges*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index) {
  // A queue that exists but is not yet in use gives null, just like an index out of range.
  return index >= 0 && index < mUsed ? &mQueues[index] : nullptr;
}

IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index) {
  // A parameter that already has a queue gets the same one back, which keeps all its points for
  // the block together.
  for (int32 i = 0; i < mUsed; ++i) {
    if (mQueues[i].getParameterId() == id) {
      index = i;
      return &mQueues[i];
    }
  }
  if (mUsed >= static_cast<int32>(mQueues.size())) return nullptr;
  // The queue may still hold points from earlier use, so it is reset and given its new id before
  // it is returned.
  mQueues[mUsed].reset(id);
  index = mUsed;
  return &mQueues[mUsed++];
}

// When all queues are taken or the queue is full, the point is dropped without notice, so size the
// object for what a test adds.
void ParamChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
  int32 index = 0;
  IParamValueQueue* q = addParameterData(id, index);
  if (q != nullptr) q->addPoint(sampleOffset, value, index);
}

// ---- Audio buffers -------------------------------------------------------------------------

AudioBuffers::AudioBuffers(int32 symbolicSampleSize, int maxFrames, AuxBuffers aux)
    : mSampleSize(symbolicSampleSize), mMaxFrames(std::max(maxFrames, 1)), mAux(aux) {
  // Channels lie flat as bus * 2 + channel: 0 and 1 are the main input, 2 and 3 the auxiliary one.
  // All are allocated in both sample sizes whatever the layout. At least one frame is allocated,
  // so the channel pointers are not null even for empty blocks.
  const size_t n = static_cast<size_t>(mMaxFrames);
  mIn64.assign(4, std::vector<double>(n, 0.0));
  mOut64.assign(2, std::vector<double>(n, 0.0));
  mIn32.assign(4, std::vector<float>(n, 0.0f));
  mOut32.assign(2, std::vector<float>(n, 0.0f));
  mReference.assign(2, std::vector<double>(n, 0.0));
  mContext.sampleRate = 48000;
  mContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  mContext.tempo = 120;
  mContext.timeSigNumerator = 4;
  mContext.timeSigDenominator = 4;
  relink();
}

// Zero channels does not say whether the second bus is passed at all; data() decides that from
// AuxBuffers::Omitted.
int AudioBuffers::auxChannels() const {
  switch (mAux) {
    case AuxBuffers::Mono:
      return 1;
    case AuxBuffers::Stereo:
      return 2;
    default:
      return 0;
  }
}

// Rebuilds the channel pointer arrays that ProcessData refers to. It must run again whenever
// mInPlace changes, or the plug-in would write to the wrong buffers.
void AudioBuffers::relink() {
  for (int bus = 0; bus < 2; ++bus) {
    mInPtr64[bus].clear();
    mInPtr32[bus].clear();
    for (int ch = 0; ch < inputChannels(bus); ++ch) {
      mInPtr64[bus].push_back(mIn64[bus * 2 + ch].data());
      mInPtr32[bus].push_back(mIn32[bus * 2 + ch].data());
    }
  }
  mOutPtr64.clear();
  mOutPtr32.clear();
  for (int ch = 0; ch < 2; ++ch) {
    // In place, the outputs are the main input's own buffers, so processing overwrites the input.
    mOutPtr64.push_back(mInPlace ? mIn64[ch].data() : mOut64[ch].data());
    mOutPtr32.push_back(mInPlace ? mIn32[ch].data() : mOut32[ch].data());
  }
}

void AudioBuffers::setInPlace(bool inPlace) {
  mInPlace = inPlace;
  relink();
}

void AudioBuffers::setInput(int bus, int channel, int frame, double value) {
  const size_t c = static_cast<size_t>(bus * 2 + channel);
  // Both sample sizes are written, so a test can fill the buffers without knowing which one is in
  // use. The float copy is rounded.
  mIn64[c][frame] = value;
  mIn32[c][frame] = static_cast<float>(value);
}

double AudioBuffers::input(int bus, int channel, int frame) const {
  const size_t c = static_cast<size_t>(bus * 2 + channel);
  // Returns what the plug-in really receives: at 32 bits that is the rounded float widened back to
  // double, so exact comparisons hold there too.
  return mSampleSize == kSample64 ? mIn64[c][frame] : mIn32[c][frame];
}

// Reads through the output pointers, so it finds the result in the input buffers when processing
// in place.
double AudioBuffers::output(int channel, int frame) const {
  if (mSampleSize == kSample64) return mOutPtr64[channel][frame];
  return mOutPtr32[channel][frame];
}

void AudioBuffers::fillNoise(uint32_t seed, int frames) {
  for (int c = 0; c < 4; ++c) {
    // The seed depends on both block and channel, so a failing run can be repeated exactly.
    // `frames` must not exceed mMaxFrames; Plugin's run functions limit it before calling.
    orvane::test::Noise noise(seed * 2654435761u + static_cast<uint32_t>(c) * 40503u + 1u);
    for (int i = 0; i < frames; ++i) {
      // Different scale per channel, so a swapped or mixed channel cannot match.
      const double v = noise.bipolar() * (1.0 - 0.15 * c);
      // c / 2 is the bus and c % 2 the channel, so c = 3 is the right auxiliary channel, at a
      // scale of 0.55.
      setInput(c / 2, c % 2, i, v);
    }
  }
}

void AudioBuffers::fillSilence() {
  for (auto& v : mIn64) std::fill(v.begin(), v.end(), 0.0);
  for (auto& v : mIn32) std::fill(v.begin(), v.end(), 0.0f);
}

void AudioBuffers::poisonOutputs() {
  // In place, the plug-in does not write to these buffers, so filling them would show nothing.
  if (mInPlace) return;
  // A frame the plug-in fails to write keeps this value instead of a plausible result from the
  // previous block.
  for (auto& v : mOut64) std::fill(v.begin(), v.end(), 1234.5);
  for (auto& v : mOut32) std::fill(v.begin(), v.end(), 1234.5f);
}

void AudioBuffers::setTransport(bool playing, double sampleRate) {
  mContext.sampleRate = sampleRate;
  if (playing)
    mContext.state |= ProcessContext::kPlaying;
  else
    mContext.state &= ~ProcessContext::kPlaying;
}

ProcessData& AudioBuffers::data(int frames, IParameterChanges* in, IParameterChanges* out) {
  // The reference must be taken before processing, because in-place output overwrites the input.
  // So fill the input first, then call data(), then process.
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < frames && i < mMaxFrames; ++i) mReference[ch][i] = input(0, ch, i);

  const bool is64 = mSampleSize == kSample64;
  // The 32-bit and 64-bit pointer fields share storage in the SDK's bus struct, so only the one
  // that matches the sample size is set. A bus without channels gets null.
  for (int bus = 0; bus < 2; ++bus) {
    mInputs[bus].numChannels = inputChannels(bus);
    mInputs[bus].silenceFlags = 0;
    if (is64)
      mInputs[bus].channelBuffers64 = mInputs[bus].numChannels ? mInPtr64[bus].data() : nullptr;
    else
      mInputs[bus].channelBuffers32 = mInputs[bus].numChannels ? mInPtr32[bus].data() : nullptr;
  }
  mOutputs[0].numChannels = 2;
  mOutputs[0].silenceFlags = 0;
  if (is64)
    mOutputs[0].channelBuffers64 = mOutPtr64.data();
  else
    mOutputs[0].channelBuffers32 = mOutPtr32.data();

  mContext.projectTimeSamples = mPosition;
  // The position moves on with every call, so data() should be called exactly once per processed
  // block to keep the timeline continuous.
  mPosition += frames;

  // Starts from a fresh struct, so no parameter changes or context from the previous block remain.
  // The caller gets a reference to this member, which the next call overwrites.
  mData = ProcessData();
  mData.processMode = kRealtime;
  mData.symbolicSampleSize = mSampleSize;
  mData.numSamples = frames;
  // Omitted leaves the auxiliary bus out altogether. Every other setting passes two buses, the
  // second possibly with no channels.
  mData.numInputs = mAux == AuxBuffers::Omitted ? 1 : 2;
  mData.numOutputs = 1;
  mData.inputs = mInputs;
  mData.outputs = mOutputs;
  mData.inputParameterChanges = in;
  mData.outputParameterChanges = out;
  mData.processContext = mUseContext ? &mContext : nullptr;
  return mData;
}

::testing::AssertionResult outputIsExpected(const AudioBuffers& b, int frames, int firstFrame) {
  // Comparing bytes is stricter than ==: it tells -0.0 from 0.0 and accepts a NaN only if its bits
  // are the same.
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < frames; ++i) {
      const double want = b.reference(ch, i);
      const double got = b.output(ch, i);
      // Bit-exact: a plug-in that passes audio through must not touch a sample.
      if (std::memcmp(&want, &got, sizeof want) != 0) {
        std::ostringstream os;
        // 17 digits are enough to print any two different doubles differently, so a mismatch in
        // the last bit still shows in the message.
        os.precision(17);
        os << "output channel " << ch << " frame " << (firstFrame + i) << ": expected " << want
           << " (the main input), got " << got;
        return ::testing::AssertionFailure() << os.str();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult outputIsSilent(const AudioBuffers& b, int frames) {
  // -0.0 compares equal to 0.0 and counts as silence, while NaN compares unequal and fails.
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < frames; ++i)
      if (b.output(ch, i) != 0.0)
        return ::testing::AssertionFailure() << "output channel " << ch << " frame " << i << " is "
                                             << b.output(ch, i) << ", expected silence";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult outputIsFinite(const AudioBuffers& b, int frames) {
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < frames; ++i)
      if (!std::isfinite(b.output(ch, i)))
        return ::testing::AssertionFailure()
               << "output channel " << ch << " frame " << i << " is " << b.output(ch, i);
  return ::testing::AssertionSuccess();
}

// ---- Real-time hooks -----------------------------------------------------------------------

namespace {
// Shared by all instances and read without a lock, so set the hooks while no thread is processing.
RealtimeHooks gHooks;
}

void setRealtimeHooks(RealtimeHooks hooks) { gHooks = hooks; }
RealtimeHooks realtimeHooks() { return gHooks; }

// ---- Plugin --------------------------------------------------------------------------------

Plugin::Plugin(HostOptions options) : mOptions(options) {
  Module& module = Module::get();
  mFactory = module.factory();
  // Leaves component, processor and controller null, as does a failed createInstance below.
  if (!mFactory) return;

  // A Linux host gives the factory its context before creating instances.
  const bool loopAtFactory =
      options.runLoop == RunLoopAt::Factory || options.runLoop == RunLoopAt::Both;
  const bool loopAtInit =
      options.runLoop == RunLoopAt::Initialize || options.runLoop == RunLoopAt::Both;
  // The factory context is shared by the whole process. Passing null matters as much as passing a
  // loop, since it withdraws what an earlier Plugin offered.
  module.factoryContext().offerRunLoop(loopAtFactory ? &module.factoryRunLoop() : nullptr);
  FUnknownPtr<IPluginFactory3> factory3(mFactory);
  if (factory3) factory3->setHostContext(&module.factoryContext());
  // This context belongs to the instance and reaches the plug-in only in initialize().
  mContext.offerRunLoop(loopAtInit ? &mRunLoop : nullptr);

  IComponent* c = nullptr;
  if (mFactory->createInstance(kOrvaneClassId, IComponent::iid, reinterpret_cast<void**>(&c)) !=
          kResultOk ||
      c == nullptr)
    return;
  // createInstance has already added a reference for the caller; owned() takes it over without
  // adding one.
  component = owned(c);
  // Both pointers ask the component itself for the interface, so all three refer to one object and
  // each holds its own reference.
  processor = FUnknownPtr<IAudioProcessor>(component);
  controller = FUnknownPtr<IEditController>(component);
}

Plugin::~Plugin() {
  if (component) {
    // Each successful step lowers mState, so the next test applies in turn: Processing, Active,
    // SetUp, then terminate. A test may therefore leave an instance in any state. If a step fails,
    // the ones between are skipped and terminate still runs.
    if (mState == State::Processing) setProcessing(false);
    if (mState == State::Active) setActive(false);
    if (mState != State::Created) terminate();
  }
  // The interfaces are released before the factory that created them. Their code stays loaded,
  // since the module is never closed.
  controller = nullptr;
  processor = nullptr;
  component = nullptr;
  mFactory = nullptr;
}

tresult Plugin::initialize() {
  tresult r = component->initialize(&mContext);
  if (r == kResultOk) {
    mState = State::Initialized;
    // One object serves as controller too, so it is initialised once, through the
    // component, and gets the handler like any controller.
    if (mOptions.componentHandler && controller) controller->setComponentHandler(&mHandler);
  }
  return r;
}

tresult Plugin::setup(double sampleRate, int maxBlock, int32 symbolicSampleSize,
                      int32 processMode) {
  ProcessSetup s{processMode, symbolicSampleSize, maxBlock, sampleRate};
  tresult r = processor->setupProcessing(s);
  // Moves forward only from Initialized, so repeating the setup later does not change where the
  // instance stands.
  if (r == kResultOk && mState == State::Initialized) mState = State::SetUp;
  return r;
}

tresult Plugin::setActive(bool active) {
  tresult r = component->setActive(active);
  // Deactivating returns to SetUp, not Initialized, so the instance can be activated again or set
  // up with another rate without a new initialize().
  if (r == kResultOk) mState = active ? State::Active : State::SetUp;
  return r;
}

tresult Plugin::setProcessing(bool processing) {
  tresult r = processor->setProcessing(processing);
  if (r == kResultOk) mState = processing ? State::Processing : State::Active;
  return r;
}

tresult Plugin::terminate() {
  // The handler is a member of this object, so the plug-in has to let go of it before either goes
  // away.
  if (controller) controller->setComponentHandler(nullptr);
  tresult r = component->terminate();
  // Set whatever terminate returned, so the destructor does not call it a second time.
  mState = State::Created;
  return r;
}

::testing::AssertionResult Plugin::start(double sampleRate, int maxBlock, int32 size) {
  if (!valid()) return ::testing::AssertionFailure() << "no instance";
  // Initialises only if that has not happened yet, so start() works on a new instance, in a
  // fixture that has already initialised it, and again after stop().
  if (mState == State::Created && initialize() != kResultOk)
    return ::testing::AssertionFailure() << "initialize failed";
  if (setup(sampleRate, maxBlock, size) != kResultOk)
    return ::testing::AssertionFailure()
           << "setupProcessing(" << sampleRate << ", " << maxBlock << ", "
           << (size == kSample64 ? "64" : "32") << "-bit) failed";
  if (setActive(true) != kResultOk)
    return ::testing::AssertionFailure() << "setActive(true) failed";
  if (setProcessing(true) != kResultOk)
    return ::testing::AssertionFailure() << "setProcessing(true) failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Plugin::stop() {
  if (setProcessing(false) != kResultOk)
    return ::testing::AssertionFailure() << "setProcessing(false) failed";
  if (setActive(false) != kResultOk)
    return ::testing::AssertionFailure() << "setActive(false) failed";
  return ::testing::AssertionSuccess();
}

tresult Plugin::process(ProcessData& data) {
  // One copy serves both ends, so enter and exit come from the same pair. They enclose only the
  // plug-in's process call, leaving the tests' own filling and checking outside.
  const RealtimeHooks hooks = gHooks;
  if (hooks.enter) hooks.enter();
  tresult r = processor->process(data);
  if (hooks.exit) hooks.exit();
  return r;
}

::testing::AssertionResult Plugin::runAndCheck(AudioBuffers& buffers, int total, int block,
                                               uint32_t seed) {
  if (block > buffers.maxFrames())
    return ::testing::AssertionFailure()
           << "test error: blocks of " << block << " frames in buffers of " << buffers.maxFrames();
  int done = 0;
  // The last block is shortened: 1000 frames in blocks of 256 run as 256, 256, 256 and 232. A
  // total of 0 still makes one call, with zero frames.
  for (int call = 0; done < total || (total == 0 && call == 0); ++call) {
    const int n = std::min(block, total - done);
    // Each block gets its own seed, so output left over from the previous block cannot pass as the
    // current one.
    buffers.fillNoise(seed + static_cast<uint32_t>(call), std::min(n, buffers.maxFrames()));
    buffers.poisonOutputs();
    ProcessData& d = buffers.data(n);
    const tresult r = process(d);
    if (r != kResultOk)
      return ::testing::AssertionFailure()
             << "process call " << call << " (" << n << " frames) returned " << r;
    // Passing the frames already done makes the message give the position within the whole run,
    // not within the block.
    auto ok = outputIsExpected(buffers, n, done);
    if (!ok)
      return ::testing::AssertionFailure() << "process call " << call << ": " << ok.message();
    done += n;
    // A block size of 0 makes no progress, and without this a total above 0 would loop for ever.
    if (n == 0) break;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Plugin::run(AudioBuffers& buffers, int total, int block, uint32_t seed,
                                       IParameterChanges* changes) {
  if (block > buffers.maxFrames())
    return ::testing::AssertionFailure()
           << "test error: blocks of " << block << " frames in buffers of " << buffers.maxFrames();
  int done = 0;
  for (int call = 0; done < total; ++call) {
    const int n = std::min(block, total - done);
    buffers.fillNoise(seed + static_cast<uint32_t>(call), std::min(n, buffers.maxFrames()));
    buffers.poisonOutputs();
    // Parameter changes go with the first block only; later blocks run with what those changes
    // left in place.
    const tresult r = process(buffers.data(n, call == 0 ? changes : nullptr));
    if (r != kResultOk)
      return ::testing::AssertionFailure()
             << "process call " << call << " (" << n << " frames) returned " << r;
    // Only checks that no sample is NaN or infinite, which suits runs where the plug-in is meant
    // to alter the audio.
    auto ok = outputIsFinite(buffers, n);
    if (!ok)
      return ::testing::AssertionFailure() << "process call " << call << ": " << ok.message();
    done += n;
  }
  return ::testing::AssertionSuccess();
}

int32 Plugin::parameterCount() const { return controller ? controller->getParameterCount() : 0; }

ParamValue Plugin::normalized(ParamID id) const { return controller->getParamNormalized(id); }

std::vector<ParamValue> Plugin::allNormalized() const {
  std::vector<ParamValue> v;
  const int32 n = parameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo info{};
    // The controller lists parameters by index but reads values by id, so the id has to be looked
    // up. The result is in the controller's own order.
    controller->getParameterInfo(i, info);
    v.push_back(controller->getParamNormalized(info.id));
  }
  return v;
}

std::vector<uint8_t> Plugin::saveState(tresult* result) const {
  MemoryStream stream;
  const tresult r = component->getState(&stream);
  if (result) *result = r;
  // A refused save gives an empty vector. Pass `result` to tell that from a state that really is
  // empty.
  if (r != kResultOk) return {};
  const char* p = stream.getData();
  return std::vector<uint8_t>(p, p + stream.getSize());
}

tresult Plugin::loadState(const std::vector<uint8_t>& bytes) {
  // An empty vector may return null from data(). The dummy byte supplies a real address with
  // length 0, so the plug-in meets an empty stream rather than a null buffer.
  static char empty = 0;
  void* memory = bytes.empty() ? static_cast<void*>(&empty)
                               : static_cast<void*>(const_cast<uint8_t*>(bytes.data()));
  // The stream works directly on the caller's bytes, without a copy. The const_cast only satisfies
  // its constructor, since setState is expected to read.
  MemoryStream stream(memory, static_cast<TSize>(bytes.size()));
  return component->setState(&stream);
}

std::string Plugin::paramString(ParamID id, ParamValue value, tresult* result) const {
  String128 text{};
  const tresult r = controller->getParamStringByValue(id, value, text);
  if (result) *result = r;
  // Together with the zeroed array, this guarantees a terminator even if the plug-in fills all 128
  // units or fails without writing any.
  text[127] = 0;
  return toUtf8(text);
}

void onOtherThread(const std::function<void()>& fn) {
  std::thread t(fn);
  // Waits for the thread, so `fn` has finished and its results are visible on return. The work
  // changes thread but does not run alongside the caller.
  t.join();
}

// ---- Expected parameter table --------------------------------------------------------------

double ExpectedParam::defaultNormalized() const { return toNormalized(def); }

double ExpectedParam::toPlain(double n) const {
  n = std::clamp(n, 0.0, 1.0);
  // Stepped parameters map to the nearest step. With seven steps, 0.43 gives 3.01 and so step 3.
  if (kind != Real) return std::round(n * stepCount());
  // Equal moves of n multiply the value by equal factors: from 15 to 30000, the middle is 15 *
  // sqrt(2000), about 671. `min` must be above 0. The clamp catches pow() rounding just past an
  // end.
  if (exponential) return std::clamp(min * std::pow(max / min, n), min, max);
  return std::clamp(min + n * (max - min), min, max);
}

double ExpectedParam::toNormalized(double plain) const {
  // Out-of-range values go to the nearest end, so a Q of 1e9 counts as 40 and gives 1.0.
  plain = std::clamp(plain, min, max);
  // A list with a single text has no steps, and the test avoids dividing by zero.
  if (kind != Real) return stepCount() > 0 ? std::round(plain) / stepCount() : 0.0;
  // The inverse of the power in toPlain: an attack of 10 in 0.1 to 500 gives ln(100) / ln(5000),
  // about 0.54.
  if (exponential) return std::log(plain / min) / std::log(max / min);
  return (plain - min) / (max - min);
}

const std::vector<ExpectedParam>& expectedParams() {
  // Built on the first call and shared afterwards. It has 5 global entries, 14 for each of 16
  // bands and a last one, 230 in all, the count the state tests expect in a saved blob.
  static const std::vector<ExpectedParam> table = [] {
    const std::vector<std::string> onOff = {"Off", "On"};
    auto real = [](ParamID id, std::string name, double mn, double mx, double d, bool e) {
      return ExpectedParam{id, std::move(name), ExpectedParam::Real, mn, mx, d, e, {}};
    };
    auto sw = [&](ParamID id, std::string name, double d) {
      return ExpectedParam{id, std::move(name), ExpectedParam::Switch, 0, 1, d, false, onOff};
    };
    auto list = [](ParamID id, std::string name, double d, std::vector<std::string> texts) {
      // The highest value is the last index, so eight texts give a range of 0 to 7. Adding a text
      // shifts the normalised value of every step but the first.
      const double mx = static_cast<double>(texts.size()) - 1;
      return ExpectedParam{id, std::move(name), ExpectedParam::List, 0, mx,
                           d,  false,           std::move(texts)};
    };
    std::vector<ExpectedParam> t;
    t.push_back(real(0, "Output Gain", -30, 30, 0, false));
    t.push_back(sw(1, "Auto Gain", 0));
    t.push_back(sw(2, "Bypass", 0));
    t.push_back(list(3, "Phase Mode", 0, {"Zero Latency", "Natural Phase"}));
    t.push_back(real(4, "Wet", 0, 100, 100, false));
    for (int b = 0; b < 16; ++b) {
      const std::string p = "Band " + std::to_string(b + 1) + " ";
      // Spreads the default frequencies evenly by ratio, each about 1.51 times the one before: 30
      // Hz for band 1, about 45.4 for band 2 and 15000 for band 16.
      const double freq = 30.0 * std::pow(500.0, static_cast<double>(b) / 15.0);
      t.push_back(sw(bandParam(b, 0), p + "Active", 0));
      t.push_back(list(bandParam(b, 1), p + "Type", 0,
                       {"Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch",
                        "Band Pass", "Tilt"}));
      t.push_back(real(bandParam(b, 2), p + "Frequency", 15, 30000, freq, true));
      t.push_back(real(bandParam(b, 3), p + "Gain", -30, 30, 0, false));
      t.push_back(real(bandParam(b, 4), p + "Q", 0.025, 40, 1, true));
      // The default is an index into the texts, so 1 means 12 dB/oct.
      t.push_back(list(bandParam(b, 5), p + "Slope", 1,
                       {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "30 dB/oct", "36 dB/oct",
                        "48 dB/oct", "72 dB/oct", "96 dB/oct"}));
      t.push_back(
          list(bandParam(b, 6), p + "Placement", 0, {"Stereo", "Left", "Right", "Mid", "Side"}));
      t.push_back(sw(bandParam(b, 7), p + "Dynamics", 0));
      t.push_back(real(bandParam(b, 8), p + "Threshold", -60, 0, -20, false));
      t.push_back(real(bandParam(b, 9), p + "Range", -30, 30, -6, false));
      t.push_back(real(bandParam(b, 10), p + "Ratio", 1, 100, 100, true));
      t.push_back(real(bandParam(b, 11), p + "Attack", 0.1, 500, 10, true));
      t.push_back(real(bandParam(b, 12), p + "Release", 1, 5000, 100, true));
      t.push_back(list(bandParam(b, 13), p + "Sidechain", 0, {"Band Input", "External"}));
    }
    t.push_back(real(229, "Gain Scale", 0, 200, 100, false));
    return t;
  }();
  return table;
}

const std::vector<std::string>& factoryPresetNames() {
  static const std::vector<std::string> names = {"Default",
                                                 "Low Cut 80 Hz",
                                                 "Vocal Presence",
                                                 "Vocal De-Ess",
                                                 "Kick Tighten",
                                                 "Bass Clarity",
                                                 "Acoustic Guitar",
                                                 "Mix Bus Air",
                                                 "Mastering Gentle Tilt",
                                                 "De-Mud",
                                                 "Dynamic Low-End Control",
                                                 "Wider Highs",
                                                 "Telephone"};
  return names;
}

// ---- Streams -------------------------------------------------------------------------------

tresult PLUGIN_API TestStream::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(iid, IBStream::iid)) {
    *obj = static_cast<IBStream*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API TestStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
  // seek() may leave the position past the end, and the subtraction would then be negative.
  int64_t avail = std::max<int64_t>(0, static_cast<int64_t>(mBytes.size()) - mPos);
  int64_t n = std::min<int64_t>(numBytes, avail);
  // A capped read still returns kResultOk with a smaller count: with a cap of 7, asking for 12
  // bytes gives 7. Readers have to go by the count and ask again; a count of 0 means the end.
  if (maxReadPerCall > 0) n = std::min<int64_t>(n, maxReadPerCall);
  if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
  mPos += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult PLUGIN_API TestStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  // Cleared before any check, so a refused write also reports 0 bytes.
  if (numBytesWritten) *numBytesWritten = 0;
  if (failWrites) return kResultFalse;
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
  int64_t n = numBytes;
  // The limit is a position in the stream, not a size per call, and a negative one means no limit.
  // With a limit of 10, writes of 4 store 4, 4 and then 2, and the last returns kResultFalse.
  if (writeLimit >= 0) n = std::min<int64_t>(n, std::max<int64_t>(0, writeLimit - mPos));
  // Grows only when writing past the end. If the position was beyond it, the gap is filled with
  // zeros.
  if (mPos + n > static_cast<int64_t>(mBytes.size())) mBytes.resize(static_cast<size_t>(mPos + n));
  if (n > 0) std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(n));
  mPos += n;
  if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
  return n == numBytes ? kResultOk : kResultFalse;
}

tresult PLUGIN_API TestStream::seek(int64 pos, int32 mode, int64* result) {
  int64_t base = 0;
  if (mode == kIBSeekCur)
    base = mPos;
  else if (mode == kIBSeekEnd)
    base = static_cast<int64_t>(mBytes.size());
  else if (mode != kIBSeekSet)
    return kInvalidArgument;
  // A target before the start is refused and the position stays as it was; one past the end is
  // allowed. In a stream of 100 bytes, -4 from the end gives 96.
  if (base + pos < 0) return kInvalidArgument;
  mPos = base + pos;
  if (result) *result = mPos;
  return kResultOk;
}

tresult PLUGIN_API TestStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

}  // namespace orvane::host
