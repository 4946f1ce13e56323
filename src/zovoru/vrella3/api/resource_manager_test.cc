#include "zovoru/vrella3/api/resource_manager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/registry.h"

namespace vrella {
namespace {

// A resource that counts its live instances.
struct Counted {
  explicit Counted(int v) : value(v) { ++live; }
  virtual ~Counted() { --live; }
  int value;
  static int live;
};
int Counted::live = 0;

struct DerivedCounted : Counted {
  DerivedCounted() : Counted(7) {}
};

// A flag with a bounded wait, so that a broken implementation fails the test
// instead of hanging it.
class Signal {
 public:
  void Notify() {
    std::lock_guard<std::mutex> lock(mu_);
    ++count_;
    cv_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30),
                        [&] { return count_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

TEST(ResourceManagerTest, LookupFallsBackToParentAndNamesHideParents) {
  ResourceManager shared, session;
  session.SetParent(&shared);
  ASSERT_EQ(0, shared.AddResource("lexicon", new Counted(1)).code());
  ASSERT_EQ(0, shared.AddResource("grammar", new Counted(2)).code());
  // A name of the parent may be defined again, but only once per manager.
  ASSERT_EQ(0, session.AddResource("grammar", new Counted(3)).code());
  Counted* again = new Counted(4);
  Res dup = session.AddResource("grammar", again);
  EXPECT_EQ(DUPLICATE_RESOURCE, dup.code());
  EXPECT_EQ("Duplicate definition for resource 'grammar'", dup.message());
  delete again;  // a failed add leaves the value to the caller

  const Counted* found = nullptr;
  ASSERT_EQ(0, session.GetResource("lexicon", &found).code());
  EXPECT_EQ(1, found->value);
  ASSERT_EQ(0, session.GetResource("grammar", &found).code());
  EXPECT_EQ(3, found->value);
  ASSERT_EQ(0, shared.GetResource("grammar", &found).code());
  EXPECT_EQ(2, found->value);

  Res missing = session.GetResource("voice", &found);
  EXPECT_EQ(RESOURCE_NOT_DEFINED, missing.code());
  EXPECT_EQ("Resource 'voice' not defined", missing.message());
  EXPECT_EQ(2, found->value);  // untouched
}

TEST(ResourceManagerTest, AddResourceRefusals) {
  ResourceManager mgr;
  // The value is checked before the name.
  Res res = mgr.AddResource<Counted>("", nullptr);
  EXPECT_EQ(INITIALIZATION_ERROR, res.code());
  EXPECT_EQ("resource '' has no value", res.message());
  Counted value(1);
  res = mgr.AddResource("", &value);
  EXPECT_EQ(INITIALIZATION_ERROR, res.code());
  EXPECT_EQ("resource name is empty or missing", res.message());
}

TEST(ResourceManagerTest, TypeMustMatchExactly) {
  ResourceManager mgr;
  ASSERT_EQ(0, mgr.AddResource("r", new DerivedCounted).code());
  const Counted* base = nullptr;
  Res res = mgr.GetResource("r", &base);
  EXPECT_EQ(RESOURCE_TYPE_MISMATCH, res.code());
  EXPECT_EQ(
      "Error retrieving resource r: Type vrella::(anonymous "
      "namespace)::Counted const* requested, but stored resource is of type "
      "vrella::(anonymous namespace)::DerivedCounted const*.",
      res.message());
  EXPECT_EQ(nullptr, base);
  const DerivedCounted* derived = nullptr;
  EXPECT_EQ(0, mgr.GetResource("r", &derived).code());
  EXPECT_EQ(7, derived->value);
}

TEST(ResourceManagerTest, FailedLoadIsKeptAndLoaderRunsOnce) {
  ResourceManager mgr;
  std::atomic<int> runs(0);
  Signal release;
  mgr.SetResource("r",
                  new ResourceManager::Resource<Counted>(new Counted(5), [&] {
                    ++runs;
                    release.WaitFor(1);
                    return Res(INITIALIZATION_ERROR, "bad data");
                  }));
  // Two threads reach the loader at once; one runs it, both get its status.
  std::vector<Res> results(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      const Counted* out = nullptr;
      results[i] = mgr.GetResource("r", &out);
      EXPECT_EQ(nullptr, out);
    });
  }
  release.Notify();
  for (auto& t : threads) t.join();
  for (const Res& r : results) {
    EXPECT_EQ(INITIALIZATION_ERROR, r.code());
    EXPECT_EQ("bad data", r.message());
  }
  const Counted* out = nullptr;
  EXPECT_EQ("bad data", mgr.GetResource("r", &out).message());
  EXPECT_EQ(1, runs.load());
}

TEST(ResourceManagerTest, AliasesShareHandles) {
  const int live = Counted::live;
  ResourceManager shared, session;
  session.SetParent(&shared);
  ASSERT_EQ(0, shared.AddResource("voice", new Counted(9)).code());
  Res res = session.AddAlias(session, "nothing", "alias");
  EXPECT_EQ(RESOURCE_NOT_DEFINED, res.code());
  EXPECT_EQ("Resource 'nothing' not defined", res.message());
  const Counted* out = nullptr;
  EXPECT_EQ(RESOURCE_NOT_DEFINED, session.GetResource("alias", &out).code());

  // Found through the source's parent; stays after the first name goes.
  ASSERT_EQ(0, shared.AddAlias(session, "voice", "main_voice").code());
  EXPECT_EQ(DUPLICATE_RESOURCE,
            shared.AddAlias(shared, "voice", "main_voice").code());
  ASSERT_EQ(0, shared.RemoveAlias("voice").code());
  ASSERT_EQ(0, session.GetResource("main_voice", &out).code());
  EXPECT_EQ(9, out->value);
  EXPECT_EQ(live + 1, Counted::live);

  // Only the manager's own names can be removed.
  res = session.RemoveAlias("main_voice");
  EXPECT_EQ(RESOURCE_NOT_DEFINED, res.code());
  EXPECT_EQ("No alias found named 'main_voice'", res.message());
  ASSERT_EQ(0, shared.RemoveAlias("main_voice").code());
  EXPECT_EQ(live, Counted::live);
}

TEST(ResourceManagerTest, SessionManagerReleasesOnlyItsOwnResources) {
  const int live = Counted::live;
  ResourceManager shared;
  ASSERT_EQ(0, shared.AddResource("a", new Counted(1)).code());
  {
    ResourceManager session;
    session.SetParent(&shared);
    ASSERT_EQ(0, session.AddResource("b", new Counted(2)).code());
    ASSERT_EQ(0, session.AddAlias(shared, "a", "a_alias").code());
    EXPECT_EQ(live + 2, Counted::live);
  }
  EXPECT_EQ(live + 1, Counted::live);
  const Counted* out = nullptr;
  EXPECT_EQ(0, shared.GetResource("a", &out).code());
}

// Prefetchers of the tests: each run is recorded under the prefetched
// resource's value.
Signal* prefetch_runs = nullptr;
std::mutex prefetch_mu;
std::vector<int>* prefetch_log = nullptr;

class TestPrefetcher : public RegisteredResourcePrefetcher {
 public:
  Res Prefetch(zovoru::InterruptedCallback* interrupted) override {
    int value = static_cast<Counted*>(resource())->value;
    {
      std::lock_guard<std::mutex> lock(prefetch_mu);
      if (prefetch_log != nullptr) prefetch_log->push_back(value);
    }
    prefetch_runs->Notify();
    // A resource of value 0 prefetches until it is interrupted.
    while (value == 0 && !interrupted->IsInterrupted()) {
      std::this_thread::yield();
    }
    return Res();
  }
};

std::unique_ptr<ResourcePrefetcher> MakePrefetcher(Counted* resource) {
  auto prefetcher = std::make_unique<TestPrefetcher>();
  prefetcher->set_resource(resource);
  return prefetcher;
}

TEST(ResourceManagerTest, PrefetchersOfTheChainRunOnEveryStart) {
  Signal runs;
  prefetch_runs = &runs;
  std::vector<int> log;
  prefetch_log = &log;
  Counted shared_value(1), session_value(2);
  {
    ResourceManager shared, session;
    session.SetParent(&shared);
    EXPECT_EQ(0, session.StartPrefetch().code());  // nothing to run
    shared.AddPrefetcher(MakePrefetcher(&shared_value));
    session.AddPrefetcher(MakePrefetcher(&session_value));
    std::vector<ResourcePrefetcher*> all;
    session.GetPrefetchers(&all);
    ASSERT_EQ(2u, all.size());

    ASSERT_EQ(0, session.StartPrefetch().code());
    ASSERT_EQ(0, session.StartPrefetch().code());
    ASSERT_TRUE(runs.WaitFor(4));
  }
  // One worker runs them in scheduling order: own first, then the parent's.
  EXPECT_EQ((std::vector<int>{2, 1, 2, 1}), log);
  prefetch_log = nullptr;
  prefetch_runs = nullptr;
}

TEST(ResourceManagerTest, DestroyingTheManagerInterruptsPrefetching) {
  Signal runs;
  prefetch_runs = &runs;
  Counted endless(0);
  {
    ResourceManager mgr;
    mgr.AddPrefetcher(MakePrefetcher(&endless));
    ASSERT_EQ(0, mgr.StartPrefetch().code());
    ASSERT_TRUE(runs.WaitFor(1));
  }  // returns only once the running prefetcher saw the interruption
  prefetch_runs = nullptr;
}

// How many lines of `log` say a load was refused.
int RefusalLines(const std::string& log) {
  return static_cast<int>(zovoru::load_testing::RefusalLines(log).size());
}

// Reads the file at `path` and builds `blocks` blocks of 1 KiB, as a load
// that builds from a file would, into *built once they are all made; false
// when the file cannot be read.
bool ReadAndBuild(const std::string& path, int blocks,
                  std::vector<std::string>* built) {
  std::string bytes;
  if (!ReadFileToString(path, &bytes)) return false;
  std::vector<std::string> made;
  for (int i = 0; i < blocks; ++i) made.push_back(std::string(1024, 'x'));
  built->swap(made);
  return true;
}

// A load on first use is held to the bound of the files it reads, as a
// build is: one that would pass it stops, frees what it took, writes one
// record naming its file and the bound, and its caller gets the error; a
// load within it (on the same bound) works, before and after.
TEST(ResourceManagerTest, LoadOnFirstUseIsHeldToItsBound) {
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  const std::string file(1000, 'f');
  ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
      "voice/words", file.data(), file.size()));
  // 1 MiB and 64 times the bytes read.
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 64, int64_t{1} << 30);
  ResourceManager mgr;
  std::vector<std::string> kept[3];
  const struct {
    const char* name;
    int blocks;
    bool loads;
  } cases[] = {
      {"small", 100, true}, {"large", 4000, false}, {"next", 200, true}};
  for (size_t i = 0; i < 3; ++i) {
    std::vector<std::string>* built = &kept[i];
    mgr.SetResource(cases[i].name,
                    new ResourceManager::Resource<Counted>(
                        new Counted(static_cast<int>(i)), [built, &cases, i] {
                          return ReadAndBuild("voice/words", cases[i].blocks,
                                              built)
                                     ? Res()
                                     : Res(INITIALIZATION_ERROR, "no file");
                        }));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    zovoru::LoadMemoryScope around(
        zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
    zovoru::NoteLoadedFile("the test's own file", 0);
    const int64_t before = around.live_bytes();
    const Counted* out = nullptr;
    const int code = mgr.GetResource(c.name, &out).code();
    around.Close();
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.loads) {
      EXPECT_EQ(0, code);
      EXPECT_NE(nullptr, out);
      EXPECT_EQ("", log);
      continue;
    }
    EXPECT_EQ(INITIALIZATION_ERROR, code);
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1, RefusalLines(log)) << log;
    EXPECT_THAT(log, ::testing::HasSubstr("a resource on first use (\"voice/"
                                          "words\", 1000 bytes) is refused"));
    EXPECT_THAT(log, ::testing::HasSubstr("1048576 bytes plus 64 times"));
    // What the refused load made is freed; the handle keeps its status.
    EXPECT_TRUE(kept[1].empty());
    EXPECT_LT(around.live_bytes() - before, 512);
    // The status stays, and the load is not tried again.
    EXPECT_EQ(INITIALIZATION_ERROR, mgr.GetResource(c.name, &out).code());
  }
  EXPECT_EQ(100u, kept[0].size());
  EXPECT_EQ(200u, kept[2].size());
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
}

