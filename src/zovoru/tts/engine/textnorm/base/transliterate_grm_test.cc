#include "zovoru/tts/engine/textnorm/base/transliterate_grm.h"

#include <google/protobuf/text_format.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using ::testing::ElementsAre;

class SpellingLexicon : public WordLookup {
 public:
  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override {
    auto it = words_.find(spelling);
    return it == words_.end() ? std::vector<std::string>() : it->second;
  }
  bool HasSpelling(const std::string& spelling) const override {
    return words_.count(spelling) > 0;
  }
  bool GetWord(const std::string&, std::string*) const override {
    return false;
  }
  bool HasPronunciation(const std::string&, const std::string&) const override {
    return false;
  }

 private:
  std::map<std::string, std::vector<std::string>> words_ = {
      {"phon", {"phon_1"}}, {"phonphon", {"a_1", "a_2"}}};
};

class TransliterateGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    // "f" is written "ph"; every other lower-case letter stays.
    archive.Add(
        "TRANS",
        Closure(Union({AnyOf("abcdeghijklmnopqrstuvwxyz"), Cross("f", "ph")})));
    // Refuses "q".
    archive.Add("NOQ", Closure(AnyOf("abcdefghijklmnoprstuvwxyz")));
    // The identity with a chain that reads nothing at -1 per arc, every
    // cycle through it at +1 or more; one that writes 'a's without end;
    // one that reads 'a' at -1.
    archive.Add("CHAIN", nlp_fst::best_path_testing::NegativeChainRule(300));
    Fst endless = nlp_fst::best_path_testing::ByteIdentity();
    endless.AddArc(0, fst::StdArc(0, 'a', 0, 0));
    archive.Add("ENDLESS_A", endless);
    Fst cheap = nlp_fst::best_path_testing::ByteIdentity();
    cheap.AddArc(0, fst::StdArc('a', 'a', -1, 0));
    archive.Add("CHEAP_A", cheap);
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    // Writes 'a's without end at -1 each, a cycle that costs less than
    // nothing on its own: set in place, as a load would refuse it.
    auto* free = new Fst(nlp_fst::best_path_testing::ByteIdentity());
    free->AddArc(0, fst::StdArc(0, 'a', -1, 0));
    grammar_.SetFst("FREE_A", free);
  }

  static TextnormParams Params(const std::string& text) {
    TextnormParams params;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &params));
    return params;
  }

  static Utterance Words(const std::vector<std::string>& lines) {
    Utterance utterance;
    for (const std::string& line : lines) {
      EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
          line, utterance.mutable_linguistic()->add_words()))
          << line;
    }
    return utterance;
  }

  GrmManager grammar_;
  SpellingLexicon lexicon_;
};

TEST_F(TransliterateGrmTest, OnlyPlainLowerCaseUnknownWordsChange) {
  TransliterateGrm translit;
  ASSERT_TRUE(translit.Setup(TextnormParams(), &lexicon_, &grammar_));
  EXPECT_EQ(translit.rules(), std::vector<std::string>{"TRANS"});
  Utterance utterance = Words({
      R"(type: EXL spelling: "fon")",        // one entry: a word
      R"(type: EXL spelling: "fonfon")",     // two entries: a homograph
      R"(type: EXL spelling: "fa")",         // no entry: stays unknown
      R"(type: EXL spelling: "Fon")",        // upper case
      R"(type: EXL spelling: "f")",          // one letter
      R"(type: EXL spelling: "fo-n")",       // hyphen
      R"(type: EXL spelling: "f\303\266")",  // non-ASCII
      R"(type: WORD spelling: "fon")",
      R"(spelling: "fon")",  // no type
  });
  ASSERT_TRUE(translit.Apply(&utterance, false));
  const auto& words = utterance.linguistic().words();
  EXPECT_EQ(words[0].type(), Word::WORD);
  EXPECT_EQ(words[0].id(), "phon_1");
  EXPECT_EQ(words[0].spelling(), "phon");
  EXPECT_EQ(words[1].type(), Word::HOMOGRAPH);
  EXPECT_EQ(words[2].type(), Word::EXL);
  EXPECT_EQ(words[2].spelling(), "pha");
  const char* unchanged[] = {"Fon", "f", "fo-n", "f\303\266", "fon", "fon"};
  for (int i = 3; i < words.size(); ++i) {
    EXPECT_EQ(words[i].spelling(), unchanged[i - 3]) << i;
  }
}

