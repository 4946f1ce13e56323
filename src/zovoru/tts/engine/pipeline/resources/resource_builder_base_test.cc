/*
 * Checks how ResourceBuilderBase moves an object from its loader into a ResourceManager, and that
 * it is deleted on the ways out. A stub loader, steered by the path in the params, plays both
 * success and failure, and the objects it makes keep a global count of live instances. Definitions
 * reach the registered builder through LoadDef or PipelineBuilder, and one test also calls Create
 * directly. The fixture requires the count to be back at zero after each test, so a leaked object
 * shows up.
 */
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::LoadDef;
using testing_util::ParseText;

// A loaded object that counts the live instances.
struct Counted {
  Counted(const std::string& path, const std::vector<std::string>& prefixes)
      : path(path), prefixes(prefixes) {
    ++live;
  }
  virtual ~Counted() { --live; }
  static int live;
  const std::string path;
  const std::vector<std::string> prefixes;
};
int Counted::live = 0;

// Steered by the data source path: "fail" fails, "missing" reports a
// missing file, "fail-with-object" fails after handing out an object,
// "nothing" succeeds without an object; any other path makes a Counted.
Res LoadCounted(const vrella::Params& params,
                const std::vector<std::string>& prefixes, Counted** out) {
  const std::string& path = params.GetExtension(DataSourceParams::id).path();
  if (path == "fail") return Res(TTS_INITIALIZATION_ERROR, "cannot load");
  if (path == "missing") return Res(kFileNotFoundError, "no file");
  // Leaves *out null, so Create goes on to offer the manager a null object, and the build fails
  // although the loader reported success.
  if (path == "nothing") return Res();
  *out = new Counted(path, prefixes);
  // *out is already set here, so the object is Create's to delete even though the load failed.
  if (path == "fail-with-object") return Res(TTS_INITIALIZATION_ERROR, "x");
  return Res();
}

class RbbCountedResourceBuilder : public vrella::ResourceBuilderBase<Counted> {
 public:
  RbbCountedResourceBuilder()
      : ResourceBuilderBase("RbbCounted", &LoadCounted) {}
};
REGISTER_CLASS(RbbCountedResourceBuilder);

std::string PathParams(const std::string& path) {
  return "[zovoru.tts.DataSourceParams.id] { path: '" + path + "' }";
}

class ResourceBuilderBaseTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone, managers included, so objects that were still
  // registered at its end must have been deleted by now.
  void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

TEST_F(ResourceBuilderBaseTest, LoadsInOrderAndHandsOutConstObjects) {
  const vrella::PipelineDef def = ParseText<vrella::PipelineDef>(R"(
    resource { name: "a" classname: "RbbCounted"
               params { [zovoru.tts.DataSourceParams.id] { path: "pa" } } }
    resource { name: "b" classname: "RbbCounted"
               params { [zovoru.tts.DataSourceParams.id] { path: "pb" } } })");
  std::unique_ptr<vrella::ResourceManager> mgr;
  ASSERT_TRUE(
      vrella::PipelineBuilder::LoadResources(def, {"root", "other"}, &mgr)
          .ok());
  EXPECT_EQ(Counted::live, 2);
  const Counted* a = nullptr;
  const Counted* b = nullptr;
  ASSERT_TRUE(mgr->GetResource("a", &a).ok());
  ASSERT_TRUE(mgr->GetResource("b", &b).ok());
  EXPECT_EQ(a->path, "pa");
  EXPECT_EQ(b->path, "pb");
  // The builder passes the whole prefix list on; choosing the first one is left to the loader.
  EXPECT_EQ(a->prefixes, (std::vector<std::string>{"root", "other"}));

  // The handle holds a Counted and nothing else.
  const std::string* wrong = nullptr;
  EXPECT_EQ(mgr->GetResource("a", &wrong).code(),
            vrella::RESOURCE_TYPE_MISMATCH);
  EXPECT_EQ(wrong, nullptr);

  mgr.reset();  // deletes both objects exactly once (checked in TearDown)
  EXPECT_EQ(Counted::live, 0);
  EXPECT_TRUE(RbbCountedResourceBuilder().IsStandalone());
}

