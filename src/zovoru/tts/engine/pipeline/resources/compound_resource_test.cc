/*
 * Exercises CompoundResource::Create with two small builders loaded from pipeline text, checking
 * what reaches the manager and what is deleted. CrJoinResourceBuilder makes an object of another
 * type from two dependencies, while CrSelf builds itself and counts its live instances and its
 * Build calls. The tests load either a whole definition into a new manager or one resource into an
 * existing manager, then compare codes, messages and addresses.
 */
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

// What the algorithm builder below makes: the resources it was built from.
struct Joined {
  // Both pointers are borrowed from the manager that holds the resources, so a Joined must not be
  // used after that manager is gone.
  const VoiceParams* voice = nullptr;
  const EngineConfig* config = nullptr;
  std::string prefix;
};

// An algorithm builder over the voice description and the engine
// configuration.
class CrJoinResourceBuilder
    : public CompoundResource<CrJoinResourceBuilder, ResourceReferenceParams,
                              Joined> {
 public:
  Res Build(const vrella::Params&, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            Joined** out) override {
    // A failed lookup below frees the object, and `out` stays null for Create.
    std::unique_ptr<Joined> joined(new Joined);
    Res res = mgr->GetResource(refs.voice_params_ref(), &joined->voice);
    if (res.code() != 0) return res;
    res = mgr->GetResource(refs.engine_config_ref(), &joined->config);
    if (res.code() != 0) return res;
    joined->prefix = prefix;
    *out = joined.release();
    return Res();
  }
};
REGISTER_CLASS(CrJoinResourceBuilder);

// A resource that is its own builder, steered by the data source path:
// "fail" fails after making an object, "nothing" makes none.
class CrSelf : public CompoundResource<CrSelf, DataSourceParams, CrSelf> {
 public:
  // Counts builder instances as well as built ones, so an object of either kind left behind shows
  // up in TearDown.
  CrSelf() { ++live; }
  ~CrSelf() override { --live; }

  Res Build(const vrella::Params&, const DataSourceParams& source,
            vrella::ResourceManager*, const std::string&,
            CrSelf** out) override {
    // Counts runs of Build, not objects made: "nothing" is counted too, while params that Create
    // refuses are not.
    ++created;
    // Success without an object: Create goes on to the manager with a null pointer, and the
    // refusal has to come from there.
    if (source.path() == "nothing") return Res();
    *out = new CrSelf;
    (*out)->path = source.path();
    // `out` already holds the object at this point, so Create must delete it although Build
    // failed.
    if (source.path() == "fail") {
      return Res(TTS_INITIALIZATION_ERROR, "cannot build");
    }
    return Res();
  }

  std::string path;
  static int live;
  static int created;
};
int CrSelf::live = 0;
int CrSelf::created = 0;
typedef CrSelf CrSelfResourceBuilder;
REGISTER_CLASS(CrSelfResourceBuilder);

// The path "ec" is taken under the first prefix, "voice", which leads to the "voice/ec" file that
// SetUp adds.
const char kVoiceAndConfig[] = R"(
  resource { name: "voice" classname: "VoiceParams"
             params { [zovoru.tts.VoiceParams.id] { language: "fi" } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } })";

// Leaves `engine_config_ref` unset, so its default name has to match the resource "engine_config"
// defined above.
const char kJoin[] = R"(
  resource { name: "join" classname: "CrJoin"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        voice_params_ref: "voice" } } })";

class CompoundResourceTest : public ::testing::Test {
 protected:
  // Only `created` is reset. `live` has to come back to zero by itself, or the tests would hide a
  // leak.
  void SetUp() override {
    CrSelf::created = 0;
    files_.Add("voice/ec", "textnorm { pos_tag_words: true }");
  }
  // Runs after the test body's locals are destroyed, so objects owned by a manager there are
  // already gone when the count is taken.
  void TearDown() override { EXPECT_EQ(CrSelf::live, 0); }

  // The second prefix names nothing that was added; it is there to show that Build receives only
  // the first.
  static Res Load(const std::string& text,
                  std::unique_ptr<vrella::ResourceManager>* mgr) {
    return vrella::PipelineBuilder::LoadResources(
        ParseText<vrella::PipelineDef>(text), {"voice", "unused"}, mgr);
  }

  TestFiles files_;
};

TEST_F(CompoundResourceTest, DependenciesMustBeDefinedFirst) {
  std::unique_ptr<vrella::ResourceManager> mgr;
  ::testing::internal::CaptureStderr();
  // The definition that needs "voice" stands before the one that makes it, so the lookup fails and
  // no manager is handed out. The second load below uses the same two texts in the other order and
  // succeeds.
  Res res = Load(std::string(kJoin) + kVoiceAndConfig, &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), vrella::RESOURCE_NOT_DEFINED);
  EXPECT_EQ(res.message(), "Resource 'voice' not defined");
  EXPECT_EQ(mgr, nullptr);

  ASSERT_TRUE(Load(std::string(kVoiceAndConfig) + kJoin, &mgr).ok());
  const Joined* joined = nullptr;
  const VoiceParams* voice = nullptr;
  const EngineConfig* config = nullptr;
  ASSERT_TRUE(mgr->GetResource("join", &joined).ok());
  ASSERT_TRUE(mgr->GetResource("voice", &voice).ok());
  ASSERT_TRUE(mgr->GetResource("engine_config", &config).ok());
  // Compares addresses, not contents: Build must have been given the stored objects themselves.
  EXPECT_EQ(joined->voice, voice);
  EXPECT_EQ(joined->config, config);  // through the default reference name
  EXPECT_TRUE(config->textnorm().pos_tag_words());
  EXPECT_EQ(joined->prefix, "voice");
}

