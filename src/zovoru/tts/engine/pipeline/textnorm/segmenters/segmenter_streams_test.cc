/*
 * Runs the two word segmenter stages one behind the other, over segmenters built from a tiny
 * lexicon, and checks the failures of building and wiring them. The fixture supplies the files
 * that the shared resource text loads. Each test appends its own resources and streams to that
 * text, so the segmenters find the engine configuration and the lexicon under their default names
 * unless a case overrides them.
 */
#include "zovoru/tts/engine/pipeline/textnorm/segmenters/segmenter_streams.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using stage_testing::StagePipeline;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::TestFiles;

// "sat" is the one word listed, so the other characters in the test's texts have no entry to be
// matched with.
const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0"
w { id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" } s { id: "en.0" v: "sat" } }
)";

// The engine configuration and the lexicon under their default names.
const char kResources[] = R"(
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
)";

// Both segmenters leave their reference parameters empty and so depend on the default resource
// names. The stages are chained, so the second one reads text that the first has already cut.
const char kStages[] = R"(
  resource { name: "mm" classname: "MaximumMatchingSegmenter"
             params { [zovoru.tts.ResourceReferenceParams.id] {} } }
  resource { name: "wu" classname: "WordUnigramSegmenter"
             params { [zovoru.tts.ResourceReferenceParams.id] {} } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "mm_stage" classname: "MaximumMatchingSegmenterStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      maximum_matching_segmenter_algo_ref: "mm" } } }
  stream { name: "wu_stage" classname: "WordUnigramSegmenterStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      word_unigram_segmenter_algo_ref: "wu" } } }
  connect { from: "input" to: "mm_stage" }
  connect { from: "mm_stage" to: "wu_stage" }
)";

class SegmenterStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/ec", "");
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
  }
  TestFiles files_;
};

TEST_F(SegmenterStreamsTest, SegmentsEverySayText) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  Utterance utterance;
  // The text joins the lexicon word to two three-byte characters with no blank between them, then
  // has two blanks before "x". The result has four parts with one blank between each: the unlisted
  // characters stand alone and the double blank is reduced to one.
  utterance.mutable_sentence()->add_say()->set_text(
      "sat\xE4\xB8\xAD\xE5\x9B\xBD  x");
  // A say element with a pause and no text, placed between two texts to show that it adds nothing
  // to the segmenter output.
  utterance.mutable_sentence()->add_say()->set_pause(1);
  utterance.mutable_sentence()->add_say()->set_text("\xE4\xBA\xBA");
  const std::vector<Utterance> results = pipeline.Run({utterance}, "wu_stage");
  // Reading index 0 below needs this to hold first.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].sentence().say(0).text(),
            "sat \xE4\xB8\xAD \xE5\x9B\xBD x");
  // Both stages appended their output.
  EXPECT_THAT(results[0].segmenter_output(),
              ElementsAre("sat \xE4\xB8\xAD \xE5\x9B\xBD x", "\xE4\xBA\xBA",
                          "sat \xE4\xB8\xAD \xE5\x9B\xBD x", "\xE4\xBA\xBA"));
}

TEST_F(SegmenterStreamsTest, BuildAndInitFailures) {
  // The first two definitions have no stream, so their failure comes from building the resource: a
  // lexicon reference to a phonology, then two missing names, of which the engine configuration's
  // is reported because it is looked up first. In the third the segmenter itself is well defined,
  // but the stage asks for the other type. In the last the stage's own reference is unset, and it
  // has no default name to fall back on.
  const struct {
    std::string definition;
    std::string message;
  } cases[] = {
      {R"(resource { name: "mm" classname: "MaximumMatchingSegmenter"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       lexicon_ref: "phonology" } } })",
       ""},
      {R"(resource { name: "wu" classname: "WordUnigramSegmenter"
            params { [zovoru.tts.ResourceReferenceParams.id] {
                       engine_config_ref: "none" lexicon_ref: "none2" } } })",
       "Resource 'none' not defined"},
      {R"(resource { name: "mm" classname: "MaximumMatchingSegmenter"
            params { [zovoru.tts.ResourceReferenceParams.id] {} } }
          stream { name: "input" classname: "DataQueueStream" }
          stream { name: "s" classname: "WordUnigramSegmenterStream"
                   params { [zovoru.tts.ResourceReferenceParams.id] {
                              word_unigram_segmenter_algo_ref: "mm" } } }
          connect { from: "input" to: "s" })",
       ""},
      {R"(stream { name: "input" classname: "DataQueueStream" }
          stream { name: "s" classname: "MaximumMatchingSegmenterStream"
                   params { [zovoru.tts.ResourceReferenceParams.id] {} } }
          connect { from: "input" to: "s" })",
       "Resource '' not defined"},
  };
  for (const auto& c : cases) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok()) << c.definition;
    // Each string contains the empty one, so a case with an empty message checks only that the
    // build fails.
    EXPECT_THAT(res.message(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
