/*
 * Exercises token classification and transliteration with small grammars built in memory. Each
 * utterance is written as text-format tokens, passed through Apply, and then compared token by
 * token, either as one joined string per token or field by field. The classification fixture
 * shares one grammar, phonology and word list, chosen so that a few tokens reach every branch from
 * the three-token run to verbatim text. Failing input is covered too, including what it leaves
 * untouched.
 */
#include "zovoru/tts/engine/textnorm/japanese/classify/classify_grm.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/japanese_transliterator.h"
#include "zovoru/tts/engine/textnorm/utils/spelling_lexicon_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::Union;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Uses EXPECT because ASSERT needs a function returning void; malformed text is therefore
// reported, yet the test continues with whatever was parsed.
Utterance Tokens(const std::string& text) {
  Utterance utterance;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      text, utterance.mutable_linguistic()));
  return utterance;
}

// "name|type|skip|class" of every token.
std::vector<std::string> Describe(const Utterance& utterance) {
  std::vector<std::string> out;
  for (const Token& t : utterance.linguistic().tokens()) {
    // The word id closes the string as a fifth part and is empty for a token without one. A token
    // with no type shows "-".
    out.push_back(t.name() + "|" +
                  (t.has_type() ? Token::Type_Name(t.type()) : "-") + "|" +
                  (t.skip() ? "skip" : "") + "|" +
                  ClassifyGrm::SemioticClassName(t) + "|" + t.wordid());
  }
  return out;
}

class ClassifyGrmTest : public ::testing::Test {
 protected:
  // The grammar must be loaded before Setup, which looks for CLASSIFY in it. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override {
    grm_archive_testing::GrammarArchive archive;
    // "123" and "12" overlap so that the longer run has to win, "3 " matches just with its blank,
    // and the output for "9" names an unknown field, which makes parsing fail after a successful
    // rewrite.
    archive.Add("CLASSIFY",
                Union({Cross("3本", "cardinal { integer: \"3\" }"),
                       Cross("3 ", "cardinal { integer: \"3\" }"),
                       Cross("123", "cardinal { integer: \"123\" }"),
                       Cross("12", "digit: \"12\""),
                       Cross("9", "cardinal { bogus: 1 }")}));
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    ASSERT_TRUE(classify_.Setup(&grammar_, &phonology_, &lexicon_));
  }
  // classify_ keeps pointers to the three members above it. Members are destroyed in reverse
  // order, so they outlive it.
  GrmManager grammar_;
  Phonology phonology_;
  // One word for 雨 leads to WORD, two for 橋 to HOMOGRAPH; other spellings have no entry.
  textnorm_testing::SpellingLexicon lexicon_{
      std::map<std::string, std::vector<std::string>>{
          {"雨", {"あめ_1"}}, {"橋", {"はし_2", "はし_1"}}}};
  ClassifyGrm classify_;
};

TEST_F(ClassifyGrmTest, RunsThenLexiconFallback) {
  // From "3" the run of three is refused because 本 is typed and not last, so "3本" matches. The
  // next three digits form "123". The second "1" tries "12雨", then settles for "12". The last four
  // tokens match no run and reach the lexicon, the spelling pattern and verbatim text in turn.
  Utterance utterance = Tokens(R"(
      tokens { name: "x" type: PUNCT }
      tokens { name: "3" }
      tokens { name: "本" type: WORD }
      tokens { name: "1" }
      tokens { name: "2" }
      tokens { name: "3" }
      tokens { name: "1" }
      tokens { name: "2" }
      tokens { name: "雨" }
      tokens { name: "橋" }
      tokens { name: "cat" }
      tokens { name: "漢" })");
  // Diagnostics are switched on because the count below reads the messages they record.
  ASSERT_TRUE(classify_.Apply(&utterance, true));
  EXPECT_THAT(
      Describe(utterance),
      ElementsAreArray<std::string>(
          {"x|PUNCT||UNDEFINED|", "3|SEMIOTIC_CLASS||CARDINAL|",
           "本|SEMIOTIC_CLASS|skip|UNDEFINED|", "1|SEMIOTIC_CLASS||CARDINAL|",
           "2|SEMIOTIC_CLASS|skip|UNDEFINED|",
           "3|SEMIOTIC_CLASS|skip|UNDEFINED|", "1|SEMIOTIC_CLASS||DIGIT|",
           "2|SEMIOTIC_CLASS|skip|UNDEFINED|", "雨|WORD||UNDEFINED|あめ_1",
           "橋|HOMOGRAPH||UNDEFINED|", "cat|EXL||UNDEFINED|",
           "漢|SEMIOTIC_CLASS||VERBATIM|"}));
  int fallbacks = 0;
  for (const auto& s :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    for (const auto& op : s.operation()) {
      // Comparing with 0 accepts the message just at the start of the text.
      if (op.code_diagnostic().find(
              "Adding token not recognized as semiotic class [") == 0) {
        ++fallbacks;
      }
    }
  }
  // One message each for 雨, 橋, cat and 漢; tokens covered by a grammar run add none.
  EXPECT_EQ(4, fallbacks);
}

