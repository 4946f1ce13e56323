/*
 * Runs variant selection on small utterances that a real Pronounce step has filled from a test
 * lexicon. Each test loads a model from text, builds an utterance, applies the selection and
 * compares variant ids, phonemes or serialized bytes. The cases cover which words count as
 * modelled, the feature strings, growing and shrinking a word, and the words that must stay as
 * they are.
 */
#include "zovoru/tts/engine/textnorm/select_variants/select_variants.h"

#include <google/protobuf/text_format.h>

#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;
using ::testing::ElementsAre;

// Holds the phonology, lexicon and both processing steps. InitModel must be called before Apply in
// a test, as SetUp prepares only the pronunciation side.
class SelectVariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phonology comes first because loading the lexicon uses it, and Pronounce takes pointers
    // to both.
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    lexicon_.reset(pronounce_testing::LoadLexicon(
        phonology_, pronounce_testing::LexiconText()));
    ASSERT_NE(lexicon_, nullptr);
    pronounce_.Init(&phonology_, lexicon_.get(), nullptr, nullptr);
  }

  // The words, pronounced by the lexicon.
  Utterance Pronounced(const std::vector<pronounce_testing::WordSpec>& words) {
    Utterance utterance = MakeUtterance(words);
    EXPECT_TRUE(pronounce_.Apply(&utterance, false));
    return utterance;
  }

  // A failed assertion here leaves only this helper, not the calling test, but still marks the
  // test as failed.
  void InitModel(const std::string& text) {
    ClassificationModel model;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &model));
    ASSERT_TRUE(select_.Init(lexicon_.get(), model));
  }

  // Members are destroyed in reverse order, so the phonology and lexicon outlive the steps that
  // were given pointers to them.
  Phonology phonology_;
  std::unique_ptr<Lexicon> lexicon_;
  Pronounce pronounce_;
  SelectVariants select_;
};

// The empty id comes from "wordid:", whose second piece is empty. The four-piece name and
// "phrase_final:1" add no id, and the set returns the rest in sorted order.
TEST_F(SelectVariantsTest, ModelledWordIds) {
  InitModel(R"(feature { name: "wordid:lead" weight: 1 }
               feature { name: "tan:prev_spelling:x" weight: 1 }
               feature { name: "wordid:" }
               feature { name: "a:b:c:d" }
               feature { name: "phrase_final:1" })");
  EXPECT_THAT(select_.modelled_word_ids(), ElementsAre("", "lead", "tan"));
}

// The next word has id "tan" but spelling "ten", which shows that next_spelling reads the spelling
// and not the id. With five words, indices 0 and 4 lack a neighbour and give no features.
TEST_F(SelectVariantsTest, ExtractsNineFeatures) {
  InitModel("");
  Utterance utterance = Pronounced({{"sil", ""},
                                    {"tan", "tan"},
                                    {"lead", "lead"},
                                    {"tan", "ten"},
                                    {"sil", ""}});
  LinguisticStructureHelper view(&utterance);
  EXPECT_THAT(
      select_.ExtractFeatures(view, 2),
      ElementsAre("phrase_initial:0", "phrase_final:0", "prev_phoneme:n",
                  "next_phoneme:t", "lexical_syntax:UNSPECIFIED", "wordid:lead",
                  "prev_spelling:tan", "next_spelling:ten", "next_tone:1"));
  EXPECT_TRUE(select_.ExtractFeatures(view, 0).empty());
  EXPECT_TRUE(select_.ExtractFeatures(view, 4).empty());
}

// The first pass scores 0.5 for reading 0 and 2 for reading 1, so "lead" grows to two syllables.
// After the previous word's spelling changes, only 0.5 against 0 remains and reading 0 returns.
TEST_F(SelectVariantsTest, ModelChoosesAndRewritesThePronunciation) {
  // Context "after tan" favours the two-syllable reading.
  InitModel(R"(feature { name: "lead:prev_spelling:tan" weight: 0 weight: 2 }
               feature { name: "phrase_final:0" weight: 0.5 weight: 0 })");
  Utterance utterance = Pronounced({{"sil", ""},
                                    {"tan", "tan"},
                                    {"lead", "lead"},
                                    {"tan", "tan"},
                                    {"sil", ""}});
  ASSERT_TRUE(select_.Apply(&utterance, true));
  EXPECT_EQ(utterance.linguistic().words(2).variant(), "en-US.1");
  EXPECT_EQ(WordPronunciation(utterance, 2), "l a1 . d a0");
  // The words after the rewritten one must still link to their own phonemes once a syllable has
  // been inserted before them.
  EXPECT_EQ(WordPronunciation(utterance, 3), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 4), "sil");

  // Without the context the first reading wins again: the surplus syllable
  // goes.
  utterance.mutable_linguistic()->mutable_words(1)->set_spelling("ten");
  ASSERT_TRUE(select_.Apply(&utterance, false));
  EXPECT_EQ(utterance.linguistic().words(2).variant(), "en-US.0");
  EXPECT_EQ(WordPronunciation(utterance, 2), "l e1 d");
  EXPECT_EQ(WordPronunciation(utterance, 3), "t a1 n");
  // One syllable for each of the five words, so the inserted one has left the stream as well as
  // the word.
  EXPECT_EQ(utterance.linguistic().syllables_size(), 5);
}

