/*
 * Tests a pronunciation step that can consult a rewrite grammar besides the lexicon and the
 * generator. The grammars are built with AnyTo and answer whatever they read with one fixed text
 * record, so a test decides exactly what PronounceGrm has to parse. An utterance made of word
 * specs goes through Apply, and the checks then read the syllables and phonemes linked under its
 * words. Init has to come first, since it hands over the phonology, lexicon, generator and
 * grammar.
 */
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_grm.h"

#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Fst;
using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;

// A rule that reads any input and writes `output`.
Fst AnyTo(const std::string& output) {
  // A single state, both start and final, loops on each byte and writes nothing, so input of any
  // length, even none, is swallowed before the output is emitted.
  Fst deleter;
  deleter.AddState();
  deleter.SetStart(0);
  deleter.SetFinal(0, 0);
  // Label 0 is epsilon in OpenFst, so the bytes start at 1.
  for (int byte = 1; byte < 256; ++byte) {
    deleter.AddArc(0, fst::StdArc(byte, 0, 0, 0));
  }
  return grm_archive_testing::Concat(
      {deleter, grm_archive_testing::Cross("", output)});
}

// Members are destroyed in reverse order, so pronounce_ goes before the objects whose pointers
// Init gave it.
class PronounceGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    lexicon_.reset(pronounce_testing::LoadLexicon(
        phonology_, pronounce_testing::LexiconText()));
    ASSERT_NE(lexicon_, nullptr);
    generator_.reset(pronounce_testing::MakeGenerator(phonology_));
    ASSERT_NE(generator_, nullptr);
  }

  // An algorithm whose grammar has the rule (none when empty).
  void Make(const std::string& rule, const std::string& output,
            bool lexical_precedence = true) {
    const GrmManager* grammar = nullptr;
    if (!rule.empty()) {
      grm_archive_testing::GrammarArchive archive;
      archive.Add(rule, AnyTo(output));
      ASSERT_TRUE(archive.LoadInto(&grammar_));
      grammar = &grammar_;
    }
    ASSERT_TRUE(pronounce_.Init(&phonology_, lexicon_.get(), generator_.get(),
                                grammar, lexical_precedence, nullptr));
  }

  Phonology phonology_;
  std::unique_ptr<Lexicon> lexicon_;
  std::unique_ptr<PronunciationGenerator> generator_;
  GrmManager grammar_;
  PronounceGrm pronounce_;
};

TEST_F(PronounceGrmTest, WithoutGrammarPronouncesThroughRecords) {
  Make("", "");
  // The lexicon has no "sat", so its phonemes have to come from the generator.
  Utterance utterance = MakeUtterance({{"sil", "sil"},
                                       {"tan", "tan"},
                                       {"sat", "sat"},
                                       {"the", "the"},
                                       {"tan", "tan", "en-US.7"},
                                       {"sil", "sil"}});
  ASSERT_TRUE(pronounce_.Apply(&utterance, true));
  const LinguisticStructure& linguistic = utterance.linguistic();
  ASSERT_EQ(linguistic.words_size(), 6);
  EXPECT_EQ(WordPronunciation(utterance, 0), "sil");
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 2), "s a1 t");
  EXPECT_EQ(linguistic.words(2).id(), "sat");
  EXPECT_EQ(WordPronunciation(utterance, 3), "d i1");
  // The word asked for "default"; the variant is rewritten to name the pronunciation chosen, here
  // the entry's second.
  EXPECT_EQ(linguistic.words(3).variant(), "en-US.1");
  // A variant the entry lacks falls back to its first pronunciation.
  EXPECT_EQ(WordPronunciation(utterance, 4), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 5), "sil");

  // A repeated Apply has to succeed without changing a byte of the utterance.
  const std::string before = utterance.SerializeAsString();
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  EXPECT_EQ(utterance.SerializeAsString(), before);
}

TEST_F(PronounceGrmTest, ParserSplitsUnknownWordsIntoComponents) {
  // "lead|1" picks the two-syllable reading of "lead". The rule would give these components for
  // any word, so the plain "tan" and "dense" below show that they were kept from it.
  Make("PARSER_MARKUP",
       R"(component { id: "lead|1" } component { id: "tan" })");
  Utterance utterance =
      MakeUtterance({{"tan", "tan"}, {"", "leadtan"}, {"dense", "dense"}});
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  // Known words never reach the grammar.
  EXPECT_EQ(WordPronunciation(utterance, 0), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 2), "d e1 n s");
  // The components' pronunciations are joined.
  EXPECT_EQ(WordPronunciation(utterance, 1), "l a1 . d a0 . t a1 n");
  EXPECT_EQ(utterance.linguistic().words(1).id(), "leadtan");
}