TEST_F(ClassifyGrmTest, RunsStartAtTheTokenClassified) {
  // A homograph before the token is never part of the token's run.
  Utterance utterance = Tokens(R"(
      tokens { name: "1" type: HOMOGRAPH }
      tokens { name: "2" }
      tokens { name: "3" next_space: true })");
  // Starting at "2", the texts "23 " and "2" match nothing, so it becomes verbatim. "3" carries
  // next_space, giving "3 ", which the grammar reads.
  ASSERT_TRUE(classify_.Apply(&utterance, false));
  EXPECT_THAT(Describe(utterance), ElementsAre("1|HOMOGRAPH||UNDEFINED|",
                                               "2|SEMIOTIC_CLASS||VERBATIM|",
                                               "3|SEMIOTIC_CLASS||CARDINAL|"));

  // "9雨" is not read, but "9" is and its output does not parse. Apply stops there, so 雨 stays
  // untyped although the lexicon knows it.
  Utterance broken = Tokens(R"(tokens { name: "9" } tokens { name: "雨" })");
  EXPECT_FALSE(classify_.Apply(&broken, false));
  EXPECT_FALSE(broken.linguistic().tokens(1).has_type());

  Utterance none;
  EXPECT_TRUE(classify_.Apply(&none, false));
  EXPECT_TRUE(none.has_linguistic());

  ClassifyGrm unset;
  // Without a grammar the rule cannot be found, so Setup fails.
  EXPECT_FALSE(unset.Setup(nullptr, &phonology_, &lexicon_));
}

TEST(ClassifyGrmChunkTest, ChunkText) {
  Utterance utterance = Tokens(R"(
      tokens { name: "a" next_space: true }
      tokens { name: "b" type: WORD }
      tokens { name: "" })");
  std::string text = "keep";
  // An empty range adds nothing and still succeeds, so the earlier content remains.
  EXPECT_TRUE(ClassifyGrm::BuildChunkText(utterance.linguistic(), 1, 1, &text));
  EXPECT_EQ("keep", text);
  // BuildChunkText appends, so without this the next result would be "keepa b".
  text.clear();
  EXPECT_TRUE(ClassifyGrm::BuildChunkText(utterance.linguistic(), 0, 2, &text));
  // The blank comes from the first token, and the typed "b" is allowed because it ends the run.
  EXPECT_EQ("a b", text);
  // Here "b" is no longer last, so its type is enough to refuse the run; the call after it fails
  // on the empty name.
  EXPECT_FALSE(
      ClassifyGrm::BuildChunkText(utterance.linguistic(), 1, 3, &text));
  EXPECT_FALSE(
      ClassifyGrm::BuildChunkText(utterance.linguistic(), 2, 3, &text));
}

TEST(JapaneseTransliteratorTest, RomajiThenEnglish) {
  // "tokyo" has an entry in both first-stage rules, so the unusable "x" would show if the English
  // one were preferred. "paris" has phonemes but no hiragana for them, which stops it at the last
  // stage.
  grm_archive_testing::GrammarArchive archive;
  archive.Add("ROMAJI",
              Union({Cross("tokyo", "とうきょう"), Cross("tom", "とむ")}));
  archive.Add("EN_TO_JA_PHONEMES",
              Union({Cross("london", "r o n d o n"), Cross("tokyo", "x"),
                     Cross("paris", "p a r i")}));
  archive.Add("JA_PHONEMES_TO_HIRAGANA", Cross("r o n d o n", "ろんどん"));
  GrmManager grammar;
  ASSERT_TRUE(archive.LoadInto(&grammar));
  JapaneseTransliterator transliterator;
  ASSERT_TRUE(transliterator.Init(&grammar));

  // "Tom" passes by its capital at three letters, whereas "tom" is too short for the lower-case
  // route, which needs five.
  EXPECT_TRUE(JapaneseTransliterator::IsTransliterationCandidate("Tom"));
  EXPECT_FALSE(JapaneseTransliterator::IsTransliterationCandidate("tom"));
  EXPECT_FALSE(JapaneseTransliterator::IsTransliterationCandidate("TOM"));
  EXPECT_TRUE(JapaneseTransliterator::IsTransliterationCandidate("tokyo"));
  EXPECT_FALSE(JapaneseTransliterator::IsTransliterationCandidate("iPhone5"));
  EXPECT_FALSE(JapaneseTransliterator::IsTransliterationCandidate("New York"));

  // The first three tokens are converted by different entries, the fourth fails midway, and the
  // last two are passed over for being skipped or already a WORD.
  Utterance utterance = Tokens(R"(
      tokens { type: SEMIOTIC_CLASS verbatim: "Tokyo" }
      tokens { type: SEMIOTIC_CLASS verbatim: "London" }
      tokens { type: SEMIOTIC_CLASS verbatim: "Tom" }
      tokens { type: SEMIOTIC_CLASS verbatim: "paris" }
      tokens { type: SEMIOTIC_CLASS verbatim: "tokyo" skip: true }
      tokens { type: WORD verbatim: "tokyo" })");
  ASSERT_TRUE(transliterator.Apply(&utterance, false));
  const auto& t = utterance.linguistic().tokens();
  EXPECT_EQ(Token::WORD, t.Get(0).type());
  EXPECT_EQ("とうきょう_2", t.Get(0).wordid());
  EXPECT_EQ("とうきょう", t.Get(0).spelling());
  EXPECT_TRUE(t.Get(0).next_space());
  // The original text remains beside the new reading.
  EXPECT_EQ("Tokyo", t.Get(0).verbatim());
  EXPECT_EQ("ろんどん_1", t.Get(1).wordid());
  EXPECT_EQ("とむ_1", t.Get(2).wordid());
  // A failed conversion is no error: Apply succeeds and the token keeps its type.
  EXPECT_EQ(Token::SEMIOTIC_CLASS, t.Get(3).type());
  EXPECT_FALSE(t.Get(3).has_wordid());
  EXPECT_FALSE(t.Get(4).has_wordid());
  EXPECT_FALSE(t.Get(5).has_wordid());

  Utterance empty;
  EXPECT_TRUE(transliterator.Apply(&empty, false));
  EXPECT_TRUE(empty.has_linguistic());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
