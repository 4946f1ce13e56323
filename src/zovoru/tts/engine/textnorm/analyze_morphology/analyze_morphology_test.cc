/*
 * Runs the step against a small Russian morphology pack and a four-entry feature map, then tests
 * the merge function by itself. The fixture builds the chain from pack to analyzer to step, and
 * its tests feed hand-made tokens to Apply and read the results from the syntax records, the
 * cardinals and the diagnostics. The last test needs only the map, so it does without the fixture.
 */
#include "zovoru/tts/engine/textnorm/analyze_morphology/analyze_morphology.h"

#include <memory>
#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/morphology/morphology_pack_testutil.h"
#include "zovoru/tts/engine/textnorm/analyze_morphology/morphosyntactic_utils.h"

namespace zovoru {
namespace tts {
namespace {

// Each entry turns one category and value of an analysis into a short code, so case=prepositional
// becomes "prep". Anything not listed, such as POS, gives no code.
const char kMap[] = R"(
  default_features: "__def"
  gender_numbers { category: "gender" source: "masculine" dest: "ms" }
  cases { category: "case" source: "prepositional" dest: "prep" }
  cases { category: "case" source: "nominative" dest: "nom" }
  numbers { category: "number" source: "plural" dest: "pl" })";

class AnalyzeMorphologyTest : public ::testing::Test {
 protected:
  // The order matters: the pack is loaded before the analyzer is set up on it, and the step comes
  // last. A failed ASSERT ends SetUp, and gtest then skips the test body.
  void SetUp() override {
    MorphosyntacticFeatureMapProto proto;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kMap, &proto));
    ASSERT_TRUE(map_.Init(proto));
    source_.reset(new kelvo::testutil::Source(
        kelvo::testutil::Kind::kMemory,
        nlp::morphology::testutil::PackBlob(
            nlp::morphology::testutil::RussianPack())));
    ASSERT_TRUE(pack_.Load(source_->get()));
    ASSERT_TRUE(analyzer_.Init("ru", pack_));
    // The digits 1 and 2 are the stress marks here, so they vanish from token names before
    // analysis, while the "5" used as a number below survives.
    step_.Init(&analyzer_, &map_, "1", "2");
  }

  Token* AddToken(Utterance* utterance, const std::string& name,
                  Token::Type type) {
    Token* token = utterance->mutable_linguistic()->add_tokens();
    // An empty argument leaves the name unset, which is what sends a semiotic token down the
    // default-features path of Apply.
    if (!name.empty()) token->set_name(name);
    token->set_type(type);
    return token;
  }

  // Members are destroyed in reverse order, so step_ goes before the analyzer_ and map_ it points
  // to, and pack_ before the source it was loaded from.
  MorphosyntacticFeatureMap map_;
  std::unique_ptr<kelvo::testutil::Source> source_;
  nlp::morphology::MorphologyPack pack_;
  nlp::morphology::PortableSequenceAnalyzer analyzer_;
  AnalyzeMorphology step_;
};

TEST_F(AnalyzeMorphologyTest, RecordsAnalysesAndMergesFeatures) {
  Utterance utterance;
  AddToken(&utterance, "  в1 ", Token::WORD);
  Token* number = AddToken(&utterance, "5", Token::SEMIOTIC_CLASS);
  number->mutable_cardinal()->set_integer("5");
  // "old" is not a code of the map, so it is expected to drop out and leave just "__prep" from the
  // analysis.
  number->mutable_cardinal()->set_morphosyntactic_features("__old");
  AddToken(&utterance, "дом2ах", Token::WORD);
  // The two nameless tokens differ only in having features beforehand: this one gets "__def", the
  // next keeps "__own".
  Token* nameless = AddToken(&utterance, "", Token::SEMIOTIC_CLASS);
  nameless->mutable_cardinal()->set_integer("7");
  Token* keeps = AddToken(&utterance, "", Token::SEMIOTIC_CLASS);
  keeps->mutable_cardinal()->set_integer("8");
  keeps->mutable_cardinal()->set_morphosyntactic_features("__own");
  // This name is set but holds no word, so the token takes part in neither pass and gets no syntax
  // record.
  AddToken(&utterance, "   ", Token::WORD);

  ASSERT_TRUE(step_.Apply(&utterance, true));
  const auto& tokens = utterance.linguistic().tokens();
  ASSERT_EQ(tokens[0].syntax().pendrell_analyzer_features_size(), 1);
  EXPECT_EQ(tokens[0].syntax().pendrell_analyzer_features(0), "в~~POS=prep");
  EXPECT_EQ(tokens[1].syntax().pendrell_analyzer_features(0),
            "5~~POS=UNK~~case=prepositional");
  EXPECT_EQ(tokens[1].cardinal().morphosyntactic_features(), "__prep");
  EXPECT_EQ(tokens[2].syntax().pendrell_analyzer_features(0),
            "дом~~POS=noun~~case=prepositional");
  EXPECT_EQ(tokens[3].cardinal().morphosyntactic_features(), "__def");
  EXPECT_EQ(tokens[4].cardinal().morphosyntactic_features(), "__own");
  EXPECT_FALSE(tokens[5].has_syntax());
  // One operation per word, and one more for the semiotic token.
  int operations = 0;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    operations += stream.operation_size();
    EXPECT_EQ(stream.component(), "analyze_morphology");
  }
  // The words в, 5 and домах make three operations and the merge into "5" the fourth; setting
  // defaults on a nameless token records none.
  EXPECT_EQ(operations, 4);
}

