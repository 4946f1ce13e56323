/*
 * Exercises the checker against a tiny phonology, from single pronunciations up to a whole
 * lexicon. The fixture builds a new checker for each test, so a switch changed in one has no
 * effect on another. Its helpers parse text with that checker's own legal vowels, and most
 * expectations compare the shortened report texts made by Descriptions.
 */
#include "zovoru/tts/engine/phonology/analysis/lexicon_checker.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
typedef LexiconChecker::Reports Reports;

// Reduces each report to its description and bracketed part, leaving out level and full text, so
// these comparisons do not tell a warning from an error.
std::vector<std::string> Descriptions(const Reports& reports) {
  std::vector<std::string> out;
  for (const LexiconReport& report : reports) {
    out.push_back(report.description() +
                  (report.has_part() ? " [" + report.part() + "]" : ""));
  }
  return out;
}

class LexiconCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parsing helpers take the legal vowels from this phonology, so a failed Init has to stop
    // the test before they are used.
    ASSERT_TRUE(checker_.Init(testing_util::TinyDefinitions()));
  }
  LexicalPronunciation Pron(const std::string& text) {
    LexicalPronunciation pron(checker_.phonology().shared_legal_vowels());
    EXPECT_TRUE(pron.FromString(text)) << text;
    return pron;
  }
  LexicalWord Word(const std::string& text) {
    LexicalWord word(checker_.phonology().shared_legal_vowels());
    EXPECT_TRUE(word.FromString(text)) << text;
    return word;
  }
  LexiconChecker checker_;
};

TEST_F(LexiconCheckerTest, PronunciationChecks) {
  // Each row aims at one rule, and comparing the whole list also proves that no other rule fires.
  // "x a1" is rejected as native, while "x l a1 x" passes as foreign. The double space in "/a  . s
  // t a/" comes from the coda, which is empty after the "s" has moved.
  struct Case {
    const char* pron;
    bool foreign;
    std::vector<std::string> reports;
  } cases[] = {
      {"s t a1 . n e0", false, {}},
      {"x a1", false, {"illegal phoneme [x]"}},
      {"x l a1 x", true, {}},
      {"t s a1", false, {"illegal onset [t,s]"}},
      {"t i1", false, {"Closed syllable vowel at end of syllable [i]"}},
      {"t a1 . l e0", false, {"Illegal post-vocalic context [a l]"}},
      {"a1 s . t a0",
       false,
       {"Max-onset violation; prefer /a  . s t a/ [a s . t a]"}},
      {"a1 t . t a0", false, {"Illegal geminate consonant [t . t]"}},
      {"a1 n . n a0", false, {}},  // n is a legal geminate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Descriptions(checker_.CheckPronunciation(Pron(c.pron), nullptr,
                                                       c.foreign)),
              c.reports)
        << c.pron;
  }
  // The pronunciation that gave the max-onset warning in the table now gives nothing, so the
  // warning depended on this switch alone.
  checker_.set_check_max_onset(false);
  EXPECT_TRUE(
      checker_.CheckPronunciation(Pron("a1 s . t a0"), nullptr, false).empty());
}

TEST_F(LexiconCheckerTest, StressChecksAndTexts) {
  // The same "t a0" is checked below with no entry and with this word; only the function-word
  // syntax excuses the missing primary stress.
  LexicalWord function_word;
  function_word.set_syntax(LexiconProto::Entry::FUNCTION);
  EXPECT_THAT(Descriptions(checker_.CheckStress(Pron("t a1 . n a1"), nullptr)),
              ElementsAre("Only one primary stress allowed in each "
                          "pronunciation"));
  EXPECT_THAT(Descriptions(checker_.CheckStress(Pron("t a0"), nullptr)),
              ElementsAre("Missing primary stress syllable"));
  EXPECT_TRUE(checker_.CheckStress(Pron("t a0"), &function_word).empty());
  Reports reports;
  checker_.CheckPronunciationText("t q a1", false, false, &reports);
  // The unknown "q" is found twice: by CheckPronunciation, which has no entry and so leaves "full"
  // unset, and then by CheckPhonemes, which fills in the pronunciation text. The stress check adds
  // nothing, as "a1" carries the one primary stress.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].has_full());
  EXPECT_EQ(reports[1].full(), "t q a1");
  checker_.CheckPronunciationText("t a1 .", false, false, &reports);
  EXPECT_THAT(Descriptions(reports),
              ElementsAre("Trailing syllable marker: t a1 ."));
  LexiconReport report;
  LexiconChecker::MakeError(&report, "d", "p", "f");
  EXPECT_EQ(checker_.FormatReport(report), "d [p] found in f");
}

