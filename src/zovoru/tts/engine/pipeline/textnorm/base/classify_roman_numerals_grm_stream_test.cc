#include "zovoru/tts/engine/pipeline/textnorm/base/classify_roman_numerals_grm_stream.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

const char kResources[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "rules.far" } } } }
  resource { name: "bare" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "bare.far" } } } }
  resource { name: "words" classname: "RomanNumeralContextWords"
             params { [zovoru.tts.DataSourceParams.id] { path: "words.txt" } } }
)";

const char kStage[] = R"(
  resource { name: "roman" classname: "ClassifyRomanNumerals"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm"
                        roman_numeral_context_words_ref: "words" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "roman_stage" classname: "ClassifyRomanNumeralsGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      classify_roman_numerals_grm_algo_ref: "roman" } } }
  connect { from: "input" to: "roman_stage" }
)";

class ClassifyRomanNumeralsStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("ROMAN_NUMERAL", Cross("IV", "4"));
    archive.Add("MORPHOSYNTACTIC_FEATURES", Cross("IV", "__F"));
    files_.Add("voice/rules.far", archive.Bytes());
    GrammarArchive bare;
    bare.Add("ROMAN_NUMERAL", Cross("IV", "4"));
    files_.Add("voice/bare.far", bare.Bytes());
    files_.Add("voice/words.txt", R"(context { spelling: "king"
        semclass: ORDINAL max_distance_before: 1 })");
    files_.Add("voice/bad.txt", R"(context { spelling: "king" })");
  }
  TestFiles files_;
};

TEST_F(ClassifyRomanNumeralsStreamTest, ClassifiesInThePipeline) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStage).ok())
      << pipeline.log();
  Utterance utterance;
  Token* king = utterance.mutable_linguistic()->add_tokens();
  king->set_name("King");
  king->set_spelling("king");
  utterance.mutable_linguistic()->add_tokens()->set_name("IV");
  const std::vector<Utterance> results =
      pipeline.Run({utterance}, "roman_stage");
  ASSERT_EQ(results.size(), 1u);
  const Token& numeral = results[0].linguistic().tokens(1);
  EXPECT_EQ(numeral.type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(numeral.ordinal().integer(), "4");
  EXPECT_EQ(numeral.ordinal().morphosyntactic_features(), "__F");
}

TEST_F(ClassifyRomanNumeralsStreamTest, BuildFailures) {
  const struct {
    std::string refs;
    std::string message;
  } cases[] = {
      {R"(grm_far_ref: "bare" roman_numeral_context_words_ref: "words")",
       "Failed to initialize roman numerals"},
      // The context words are looked up first.
      {R"(grm_far_ref: "none")", "Resource '' not defined"},
      {R"(grm_far_ref: "none" roman_numeral_context_words_ref: "words")",
       "Resource 'none' not defined"},
  };
  for (const auto& c : cases) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(
        std::string(kResources) +
        "resource { name: \"roman\" classname: \"ClassifyRomanNumerals\" "
        "params { [zovoru.tts.ResourceReferenceParams.id] { " +
        c.refs + " } } }");
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }
  StagePipeline pipeline;
  const Res res = pipeline.Build(std::string(kResources) + kStage);
  ASSERT_TRUE(res.ok());
  // A context word without its class does not parse.
  StagePipeline bad;
  EXPECT_FALSE(bad.Build(R"(
      resource { name: "words" classname: "RomanNumeralContextWords"
                 params { [zovoru.tts.DataSourceParams.id] {
                            path: "bad.txt" } } })")
                   .ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
