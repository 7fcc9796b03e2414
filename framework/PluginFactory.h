#pragma once
// The module's class factory: one process-wide object offering the plug-in's classes.

#include <atomic>
#include <cstdint>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace iplug {

struct FactoryRecord {
  const char* vendor;
  const char* url;
  const char* email;
  Steinberg::int32 flags;
};

struct ClassRecord {
  uint8_t cid[16];
  Steinberg::int32 cardinality;
  const char* category;
  const char* name;
  Steinberg::uint32 classFlags;
  const char* subCategories;
  const char* vendor;
  const char* version;
  const char* sdkVersion;
  Steinberg::FUnknown* (*create)(void* context);
  void* context;
};

class PluginFactory : public Steinberg::IPluginFactory3 {
 public:
  explicit PluginFactory(const FactoryRecord& record);
  virtual ~PluginFactory();
  PluginFactory(const PluginFactory&) = delete;
  PluginFactory& operator=(const PluginFactory&) = delete;

  void registerClass(const ClassRecord& record) { mClasses.push_back(record); }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index,
                                             Steinberg::PClassInfo* info) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                               void** obj) override;
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index,
                                              Steinberg::PClassInfo2* info) override;
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                    Steinberg::PClassInfoW* info) override;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  template <typename Info>
  const ClassRecord* classAt(Steinberg::int32 index, Info* info) const;
  template <typename Info>
  Steinberg::tresult fillClassInfo(Steinberg::int32 index, Info* info) const;

  FactoryRecord mRecord;
  std::vector<ClassRecord> mClasses;
  std::atomic<Steinberg::uint32> mRefCount{1};
};

// The process-wide factory: a further call adds a reference to the one that exists; once the
// host releases the last reference it is gone and the next call builds a new one.
Steinberg::IPluginFactory* acquireFactory(const FactoryRecord& factory, const ClassRecord& cls);

// The context the host handed the factory (addRef'ed by the caller of queryInterface), or null.
Steinberg::FUnknown* factoryHostContext();

}  // namespace iplug