TEST_F(LexiconCheckerTest, EntryChecks) {
  Reports reports;
  EXPECT_TRUE(checker_.CheckEntry(
      Word(R"(id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" }
              s { id: "en.0" v: "sat" })"),
      &reports));
  // One entry breaks many rules at once: neither id is "en-US.0", the two pronunciations differ
  // only in their syllable marks, and the same misspelling is given twice. It causes further
  // reports, such as the one for several primary stresses, so the expectation is a superset and
  // not an exact list.
  EXPECT_FALSE(checker_.CheckEntry(Word(R"(id: "dog_letter" c: "" syn: CONTENT
              p { id: "en-US.1" v: "d a1 . s a1 . s a1" }
              p { id: "en-US.2" v: "d a1 s . a1 s . a1" }
              s { id: "en.0" v: "d0g" } s { id: "en.1" v: "d0g" })"),
                                   &reports));
  EXPECT_THAT(
      Descriptions(reports),
      ::testing::IsSupersetOf(
          {"Word is missing a default pronunciation",
           "Illegal characters in spelling definition [d0g]",
           "_letter in wordid of non-LETTER word [dog_letter]",
           "dog_letter contains a syllabification-only variant [d a1 s a1 s "
           "a1]",
           "Duplicate spelling"}));
  // A silence entry: only its own rules, in CheckSilenceEntry.
  LexicalWord sil = Word(R"(id: "sil" c: "" syn: SILENCE
                            p { id: "en-US.0" v: "sil" })");
  EXPECT_TRUE(checker_.CheckEntry(sil, &reports));
  EXPECT_TRUE(checker_.CheckSilenceEntry(sil).empty());
  // With no pronunciation there is no text to compare with "sil" and no default to miss, so just
  // the count and the syntax are reported.
  LexicalWord bare;
  bare.set_id("sil");
  EXPECT_THAT(Descriptions(checker_.CheckSilenceEntry(bare)),
              ElementsAre("Illegal definition for silence: must contain "
                          "exactly one pronunciation for \"sil\"",
                          "Silence syntax must be SILENCE"));
  // The only pronunciation has stress 0, which meets the need for a reduced form and leaves the
  // full form missing.
  EXPECT_THAT(Descriptions(checker_.CheckFunctionWord(Word(
                  R"(id: "of" c: "" syn: FUNCTION p { id: "en-US.0" v: "a0 n" }
             s { id: "en.0" v: "of" })"))),
              ElementsAre("Function word missing full form"));
}

TEST_F(LexiconCheckerTest, LexiconChecksAndReclassification) {
  LexiconProto proto;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(R"(
      header: "CombinedLexicon" legal_vowels: "a1 a0 e1 e0 i1 i0"
      w { id: "sil" c: "" syn: SILENCE p { id: "en-US.0" v: "sil" } }
      w { id: "one" c: "" p { id: "en-US.0" v: "t a1" } s { id: "en.0" v: "ta" } }
      w { id: "two" c: "" p { id: "en-US.0" v: "t a1" } s { id: "en.0" v: "ta" } }
      w { id: "bad" c: "" p { id: "en-US.0" v: "t s a1" } s { id: "en.0" v: "b" } }
      w { id: "fn" c: "" syn: FOREIGN_FUNCTION_AR
          p { id: "en-US.0" v: "x a1" } p { id: "en-US.1" v: "n a1" }
          s { id: "en.0" v: "fn" } }
  )",
                                                            &proto));
  FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(proto));
  std::set<std::string> failed;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(checker_.CheckLexicon(lexicon, &failed));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Words "one" and "two" have the same spelling and pronunciation, which makes the homograph
  // check fail, yet that check adds no ids. "fn" passes because it is still marked foreign at this
  // point.
  EXPECT_THAT(failed, ElementsAre("bad"));
  EXPECT_THAT(out, HasSubstr("Lexicon error: illegal onset [t,s] found in"));
  EXPECT_THAT(out, HasSubstr("Homographs one and two have the same"));
  // "x a1" fails the native check, but "n a1" passes, and one passing pronunciation is enough to
  // turn the foreign syntax into FUNCTION_AR.
  checker_.ReclassifyForeignWords(&lexicon);
  EXPECT_EQ(lexicon.GetMutableWord("fn")->syntax(),
            LexiconProto::Entry::FUNCTION_AR);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