// A prefetcher that reads a file and keeps what it builds of it.
struct PrefetchPlan {
  int blocks = 0;
  std::vector<std::string> built;
  Signal done;
};

class BuildingPrefetcher : public ResourcePrefetcher {
 public:
  explicit BuildingPrefetcher(PrefetchPlan* plan) : plan_(plan) {}
  Res Prefetch(zovoru::InterruptedCallback*) override {
    struct Done {
      ~Done() { plan->done.Notify(); }
      PrefetchPlan* plan;
    } done{plan_};
    plan_->built.clear();
    ReadAndBuild("voice/words", plan_->blocks, &plan_->built);
    return Res();
  }

 private:
  PrefetchPlan* const plan_;
};

// A prefetch runs on the pool's thread within the bound of the files it
// reads: one that would pass it stops with its record, and the next one
// runs.
TEST(ResourceManagerTest, PrefetchIsHeldToItsBound) {
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  const std::string file(1000, 'f');
  ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
      "voice/words", file.data(), file.size()));
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 64, int64_t{1} << 30);
  PrefetchPlan plan;
  ResourceManager mgr;
  mgr.AddPrefetcher(std::make_unique<BuildingPrefetcher>(&plan));
  // The pool's one thread runs the second prefetch once the first has
  // ended and written its record.
  ::testing::internal::CaptureStderr();
  plan.blocks = 4000;
  ASSERT_EQ(0, mgr.StartPrefetch().code());
  ASSERT_TRUE(plan.done.WaitFor(1));
  EXPECT_TRUE(plan.built.empty());
  plan.blocks = 100;
  ASSERT_EQ(0, mgr.StartPrefetch().code());
  ASSERT_TRUE(plan.done.WaitFor(2));
  EXPECT_EQ(100u, plan.built.size());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, RefusalLines(log)) << log;
  EXPECT_THAT(log, ::testing::HasSubstr("a resource's prefetch (\"voice/"
                                        "words\", 1000 bytes) is refused"));
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
}