TEST_F(TransliterateGrmTest, RuleCascadesAndFailures) {
  TransliterateGrm cascade;
  ASSERT_TRUE(cascade.Setup(Params(R"(translit_rule { name: "TRANS" }
                                      translit_rule { name: "NOQ" })"),
                            &lexicon_, &grammar_));
  std::string output;
  ASSERT_TRUE(cascade.Transliterate("fon", &output, nullptr));
  EXPECT_EQ(output, "phon");
  // Costs below zero without a cycle of them: the cascade transliterates.
  TransliterateGrm chained;
  ASSERT_TRUE(chained.Setup(Params(R"(translit_rule { name: "CHAIN" }
                                      translit_rule { name: "TRANS" })"),
                            &lexicon_, &grammar_));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(chained.Transliterate("fon", &output, nullptr));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(output, "phon") << log;

  TransliterateGrm no_lexicon;
  ASSERT_TRUE(no_lexicon.Setup(TextnormParams(), nullptr, &grammar_));
  Utterance utterance = Words({R"(type: EXL spelling: "fon")"});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(no_lexicon.Apply(&utterance, false));
  EXPECT_THAT(
      base_logging::ErrorTexts(::testing::internal::GetCapturedStderr()),
      ElementsAre("No lexicon supplied!"));

  GrammarArchive archive;
  archive.Add("NOQ", Closure(AnyOf("ab")));
  GrmManager without_trans;
  ASSERT_TRUE(archive.LoadInto(&without_trans));
  TransliterateGrm lacking;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(lacking.Setup(Params(R"(translit_rule { name: "NOQ" })"),
                             &lexicon_, &without_trans));
  EXPECT_THAT(
      base_logging::ErrorTexts(::testing::internal::GetCapturedStderr()),
      ElementsAre("Grammar must contain FST \"TRANS\""));
}

