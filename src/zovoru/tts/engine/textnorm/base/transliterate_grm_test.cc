#include "zovoru/tts/engine/textnorm/base/transliterate_grm.h"

#include <google/protobuf/text_format.h>

#include <map>
#include <string>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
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
  Utterance utterance =
      Words({R"(type: EXL spelling: "qfon")", R"(type: EXL spelling: "fon")"});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(cascade.Apply(&utterance, false));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(base_logging::ErrorTexts(log),
              ElementsAre("Failed to rewrite \"qfon\" using rule \"NOQ\"!"))
      << log;
  EXPECT_EQ(utterance.linguistic().words(0).spelling(), "qfon");
  EXPECT_EQ(utterance.linguistic().words(1).id(), "phon_1");

  TransliterateGrm single;
  ASSERT_TRUE(single.Setup(Params(R"(translit_rule { name: "NOQ" })"),
                           &lexicon_, &grammar_));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(single.Transliterate("qa", &output, nullptr));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(base_logging::ErrorTexts(log),
              ElementsAre("Failed to rewrite \"qa\" using rule \"NOQ\"!"))
      << log;

  // Costs below zero: without a cycle of them the cascade transliterates;
  // with one (made by the two rules together) the record names the last
  // rule and the state of the machine built for the word.
  TransliterateGrm chained;
  ASSERT_TRUE(chained.Setup(Params(R"(translit_rule { name: "CHAIN" }
                                      translit_rule { name: "TRANS" })"),
                            &lexicon_, &grammar_));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(chained.Transliterate("fon", &output, nullptr));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(output, "phon") << log;
  TransliterateGrm looping;
  ASSERT_TRUE(looping.Setup(Params(R"(translit_rule { name: "ENDLESS_A" }
                                      translit_rule { name: "CHEAP_A" })"),
                            &lexicon_, &grammar_));
  // Through the step, as a pipeline runs it: the word keeps its spelling.
  Utterance unprinted = Words({R"(type: EXL spelling: "fon")"});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(looping.Apply(&unprinted, false));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(unprinted.linguistic().words(0).spelling(), "fon");
  // The printing's own records (what failed, then why), then the
  // transliteration's, then the one that names the rule.
  EXPECT_THAT(base_logging::ErrorTexts(log),
              ElementsAre("Failed to print FST to string.",
                          "The FST was not printed: no best path: a cycle "
                          "costs less than nothing (the costs keep falling "
                          "at state 0 of the machine built for this text).",
                          "Could not print stringified fst!",
                          "Failed to rewrite \"fon\" using rule \"CHEAP_A\" "
                          "(the last of the transliteration rules)"))
      << log;

  TransliterateGrm no_lexicon;
  ASSERT_TRUE(no_lexicon.Setup(TextnormParams(), nullptr, &grammar_));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(no_lexicon.Apply(&utterance, false));
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("No lexicon supplied!"),
      std::string::npos);

  GrammarArchive archive;
  archive.Add("NOQ", Closure(AnyOf("ab")));
  GrmManager without_trans;
  ASSERT_TRUE(archive.LoadInto(&without_trans));
  TransliterateGrm lacking;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(lacking.Setup(Params(R"(translit_rule { name: "NOQ" })"),
                             &lexicon_, &without_trans));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
