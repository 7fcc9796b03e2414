// The module as a host first meets it: exported entry points, the factory and its one class.

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "TestHost.h"

namespace orvane::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Hands tests the shared module even if loading failed: the check here is a non-fatal EXPECT,
// because gtest's ASSERT macros cannot be used in a function that returns a value. A test that
// goes on to call through the module therefore needs its own ASSERT on what it got, or a failed
// load ends in a null call instead of a readable failure.
Module& loadedModule() {
  Module& m = Module::get();
  EXPECT_TRUE(m.loaded()) << m.error() << " (bundle: " << bundlePath() << ")";
  return m;
}

TEST(Module, ExportsTheHostEntryPoints) {
  Module& m = loadedModule();
  ASSERT_TRUE(m.loaded());
  for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry",
                           "bundleExit", "OrvaneAnalyzerFrames"})
    EXPECT_NE(m.symbol(name), nullptr) << name << " is not exported";
}

TEST(Module, KeepsItsInternalsHidden) {
  Module& m = loadedModule();
  ASSERT_TRUE(m.loaded());
  // Module hooks and SDK code stay inside; a leaked SDK symbol would bind to another
  // plug-in's copy in the same host process.
  for (const char* name : {"InitModule", "DeinitModule", "_ZN9Steinberg4FUIDC1Ev",
                           "_ZN9Steinberg3Vst14EditControllerC2Ev", "gPluginFactory"})
    EXPECT_EQ(m.symbol(name), nullptr) << name << " leaks from the bundle";
}

TEST(Module, EntryAndExitNest) {
  Module& m = loadedModule();
  ASSERT_TRUE(m.loaded());
  ASSERT_NE(m.entryProc(), nullptr);
  ASSERT_NE(m.exitProc(), nullptr);
  // A second host component entering the same module (the loader shares the handle).
  EXPECT_TRUE(m.entryProc()(m.handle()));
  // Balances just the extra entry above. The host's first entry is still open, so the factory must
  // go on answering afterwards.
  EXPECT_TRUE(m.exitProc()());
  auto factory = m.factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->countClasses(), 1);
}

TEST(Module, AnalyzerFramesStayZeroWithoutAnEditor) {
  Module& m = loadedModule();
  ASSERT_NE(m.framesProc(), nullptr);
  EXPECT_EQ(m.framesProc()(), 0u);
  {
    // The inner scope destroys the instance before the counter is read again, so the final zero
    // covers creation, 20 blocks of 256 samples and teardown.
    Plugin p;
    ASSERT_TRUE(p.valid());
    ASSERT_TRUE(p.start(48000, 256, kSample64));
    AudioBuffers b(kSample64, 256);
    EXPECT_TRUE(p.runAndCheck(b, 256 * 20, 256));
  }
  EXPECT_EQ(m.framesProc()(), 0u);
}

TEST(Factory, InfoNamesTheMaker) {
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  PFactoryInfo info{};
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Valdrun Forge");
  const std::string url = info.url;
  const std::string tail = "/orvane-eq/";
  // The size test must come first: for a shorter url the unsigned subtraction would wrap and
  // compare would throw out_of_range. Being strict, it also rejects a url that consists of the
  // tail alone.
  EXPECT_TRUE(url.size() > tail.size() &&
              url.compare(url.size() - tail.size(), tail.size(), tail) == 0)
      << "url \"" << url << "\" does not end in " << tail;
  EXPECT_EQ(info.flags, 16);
}

TEST(Factory, IsAFactory3) {
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  // FUnknownPtr asks through queryInterface and stays null when the interface is refused, so its
  // truth value is the answer. It releases its own reference at the end of the statement.
  EXPECT_TRUE(FUnknownPtr<IPluginFactory2>(factory));
  EXPECT_TRUE(FUnknownPtr<IPluginFactory3>(factory));
}

// Compares byte by byte with EXPECT, so one run reports all differing positions. The cast matters
// because TUID holds plain chars: where char is signed, 0xF2 would read as -14 and never equal
// 242.
void expectClassId(const TUID cid) {
  const std::array<uint8_t, 16> want = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                        'V',  'F',  'R',  'G',  'O',  'v',  'E',  'Q'};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(static_cast<uint8_t>(cid[i]), want[i]) << "class id byte " << i;
}

TEST(Factory, OffersExactlyOneClass) {
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  ASSERT_EQ(factory->countClasses(), 1);
  PClassInfo info{};
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  expectClassId(info.cid);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Orvane EQ");
  // With one class, index 0 is the whole valid range; 1 and -1 probe just past both ends.
  PClassInfo none{};
  EXPECT_NE(factory->getClassInfo(1, &none), kResultOk);
  EXPECT_NE(factory->getClassInfo(-1, &none), kResultOk);
}

