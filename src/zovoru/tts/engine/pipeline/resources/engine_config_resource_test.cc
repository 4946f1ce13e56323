/*
 * Runs the loader against small config files, mostly through LoadDef and a ResourceManager, and
 * compares the resulting message with expected text. Files are added under voice/ but named
 * without it in the params, as the lookup supplies that directory. The overrides are globals, so a
 * test sets them before loading and the fixture puts them back afterwards.
 */
#include "zovoru/tts/engine/pipeline/resources/engine_config_resource.h"

#include <google/protobuf/util/message_differencer.h>

#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::util::MessageDifferencer;
using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

const char kConfigText[] = R"(
  textnorm { number_factorization: "a" parser_skip_unknown_word_fraction: 0.25 }
  unit_selection { unit_type: DIPHONE preselection { num_search_units: 7 } })";

class EngineConfigResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/config.txt", kConfigText);
    // The same message in binary form, so one expected text serves both file formats.
    files_.Add("voice/config.bin",
               ParseText<EngineConfig>(kConfigText).SerializeAsString());
    files_.Add("voice/bare.txt", "textnorm { pos_tag_words: true }");
  }
  void TearDown() override {
    // These globals outlive the fixture; without the reset a later test in the same process would
    // load with this test's overrides.
    engine_overrides.clear();
    num_search_units_override = -1;
  }

  // The configuration that the resource hands out for the file `path`;
  // the default message after a failure of the test.
  EngineConfig Load(const std::string& path) {
    vrella::ResourceManager mgr;
    // The path is pasted between single quotes, so it must not contain one.
    const Res res = LoadDef(
        "engine_config", "EngineConfig",
        "[zovoru.tts.DataSourceParams.id] { path: '" + path + "' }", &mgr);
    EXPECT_TRUE(res.ok()) << res;
    const EngineConfig* config = nullptr;
    if (!mgr.GetResource("engine_config", &config).ok()) return EngineConfig();
    // Returned by value because mgr, which supplied the pointer, ends with this call.
    return *config;
  }

  static void ExpectEqual(const EngineConfig& actual,
                          const std::string& expected_text) {
    // Equals, unlike Equivalent, treats a field set to its default as different from an unset one,
    // so a stray empty sub-message would show up.
    EXPECT_TRUE(MessageDifferencer::Equals(
        actual, ParseText<EngineConfig>(expected_text)))
        << actual.DebugString();
  }

  TestFiles files_;
};

TEST_F(EngineConfigResourceTest, InitialSettingsKeepTheFileAsItIs) {
  ExpectEqual(Load("config.txt"), kConfigText);
  ExpectEqual(Load("config.bin"), kConfigText);
}

// Negative values leave the file alone, so -7 keeps the 7 of config.txt, while 0 is a real setting
// and replaces that 7.
TEST_F(EngineConfigResourceTest, SearchUnitOverrideCountsFromZero) {
  struct Case {
    int32 value;
    const char* path;
    const char* expected;
  } cases[] = {
      {-1, "bare.txt", "textnorm { pos_tag_words: true }"},
      {-7, "config.txt", kConfigText},
      {0, "config.txt",
       R"(textnorm { number_factorization: "a"
                     parser_skip_unknown_word_fraction: 0.25 }
          unit_selection { unit_type: DIPHONE
                           preselection { num_search_units: 0 } })"},
      // Absent sub-messages are created with that one field.
      {25, "bare.txt",
       "textnorm { pos_tag_words: true } "
       "unit_selection { preselection { num_search_units: 25 } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case overwrites the previous value, as TearDown runs only after the whole loop.
    num_search_units_override = c.value;
    ExpectEqual(Load(c.path), c.expected);
  }
}

TEST_F(EngineConfigResourceTest, OverridesAreMergedIntoTheFile) {
  engine_overrides =
      R"(textnorm { number_factorization: "b" min_compound_segment_length: 6 }
         unit_selection { unit_type: PHONE })";
  // The repeated number_factorization grows from "a" to "a", "b"; the singular unit_type changes
  // from DIPHONE to PHONE; num_search_units stays 7 because the fragment does not mention it.
  ExpectEqual(Load("config.bin"),
              R"(textnorm { number_factorization: "a"
                            number_factorization: "b"
                            parser_skip_unknown_word_fraction: 0.25
                            min_compound_segment_length: 6 }
                 unit_selection { unit_type: PHONE
                                  preselection { num_search_units: 7 } })");
}

TEST_F(EngineConfigResourceTest, SearchUnitOverrideWinsOverTheOverrides) {
  // bare.txt has no unit_selection, so the fragment creates it with 10, and the later step turns
  // 10 into 20.
  engine_overrides = "unit_selection { preselection { num_search_units: 10 } }";
  num_search_units_override = 20;
  EXPECT_EQ(Load("bare.txt").unit_selection().preselection().num_search_units(),
            20);
}

TEST_F(EngineConfigResourceTest, BadOverridesFailAndStopThere) {
  // The parser rejects an unknown field name. The 3 is set as well so that the last check can tell
  // whether the second step ran.
  engine_overrides = "textnorm { no_such_field: 1 }";
  num_search_units_override = 3;
  vrella::ResourceManager mgr;
  ::testing::internal::CaptureStderr();
  Res res =
      LoadDef("engine_config", "EngineConfig",
              "[zovoru.tts.DataSourceParams.id] { path: 'bare.txt' }", &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(),
            "Could not merge engine overrides into engine config.");
  const EngineConfig* config = nullptr;
  // A resource that failed to load is not defined under its name, so users cannot pick up a
  // half-merged configuration.
  EXPECT_EQ(mgr.GetResource("engine_config", &config).code(),
            vrella::RESOURCE_NOT_DEFINED);

  // The search-unit override is not applied after a failed merge.
  DataSourceParams source;
  source.set_path("bare.txt");
  // Used without a manager, the resource still exposes its message after the failure, so the test
  // can look inside it. The voice prefix is passed by hand.
  EngineConfigResource resource;
  ::testing::internal::CaptureStderr();
  res = resource.LoadProto("voice", source);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  ASSERT_NE(resource.message(), nullptr);
  // Neither bare.txt nor the fragment sets unit_selection, so its presence would mean that the 3
  // had been written.
  EXPECT_FALSE(resource.message()->has_unit_selection());
}

// The first case carries an extension of the wrong type; the second shows that skip_file_not_found
// does not turn a missing file into success here.
TEST_F(EngineConfigResourceTest, ParamsAndFileFailuresAreInitializationErrors) {
  struct Case {
    const char* params;
    const char* message;
  } cases[] = {
      {"[zovoru.tts.VoiceParams.id] { }",
       "Invalid params: expected DataSourceParams"},
      {"[zovoru.tts.DataSourceParams.id] { path: 'absent' } "
       "[vrella.ResourceLoadParams.id] { skip_file_not_found: true }",
       "Failed to open proto data source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    vrella::ResourceManager mgr;
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("engine_config", "EngineConfig", c.params, &mgr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
    EXPECT_EQ(res.message(), c.message);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
