/*
 * Runs the Roman numeral classifier against a tiny byte grammar and a fixed list of context words,
 * and checks the token it leaves behind. The fixture loads the grammar, fills the classifier's own
 * word list and then calls Setup, because Setup indexes the list. Table cases go through Classify,
 * which builds a fresh utterance from short strings, applies the classifier and hands back the
 * tokens for comparison as protobuf text. Separate tests cover a token that already carries
 * records and a Setup that must fail.
 */
#include "zovoru/tts/engine/textnorm/base/classify_roman_numerals.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using ::testing::HasSubstr;
using textnorm_testing::FromText;

// Context words: "king" (spelling) one or two tokens before: ordinal;
// "year" (text) right after: year; "chapter" up to three before, only over
// capitalised words: cardinal; "page" right after: digit; "la" right
// before: feminine ordinal; "in" before with all windows 0: never.
constexpr char kContextWords[] = R"(
  context { spelling: "king" semclass: ORDINAL morphosyntactic_features: "X"
            min_distance_before: 0 max_distance_before: 2 }
  context { text: "Year" semclass: YEAR morphosyntactic_features: "Y"
            min_distance_after: 1 max_distance_after: 1 }
  context { spelling: "chapter" semclass: CARDINAL all_proper: true
            min_distance_before: 1 max_distance_before: 3 }
  context { spelling: "page" semclass: DIGIT max_distance_after: 1 }
  context { spelling: "la" semclass: ORDINAL_FEM max_distance_before: 1 }
  context { spelling: "le" semclass: DEFINITE_ORDINAL max_distance_before: 1 }
  context { spelling: "il" semclass: ORDINAL_MAS max_distance_before: 1 }
  context { spelling: "une" semclass: CARDINAL_FEM max_distance_before: 1 }
  context { spelling: "in" semclass: CARDINAL })";

// The fixture is built anew for every test, so no test sees a grammar or word list changed by
// another.
class ClassifyRomanNumeralsTest : public ::testing::Test {
 protected:
  // The steps depend on their order: the grammar must be loaded before Setup looks up its rules,
  // and the words must be in place before Setup builds its index, whose entries point at strings
  // of that list.
  void SetUp() override {
    GrammarArchive archive;
    // Three numerals suffice for the table. A token such as "VV" is accepted by no branch of this
    // union, which is how the "not a numeral" case is produced.
    archive.Add("ROMAN_NUMERAL",
                Union({Cross("IV", "4"), Cross("II", "2"), Cross("XX", "20")}));
    // Features only for "IV".
    archive.Add("MORPHOSYNTACTIC_FEATURES", Cross("IV", "__F"));
    // The archive can go out of scope after this, since LoadInto passes its bytes to the manager
    // through a temporary file. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    *classifier_.mutable_context_words() =
        FromText<RomanNumeralContextWords>(kContextWords);
    ASSERT_TRUE(classifier_.Setup(&grammar_));
  }

  // Tokens "name" or "name/spelling", each a WORD; returns the structure
  // after classification.
  LinguisticStructure Classify(const std::vector<std::string>& tokens,
                               bool diagnostics = false) {
    Utterance utterance;
    for (const std::string& entry : tokens) {
      Token* token = utterance.mutable_linguistic()->add_tokens();
      // Without a slash, find gives npos and substr(0, npos) takes the whole entry, so "IV" sets
      // the name and leaves the spelling unset, while "Year/year" sets both. A spelling context
      // word such as "king" therefore needs the slash form to match.
      const size_t slash = entry.find('/');
      token->set_name(entry.substr(0, slash));
      if (slash != std::string::npos) {
        token->set_spelling(entry.substr(slash + 1));
      }
      token->set_type(Token::WORD);
    }
    // Apply changes the tokens in place, and the return below copies them out before the local
    // utterance is destroyed.
    EXPECT_TRUE(classifier_.Apply(&utterance, diagnostics));
    return utterance.linguistic();
  }

  // Declared before the classifier so that it is destroyed after it; the classifier stays attached
  // to this grammar from Setup on.
  GrmManager grammar_;
  ClassifyRomanNumerals classifier_;
};