TEST(Factory, ClassInfo2DescribesTheEffect) {
  auto factory = loadedModule().factory();
  FUnknownPtr<IPluginFactory2> f2(factory);
  // A null factory leaves f2 null too, so this one assertion covers both a missing factory and a
  // missing interface.
  ASSERT_TRUE(f2);
  PClassInfo2 info{};
  ASSERT_EQ(f2->getClassInfo2(0, &info), kResultOk);
  expectClassId(info.cid);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Orvane EQ");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Fx|EQ");
  EXPECT_STREQ(info.vendor, "");
  EXPECT_STREQ(info.version, "1.0.0");
  EXPECT_STREQ(info.sdkVersion, "VST 3.8.1");
  PClassInfo2 none{};
  EXPECT_NE(f2->getClassInfo2(1, &none), kResultOk);
}

TEST(Factory, UnicodeClassInfoMatches) {
  auto factory = loadedModule().factory();
  FUnknownPtr<IPluginFactory3> f3(factory);
  ASSERT_TRUE(f3);
  PClassInfoW info{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &info), kResultOk);
  expectClassId(info.cid);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  // The wide fields hold UTF-16 and need converting before the comparison; 64 is the capacity of
  // those arrays. The category fields are plain char even in this struct, hence STREQ there.
  EXPECT_EQ(toUtf8(info.name, 64), "Orvane EQ");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Fx|EQ");
  EXPECT_EQ(toUtf8(info.vendor, 64), "");
  EXPECT_EQ(toUtf8(info.version, 64), "1.0.0");
  EXPECT_EQ(toUtf8(info.sdkVersion, 64), "VST 3.8.1");
  PClassInfoW none{};
  EXPECT_NE(f3->getClassInfoUnicode(1, &none), kResultOk);
}

// Reads the count from what addRef and release return, so nothing else may take or drop a factory
// reference while it runs. If the first call leaves the count at 1, before is 2 and the release
// returns it to 1. The second call makes it 2, after is 3, and its release gives 2 again. The last
// two releases then return 1 (before - 1) and 0 (before - 2).
TEST(Factory, RepeatedCallsShareOneObjectAndCountReferences) {
  Module& m = loadedModule();
  ASSERT_TRUE(m.loaded());
  IPluginFactory* first = m.getFactoryProc()();
  ASSERT_NE(first, nullptr);
  const uint32 before = first->addRef();
  first->release();
  IPluginFactory* second = m.getFactoryProc()();
  EXPECT_EQ(first, second);
  const uint32 after = first->addRef();
  first->release();
  EXPECT_EQ(after, before + 1) << "the second GetPluginFactory call must add one reference";
  EXPECT_EQ(second->release(), before - 1);
  EXPECT_EQ(first->release(), before - 2);
}

TEST(Factory, ANewFactoryWorksAfterTheLastRelease) {
  Module& m = loadedModule();
  ASSERT_TRUE(m.loaded());
  IPluginFactory* f = m.getFactoryProc()();
  ASSERT_NE(f, nullptr);
  // Nothing else in this test holds the factory: this is its last reference.
  ASSERT_EQ(f->release(), 0u);
  // Each round starts from a count of zero and must end there, so the next GetPluginFactory call
  // again has to supply a working factory. The created object is released before the factory is.
  for (int round = 0; round < 3; ++round) {
    IPluginFactory* again = m.getFactoryProc()();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->countClasses(), 1);
    PFactoryInfo info{};
    EXPECT_EQ(again->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Valdrun Forge");
    FUnknown* obj = nullptr;
    ASSERT_EQ(
        again->createInstance(kOrvaneClassId, IComponent::iid, reinterpret_cast<void**>(&obj)),
        kResultOk);
    ASSERT_NE(obj, nullptr);
    obj->release();
    EXPECT_EQ(again->release(), 0u);
  }
}

// The parameter is an index into both the iids array in the test and the names array in
// interfaceName. The two must keep the same order, and the instantiated values must stay within 0
// to 2.
class CreateThrough : public ::testing::TestWithParam<int> {};