TEST_F(CompoundResourceTest, ReferenceToAnotherTypeIsAMismatch) {
  std::unique_ptr<vrella::ResourceManager> mgr;
  ::testing::internal::CaptureStderr();
  // The reference names a resource that exists but holds an EngineConfig, so the error is a type
  // mismatch and not an undefined resource.
  const Res res = Load(std::string(kVoiceAndConfig) + R"(
    resource { name: "join" classname: "CrJoin"
               params { [zovoru.tts.ResourceReferenceParams.id] {
                          voice_params_ref: "engine_config" } } })",
                       &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), vrella::RESOURCE_TYPE_MISMATCH);
  EXPECT_EQ(res.message(),
            "Error retrieving resource engine_config: Type "
            "zovoru::tts::VoiceParams const* requested, but stored resource "
            "is of type zovoru::tts::EngineConfig const*.");
}

TEST_F(CompoundResourceTest, ParentResourcesAreFoundAndMayBeHidden) {
  std::unique_ptr<vrella::ResourceManager> parent;
  ASSERT_TRUE(Load(kVoiceAndConfig, &parent).ok());
  // Declared after `parent` and so destroyed before it, which matters because the Joined in the
  // child points at the parent's engine configuration.
  vrella::ResourceManager child;
  child.SetParent(parent.get());
  // Uses a name the parent already has. This is no duplicate: the child's "sv" hides the parent's
  // "fi", while "engine_config", absent from the child, is still found in the parent.
  ASSERT_TRUE(LoadDef("voice", "VoiceParams",
                      "[zovoru.tts.VoiceParams.id] { language: 'sv' }", &child)
                  .ok());
  ASSERT_TRUE(LoadDef("join", "CrJoin",
                      "[zovoru.tts.ResourceReferenceParams.id] "
                      "{ voice_params_ref: 'voice' }",
                      &child)
                  .ok());
  const Joined* joined = nullptr;
  ASSERT_TRUE(child.GetResource("join", &joined).ok());
  EXPECT_EQ(joined->voice->language(), "sv");
  const EngineConfig* config = nullptr;
  ASSERT_TRUE(parent->GetResource("engine_config", &config).ok());
  EXPECT_EQ(joined->config, config);
}

TEST_F(CompoundResourceTest, ParamsWithoutTheOwnExtensionAreRefused) {
  vrella::ResourceManager mgr;
  // The extension is a valid one but belongs to the other builder. The zero count below shows that
  // Create stopped before running Build.
  const Res res = LoadDef("self", "CrSelf",
                          "[zovoru.tts.ResourceReferenceParams.id] { }", &mgr);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Invalid resource params!");
  EXPECT_EQ(CrSelf::created, 0);
}

TEST_F(CompoundResourceTest, FailuresAddNothingAndLeakNothing) {
  vrella::ResourceManager mgr;
  // Gives the manager one good resource, which the failing loads below must neither replace nor
  // remove.
  ASSERT_TRUE(LoadDef("self", "CrSelf",
                      "[zovoru.tts.DataSourceParams.id] { path: 'first' }",
                      &mgr)
                  .ok());
  // Each case fails at another point: Build fails with an object made, Build succeeds with none,
  // and the manager refuses a finished object because its name is taken.
  struct Case {
    const char* name;
    const char* path;
    int32 code;
    const char* message;
  } cases[] = {
      {"other", "fail", TTS_INITIALIZATION_ERROR, "cannot build"},
      {"other", "nothing", vrella::INITIALIZATION_ERROR,
       "resource 'other' has no value"},
      {"self", "second", vrella::DUPLICATE_RESOURCE,
       "Duplicate definition for resource 'self'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Res res =
        LoadDef(c.name, "CrSelf",
                std::string("[zovoru.tts.DataSourceParams.id] { path: '") +
                    c.path + "' }",
                &mgr);
    EXPECT_EQ(res.code(), c.code);
    EXPECT_EQ(res.message(), c.message);
    EXPECT_EQ(CrSelf::live, 1);  // the first resource only
  }
  // The refused "second" must not have replaced the object stored under the same name.
  const CrSelf* self = nullptr;
  ASSERT_TRUE(mgr.GetResource("self", &self).ok());
  EXPECT_EQ(self->path, "first");
  // Looks the name up without asking for a type, so the code can only mean that neither failed
  // load left an entry under "other".
  std::shared_ptr<vrella::ResourceManager::BaseResource> handle;
  EXPECT_EQ(mgr.Lookup("other", &handle).code(), vrella::RESOURCE_NOT_DEFINED);
}

TEST_F(CompoundResourceTest, BuilderInstanceIsNeverTheResource) {
  {
    vrella::ResourceManager mgr;
    ASSERT_TRUE(LoadDef("self", "CrSelf",
                        "[zovoru.tts.DataSourceParams.id] { path: 'p' } "
                        "[vrella.PrefetchParams.id] { prefetch: true }",
                        &mgr)
                    .ok());
    // The builder made by the registry is gone; the built instance stays.
    EXPECT_EQ(CrSelf::live, 1);
    // No prefetcher is attached, whatever the params ask.
    std::vector<vrella::ResourcePrefetcher*> prefetchers;
    mgr.GetPrefetchers(&prefetchers);
    EXPECT_TRUE(prefetchers.empty());
  }
  // The manager went out of scope with the block and must have deleted the resource, which shows
  // that Create passed ownership on.
  EXPECT_EQ(CrSelf::live, 0);
  // These temporaries die at the end of their statements, so they do not upset the count in
  // TearDown.
  EXPECT_FALSE(CrSelf().IsStandalone());
  EXPECT_FALSE(CrJoinResourceBuilder().IsStandalone());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