// The part after "|" selects the pronunciation: the digit 1 is completed to "en-US.1", while "x2"
// or nothing yields the first pronunciation and is still kept as the word's variant. The word's id
// loses the suffix.
TEST_F(PronounceGrmTest, ComponentIdsNameLexiconPronunciations) {
  struct Case {
    std::string id;
    std::string pronunciation;
    std::string variant;
  } cases[] = {
      {"lead|1", "l a1 . d a0", "en-US.1"},
      {"lead|x2", "l e1 d", "x2"},
      {"lead|", "l e1 d", ""},
      {"lead", "l e1 d", "default"},
  };
  for (const Case& c : cases) {
    PronounceGrm pronounce;
    grm_archive_testing::GrammarArchive archive;
    archive.Add("PARSER_MARKUP", AnyTo("component { id: \"" + c.id + "\" }"));
    GrmManager grammar;
    ASSERT_TRUE(archive.LoadInto(&grammar));
    ASSERT_TRUE(pronounce.Init(&phonology_, lexicon_.get(), generator_.get(),
                               &grammar, true, nullptr));
    // Without an id, and with a spelling the lexicon lacks, the word goes to the grammar; its new
    // id comes from the component, not from "xyz".
    Utterance utterance = MakeUtterance({{"", "xyz"}});
    ASSERT_TRUE(pronounce.Apply(&utterance, false)) << c.id;
    EXPECT_EQ(WordPronunciation(utterance, 0), c.pronunciation) << c.id;
    EXPECT_EQ(utterance.linguistic().words(0).id(), "lead") << c.id;
    EXPECT_EQ(utterance.linguistic().words(0).variant(), c.variant) << c.id;
  }
}

TEST_F(PronounceGrmTest, WordsWithoutPhonemesMergeOrBecomeSilence) {
  Make("PARSER_MARKUP", R"(component { rule: "RIGHT" phonemes: "" })");
  Utterance utterance =
      MakeUtterance({{"sil", "sil"}, {"xx", "xx"}, {"tan", "tan"}});
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  const LinguisticStructure& linguistic = utterance.linguistic();
  // "xx" joins its right neighbour, so three words become two: the ids run together, the spellings
  // are joined by a blank, and only "tan" contributes phonemes.
  ASSERT_EQ(linguistic.words_size(), 2);
  EXPECT_EQ(linguistic.words(1).id(), "xxtan");
  EXPECT_EQ(linguistic.words(1).spelling(), "xx tan");
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
  EXPECT_EQ(linguistic.words(1).links().own_index(), 1);

  // "LEFT" next to a pause: no merge, the word stays as silence.
  PronounceGrm left;
  grm_archive_testing::GrammarArchive archive;
  archive.Add("PARSER_MARKUP", AnyTo(R"(word { component { rule: "LEFT" } })"));
  GrmManager grammar;
  ASSERT_TRUE(archive.LoadInto(&grammar));
  // Without lexical precedence the grammar parses the utterance as a whole, so its record wraps
  // the component in a "word".
  ASSERT_TRUE(left.Init(&phonology_, lexicon_.get(), nullptr, &grammar,
                        /*lexical_precedence=*/false, nullptr));
  Utterance kept = MakeUtterance({{"sil", "sil"}, {"", "xx"}});
  // The whole-utterance parse outputs one word for two: refused.
  EXPECT_FALSE(left.Apply(&kept, false));
  EXPECT_EQ(kept.linguistic().phonemes_size(), 0);
}

TEST_F(PronounceGrmTest, SilenceForUnmergedWordsWithoutPhonemes) {
  // The only word to the left is a pause, which is no partner for a merge, so both words stay and
  // "xx" is given the silence phoneme.
  Make("PARSER_MARKUP", R"(component { rule: "LEFT" phonemes: "" })");
  Utterance utterance = MakeUtterance({{"sil", "sil"}, {"", "xx"}});
  ASSERT_TRUE(pronounce_.Apply(&utterance, false));
  ASSERT_EQ(utterance.linguistic().words_size(), 2);
  EXPECT_EQ(WordPronunciation(utterance, 1), "sil");
}

// An empty record and one naming the phoneme "q9" both make Apply fail. "tan" could be pronounced
// by itself, yet the failure of its neighbour leaves the utterance without phonemes or syllables
// for either word.
TEST_F(PronounceGrmTest, BadRecordsLeaveTheUtteranceUnfilled) {
  for (const char* output : {"", R"(component { phonemes: "t q9" })"}) {
    PronounceGrm pronounce;
    grm_archive_testing::GrammarArchive archive;
    archive.Add("PARSER_MARKUP", AnyTo(output));
    GrmManager grammar;
    ASSERT_TRUE(archive.LoadInto(&grammar));
    ASSERT_TRUE(pronounce.Init(&phonology_, lexicon_.get(), generator_.get(),
                               &grammar, true, nullptr));
    Utterance utterance = MakeUtterance({{"tan", "tan"}, {"", "xx"}});
    EXPECT_FALSE(pronounce.Apply(&utterance, false)) << output;
    EXPECT_EQ(utterance.linguistic().phonemes_size(), 0) << output;
    EXPECT_EQ(utterance.linguistic().syllables_size(), 0) << output;
  }
}

TEST_F(PronounceGrmTest, RewriteWithoutGrammarFails) {
  Make("", "");
  PronWord input, output;
  EXPECT_FALSE(
      pronounce_.RewriteMessage("PARSER_MARKUP", input, &output, nullptr));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
