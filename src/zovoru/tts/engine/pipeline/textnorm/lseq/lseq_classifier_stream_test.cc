/*
 * Exercises the letter-sequence classifier through pipelines described in text. The fixture
 * supplies a small grammar, phonology, lexicon and two ranker models as files, kResources declares
 * resources over them, and kStage adds the classifier and its stream. One test sends a token
 * through the stage; the other builds the classifier alone from bad references and checks the
 * error.
 */
#include "zovoru/tts/engine/pipeline/textnorm/lseq/lseq_classifier_stream.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::GrammarArchive;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0"
w { id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" } s { id: "en.0" v: "sat" } }
)";

// "empty_model" is declared beside the working model for the failure test; kStage refers only to
// "model".
const char kResources[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "rules.far" } } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
  resource { name: "model" classname: "CompactRankerModel"
             params { [zovoru.tts.DataSourceParams.id] { path: "model.txt" } } }
  resource { name: "empty_model" classname: "CompactRankerModel"
             params { [zovoru.tts.DataSourceParams.id] { path: "empty.txt" } } }
)";

// The classifier names just its grammar and model. Its phonology and lexicon references stay
// unset, so their defaults have to match the names declared in kResources.
const char kStage[] = R"(
  resource { name: "lseq" classname: "LseqClassifier"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" compact_ranker_model_ref: "model" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "lseq_stage" classname: "LseqClassifierStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      lseq_classifier_algo_ref: "lseq" } } }
  connect { from: "input" to: "lseq_stage" }
)";

class LseqClassifierStreamTest : public ::testing::Test {
 protected:
  // Files are stored under voice/ while kResources names them bare, so the two agree only when the
  // pipeline resolves paths against that directory.
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("ABSTRACTIFY", Closure(AnyOf("abcdefghijklmnopqrstuvwxyz")));
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
    // The tagging "LLL" of "xyz" scores 1, every other feature 0.
    const int kSize = 101;
    std::string model = "hash_function: \"FarmHash32\"";
    // The weight's slot is the feature's hash modulo the number of weights, so kSize has to equal
    // the count the loop below writes.
    const uint32 position = CompactRankerScorer::Hash("#xyz#:#LLL#") % kSize;
    // Zeros are written out too: the weights form a list addressed by position, and skipping one
    // would shift the 1 to another slot.
    for (int i = 0; i < kSize; ++i) {
      model += i == static_cast<int>(position) ? " weight: 1" : " weight: 0";
    }
    files_.Add("voice/model.txt", model);
    // A hash function without weights: enough for the resource to load, so that the failure arises
    // later, in the classifier's set-up.
    files_.Add("voice/empty.txt", "hash_function: \"FarmHash32\"");
  }
  TestFiles files_;
};

// "xyz" is absent from kLexicon, whose one word is "sat", and its "LLL" tagging carries the only
// non-zero weight. The token therefore changes from EXL to SEMIOTIC_CLASS with letters to spell.
TEST_F(LseqClassifierStreamTest, SpellsInThePipeline) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStage).ok())
      << pipeline.log();
  Utterance utterance;
  Token* token = utterance.mutable_linguistic()->add_tokens();
  token->set_name("XYZ");
  token->set_spelling("xyz");
  token->set_type(Token::EXL);
  const std::vector<Utterance> results =
      pipeline.Run({utterance}, "lseq_stage");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].linguistic().tokens(0).type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(results[0].linguistic().tokens(0).letters(), "XYZ");
}

// The cases fail at different points of Build: an unset model reference at the first lookup, a
// model without weights in Setup, and a lexicon reference that names a Phonology resource at the
// last lookup. The empty message in that last case matches any text, so only the failure itself is
// checked.
TEST_F(LseqClassifierStreamTest, BuildFailures) {
  const struct {
    std::string refs;
    std::string message;
  } cases[] = {
      {R"(grm_far_ref: "grm")", "Resource '' not defined"},
      {R"(grm_far_ref: "grm" compact_ranker_model_ref: "empty_model")",
       "Failed to initialize algorithm!"},
      {R"(grm_far_ref: "grm" compact_ranker_model_ref: "model"
          lexicon_ref: "phonology")",
       ""},
  };
  // No stream is declared here, so building the pipeline must itself construct the classifier for
  // the error to appear.
  for (const auto& c : cases) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(
        std::string(kResources) +
        "resource { name: \"lseq\" classname: \"LseqClassifier\" "
        "params { [zovoru.tts.ResourceReferenceParams.id] { " +
        c.refs + " } } }");
    EXPECT_FALSE(res.ok()) << c.refs;
    EXPECT_THAT(res.message(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
