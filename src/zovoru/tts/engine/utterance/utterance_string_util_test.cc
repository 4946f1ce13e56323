/*
 * Tests the flat text forms on small utterances built from a phoneme notation, in which "|"
 * separates words and "." syllables. Each test builds its data once and then changes it between
 * checks, so the order of the steps matters: later expectations rely on earlier edits. The failure
 * cases also check the error log and that the output string survives.
 */
#include "zovoru/tts/engine/utterance/utterance_string_util.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::BuildUtterance;

TEST(UtteranceStringUtilTest, DomainTests) {
  Utterance utterance;
  // No decision and a negative decision both count as out of domain; only an explicit true does
  // not.
  EXPECT_TRUE(IsOutOfDomain(utterance));
  utterance.mutable_statistical_concatenative_data()->set_in_domain(false);
  EXPECT_TRUE(IsOutOfDomain(utterance));
  utterance.mutable_statistical_concatenative_data()->set_in_domain(true);
  EXPECT_FALSE(IsOutOfDomain(utterance));
}

TEST(UtteranceStringUtilTest, SyllabifiedPhonemes) {
  Utterance utterance;
  BuildUtterance("sil | k a1 . t o0 | s i n | sil", &utterance);
  // A reference into the utterance, so the edits made below through mutable_linguistic() show up
  // in it.
  const LinguisticStructure& s = utterance.linguistic();
  EXPECT_EQ(GetSyllabifiedPhonemes(utterance, s.words(1)), "k a1 . t o0");
  EXPECT_EQ(GetSyllabifiedPhonemes(utterance),
            "sil . k a1 . t o0 . s i n . sil");
  // A vowel of a syllable without stress gets no digit.
  utterance.mutable_linguistic()->mutable_phonemes(6)->set_vowel(true);
  // Phonemes are numbered across the utterance: sil 0, k 1, a 2, t 3, o 4, s 5, i 6, n 7, sil 8.
  // Number 6 is therefore the "i" of syllable 3.
  EXPECT_EQ(GetSyllablePhonemes(utterance, s.syllables(3)), "s i n");
  // In turn: a reversed range, an end one past the last syllable (4), a negative start, and a
  // range that is both negative and reversed.
  const struct {
    int first, last;
  } empty[] = {{2, 1}, {0, 5}, {-3, 1}, {-3, -4}};
  for (const auto& range : empty) {
    EXPECT_EQ(GetSyllabifiedPhonemes(utterance, range.first, range.last), "")
        << range.first << " " << range.last;
  }
  // Phoneme links outside the phonemes are left out.
  utterance.mutable_linguistic()
      ->mutable_syllables(3)
      ->mutable_links()
      ->set_last_child(40);
  // The syllable now spans phonemes 5 to 40; reading stops at 8, the last one, which takes in the
  // closing "sil".
  EXPECT_EQ(GetSyllablePhonemes(utterance, s.syllables(3)), "s i n sil");

  EXPECT_EQ(GetWordIdString(utterance), "sil w1 w2 sil");
  EXPECT_EQ(GetWordIds(utterance).size(), 4u);
}

// Walks through the sources of a word's text by adding them one at a time, from the weakest (id)
// to the strongest (token name).
TEST(UtteranceStringUtilTest, WordTexts) {
  Word word;
  word.set_id("the_det");
  Token token;
  EXPECT_EQ(GetWordText(word, token, false), "the");
  token.set_name("The");
  EXPECT_EQ(GetWordText(word, token, false), "The");
  EXPECT_EQ(GetWordText(word, token, true), "the");
  word.set_spelling("thee");
  EXPECT_EQ(GetWordText(word, token, true), "thee");
  word.set_id("sil");
  // The pause id overrides the name "The" and the spelling "thee", both still set.
  EXPECT_EQ(GetWordText(word, token, false), "");

  Utterance utterance;
  BuildUtterance("sil | a1 | o1 | i1 | sil", &utterance);
  // The three inner words take different paths: word 1 uses its token's name, word 2 its own id
  // cut to "two", and word 3 the punctuation token's name. The outer pauses add nothing.
  LinguisticStructure* s = utterance.mutable_linguistic();
  s->mutable_tokens(1)->set_name("Hi");
  s->mutable_tokens(2)->set_type(Token::SEMIOTIC_CLASS);
  s->mutable_words(2)->set_id("two_num");
  s->mutable_tokens(3)->set_type(Token::PUNCT);
  s->mutable_tokens(3)->set_name("!");
  EXPECT_EQ(GetWordsText(utterance), "Hi two !");
  EXPECT_EQ(GetWordsText(utterance, false), "Hitwo!");
  // A word without a token contributes nothing.
  s->mutable_words(1)->mutable_links()->clear_parent();
  EXPECT_EQ(GetWordsText(utterance), "two !");
}

TEST(UtteranceStringUtilTest, SentenceText) {
  FlexibleLexicon lexicon;
  LexicalWord cat;
  cat.set_id("cat_noun");
  cat.set_spelling("cat_noun.0", "cat");
  lexicon.AddWord(cat);

  Utterance utterance;
  // The old content shows that a successful call replaces the string even when the sentence is
  // empty.
  std::string text = "old";
  EXPECT_TRUE(GetSentenceText(utterance, lexicon, &text));
  EXPECT_EQ(text, "");
  utterance.mutable_sentence()->add_say()->set_text("a big");
  Say* say = utterance.mutable_sentence()->add_say();
  say->add_word_sequence()->set_id("cat_noun");
  MarkupWord* named = say->add_word_sequence();
  // The lexicon has no "x", so success here proves that the token name is used without a lookup.
  named->set_id("x");
  named->set_token_name("sat");
  EXPECT_TRUE(GetSentenceText(utterance, lexicon, &text));
  EXPECT_EQ(text, "a big cat sat");

  say->add_word_sequence()->set_id("dog_noun");
  // The capture spans both failing calls, and both messages are looked for in the one log.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetSentenceText(utterance, lexicon, &text));
  utterance.mutable_sentence()->add_say();
  // Moves the empty say element ahead of the one with "dog_noun"; otherwise the unknown word would
  // fail first again and the second message would not appear.
  utterance.mutable_sentence()->mutable_say()->SwapElements(1, 2);
  EXPECT_FALSE(GetSentenceText(utterance, lexicon, &text));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Could not find word id in lexicon: dog_noun"));
  EXPECT_THAT(log, HasSubstr("Could not find text or word_sequence fields"));
  // Still the result of the last successful call, although the first failing call had already
  // collected all of these parts.
  EXPECT_EQ(text, "a big cat sat");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
