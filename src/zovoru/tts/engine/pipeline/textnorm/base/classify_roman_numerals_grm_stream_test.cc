/*
 * Tests the Roman-numeral classifier with small grammars made in memory and resources declared in
 * text definitions. The fixture writes the files, kResources declares the resources read from
 * them, and kStage adds the classifier and the stream that applies it. One test sends an utterance
 * through the whole pipeline, and one checks the errors of definitions that cannot be built. The
 * last loads the resources without a pipeline, measures the heap that the classifier adds and
 * calls it directly.
 */
#include "zovoru/tts/engine/pipeline/textnorm/base/classify_roman_numerals_grm_stream.h"

#include <malloc.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/base/classify_roman_numerals_grm_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

// Declares both archives, so that a test chooses one by its name in grm_far_ref. The paths leave
// out the "voice/" under which the fixture adds the files.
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

// Works only when appended to kResources, since "roman" refers to the "grm" and "words" declared
// there.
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
    // The two rules read the same numeral: "IV" gives "4" for the integer and "__F" for the
    // features, the values that the pipeline test expects.
    archive.Add("ROMAN_NUMERAL", Cross("IV", "4"));
    archive.Add("MORPHOSYNTACTIC_FEATURES", Cross("IV", "__F"));
    files_.Add("voice/rules.far", archive.Bytes());
    // This archive lacks the MORPHOSYNTACTIC_FEATURES rule, which makes the classifier's set-up
    // fail in BuildFailures although the archive itself is there.
    GrammarArchive bare;
    bare.Add("ROMAN_NUMERAL", Cross("IV", "4"));
    files_.Add("voice/bare.far", bare.Bytes());
    // A distance of 1 lets "king" act on a numeral right after it, as in "King IV".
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
  // The listed context word is "king", which equals this token's spelling but not its name, so
  // both are set.
  Token* king = utterance.mutable_linguistic()->add_tokens();
  king->set_name("King");
  king->set_spelling("king");
  utterance.mutable_linguistic()->add_tokens()->set_name("IV");
  const std::vector<Utterance> results =
      pipeline.Run({utterance}, "roman_stage");
  // Must stop the test on failure, since results[0] is read next.
  ASSERT_EQ(results.size(), 1u);
  const Token& numeral = results[0].linguistic().tokens(1);
  EXPECT_EQ(numeral.type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(numeral.ordinal().integer(), "4");
  EXPECT_EQ(numeral.ordinal().morphosyntactic_features(), "__F");
}

TEST_F(ClassifyRomanNumeralsStreamTest, BuildFailures) {
  // Each `refs` is spliced into a definition of "roman". The second case has neither resource, and
  // its error is about the words; the third supplies the words, so the error moves on to the
  // grammar 'none'.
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
    // A new pipeline for each case keeps one failed build from affecting the next.
    StagePipeline pipeline;
    const Res res = pipeline.Build(
        std::string(kResources) +
        "resource { name: \"roman\" classname: \"ClassifyRomanNumerals\" "
        "params { [zovoru.tts.ResourceReferenceParams.id] { " +
        c.refs + " } } }");
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }
  // The same files and resources build with the right references, so the failures above come from
  // the references alone.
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

// The classifier reads the context-words resource in place and indexes each
// form once: over many two-byte spellings it holds a few bytes per byte of
// the file, and it still finds its words.
TEST_F(ClassifyRomanNumeralsStreamTest, IndexesTheResourcesWordsInPlace) {
  RomanNumeralContextWords words;
  RomanNumeralContextWord* many = words.add_context();
  many->set_semclass(RomanNumeralContextWord::CARDINAL);
  many->set_max_distance_after(1);
  // Only 26 * 26 = 676 spellings differ, so each comes up about 148 times: i = 26 gives "ab" and i
  // = 675 gives "zz", the two that are used below. Each takes four bytes in the file, a tag, a
  // length and two letters, which makes a little over 400,000 bytes.
  for (int i = 0; i < 100000; ++i) {
    many->add_spelling(std::string{static_cast<char>('a' + i % 26),
                                   static_cast<char>('a' + i / 26 % 26)});
  }
  RomanNumeralContextWord* king = words.add_context();
  king->set_semclass(RomanNumeralContextWord::ORDINAL);
  king->add_spelling("king");
  king->set_max_distance_before(1);
  const std::string bytes = words.SerializeAsString();
  files_.Add("voice/many.pb", bytes);
  vrella::ResourceManager mgr;
  ASSERT_TRUE(LoadDef("grm", "GrmManager",
                      "[zovoru.tts.GrmFarResourceParams.id] { data_source { "
                      "path: 'rules.far' } }",
                      &mgr)
                  .ok());
  ASSERT_TRUE(LoadDef("words", "RomanNumeralContextWords",
                      "[zovoru.tts.DataSourceParams.id] { path: 'many.pb' }",
                      &mgr)
                  .ok());
  // Taken after the grammar and the words are loaded, so that the difference leaves out the parsed
  // message and the archive. At sixteen bytes a form the index needs about 1,600,000 bytes, under
  // the limit of five times the file, about 2,000,000; a second copy of the strings would not fit.
  const size_t before = mallinfo2().uordblks;
  ASSERT_TRUE(LoadDef("roman", "ClassifyRomanNumerals",
                      "[zovoru.tts.ResourceReferenceParams.id] { grm_far_ref: "
                      "'grm' roman_numeral_context_words_ref: 'words' }",
                      &mgr)
                  .ok());
  // Sixteen bytes for each form of four bytes in the file.
  EXPECT_LT(mallinfo2().uordblks - before, 5 * bytes.size());
  const ClassifyRomanNumerals* roman = nullptr;
  ASSERT_TRUE(mgr.GetResource("roman", &roman).ok());
  const RomanNumeralContextWords* loaded = nullptr;
  ASSERT_TRUE(mgr.GetResource("words", &loaded).ok());
  // Compares addresses, not contents: the classifier must refer to the manager's own message, and
  // an equal copy would fail here.
  EXPECT_EQ(&roman->context_words(), loaded);
  // "zz" follows the numeral both times, so "King IV Zz" has a context word on each side and shows
  // that "king" wins. "ab" is listed too, but its entry sets only a distance after the numeral.
  for (const char* before_word : {"King", "Ab"}) {
    SCOPED_TRACE(before_word);
    Utterance utterance;
    Token* word = utterance.mutable_linguistic()->add_tokens();
    word->set_name(before_word);
    word->set_spelling(std::string(before_word) == "King" ? "king" : "ab");
    utterance.mutable_linguistic()->add_tokens()->set_name("IV");
    Token* after = utterance.mutable_linguistic()->add_tokens();
    after->set_name("Zz");
    after->set_spelling("zz");
    ASSERT_TRUE(roman->Apply(&utterance, false));
    const Token& numeral = utterance.linguistic().tokens(1);
    EXPECT_EQ(numeral.type(), Token::SEMIOTIC_CLASS);
    // "king" before it makes an ordinal; else "zz" after it a cardinal.
    if (std::string(before_word) == "King") {
      EXPECT_EQ(numeral.ordinal().integer(), "4");
    } else {
      EXPECT_EQ(numeral.cardinal().integer(), "4");
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