// A word that the rules cannot transliterate keeps its spelling and type,
// with its records, word for word and in order, and the words after it are
// still transliterated. A failure names the rule that rejected the word,
// after the rewrite's own record where one rule's output has no best path;
// where a cascade's machine has none, the record says so and names its
// last rule.
TEST_F(TransliterateGrmTest, FailuresKeepTheWordWithTheirRecords) {
  const char kNegativeCycle[] =
      "no best path: a cycle costs less than nothing (the costs keep falling "
      "at state 0 of the machine built for this text)";
  const struct {
    const char* rules;
    const char* spelling;
    std::vector<std::string> records;
    // What "fon" after it becomes (null: no such word).
    const char* then;
  } cases[] = {
      {R"(translit_rule { name: "NOQ" })",
       "qfon",
       {"Failed to rewrite \"qfon\" using rule \"NOQ\"!"},
       "fon"},
      // One rule whose output has no best path: the rewrite's record first.
      {R"(translit_rule { name: "FREE_A" })",
       "fon",
       {std::string("Rewrite with rule FREE_A failed: ") + kNegativeCycle + ".",
        "Failed to rewrite \"fon\" using rule \"FREE_A\"!"},
       nullptr},
      {R"(translit_rule { name: "TRANS" } translit_rule { name: "NOQ" })",
       "qfon",
       {"Failed to rewrite \"qfon\" using rule \"NOQ\"!"},
       "phon"},
      {R"(translit_rule { name: "NOQ" } translit_rule { name: "TRANS" })",
       "fonq",
       {"Failed to rewrite \"fonq\" using rule \"NOQ\"!"},
       "phon"},
      {R"(translit_rule { name: "ENDLESS_A" }
          translit_rule { name: "CHEAP_A" })",
       "fon",
       {"Failed to print FST to string.",
        std::string("The FST was not printed: ") + kNegativeCycle + ".",
        "Could not print stringified fst!",
        "Failed to rewrite \"fon\" using rule \"CHEAP_A\" (the last of "
        "the transliteration rules)"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    TransliterateGrm transliterate;
    ASSERT_TRUE(transliterate.Setup(Params(c.rules), &lexicon_, &grammar_));
    std::vector<std::string> words = {std::string("type: EXL spelling: \"") +
                                      c.spelling + "\""};
    if (c.then != nullptr) words.push_back(R"(type: EXL spelling: "fon")");
    Utterance utterance = Words(words);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(transliterate.Apply(&utterance, false));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(base_logging::ErrorTexts(log), c.records) << log;
    const Word& failed = utterance.linguistic().words(0);
    EXPECT_EQ(failed.spelling(), c.spelling);
    EXPECT_EQ(failed.type(), Word::EXL);
    EXPECT_FALSE(failed.has_id());
    if (c.then != nullptr) {
      EXPECT_EQ(utterance.linguistic().words(1).spelling(), c.then);
    }
  }
}

// A transliteration whose output grows past a rewrite's bound (each 'f'
// written as 500 bytes) fails and the word stays as it was, through one
// rule (the rewrite's record, then the rule's) and through a cascade (one
// record); the words after it are still transliterated. Where the rewrite
// spends the budget of the piece, the budget's one record stands alone.
TEST_F(TransliterateGrmTest, OutputsThatGrowPastTheBoundFail) {
  GrammarArchive archive;
  archive.Add("TRANS", Closure(Union({AnyOf("abcdeghijklmnopqrstuvwxyz"),
                                      Cross("f", std::string(500, 'h'))})));
  archive.Add("NOQ", Closure(AnyOf("abcdefghijklmnoprstuvwxyz")));
  GrmManager growing;
  ASSERT_TRUE(archive.LoadInto(&growing));
  const char kOneRule[] = R"(translit_rule { name: "TRANS" })";
  const char kCascade[] =
      R"(translit_rule { name: "NOQ" } translit_rule { name: "TRANS" })";
  const char kGrown[] =
      "its output of 502 bytes grows past the bound of a rewrite of 3 bytes "
      "(352 bytes)";
  const struct {
    const char* rules;
    int64_t budget;
    std::vector<std::string> records;
  } cases[] = {
      {kOneRule,
       kTextWorkBudget,
       {std::string("Rewrite with rule TRANS stopped: ") + kGrown + ".",
        "Failed to rewrite \"fon\" using rule \"TRANS\"!"}},
      {kCascade,
       kTextWorkBudget,
       {std::string("Failed to rewrite \"fon\" using rule \"TRANS\" (the "
                    "last of the transliteration rules): ") +
        kGrown}},
      {kOneRule,
       400,
       {"Rewrite with rule TRANS stopped: the piece of text \"fon on\" spent "
        "its budget of 400 units of work."}},
      {kCascade,
       400,
       {"Rewrite with rule TRANS stopped: the piece of text \"fon on\" spent "
        "its budget of 400 units of work."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + " " + std::to_string(c.budget));
    TransliterateGrm transliterate;
    ASSERT_TRUE(transliterate.Setup(Params(c.rules), &lexicon_, &growing));
    Utterance utterance =
        Words({R"(type: EXL spelling: "fon")", R"(type: EXL spelling: "on")"});
    TextWorkBudget budget(c.budget);
    budget.set_piece("fon on");
    ::testing::internal::CaptureStderr();
    {
      TextWorkScope work(&budget);
      EXPECT_TRUE(transliterate.Apply(&utterance, false));
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(base_logging::ErrorTexts(log), c.records) << log;
    EXPECT_EQ(utterance.linguistic().words(0).spelling(), "fon");
    // The next word, unchanged by these rules, adds no record.
    EXPECT_EQ(utterance.linguistic().words(1).spelling(), "on");
    EXPECT_EQ(budget.Spent(), c.budget < kTextWorkBudget);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