TEST_F(AnalyzeMorphologyTest, TwoWordNameAndNoDiagnostics) {
  Utterance utterance;
  Token* token = AddToken(&utterance, "в доме", Token::SEMIOTIC_CLASS);
  token->mutable_cardinal()->set_integer("1");
  ASSERT_TRUE(step_.Apply(&utterance, false));
  const Token& t = utterance.linguistic().tokens(0);
  ASSERT_EQ(t.syntax().pendrell_analyzer_features_size(), 2);
  EXPECT_EQ(t.syntax().pendrell_analyzer_features(1),
            "дом~~POS=noun~~case=prepositional");
  // Only the first word reaches the features: в has no case.
  EXPECT_EQ(t.cardinal().morphosyntactic_features(), "__def");
  EXPECT_FALSE(utterance.has_diagnostics());

  // Without tokens there are no words, and that counts as success.
  Utterance empty;
  EXPECT_TRUE(step_.Apply(&empty, false));
}

TEST_F(AnalyzeMorphologyTest, FailuresAreReported) {
  Utterance bad_utf8;
  // The byte 0xff cannot occur in UTF-8.
  AddToken(&bad_utf8, "\xff", Token::WORD);
  EXPECT_FALSE(step_.Apply(&bad_utf8, false));
  // The analyzer stops at a word without analyses: the step must not read
  // the analyses it did not return.
  Utterance unanalysable;
  AddToken(&unanalysable, "в", Token::WORD);
  AddToken(&unanalysable, "box", Token::WORD);
  AddToken(&unanalysable, "доме", Token::WORD);
  EXPECT_FALSE(step_.Apply(&unanalysable, false));
  // Both pointers are still null without Init, so the result does not depend on the utterance
  // passed in.
  AnalyzeMorphology uninitialized;
  EXPECT_FALSE(uninitialized.Apply(&unanalysable, false));
}

TEST(ApplyFeaturesForSemioticTokenTest, MergesCodes) {
  MorphosyntacticFeatureMapProto proto;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kMap, &proto));
  MorphosyntacticFeatureMap map;
  ASSERT_TRUE(map.Init(proto));
  Token word;
  word.set_type(Token::WORD);
  // The type is checked before anything is written, so no cardinal may appear.
  EXPECT_FALSE(ApplyFeaturesForSemioticToken(&word, {}, map));
  EXPECT_FALSE(word.has_cardinal());

  Token bare;
  // A semiotic token without any class record is accepted, not treated as an error.
  bare.set_type(Token::SEMIOTIC_CLASS);
  EXPECT_TRUE(ApplyFeaturesForSemioticToken(&bare, {}, map));

  // In the first case "nom" already fills the case slot and beats "prep" from the analysis, "ms"
  // stays, and the free number slot takes "pl", giving "__pl,ms,nom". The second shows that an
  // existing code alone does not survive an empty analysis: the default replaces it. In "__m_s"
  // the inner underscore goes too, leaving "ms".
  const struct {
    const char* existing;
    std::map<std::string, std::string> analysis;
    const char* expected;
  } kCases[] = {
      {"__ms,nom",
       {{"case", "prepositional"}, {"number", "plural"}},
       "__pl,ms,nom"},
      {"pl", {}, "__def"},
      {"__m_s", {{"case", "nominative"}}, "__ms,nom"},
      {"", {{"case", "nominative"}}, "__nom"},
  };
  for (const auto& c : kCases) {
    Token token;
    token.set_type(Token::SEMIOTIC_CLASS);
    token.mutable_cardinal()->set_integer("1");
    // Leaves the field unset when there is nothing to put in, so that case starts from a cardinal
    // without features.
    if (*c.existing)
      token.mutable_cardinal()->set_morphosyntactic_features(c.existing);
    EXPECT_TRUE(ApplyFeaturesForSemioticToken(&token, c.analysis, map));
    EXPECT_EQ(token.cardinal().morphosyntactic_features(), c.expected)
        << c.existing;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