// A resource's load on first use, or a prefetch, in a voice's load of
// 4 MiB, and whether it has the room.
struct VoiceLoadCase {
  const char* name;
  bool prefetch;
  int blocks;  // of 1 KiB
  bool loads;
};

// A load with room made all its blocks and wrote no refusal; one without
// made none and wrote one refusal of the voice's load.
void ExpectLoadedOrRefused(const VoiceLoadCase& c, size_t made,
                           const std::string& log) {
  if (c.loads) {
    EXPECT_EQ(static_cast<size_t>(c.blocks), made);
    EXPECT_EQ(0, RefusalLines(log)) << log;
  } else {
    EXPECT_EQ(0u, made);
    EXPECT_EQ(1, RefusalLines(log)) << log;
    EXPECT_THAT(log, ::testing::HasSubstr("The load of the voice"));
  }
}

// A prefetch, and a load on first use on a thread with no load of its own,
// count in the load that made the manager or the handle, long after it
// ended: within their own bounds, they stop with a record of that load's
// bound when the two of them together would pass it.
TEST(ResourceManagerTest, PrefetchesAndFirstUsesCountInTheLoadThatMadeThem) {
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  const std::string file(1000, 'f');
  ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
      "voice/words", file.data(), file.size()));
  // Each one's own bound: 8 MiB and 64 times the bytes read.
  zovoru::ScopedLoadBoundForTesting own(8 << 20, 64, int64_t{1} << 30);
  const VoiceLoadCase cases[] = {
      {"prefetch within the voice", true, 2000, true},
      {"prefetch past the voice", true, 5000, false},
      {"first use within the voice", false, 2000, true},
      {"first use past the voice", false, 5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrefetchPlan plan;
    plan.blocks = c.blocks;
    std::vector<std::string> built;
    std::unique_ptr<ResourceManager> mgr;
    {
      zovoru::LoadMemoryScope voice(
          zovoru::LoadBound::Fixed("the voice", 4 << 20));
      mgr = std::make_unique<ResourceManager>();
      if (c.prefetch) {
        mgr->AddPrefetcher(std::make_unique<BuildingPrefetcher>(&plan));
      } else {
        mgr->SetResource("words", new ResourceManager::Resource<Counted>(
                                      new Counted(1), [&built, &c] {
                                        ReadAndBuild("voice/words", c.blocks,
                                                     &built);
                                        return Res();
                                      }));
      }
    }
    ::testing::internal::CaptureStderr();
    if (c.prefetch) {
      ASSERT_EQ(0, mgr->StartPrefetch().code());
      ASSERT_TRUE(plan.done.WaitFor(1));
      // The pool's thread has written its record once the manager is gone.
      mgr.reset();
    } else {
      const Counted* out = nullptr;
      const int code = mgr->GetResource("words", &out).code();
      EXPECT_EQ(code == 0, c.loads);
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    const size_t made = c.prefetch ? plan.built.size() : built.size();
    ExpectLoadedOrRefused(c, made, log);
    if (!c.loads) {
      EXPECT_THAT(log, ::testing::HasSubstr("The load of the voice (\"voice/"
                                            "words\""));
      EXPECT_THAT(log, ::testing::HasSubstr("while loading a resource"));
    }
    mgr.reset();
  }
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
}

// The first uses and prefetches of one voice each count in the voice's
// load, and one refused by it is that load's alone: a later one, of
// another resource or a prefetch, has the voice's room and loads, and one
// past it again is refused with a record of its own. The prefetch runs on
// the pool of a manager of its own, made in the same load, which is gone
// (its pool's thread joined) before the next case: until the pool's task
// has ended, the prefetch is part of the voice's load and would hear a
// refusal of the next one.
TEST(ResourceManagerTest, ARefusedFirstUseLeavesTheNextOnesTheirRoom) {
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  const std::string file(1000, 'f');
  ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
      "voice/words", file.data(), file.size()));
  zovoru::ScopedLoadBoundForTesting own(8 << 20, 64, int64_t{1} << 30);
  const VoiceLoadCase cases[] = {
      {"past the voice", false, 5000, false},
      {"another within the voice", false, 2000, true},
      {"a prefetch within the voice", true, 1000, true},
      {"past the voice again", false, 4500, false},
      {"the last within the voice", false, 500, true}};
  constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
  std::vector<std::string> built[kCases];
  PrefetchPlan plan;
  std::unique_ptr<ResourceManager> mgr;
  std::unique_ptr<ResourceManager> prefetching;
  {
    zovoru::LoadMemoryScope voice(
        zovoru::LoadBound::Fixed("the voice", 4 << 20));
    mgr = std::make_unique<ResourceManager>();
    prefetching = std::make_unique<ResourceManager>();
    for (size_t i = 0; i < kCases; ++i) {
      if (cases[i].prefetch) {
        prefetching->AddPrefetcher(std::make_unique<BuildingPrefetcher>(&plan));
        continue;
      }
      std::vector<std::string>* out = &built[i];
      const int blocks = cases[i].blocks;
      mgr->SetResource(cases[i].name,
                       new ResourceManager::Resource<Counted>(
                           new Counted(static_cast<int>(i)), [out, blocks] {
                             ReadAndBuild("voice/words", blocks, out);
                             return Res();
                           }));
    }
  }
  for (size_t i = 0; i < kCases; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    size_t made = 0;
    if (c.prefetch) {
      plan.blocks = c.blocks;
      ASSERT_EQ(0, prefetching->StartPrefetch().code());
      ASSERT_TRUE(plan.done.WaitFor(1));
      // The pool's thread has written its record once the manager is gone.
      prefetching.reset();
      made = plan.built.size();
    } else {
      const Counted* out = nullptr;
      EXPECT_EQ(mgr->GetResource(c.name, &out).code() == 0, c.loads);
      made = built[i].size();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    ExpectLoadedOrRefused(c, made, log);
    // What each one keeps is its own; the next ones have the room left.
    for (std::vector<std::string>& kept : built) {
      std::vector<std::string>().swap(kept);
    }
    std::vector<std::string>().swap(plan.built);
  }
  mgr.reset();
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
}

}  // namespace
}  // namespace vrella
