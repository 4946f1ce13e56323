/*
 * Exercises loading and checking of resource definitions against small builders registered here,
 * whose class names start with Rb. Each test parses a definition from text; its classname plus a
 * fixed suffix selects the registered class, and the builder stores what it was given in an object
 * added to a manager. The tests then read that object back by name, or compare the returned
 * status. The registered classes are shared by the tests, while each test that loads something has
 * a manager of its own, so a resource name repeats within a manager only where a duplicate is
 * meant.
 */
#include "zovoru/vrella3/api/resource_builder.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/decoder2/fst_search_params.pb.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/pipeline_testutil.h"

namespace vrella {
namespace {

using test_stages::Parse;
using zovoru_decoder::FstSearchParams;

// What the test builders made.
struct Thing {
  std::string name;
  Params params;
  // Stays empty when a session builder or RbOrphan made the Thing, as neither passes prefixes on.
  std::vector<std::string> prefixes;
};

// Builds a Thing; the search parameter `sentence_end_symbol: "fail"` makes
// it fail.
class RbThingResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string& name, const Params& params,
             const std::vector<std::string>& prefixes,
             ResourceManager* mgr) override {
    // Tested before anything is allocated or added, so this failure leaves the manager unchanged.
    if (params.GetExtension(FstSearchParams::id).sentence_end_symbol() ==
        "fail") {
      return Res(INITIALIZATION_ERROR, "cannot build " + name);
    }
    Thing* thing = new Thing{name, params, prefixes};
    // The manager takes the Thing over only when the add succeeds. On a refusal, such as a name
    // already in use, the builder still owns it and has to delete it.
    Res res = mgr->AddResource(name, thing);
    if (res.code() != 0) {
      delete thing;
      return res;
    }
    // Comes last because the prefetcher keeps a bare pointer to the Thing, which must already
    // belong to the manager. Its status becomes the builder's result, so a missing prefetcher
    // class fails the load.
    return MaybeAddPrefetcher("RbThing", params, thing, mgr);
  }
};
REGISTER_CLASS(RbThingResourceBuilder);

class RbThingSessionResourceBuilder : public SessionResourceBuilder {
 public:
  // The parameters arrive already merged from the definition and the pipeline, so the stored copy
  // lets a test see which value won.
  Res Build(const std::string& name, const Params& params,
            ResourceManager* mgr) override {
    return mgr->AddResource(name, new Thing{name, params, {}});
  }
};
REGISTER_CLASS(RbThingSessionResourceBuilder);

// A session resource that holds `max_arcs` blocks of 1 KiB.
struct Blocks {
  std::vector<std::string> blocks;
};
class RbBlocksSessionResourceBuilder : public SessionResourceBuilder {
 public:
  Res Build(const std::string& name, const Params& params,
            ResourceManager* mgr) override {
    // The unique_ptr owns the blocks while they are being allocated, so a build cut off by the
    // load bound gives them back.
    auto built = std::make_unique<Blocks>();
    for (int i = 0; i < params.GetExtension(FstSearchParams::id).max_arcs();
         ++i) {
      built->blocks.push_back(std::string(1024, 'x'));
    }
    Res res = mgr->AddResource(name, built.get());
    // Ownership is let go only after the manager has accepted the pointer; releasing earlier would
    // leak the blocks when the add fails.
    if (res.code() == 0) built.release();
    return res;
  }
};
REGISTER_CLASS(RbBlocksSessionResourceBuilder);

// Found by its name, "RbThing" plus the prefetcher suffix. It does no work: the tests only check
// that it was added and which resource it serves.
class RbThingRegisteredResourcePrefetcher
    : public RegisteredResourcePrefetcher {
 public:
  Res Prefetch(zovoru::InterruptedCallback*) override { return Res(); }
};
REGISTER_CLASS(RbThingRegisteredResourcePrefetcher);

// Asks for a prefetcher class that nobody registered.
class RbOrphanResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string& name, const Params& params,
             const std::vector<std::string>&, ResourceManager* mgr) override {
    Thing* thing = new Thing{name, params, {}};
    Res res = mgr->AddResource(name, thing);
    if (res.code() != 0) {
      delete thing;
      return res;
    }
    // Without the prefetch parameter this returns success before looking for a class, so the same
    // builder loads with prefetching off and fails with it on.
    return MaybeAddPrefetcher("RbOrphan", params, thing, mgr);
  }
};
REGISTER_CLASS(RbOrphanResourceBuilder);

