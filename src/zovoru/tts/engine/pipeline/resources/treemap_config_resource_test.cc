#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/engine_config_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

constexpr char kPhones[] =
    "phone_defs.all { \"a\" \"t\" } ; phone_defs.vowel { \"a\" } ;\n"
    "word_type.content { \"x\" } ; features.stress { \"0\" \"1\" } ;\n"
    "synthesis_method \"hmm\" ; num_search_units 10 ;\n";

class TreeMapConfigResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/phones.txt", kPhones);
    files_.Add(
        "voice/method.txt",
        "synthesis_method \"unit_selection\" ; copy $phone_defs.all ;\n");
    files_.Add("voice/forward.txt", "early $later ;\n");
    files_.Add("voice/later.txt", "later 3 ;\n");
    files_.Add("voice/bad.txt", "this is not a tree map\n");
  }
  void TearDown() override { num_search_units_override = -1; }

  // Builds the resource "config" from the files (and extra fields).
  Res Load(const std::vector<std::string>& paths,
           const std::string& extra = "") {
    std::string fields;
    for (const std::string& path : paths) {
      fields += "data_sources { path: '" + path + "' } ";
    }
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("config", "TreeMapConfigResource",
                            "[zovoru.tts.TreeMapConfigResourceParams.id] { " +
                                fields + extra + " }",
                            &mgr_);
    last_log_ = ::testing::internal::GetCapturedStderr();
    return res;
  }

  const TreeMapConfigResource* Config() {
    const TreeMapConfigResource* config = nullptr;
    if (!mgr_.GetResource("config", &config).ok()) return nullptr;
    return config;
  }

  TestFiles files_;
  vrella::ResourceManager mgr_;
  std::string last_log_;
};

TEST_F(TreeMapConfigResourceTest, FilesMergeInOrder) {
  ASSERT_TRUE(Load({"phones.txt", "method.txt"}).ok()) << last_log_;
  const TreeMapConfigResource* config = Config();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->tree_map.Get("synthesis_method")->AsString(),
            "unit_selection");
  // The second file's reference resolves against the first file.
  EXPECT_EQ(config->tree_map.Get("copy")->AsStringList().size(), 2u);
  EXPECT_EQ(config->tree_map.Get("num_search_units")->AsInt(), 10);
  EXPECT_TRUE(
      config->linguistic_attributes.GetFeatureDefinition("a", "vowel", false));
}

TEST_F(TreeMapConfigResourceTest, SearchUnitOverrideReplacesTheFileValue) {
  num_search_units_override = 25;
  ASSERT_TRUE(Load({"phones.txt"}).ok());
  ASSERT_NE(Config(), nullptr);
  EXPECT_EQ(Config()->tree_map.Get("num_search_units")->AsInt(), 25);
}

TEST_F(TreeMapConfigResourceTest, VoiceParamsMustExistWhenNamed) {
  Res res = Load({"phones.txt"}, "voice_params_ref: 'voice_params'");
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(Config(), nullptr);
  mgr_.AddResource("voice_params", new VoiceParams);
  EXPECT_TRUE(Load({"phones.txt"}, "voice_params_ref: 'voice_params'").ok());
  EXPECT_NE(Config(), nullptr);
}

TEST_F(TreeMapConfigResourceTest, Failures) {
  const struct {
    std::vector<std::string> paths;
    std::string message;
  } cases[] = {
      {{}, "Failed to initialize linguistic attributes!"},
      {{"method.txt"}, "Failed to load tree map config"},
      {{"forward.txt", "later.txt"}, "Failed to load tree map config"},
      {{"later.txt", "forward.txt"},
       "Failed to initialize linguistic attributes!"},
      {{"phones.txt", "missing.txt"}, "Failed to open tree map data source"},
      {{"bad.txt"}, "Failed to load tree map config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Res res = Load(c.paths);
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_THAT(res.message(), HasSubstr(c.message));
    EXPECT_EQ(Config(), nullptr);
  }
  EXPECT_THAT(LoadDef("config", "TreeMapConfigResource", "", &mgr_).message(),
              HasSubstr("Invalid resource params!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
