/*
 * Runs the analysis stage inside a real pipeline built from text definitions and in-memory voice
 * files. One test sends a short Russian phrase through the stage and checks the features written
 * to its tokens. The other builds pipelines with one faulty definition each and checks that the
 * build reports the failure. Both start from the same resource definitions, whose files the
 * fixture supplies.
 */
#include "zovoru/tts/engine/pipeline/textnorm/analyze_morphology/analyze_morphology_stream.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/morphology/morphology_pack_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

// These definitions are valid on their own, so a build that adds one faulty entry fails because of
// that entry. The second phonology differs from the first only in its language and serves the
// mismatch case below.
const char kResources[] = R"(
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "phonology_de" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology_de.txt" } } }
  resource { name: "pack" classname: "MorphologyPack"
             params { [zovoru.tts.DataSourceParams.id] { path: "ru.pack" } } }
  resource { name: "features" classname: "MorphosyntacticFeatureMap"
             params { [zovoru.tts.DataSourceParams.id] { path: "map.txt" } } }
)";

// Neither the analyzer nor the stage sets phonology_ref here, so both depend on the field's
// default leading to the resource named "phonology".
const char kStage[] = R"(
  resource { name: "analyzer" classname: "PortableSequenceAnalyzerResource"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        morph_pack_ref: "pack"
                        morph_feature_mapping_ref: "features" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "morphology" classname: "AnalyzeMorphologyStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      morph_portable_sequence_analyzer_ref: "analyzer" } } }
  connect { from: "input" to: "morphology" }
)";

// The 14 characters replaced are exactly the length of language: "en" with its quotes. If the tiny
// phonology stopped containing that text, find would return npos and replace would throw. The
// appended stress mark "1" is the one used inside the noun of the pipeline test.
std::string PhonologyIn(const std::string& language) {
  std::string text = testing_util::TinyPhonologyText();
  text.replace(text.find("language: \"en\""), 14,
               "language: \"" + language + "\"");
  return text + "spelling_stress_mark: \"1\"\n";
}

class AnalyzeMorphologyStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/phonology.txt", PhonologyIn("ru"));
    files_.Add("voice/phonology_de.txt", PhonologyIn("de"));
    files_.Add("voice/ru.pack", nlp::morphology::testutil::PackBlob(
                                    nlp::morphology::testutil::RussianPack()));
    // This file exists but does not hold a readable pack, which separates the "Failed to load"
    // case from the "Failed to open" one.
    files_.Add("voice/broken.pack", "\x05\x00");
    files_.Add("voice/map.txt", R"(default_features: "__def"
        cases { category: "case" source: "prepositional" dest: "prep" })");
  }
  TestFiles files_;
};

TEST_F(AnalyzeMorphologyStreamTest, AnalysesTokensInThePipeline) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline
                  .Build(std::string(kResources) + kStage,
                         "[zovoru.tts.SessionParams.id] { "
                         "generate_diagnostics: true }")
                  .ok())
      << pipeline.log();
  Utterance utterance;
  Token* word = utterance.mutable_linguistic()->add_tokens();
  word->set_name("в");
  word->set_type(Token::WORD);
  Token* number = utterance.mutable_linguistic()->add_tokens();
  number->set_name("5");
  number->set_type(Token::SEMIOTIC_CLASS);
  number->mutable_cardinal()->set_integer("5");
  Token* noun = utterance.mutable_linguistic()->add_tokens();
  // The "1" is the phonology's spelling stress mark. The analysis expected below has the plain
  // lemma "дом", so the mark must not keep the word from being recognised.
  noun->set_name("дом1ах");
  noun->set_type(Token::WORD);
  const std::vector<Utterance> results =
      pipeline.Run({utterance}, "morphology");
  ASSERT_EQ(results.size(), 1u);
  const auto& tokens = results[0].linguistic().tokens();
  // The map turns "prepositional" into "prep", and the number's expected feature is built on that
  // short form. The noun's own analysis, checked next, keeps the pack's long name for the case.
  EXPECT_EQ(tokens[1].cardinal().morphosyntactic_features(), "__prep");
  EXPECT_EQ(tokens[2].syntax().pendrell_analyzer_features(0),
            "дом~~POS=noun~~case=prepositional");
  // Diagnostics appear because the session parameters given to Build set generate_diagnostics,
  // which the stage passes to the algorithm on each call.
  EXPECT_TRUE(results[0].diagnostics().has_textnorm());
}

TEST_F(AnalyzeMorphologyStreamTest, BuildFailures) {
  // Each message belongs to a different step. The first case pairs the German phonology with the
  // Russian pack, so the lookups succeed and the analyzer's Init fails; the second leaves out the
  // feature map reference, so an empty name is looked up. The remaining cases fail while a pack or
  // a map is being loaded.
  const struct {
    std::string definition;
    std::string message;
  } cases[] = {
      {R"(resource { name: "analyzer"
                     classname: "PortableSequenceAnalyzerResource"
                     params { [zovoru.tts.ResourceReferenceParams.id] {
                       phonology_ref: "phonology_de" morph_pack_ref: "pack"
                       morph_feature_mapping_ref: "features" } } })",
       "Failed to initialize analyzer!"},
      {R"(resource { name: "analyzer"
                     classname: "PortableSequenceAnalyzerResource"
                     params { [zovoru.tts.ResourceReferenceParams.id] {
                       morph_pack_ref: "pack" } } })",
       "Resource '' not defined"},
      {R"(resource { name: "p" classname: "MorphologyPack"
                     params { [zovoru.tts.DataSourceParams.id] {
                       path: "broken.pack" } } })",
       "Failed to load morphology pack!"},
      {R"(resource { name: "p" classname: "MorphologyPack"
                     params { [zovoru.tts.DataSourceParams.id] {} } })",
       "Failed to open morphology pack!"},
      {R"(resource { name: "p" classname: "MorphologyPack" params {} })",
       "Invalid params: expected DataSourceParams"},
      {R"(resource { name: "m" classname: "MorphosyntacticFeatureMap"
                     params { [zovoru.tts.DataSourceParams.id] {
                       path: "phonology.txt" } } })",
       "Failed to process"},
  };
  // A fresh pipeline for each case keeps one failed build from affecting the next.
  for (const auto& c : cases) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }
  // Here the resources are all valid, but the stage names no analyzer, and that is the first
  // lookup in its Init. Only the failure is checked, not its text.
  StagePipeline missing;
  const Res res = missing.Build(std::string(kResources) + R"(
      stream { name: "morphology" classname: "AnalyzeMorphologyStream"
               params { [zovoru.tts.ResourceReferenceParams.id] {} } })");
  EXPECT_FALSE(res.ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