// The weights 0 and 1 would give each "lead" the two-syllable reading. Word 1 is held back by its
// forced variant and word 2 by its function syntax, so only word 3 changes.
TEST_F(SelectVariantsTest, SkippedWords) {
  InitModel(R"(feature { name: "wordid:lead" weight: 0 weight: 1 })");
  Utterance utterance = Pronounced({{"sil", ""},
                                    {"lead", "lead"},
                                    {"lead", "lead"},
                                    {"lead", "lead"},
                                    {"sil", ""}});
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  linguistic->mutable_words(1)->set_variant_forced(true);
  linguistic->mutable_words(2)->set_lexical_syntax(
      LexiconProto::Entry::FUNCTION_NR);
  ASSERT_TRUE(select_.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 1), "l e1 d");
  EXPECT_EQ(WordPronunciation(utterance, 2), "l e1 d");
  EXPECT_EQ(WordPronunciation(utterance, 3), "l a1 . d a0");
}

// The model is empty, so the change from variant 1 to variant 0 can come only from the three-word
// rule.
TEST_F(SelectVariantsTest, ThreeWordsWithAFunctionWordInTheMiddle) {
  InitModel("");
  Utterance utterance = Pronounced({{"sil", ""}, {"the", "the"}, {"sil", ""}});
  ASSERT_EQ(utterance.linguistic().words(1).variant(), "en-US.1");
  // Copied before Apply, so that the forced case below starts from the same variant 1.
  Utterance forced = utterance;
  ASSERT_TRUE(select_.Apply(&utterance, false));
  EXPECT_EQ(utterance.linguistic().words(1).variant(), "en-US.0");
  EXPECT_EQ(WordPronunciation(utterance, 1), "d e0");

  // A forced variant stays.
  forced.mutable_linguistic()->mutable_words(1)->set_variant_forced(true);
  const std::string before = forced.SerializeAsString();
  ASSERT_TRUE(select_.Apply(&forced, false));
  EXPECT_EQ(forced.SerializeAsString(), before);

  // One or two words: nothing happens.
  Utterance two = Pronounced({{"the", "the"}, {"sil", ""}});
  const std::string two_before = two.linguistic().SerializeAsString();
  ASSERT_TRUE(select_.Apply(&two, true));
  // Diagnostics are enabled in this call, so only the linguistic part is compared and not the
  // whole utterance.
  EXPECT_EQ(two.linguistic().SerializeAsString(), two_before);
  EXPECT_EQ(two.linguistic().words(0).variant(), "en-US.1");
}

// The weights favour the second reading of "lead", so an unchanged word shows that the link check
// stopped the rewrite.
TEST_F(SelectVariantsTest, BrokenLinksLeaveTheWordAlone) {
  InitModel(R"(feature { name: "wordid:lead" weight: 0 weight: 1 })");
  Utterance utterance =
      Pronounced({{"sil", ""}, {"lead", "lead"}, {"tan", "tan"}, {"sil", ""}});
  // Child 77 lies beyond the syllable stream, so the word's own range fails before any syllable is
  // looked at.
  utterance.mutable_linguistic()
      ->mutable_words(1)
      ->mutable_links()
      ->set_last_child(77);
  const std::string before = utterance.SerializeAsString();
  ASSERT_TRUE(select_.Apply(&utterance, false));
  EXPECT_EQ(utterance.SerializeAsString(), before);

  // A syllable whose phonemes lie outside the stream.
  Utterance bad_syllable =
      Pronounced({{"sil", ""}, {"lead", "lead"}, {"tan", "tan"}, {"sil", ""}});
  // Syllable 1 belongs to "lead". The word's range is valid here, and the check fails one level
  // lower, on the syllable's phoneme range.
  bad_syllable.mutable_linguistic()
      ->mutable_syllables(1)
      ->mutable_links()
      ->set_first_child(-5);
  ASSERT_TRUE(select_.Apply(&bad_syllable, false));
  EXPECT_EQ(bad_syllable.linguistic().words(1).variant(), "default");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