// The distance is the difference of token positions. With "king" allowed up to 2 before, "king the
// II" has distance 2 and becomes an ordinal, while "king a b II" has distance 3 and stays a word.
// Where features are expected from both sources, the grammar's come first and the context word's
// follow after a comma, as in "__F,X".
TEST_F(ClassifyRomanNumeralsTest, ContextWordsDecideTheClass) {
  const struct {
    std::vector<std::string> tokens;
    // Zero-based position in tokens of the numeral to check; the other tokens are not compared.
    int numeral;
    std::string expected;  // the numeral token in the text format
  } cases[] = {
      {{"King/king", "IV"},
       1,
       R"(name: "IV" type: SEMIOTIC_CLASS
          ordinal { integer: "4" morphosyntactic_features: "__F,X" })"},
      {{"king/king", "the/the", "II"},
       2,
       R"(name: "II" type: SEMIOTIC_CLASS
          ordinal { integer: "2" morphosyntactic_features: "X" })"},
      // Too far from the context word: unchanged.
      {{"king/king", "a/a", "b/b", "II/ii"},
       3,
       R"(name: "II" spelling: "ii" type: WORD)"},
      // Text match on the name; the year's features.
      {{"XX", "Year/year"},
       0,
       R"(name: "XX" type: SEMIOTIC_CLASS
          date { year: "20" morphosyntactic_features: "Y" })"},
      {{"XX/xx", "page/page"},
       0,
       R"(name: "XX" type: SEMIOTIC_CLASS digit: "20")"},
      {{"la/la", "II"},
       1,
       R"(name: "II" type: SEMIOTIC_CLASS
          ordinal { integer: "2" morphosyntactic_features: "__FEM" })"},
      {{"le/le", "IV"},
       1,
       R"(name: "IV" type: SEMIOTIC_CLASS
          ordinal { integer: "4" morphosyntactic_features: "__F,__DEF" })"},
      {{"il/il", "II"},
       1,
       R"(name: "II" type: SEMIOTIC_CLASS
          ordinal { integer: "2" morphosyntactic_features: "__MAS" })"},
      {{"une/une", "II"},
       1,
       R"(name: "II" type: SEMIOTIC_CLASS
          cardinal { integer: "2" morphosyntactic_features: "__FEM" })"},
      // all_proper: over capitalised words only.
      {{"chapter/chapter", "Henry/henry", "II"},
       2,
       R"(name: "II" type: SEMIOTIC_CLASS cardinal { integer: "2" })"},
      {{"chapter/chapter", "henry/henry", "II"}, 2, R"(name: "II" type: WORD)"},
      // A one-letter initial is no capitalised word.
      {{"chapter/chapter", "H/h", "II"}, 2, R"(name: "II" type: WORD)"},
      {{"chapter/chapter", "II"},
       1,
       R"(name: "II" type: SEMIOTIC_CLASS cardinal { integer: "2" })"},
      // Windows of 0 never match.
      {{"in/in", "II"}, 1, R"(name: "II" type: WORD)"},
      // The preceding side decides over a nearer following word.
      {{"king/king", "a/a", "IV", "Year"},
       2,
       R"(name: "IV" type: SEMIOTIC_CLASS
          ordinal { integer: "4" morphosyntactic_features: "__F,X" })"},
      // Not a numeral.
      {{"king/king", "VV"}, 1, R"(name: "VV" type: WORD)"},
  };
  for (const auto& c : cases) {
    const LinguisticStructure structure = Classify(c.tokens);
    // The expected text is parsed and printed again, so its layout does not matter but leftover
    // fields do: "XX/xx" before "page" must lose its spelling as well as gain the digit.
    EXPECT_EQ(structure.tokens(c.numeral).DebugString(),
              FromText<Token>(c.expected).DebugString())
        << c.expected;
  }
}

// The numeral already holds a date, a cardinal, letters, verbatim text and a spelling. "Year" at
// distance 1 selects the date, so the existing day 3 stays and year 4 is added beside it. Features
// are joined in the order already present, grammar, context word: "D" then "__F" then "Y". The
// competing records and the spelling must be gone.
TEST_F(ClassifyRomanNumeralsTest, ExistingRecordsAndOrder) {
  Utterance utterance;
  *utterance.mutable_linguistic() = FromText<LinguisticStructure>(R"(
      tokens { name: "IV" spelling: "iv" type: WORD
               date { day: "3" morphosyntactic_features: "D" }
               cardinal { integer: "9" } letters: "IV" verbatim: "v" }
      tokens { name: "Year" spelling: "year" type: WORD }
      tokens { name: "XX" type: EXL })");
  EXPECT_TRUE(classifier_.Apply(&utterance, /*diagnostics=*/true));
  EXPECT_EQ(utterance.linguistic().tokens(0).DebugString(),
            FromText<Token>(R"(name: "IV" type: SEMIOTIC_CLASS
                date { day: "3" year: "4" morphosyntactic_features: "D,__F,Y" })")
                .DebugString());
  // The rule applications were recorded.
  EXPECT_GT(utterance.diagnostics().textnorm().stream_diagnostics_size(), 0);
}

// Setup has to report failure when a required rule is absent, and also when it is given no grammar
// at all.
TEST(ClassifyRomanNumeralsSetupTest, RequiresBothRules) {
  GrammarArchive archive;
  // The rule's content is irrelevant here, because Setup fails on the absence of the second rule
  // before any text is classified.
  archive.Add("ROMAN_NUMERAL", Copy("I"));
  GrmManager grammar;
  ASSERT_TRUE(archive.LoadInto(&grammar));
  ClassifyRomanNumerals classifier;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(classifier.Setup(&grammar));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("No morphosyntactic features found!"));
  // A second, untouched classifier keeps this case independent of the failed Setup above. Its
  // error output is captured just to keep the test log quiet, so the text is not checked.
  ClassifyRomanNumerals no_grammar;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(no_grammar.Setup(nullptr));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
