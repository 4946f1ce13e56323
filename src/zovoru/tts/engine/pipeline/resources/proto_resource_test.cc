/*
 * Loads message files through the registered builders and checks the message or the error that
 * comes out. TestFiles supplies the files, LoadDef turns a class name and params into one resource
 * in a ResourceManager, and the message is read back from there. Where LoadDef gets no prefixes,
 * paths resolve under voice, so the files are added there. The last test calls
 * LoadMessageFileResource directly with a resource class of its own, to count the runs of the
 * post-parse step.
 */
#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"

#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/acoustic_frame_config_resource.h"
#include "zovoru/tts/engine/pipeline/resources/classification_model_resource.h"
#include "zovoru/tts/engine/pipeline/resources/compact_ranker_model_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::util::MessageDifferencer;
using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

// The path goes between single quotes unescaped, so it must hold no quote or backslash. The result
// is a complete field, so further extensions can be appended to it, as the skip_file_not_found
// case does.
std::string PathParams(const std::string& path) {
  return "[zovoru.tts.DataSourceParams.id] { path: '" + path + "' }";
}

// Loads `expected` from a binary and from a text file through the builder
// of `classname`; both must yield it unchanged.
template <typename M>
void ExpectBothFormsLoad(const std::string& classname, const M& expected) {
  // A failing ASSERT leaves only this helper and the caller goes on to the next class, so the
  // trace is needed to tell which one broke.
  SCOPED_TRACE(classname);
  TestFiles files;
  files.Add("voice/data.bin", expected.SerializeAsString());
  files.Add("voice/data.txt", expected.DebugString());
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("bin", classname, PathParams("data.bin"), &mgr).ok());
  ASSERT_TRUE(LoadDef("txt", classname, PathParams("data.txt"), &mgr).ok());
  for (const char* name : {"bin", "txt"}) {
    const M* loaded = nullptr;
    ASSERT_TRUE(mgr.GetResource(name, &loaded).ok()) << name;
    EXPECT_TRUE(MessageDifferencer::Equals(*loaded, expected))
        << name << ":\n"
        << loaded->DebugString();
  }
}

TEST(MessageFileResourceTest, BinaryAndTextFormsGiveTheSameMessage) {
  ExpectBothFormsLoad("AcousticFrameConfig",
                      ParseText<AcousticFrameConfig>(
                          "frame_shift: 0.01 sample_rate: 22050 "
                          "use_linear_ap: true "
                          "amplitude_spec { dimensionality: 40 "
                          "windows { coefficients: 1 coefficients: -0.5 } }"));
  ExpectBothFormsLoad("ClassificationModel",
                      ParseText<ClassificationModel>(
                          "feature { name: 'kind:noun' weight: 0.5 "
                          "weight: -1 } feature { name: 'wordid:7' }"));
  // The zero in the middle is a real element of the repeated field, so both forms must bring back
  // three weights, not two.
  ExpectBothFormsLoad(
      "CompactRankerModel",
      ParseText<CompactRankerModel>("weight: 1.5 weight: 0 weight: -2 "
                                    "hash_function: 'FarmHash32'"));
}

TEST(MessageFileResourceTest, EmptyFileIsAMessageWithDefaults) {
  TestFiles files;
  files.Add("voice/empty", "");
  vrella::ResourceManager mgr;
  ASSERT_TRUE(
      LoadDef("afc", "AcousticFrameConfig", PathParams("empty"), &mgr).ok());
  const AcousticFrameConfig* config = nullptr;
  ASSERT_TRUE(mgr.GetResource("afc", &config).ok());
  // Nothing to serialize means that no field is set, so the values below come from the defaults of
  // the schema.
  EXPECT_EQ(config->ByteSizeLong(), 0u);
  EXPECT_FLOAT_EQ(config->frame_shift(), 0.005f);
  EXPECT_EQ(config->sample_rate(), 16000);
  EXPECT_FLOAT_EQ(config->frequency_warping(), 0.42f);
}