TEST_F(ResourceBuilderBaseTest, FailedLoadAddsNothing) {
  struct Case {
    const char* path;
    const char* extra;
    int32 code;
    const char* message;
  } cases[] = {
      {"fail", "", TTS_INITIALIZATION_ERROR, "cannot load"},
      {"fail-with-object", "", TTS_INITIALIZATION_ERROR, "x"},
      {"missing", "", kFileNotFoundError, "no file"},
      {"missing",
       "[vrella.ResourceLoadParams.id] { skip_file_not_found: false }",
       kFileNotFoundError, "no file"},
      // Skipping applies to a missing file only.
      {"fail", "[vrella.ResourceLoadParams.id] { skip_file_not_found: true }",
       TTS_INITIALIZATION_ERROR, "cannot load"},
      {"nothing", "", vrella::INITIALIZATION_ERROR,
       "resource 'r' has no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.extra);
    vrella::ResourceManager mgr;
    const Res res =
        LoadDef("r", "RbbCounted", PathParams(c.path) + c.extra, &mgr);
    EXPECT_EQ(res.code(), c.code);
    EXPECT_EQ(res.message(), c.message);
    const Counted* r = nullptr;
    EXPECT_EQ(mgr.GetResource("r", &r).code(), vrella::RESOURCE_NOT_DEFINED);
    // Checked while the manager is still alive, so zero means that the object was not kept there,
    // rather than that the manager cleaned it up.
    EXPECT_EQ(Counted::live, 0);
  }
}

// Create returns success before it reaches Add, so the skip is visible only as a name that is not
// defined.
TEST_F(ResourceBuilderBaseTest, SkippedMissingFileSucceedsWithoutResource) {
  vrella::ResourceManager mgr;
  EXPECT_TRUE(LoadDef("r", "RbbCounted",
                      PathParams("missing") + "[vrella.ResourceLoadParams.id] "
                                              "{ skip_file_not_found: true }",
                      &mgr)
                  .ok());
  const Counted* r = nullptr;
  EXPECT_EQ(mgr.GetResource("r", &r).code(), vrella::RESOURCE_NOT_DEFINED);
}

// Add gives up its unique_ptr only after AddResource has accepted the object, so a refused one is
// deleted on return. The object registered first stays in place and keeps the count at 1.
TEST_F(ResourceBuilderBaseTest, RefusedNameDeletesTheNewObject) {
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("r", "RbbCounted", PathParams("first"), &mgr).ok());
  Res res = LoadDef("r", "RbbCounted", PathParams("second"), &mgr);
  EXPECT_EQ(res.code(), vrella::DUPLICATE_RESOURCE);
  EXPECT_EQ(res.message(), "Duplicate definition for resource 'r'");
  EXPECT_EQ(Counted::live, 1);
  const Counted* r = nullptr;
  ASSERT_TRUE(mgr.GetResource("r", &r).ok());
  EXPECT_EQ(r->path, "first");

  // The framework refuses an empty name before any builder runs; the
  // builder refuses it on its own too.
  res = RbbCountedResourceBuilder().Create(
      "", ParseText<vrella::Params>(PathParams("third")), {}, &mgr);
  // Create runs the loader before the manager sees the name, so the count goes from 1 to 2 and,
  // once the name is refused, back to 1.
  EXPECT_EQ(res.code(), vrella::INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "resource name is empty or missing");
  EXPECT_EQ(Counted::live, 1);
}

TEST_F(ResourceBuilderBaseTest, PrefetchWithoutPrefetcherClassFails) {
  vrella::ResourceManager mgr;
  const Res res = LoadDef(
      "r", "RbbCounted",
      PathParams("p") + "[vrella.PrefetchParams.id] { prefetch: true }", &mgr);
  // The class looked up is the resource class name followed by RegisteredResourcePrefetcher, and
  // none is registered for RbbCounted. The lookup comes after AddResource has succeeded, so the
  // manager owns the object by then and deletes it when mgr goes.
  EXPECT_EQ(res.code(), vrella::UNREGISTERED_CLASS);
  EXPECT_THAT(res.message(),
              ::testing::HasSubstr("'RbbCountedRegisteredResourcePrefetcher'"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