TEST_P(CreateThrough, OneObjectServesAllThreeRoles) {
  const FUID* iids[] = {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid};
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  FUnknown* obj = nullptr;
  ASSERT_EQ(
      factory->createInstance(kOrvaneClassId, *iids[GetParam()], reinterpret_cast<void**>(&obj)),
      kResultOk);
  ASSERT_NE(obj, nullptr);
  HostContext host;  // outlives the instance
  // owned() adopts the reference createInstance returned without adding another. Declared after
  // host, the pointer is destroyed first, which keeps the context alive for the instance's last
  // release.
  IPtr<FUnknown> instance = owned(obj);

  FUnknownPtr<IComponent> component(instance);
  FUnknownPtr<IAudioProcessor> processor(instance);
  FUnknownPtr<IEditController> controller(instance);
  FUnknownPtr<IUnitInfo> units(instance);
  ASSERT_TRUE(component);
  ASSERT_TRUE(processor);
  ASSERT_TRUE(controller);
  EXPECT_TRUE(units);
  // COM identity: every interface answers FUnknown with the same pointer.
  auto identity = [](FUnknown* u) {
    FUnknown* id = nullptr;
    u->queryInterface(FUnknown::iid, reinterpret_cast<void**>(&id));
    // Drops the reference the query added, so the result serves for comparing addresses only. The
    // object itself stays alive through instance.
    if (id) id->release();
    return id;
  };
  FUnknown* root = identity(instance);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(identity(component.get()), root);
  EXPECT_EQ(identity(processor.get()), root);
  EXPECT_EQ(identity(controller.get()), root);
  // Each role reaches the others.
  void* p = nullptr;
  EXPECT_EQ(controller->queryInterface(IComponent::iid, &p), kResultOk);
  // A void pointer must be cast back to exactly the interface that was asked for: with several
  // base interfaces in one object, their addresses can differ.
  if (p) static_cast<IComponent*>(p)->release();
  EXPECT_EQ(processor->queryInterface(IEditController::iid, &p), kResultOk);
  if (p) static_cast<IEditController*>(p)->release();
  EXPECT_EQ(component->queryInterface(IAudioProcessor::iid, &p), kResultOk);
  if (p) static_cast<IAudioProcessor*>(p)->release();

  // In simple mode there is no separate controller class.
  ASSERT_EQ(component->initialize(&host), kResultOk);
  // Only the component was initialized, yet the controller already reports its parameters, which
  // shows that both pointers lead to one object with one initialization.
  EXPECT_EQ(controller->getParameterCount(), 231);
  EXPECT_EQ(component->terminate(), kResultOk);
}

std::string interfaceName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"IComponent", "IAudioProcessor", "IEditController"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Interfaces, CreateThrough, ::testing::Values(0, 1, 2), interfaceName);

TEST(Factory, RefusesUnknownClassesAndInterfaces) {
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  TUID wrong;
  std::memcpy(wrong, kOrvaneClassId, sizeof wrong);
  // Changes the last byte alone, so a class lookup that compares just the beginning of the id
  // would be caught.
  wrong[15] = 'X';
  // A non-null marker that is never dereferenced: finding null afterwards proves that the failing
  // call cleared the output itself. It has to be set again before the second call, since the first
  // one has overwritten it.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_NE(factory->createInstance(wrong, IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  obj = reinterpret_cast<void*>(0x1);
  EXPECT_NE(factory->createInstance(kOrvaneClassId, IPluginFactory::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST(Factory, CreatesInstancesOnManyThreadsAtOnce) {
  auto factory = loadedModule().factory();
  ASSERT_TRUE(factory);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 3;
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  // Sized in advance so that threads write without a lock: thread t owns slots t * 3 to t * 3 + 2,
  // for example 6 to 8 for t = 2. Growing the vector from the threads would be a data race.
  std::vector<IComponent*> made(kThreads * kPerThread, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Together with the wait below this forms a start gate: no thread creates anything until all
      // 8 are running, which makes the calls overlap. The index t is captured by value because the
      // loop goes on changing it.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int k = 0; k < kPerThread; ++k) {
        IComponent* c = nullptr;
        if (factory->createInstance(kOrvaneClassId, IComponent::iid,
                                    reinterpret_cast<void**>(&c)) != kResultOk ||
            c == nullptr) {
          ++failures;
          continue;
        }
        made[t * kPerThread + k] = c;
      }
    });
  }
  // The joins must precede any reading of made: they make the threads' writes visible here, and
  // the lambdas refer to locals of this test.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // A shared object would collapse to one set entry, giving fewer than 24. Several failed slots do
  // the same, as they are all null.
  std::set<IComponent*> distinct(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), made.size()) << "every call must build its own object";
  // Each one fully constructed: it initialises and offers the whole parameter set.
  for (IComponent* c : made) {
    if (c == nullptr) continue;
    // Declared before controller, so it is destroyed after it. That matters because controller
    // still holds a reference when c->release() runs, and the object's last release comes at the
    // end of the iteration.
    HostContext host;
    EXPECT_EQ(c->initialize(&host), kResultOk);
    FUnknownPtr<IEditController> controller(c);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->getParameterCount(), 231);
    ParameterInfo info{};
    // Valid indices run from 0 to 230, so this reads the entry next to the last; a parameter list
    // cut short or reordered near its end would show here.
    EXPECT_EQ(controller->getParameterInfo(229, info), kResultOk);
    EXPECT_EQ(toUtf8(info.title), "Gain Scale");
    c->terminate();
    c->release();
  }
}

}  // namespace
}  // namespace orvane::host