// The sample rate tells which file was read: 16000 is first/config and 22050 is second/config.
// Swapping the prefixes swaps the result, an empty list leaves the path as given, and a slash on
// both sides of the join (first/ with /config) still reaches first/config.
TEST(MessageFileResourceTest, OnlyTheFirstPrefixIsUsed) {
  TestFiles files;
  files.Add("first/config", "sample_rate: 16000");
  files.Add("second/config", "sample_rate: 22050");
  struct Case {
    std::vector<std::string> prefixes;
    const char* params;
    int32 sample_rate;
  } cases[] = {
      {{"first", "second"}, "path: 'config'", 16000},
      {{"second", "first"}, "path: 'config'", 22050},
      {{}, "path: 'second/config'", 22050},
      {{"first/"}, "path: '/config' type: MEMORY", 16000},
      {{"second"}, "path: 'config' type: FILE", 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    vrella::ResourceManager mgr;
    ASSERT_TRUE(LoadDef("afc", "AcousticFrameConfig",
                        std::string("[zovoru.tts.DataSourceParams.id] { ") +
                            c.params + " }",
                        &mgr, c.prefixes)
                    .ok());
    const AcousticFrameConfig* config = nullptr;
    ASSERT_TRUE(mgr.GetResource("afc", &config).ok());
    EXPECT_EQ(config->sample_rate(), c.sample_rate);
  }
}

TEST(MessageFileResourceTest, BadParamsOrDataFailTheBuild) {
  TestFiles files;
  files.Add("voice/garbage", "\xff\xff not a message");
  ClassificationModel::Feature nameless;
  nameless.add_weight(1.0f);
  ClassificationModel model;
  *model.add_feature() = nameless;
  // The partial form skips the check for required fields and writes the feature without its name,
  // so the bytes are well-formed and it is the reader that has to reject them.
  files.Add("voice/nameless", model.SerializePartialAsString());

  struct Case {
    const char* classname;
    std::string params;
    const char* message;
    const char* log;  // expected in the ERROR records, or null
  } cases[] = {
      {"CompactRankerModel", "[zovoru.tts.VoiceParams.id] { language: 'en' }",
       "Invalid params: expected DataSourceParams", nullptr},
      {"CompactRankerModel", "[zovoru.tts.DataSourceParams.id] { }",
       "Failed to open proto data source",
       "No path specified for data resource!"},
      {"AcousticFrameConfig", PathParams(""),
       "Failed to open proto data source",
       "No path specified for data resource!"},
      {"AcousticFrameConfig", PathParams("absent"),
       "Failed to open proto data source",
       "Failed to open data resource from \"voice/absent\""},
      // A missing file is not FILE_NOT_FOUND, so it is never skipped.
      {"AcousticFrameConfig",
       PathParams("absent") +
           "[vrella.ResourceLoadParams.id] { skip_file_not_found: true }",
       "Failed to open proto data source", nullptr},
      {"CompactRankerModel", PathParams("garbage"),
       "Failed to process \"garbage\"",
       "Failed parsing proto - not binary or text!"},
      // A required field is missing: the binary parse fails, then the text.
      {"ClassificationModel", PathParams("nameless"),
       "Failed to process \"nameless\"",
       "Failed parsing proto - not binary or text!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    vrella::ResourceManager mgr;
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("r", c.classname, c.params, &mgr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The code is the same in each case, so the message and the log tell the causes apart. An
    // empty path and an absent file share even the message and differ only in the log.
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_EQ(res.message(), c.message);
    if (c.log != nullptr) {
      EXPECT_THAT(log, HasSubstr(c.log));
    }
    std::shared_ptr<vrella::ResourceManager::BaseResource> handle;
    EXPECT_EQ(mgr.Lookup("r", &handle).code(), vrella::RESOURCE_NOT_DEFINED);
  }
}

// A resource whose post-parse step fails unless the model has weights.
class CheckedRankerResource : public ProtoResource<CompactRankerModel> {
 public:
  Res Initialize() override {
    ++initialized;
    if (message()->weight_size() == 0) {
      return Res(TTS_INITIALIZATION_ERROR, "no weights");
    }
    return Res();
  }
  // Static because LoadMessageFileResource creates and destroys the resource object itself,
  // leaving the test no instance to ask. It is not reset between loads, so the expected counts
  // build on each other.
  static int initialized;
};
int CheckedRankerResource::initialized = 0;

TEST(MessageFileResourceTest, PostParseStepRunsOnlyAfterAParse) {
  TestFiles files;
  files.Add("voice/weights", "weight: 1");
  files.Add("voice/none", "");
  // Goes round the builder and the manager, so the status is the loader's own and a loaded message
  // belongs to the caller.
  const auto load = [](const std::string& path, CompactRankerModel** out) {
    return LoadMessageFileResource<CheckedRankerResource>(
        ParseText<vrella::Params>(PathParams(path)), {"voice"}, out);
  };
  CompactRankerModel* model = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load("absent", &model).message(),
            "Failed to open proto data source");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CheckedRankerResource::initialized, 0);
  // An empty file parses, so Initialize runs and its error is returned. That happens before
  // Release, so the message dies with the resource object and model stays null.
  EXPECT_EQ(load("none", &model).message(), "no weights");
  EXPECT_EQ(model, nullptr);
  ASSERT_TRUE(load("weights", &model).ok());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->weight_size(), 1);
  // One run for none, counted although it failed, and one for weights; absent never got as far as
  // Initialize.
  EXPECT_EQ(CheckedRankerResource::initialized, 2);
  delete model;
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