// Reports that it depends on other resources. It is registered only as a shared builder, so a
// session load of the same classname finds no class.
class RbCompoundResourceBuilder : public ResourceBuilder {
 public:
  Res Create(const std::string&, const Params&, const std::vector<std::string>&,
             ResourceManager*) override {
    return Res();
  }
  bool IsStandalone() override { return false; }
};
REGISTER_CLASS(RbCompoundResourceBuilder);

// Registered under a builder's name, but not a builder.
class RbWrongResourceBuilder : public Object {};
REGISTER_CLASS(RbWrongResourceBuilder);

TEST(ResourceBuilderTest, LoadResourceBuildsThroughTheRegisteredBuilder) {
  ResourceManager mgr;
  ASSERT_EQ(0, LoadResource(Parse<ResourceDef>(R"(
                   name: "t" classname: "RbThing"
                   params { [zovoru_decoder.FstSearchParams.id] { max_arcs: 3 } }
                 )"),
                            {"/voices/a", "/voices/b"}, &mgr)
                   .code());
  const Thing* thing = nullptr;
  // An assertion rather than an expectation, since the pointer is still null if the lookup fails
  // and is dereferenced next.
  ASSERT_EQ(0, mgr.GetResource("t", &thing).code());
  EXPECT_EQ("t", thing->name);
  EXPECT_EQ(3, thing->params.GetExtension(FstSearchParams::id).max_arcs());
  EXPECT_EQ((std::vector<std::string>{"/voices/a", "/voices/b"}),
            thing->prefixes);

  // Without params the builder receives an empty set.
  ASSERT_EQ(
      0, LoadResource(Parse<ResourceDef>(R"(name: "u" classname: "RbThing")"),
                      {}, &mgr)
             .code());
  ASSERT_EQ(0, mgr.GetResource("u", &thing).code());
  EXPECT_EQ(0u, thing->params.ByteSizeLong());
  // The builder's own failures and refusals come back unchanged.
  Res res = LoadResource(
      Parse<ResourceDef>(R"(name: "u" classname: "RbThing")"), {}, &mgr);
  // "u" was added by the load above, so the manager refuses the second add and its code passes
  // through the builder and LoadResource.
  EXPECT_EQ(DUPLICATE_RESOURCE, res.code());
  res = LoadResource(Parse<ResourceDef>(R"(
          name: "v" classname: "RbThing"
          params { [zovoru_decoder.FstSearchParams.id] {
            sentence_end_symbol: "fail" } })"),
                     {}, &mgr);
  EXPECT_EQ(INITIALIZATION_ERROR, res.code());
  // The text is compared whole to show that LoadResource puts nothing around the builder's own
  // message.
  EXPECT_EQ("cannot build v", res.message());
}

TEST(ResourceBuilderTest, DefinitionChecks) {
  struct Case {
    const char* def;
    bool check_builder;
    int32 code;
    std::string message;
  };
  // The common tail of the registry's message. It starts with the quote that closes the class
  // name, so a case supplies only the text up to that name.
  const std::string kUnregistered =
      "'.  Verify that this class is linked into the binary and registered "
      "using the REGISTER_CLASS macro.";
  // The messages end with the definition printed as text, one field per line, which is why they
  // end in a newline; an empty definition prints nothing. "RbNone" appears twice to show that an
  // unregistered class passes unless check_builder is set.
  const Case kCases[] = {
      // The name is tested first.
      {"", false, INITIALIZATION_ERROR,
       "Missing name attribute in resource definition:"},
      {R"(classname: "RbThing")", true, INITIALIZATION_ERROR,
       "Missing name attribute in resource definition:classname: "
       "\"RbThing\"\n"},
      {R"(name: "a")", true, INITIALIZATION_ERROR,
       "Missing classname attribute in resource definition:name: \"a\"\n"},
      {R"(name: "a" classname: "RbNone")", false, 0, ""},
      {R"(name: "a" classname: "RbNone")", true, UNREGISTERED_CLASS,
       "Attempt to instantiate unregistered class 'RbNoneResourceBuilder" +
           kUnregistered},
      {R"(name: "a" classname: "RbWrong")", true, CLASS_TYPE_MISMATCH,
       "Type mismatch when instantiating registered class " +
           std::string(typeid(ResourceBuilder).name())},
      {R"(name: "a" classname: "RbThing")", true, 0, ""},
  };
  for (const Case& c : kCases) {
    Res res = ValidateResourceDef(Parse<ResourceDef>(c.def), c.check_builder);
    EXPECT_EQ(c.code, res.code()) << c.def;
    EXPECT_EQ(c.message, res.message()) << c.def;
  }
  // Loading makes the same checks, the builder's included.
  ResourceManager mgr;
  // LoadResource validates with check_builder off, so this error comes from its own attempt to
  // create the builder.
  Res res = LoadResource(Parse<ResourceDef>(R"(name: "a" classname: "RbNone")"),
                         {}, &mgr);
  EXPECT_EQ(UNREGISTERED_CLASS, res.code());
  EXPECT_EQ(INITIALIZATION_ERROR,
            LoadResource(Parse<ResourceDef>(R"(name: "a")"), {}, &mgr).code());
}

