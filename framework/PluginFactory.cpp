/*
 * Describes the plug-in's classes to a VST3 host and creates instances of them. acquireFactory
 * builds the single shared factory on first use and hands out further references to it afterwards;
 * the host then counts the classes, reads their records by index and calls createInstance with a
 * class id. The factory pointer and the host context are process-wide state under one mutex, and
 * both are cleared when the factory is destroyed.
 */
#include "framework/PluginFactory.h"

#include <cstring>
#include <mutex>

#include "pluginterfaces/base/ustring.h"

namespace iplug {
namespace {

// A function-local static is built on first call, so the mutex is ready even if another static
// initialiser gets here first.
std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}

PluginFactory* gFactory = nullptr;
Steinberg::FUnknown* gHostContext = nullptr;  // owned reference, guarded by factoryMutex

template <size_t N>
void copyText(char (&dst)[N], const char* src) {
  // strncpy leaves no terminator when the source fills the space, hence the explicit zero. With N
  // = 4, "hello" becomes "hel" plus the zero; a null source gives an empty string.
  std::strncpy(dst, src ? src : "", N - 1);
  dst[N - 1] = 0;
}

// The wide fields of the unicode class record.
template <size_t N>
void copyText(Steinberg::char16 (&dst)[N], const char* src) {
  Steinberg::UString(dst, N).fromAscii(src ? src : "");
}

}  // namespace

PluginFactory::PluginFactory(const FactoryRecord& record) : mRecord(record) {}

PluginFactory::~PluginFactory() {
  std::lock_guard<std::mutex> lock(factoryMutex());
  // Cleared only if it points here, so destroying a factory that acquireFactory did not publish
  // leaves the shared one in place.
  if (gFactory == this) gFactory = nullptr;
  if (gHostContext) {
    gHostContext->release();
    gHostContext = nullptr;
  }
}

Steinberg::tresult PLUGIN_API PluginFactory::queryInterface(const Steinberg::TUID iid, void** obj) {
  using namespace Steinberg;
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    // The caller receives a counted reference and must release it. The three factory interfaces
    // form one inheritance chain, so the same pointer answers for each of them and for FUnknown.
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

Steinberg::uint32 PLUGIN_API PluginFactory::addRef() { return ++mRefCount; }

Steinberg::uint32 PLUGIN_API PluginFactory::release() {
  // The count is kept in a local because the member no longer exists after the delete.
  const Steinberg::uint32 left = --mRefCount;
  if (left == 0) delete this;
  return left;
}

Steinberg::tresult PLUGIN_API PluginFactory::getFactoryInfo(Steinberg::PFactoryInfo* info) {
  if (!info) return Steinberg::kInvalidArgument;
  *info = Steinberg::PFactoryInfo();
  copyText(info->vendor, mRecord.vendor);
  copyText(info->url, mRecord.url);
  copyText(info->email, mRecord.email);
  info->flags = mRecord.flags;
  return Steinberg::kResultOk;
}

Steinberg::int32 PLUGIN_API PluginFactory::countClasses() {
  return static_cast<Steinberg::int32>(mClasses.size());
}

// Shared start of the class queries: checks the index and fills the fields that the info
// structures have in common. Returns null for a null info or an index outside 0 to size - 1,
// leaving info untouched.
template <typename Info>
const ClassRecord* PluginFactory::classAt(Steinberg::int32 index, Info* info) const {
  if (!info || index < 0 || index >= static_cast<Steinberg::int32>(mClasses.size())) return nullptr;
  const ClassRecord& c = mClasses[static_cast<size_t>(index)];
  *info = Info();
  std::memcpy(info->cid, c.cid, sizeof info->cid);
  info->cardinality = c.cardinality;
  copyText(info->category, c.category);
  copyText(info->name, c.name);
  return &c;
}

// Adds the fields PClassInfo lacks. For PClassInfo2 the copyText calls resolve to the narrow
// overload, for PClassInfoW the name and the later texts use the wide one.
template <typename Info>
Steinberg::tresult PluginFactory::fillClassInfo(Steinberg::int32 index, Info* info) const {
  const ClassRecord* c = classAt(index, info);
  if (!c) return Steinberg::kInvalidArgument;
  info->classFlags = c->classFlags;
  copyText(info->subCategories, c->subCategories);
  copyText(info->vendor, c->vendor);
  copyText(info->version, c->version);
  copyText(info->sdkVersion, c->sdkVersion);
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfo(Steinberg::int32 index,
                                                          Steinberg::PClassInfo* info) {
  return classAt(index, info) ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfo2(Steinberg::int32 index,
                                                           Steinberg::PClassInfo2* info) {
  return fillClassInfo(index, info);
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfoUnicode(Steinberg::int32 index,
                                                                 Steinberg::PClassInfoW* info) {
  return fillClassInfo(index, info);
}

Steinberg::tresult PLUGIN_API PluginFactory::createInstance(Steinberg::FIDString cid,
                                                            Steinberg::FIDString iid, void** obj) {
  using namespace Steinberg;
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const ClassRecord& c : mClasses) {
    // cid is compared as 16 raw bytes, not as a string, so zero bytes inside an id are fine.
    if (std::memcmp(c.cid, cid, sizeof c.cid) != 0) continue;
    FUnknown* instance = c.create ? c.create(c.context) : nullptr;
    if (!instance) return kOutOfMemory;
    const tresult result = instance->queryInterface(iid, obj);
    // create returned one reference and a successful queryInterface added another for the caller.
    // Dropping the first leaves the caller as sole owner, or destroys the instance when the
    // interface was refused.
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

Steinberg::tresult PLUGIN_API PluginFactory::setHostContext(Steinberg::FUnknown* context) {
  std::lock_guard<std::mutex> lock(factoryMutex());
  // The new context is referenced before the old one is released, so passing the same context
  // again cannot drop its last reference in between. Null just clears it.
  if (context) context->addRef();
  if (gHostContext) gHostContext->release();
  gHostContext = context;
  return Steinberg::kResultOk;
}

Steinberg::IPluginFactory* acquireFactory(const FactoryRecord& factory, const ClassRecord& cls) {
  std::lock_guard<std::mutex> lock(factoryMutex());
  // With a factory already present, both record arguments are ignored.
  if (gFactory) {
    gFactory->addRef();
    return gFactory;
  }
  auto* created = new (std::nothrow) PluginFactory(factory);
  if (!created) return nullptr;
  created->registerClass(cls);
  gFactory = created;
  // The initial count of 1 is the caller's reference; gFactory itself holds none, which is why the
  // destructor has to reset it.
  return created;
}

Steinberg::FUnknown* factoryHostContext() {
  std::lock_guard<std::mutex> lock(factoryMutex());
  // The reference is added under the lock so that setHostContext cannot release the context
  // between the read and the addRef. The caller must release the result.
  if (gHostContext) gHostContext->addRef();
  return gHostContext;
}

}  // namespace iplug
