/*
 * Runs both homograph stages in one pipeline and checks how the first influences the second, then
 * checks that broken references stop a build. The fixture writes the grammar, configuration,
 * phonology and definitions as test files, and the resource and stream definitions below refer to
 * them by name. The token stage must come before the word stage, because the expected reading of
 * "bow" depends on a token type that the token stage sets.
 */
#include "zovoru/tts/engine/pipeline/textnorm/homograph_resolution/homograph_streams.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::ParseText;
using testing_util::TestFiles;

// The inputs that the algorithms share. They are kept apart from kAlgorithms so that BuildFailures
// can combine them with one faulty algorithm definition at a time.
const char kResources[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "rules.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "homographs" classname: "HomographDefinitionsResource"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "homographs.txt" } } }
)";

// The simple resolver is given no engine_config_ref although its builder looks one up, so the
// build relies on that field naming a defined resource without being set.
const char kAlgorithms[] = R"(
  resource { name: "simple" classname: "ResolveHomographsSimple"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        basic_homographs_ref: "homographs"
                        utf8_utils_ref: "utf8" } } }
  resource { name: "tokens" classname: "ResolveTokenHomographs"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm"
                        basic_homographs_ref: "homographs" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "token_stage" classname: "ResolveTokenHomographsStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      resolve_token_homographs_algo_ref: "tokens" } } }
  stream { name: "simple_stage" classname: "ResolveHomographsSimpleStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      resolve_homographs_simple_algo_ref: "simple" } } }
  connect { from: "input" to: "token_stage" }
  connect { from: "token_stage" to: "simple_stage" }
)";

// "lead" has no morphosyntactic features, so both resolvers know it; "bow"
// has, so only the simple resolver does.
const char kDefinitions[] = R"(
  definition { spelling: "lead" wordid: "lead_n" }
  definition { spelling: "lead" wordid: "lead_v" follow_word: "to" }
  definition { spelling: "bow" wordid: "bow_n" }
  definition { spelling: "bow" wordid: "bow_v" follow_semclass: "homograph"
               morphosyntactic_features: "POS=VERB" })";

class HomographStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The token resolver needs a grammar archive to be set up, but the test does not depend on its
    // rules, so one arbitrary rule is enough.
    GrammarArchive archive;
    archive.Add("UNUSED", Cross("a", "b"));
    // Files are stored below "voice/" while the definitions name them without it, so the directory
    // has to be kept when a file is added.
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/ec", "");
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/homographs.txt", kDefinitions);
  }
  TestFiles files_;
};

// Follows "to lead bow" through both stages. "lead" comes after "to", which selects lead_v by its
// follow_word, and the token stage also turns that token into a HOMOGRAPH. "bow" then has a
// homograph token before it, which selects bow_v by its follow_semclass.
TEST_F(HomographStreamsTest, ResolveTokensThenWords) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kAlgorithms).ok())
      << pipeline.log();
  // Tokens and words are both filled in by hand because no verbalizer runs here; each word's
  // parent link gives the index of its token. The two ambiguous words have no id, so an id found
  // on them later comes from the stages.
  Utterance utterance;
  *utterance.mutable_linguistic() = ParseText<LinguisticStructure>(R"(
      tokens { name: "to" spelling: "to" type: WORD }
      tokens { name: "lead" spelling: "lead" type: WORD }
      tokens { name: "bow" spelling: "bow" type: WORD }
      words { spelling: "to" id: "to" type: WORD links { parent: 0 } }
      words { spelling: "lead" type: HOMOGRAPH links { parent: 1 } }
      words { spelling: "bow" type: HOMOGRAPH links { parent: 2 } })");
  const std::vector<Utterance> results =
      pipeline.Run({utterance}, "simple_stage");
  ASSERT_EQ(results.size(), 1u);
  const LinguisticStructure& s = results[0].linguistic();
  EXPECT_EQ(s.tokens(1).wordid(), "lead_v");
  EXPECT_EQ(s.tokens(1).type(), Token::HOMOGRAPH);
  EXPECT_FALSE(s.tokens(2).has_wordid());  // only in the full table
  // The word stage fills in the word's id, while the expectations above concern the token's wordid
  // from the first stage.
  EXPECT_EQ(s.words(1).id(), "lead_v");
  // The previous token became a homograph token in the first stage.
  EXPECT_EQ(s.words(2).id(), "bow_v");
}

// Each case leaves out or misdirects one reference, and the earlier lookups have to succeed for
// the expected message to appear. With engine_config_ref "x", for instance, the definitions and
// UTF-8 lookups pass first, so the message names 'x'. The last case points grm_far_ref at a
// homograph definitions resource, which is not the GrmManager that the builder asks for.
TEST_F(HomographStreamsTest, BuildFailures) {
  const struct {
    std::string definition;
    std::string message;
  } cases[] = {
      {R"(resource { name: "simple" classname: "ResolveHomographsSimple"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       utf8_utils_ref: "utf8" } } })",
       "Resource '' not defined"},
      {R"(resource { name: "simple" classname: "ResolveHomographsSimple"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       basic_homographs_ref: "homographs"
                       utf8_utils_ref: "utf8" engine_config_ref: "x" } } })",
       "Resource 'x' not defined"},
      {R"(resource { name: "tokens" classname: "ResolveTokenHomographs"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       grm_far_ref: "grm" } } })",
       "Resource '' not defined"},
      {R"(resource { name: "tokens" classname: "ResolveTokenHomographs"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       grm_far_ref: "homographs"
                       basic_homographs_ref: "homographs" } } })",
       ""},
  };
  for (const auto& c : cases) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok()) << c.definition;
    EXPECT_THAT(res.message(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