TEST(ResourceBuilderTest, SessionResources) {
  ResourceManager mgr;
  Params pipeline_params =
      Parse<Params>(R"([zovoru_decoder.FstSearchParams.id] { max_arcs: 5 })");
  // The definition's params are merged first and the pipeline's over them: max_arcs goes from 3 to
  // 5, while min_arcs keeps 1 because the pipeline leaves it unset.
  ASSERT_EQ(0, LoadSessionResource(Parse<ResourceDef>(R"(
                   name: "s" classname: "RbThing"
                   params { [zovoru_decoder.FstSearchParams.id] {
                     max_arcs: 3 min_arcs: 1 } })"),
                                   pipeline_params, &mgr)
                   .code());
  const Thing* thing = nullptr;
  ASSERT_EQ(0, mgr.GetResource("s", &thing).code());
  // Refers into the Thing held by the manager, so it is valid only while the manager keeps that
  // resource.
  const FstSearchParams& seen = thing->params.GetExtension(FstSearchParams::id);
  EXPECT_EQ(5, seen.max_arcs());  // the pipeline's value wins
  EXPECT_EQ(1, seen.min_arcs());

  Res res = LoadSessionResource(
      Parse<ResourceDef>(R"(name: "s2" classname: "RbCompound")"),
      pipeline_params, &mgr);
  EXPECT_EQ(UNREGISTERED_CLASS, res.code());
  EXPECT_NE(std::string::npos,
            res.message().find("'RbCompoundSessionResourceBuilder'"));
  EXPECT_EQ(0,
            ValidateSessionResourceDef(
                Parse<ResourceDef>(R"(name: "s" classname: "RbThing")"), true)
                .code());
  EXPECT_EQ(
      "Missing classname attribute in resource definition:name: \"s\"\n",
      ValidateSessionResourceDef(Parse<ResourceDef>(R"(name: "s")"), false)
          .message());
}

// A session's resource is held to the load bound, as a shared one is: one
// that would pass it is refused with one record and frees what it took,
// and the caller gets the error; one within it is built.
TEST(ResourceBuilderTest, SessionResourcesAreHeldToTheLoadBound) {
  // The first argument, 1 << 20, is the 1048576 bytes named in the expected record. The large case
  // asks for 4000 * 1024 = 4096000 bytes and passes it; the small one asks for 100 * 1024 = 102400
  // and fits.
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 64, int64_t{1} << 30);
  ResourceManager mgr;
  const struct {
    const char* name;
    int blocks;
    bool built;
  } cases[] = {{"large", 4000, false}, {"small", 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceDef def;
    def.set_name(c.name);
    def.set_classname("RbBlocks");
    Params params;
    // The definition has no params of its own, so the block count reaches the builder through the
    // pipeline's.
    params.MutableExtension(FstSearchParams::id)->set_max_arcs(c.blocks);
    // With a bound of 1 << 40 bytes this outer scope is there to count, not to refuse. It is made
    // anew for each case, after the definition and params, so their memory is not in the count
    // read at the end.
    zovoru::LoadMemoryScope around(
        zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
    ::testing::internal::CaptureStderr();
    const Res res = LoadSessionResource(def, params, &mgr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const Blocks* blocks = nullptr;
    // Looked up before the outcomes part: a built resource must be found, and a refused one must
    // not have reached the manager.
    const bool found = mgr.GetResource(c.name, &blocks).code() == 0;
    if (c.built) {
      EXPECT_EQ(0, res.code()) << res.message();
      ASSERT_TRUE(found);
      EXPECT_EQ(100u, blocks->blocks.size());
      EXPECT_EQ("", log);
      continue;
    }
    EXPECT_EQ(INITIALIZATION_ERROR, res.code());
    EXPECT_EQ(
        "session resource 'large' refused by the bound on the memory "
        "of its load",
        res.message());
    EXPECT_FALSE(found);
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "The load of session resource 'large' (RbBlocks) is "
                         "refused: it would hold more than 1048576 bytes"));
    // The first and last match coincide only if the phrase occurs once; the check above rules out
    // that it is absent, when both would be npos.
    EXPECT_EQ(log.find(" is refused"), log.rfind(" is refused"));
    // What the refused build took is given back; the status and the log
    // (made in the scope too) are what is left.
    EXPECT_LT(around.live_bytes(), 4096);
  }
}

TEST(ResourceBuilderTest, PrefetchersAreAddedOnRequest) {
  ResourceManager mgr;
  ASSERT_EQ(0, LoadResource(Parse<ResourceDef>(R"(
                   name: "p" classname: "RbThing"
                   params { [vrella.PrefetchParams.id] { prefetch: true } })"),
                            {}, &mgr)
                   .code());
  // Setting prefetch to false must act like leaving it out, so only "p" adds a prefetcher.
  ASSERT_EQ(0, LoadResource(Parse<ResourceDef>(R"(
                   name: "q" classname: "RbThing"
                   params { [vrella.PrefetchParams.id] { prefetch: false } })"),
                            {}, &mgr)
                   .code());
  std::vector<ResourcePrefetcher*> prefetchers;
  mgr.GetPrefetchers(&prefetchers);
  // Must hold before element 0 is read below.
  ASSERT_EQ(1u, prefetchers.size());
  const Thing* thing = nullptr;
  ASSERT_EQ(0, mgr.GetResource("p", &thing).code());
  // The cast relies on MaybeAddPrefetcher having added the only entry, which is thus a
  // RegisteredResourcePrefetcher. Equal pointers show that it serves the stored Thing itself, not
  // a copy.
  EXPECT_EQ(
      thing,
      static_cast<RegisteredResourcePrefetcher*>(prefetchers[0])->resource());

  // No prefetcher class for the resource: the load fails (the resource
  // itself was added).
  Res res = LoadResource(Parse<ResourceDef>(R"(
              name: "o" classname: "RbOrphan"
              params { [vrella.PrefetchParams.id] { prefetch: true } })"),
                         {}, &mgr);
  EXPECT_EQ(UNREGISTERED_CLASS, res.code());
  EXPECT_NE(std::string::npos,
            res.message().find("'RbOrphanRegisteredResourcePrefetcher'"));
  // The same builder succeeds once prefetching is not requested, so the failure above came from
  // the prefetcher class alone.
  EXPECT_EQ(
      0, LoadResource(Parse<ResourceDef>(R"(name: "o2" classname: "RbOrphan")"),
                      {}, &mgr)
             .code());
}

TEST(ResourceBuilderTest, IsSelfContainedResource) {
  // The definitions here can omit the name, because only the classname is examined. RbThing does
  // not override IsStandalone and so gets the default, true.
  EXPECT_TRUE(
      IsSelfContainedResource(Parse<ResourceDef>(R"(classname: "RbThing")")));
  EXPECT_FALSE(IsSelfContainedResource(
      Parse<ResourceDef>(R"(classname: "RbCompound")")));
  // False here means that the builder could not be created, not that it answered; the next case
  // stops even earlier, at the empty classname.
  EXPECT_FALSE(
      IsSelfContainedResource(Parse<ResourceDef>(R"(classname: "RbNone")")));
  EXPECT_FALSE(IsSelfContainedResource(Parse<ResourceDef>(R"(name: "x")")));
}

}  // namespace
}  // namespace vrella
