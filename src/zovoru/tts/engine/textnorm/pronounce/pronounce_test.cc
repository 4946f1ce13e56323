/*
 * Tests the step that writes syllables and phonemes under the words of an utterance.
 * Pronunciations come from the user entries in the utterance's sentence, the standard lexicon,
 * cross-lingual lexicons or the generator, and the tests pass null for a source to see what the
 * remaining ones do. Words that cannot be spoken are taken out by Apply, or beforehand by
 * LeaveOutWords with the indices that Apply reported. Because Apply edits the utterance in place
 * and does nothing to one already pronounced, comparisons work on copies taken before the first
 * call.
 */
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {
namespace {

using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;
using ::testing::HasSubstr;

// Holds the sources shared by the tests; the Pronounce objects are made in the tests, since the
// arguments of Init differ. The phonology is declared first and so outlives the lexicon and
// generator built over it.
class PronounceTest : public ::testing::Test {
 protected:
  // The phonology has to be initialized first, because both the lexicon and the generator are
  // built from it.
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    lexicon_.reset(pronounce_testing::LoadLexicon(
        phonology_, pronounce_testing::LexiconText()));
    ASSERT_NE(lexicon_, nullptr);
    generator_.reset(pronounce_testing::MakeGenerator(phonology_));
    ASSERT_NE(generator_, nullptr);
  }

  Phonology phonology_;
  std::unique_ptr<Lexicon> lexicon_;
  std::unique_ptr<PronunciationGenerator> generator_;
};

TEST_F(PronounceTest, LexiconGeneratorAndSilence) {
  Pronounce pronounce;
  ASSERT_TRUE(
      pronounce.Init(&phonology_, lexicon_.get(), generator_.get(), nullptr));
  // The words cover the sources in turn: a pause, an id the lexicon knows, an id it lacks, and a
  // spelling without an id.
  Utterance utterance = MakeUtterance(
      {{"sil", ""}, {"tan", "tan"}, {"sat", "sat"}, {"", "tan"}, {"sil", ""}});
  ASSERT_TRUE(pronounce.Apply(&utterance, /*diagnostics=*/true));
  const LinguisticStructure& linguistic = utterance.linguistic();
  EXPECT_EQ(WordPronunciation(utterance, 0), "sil");
  // Silence has a syllable of its own, index 0 here, but that syllable carries no stress.
  EXPECT_EQ(linguistic.syllables(0).stress(), UNSPECIFIED_STRESS);
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
  // Unknown to the lexicon: the generator's pronunciation and the spelling
  // as id, "_exl" added when the lexicon has the spelling as a word id.
  EXPECT_EQ(WordPronunciation(utterance, 2), "s a1 t");
  EXPECT_EQ(linguistic.words(2).id(), "sat");
  EXPECT_EQ(WordPronunciation(utterance, 3), "t a1 n");
  EXPECT_EQ(linguistic.words(3).id(), "tan_exl");
  // Links: syllables under their words, phonemes under their syllables,
  // the vowel flagged.
  const Syllable& syllable =
      linguistic.syllables(linguistic.words(1).links().first_child());
  EXPECT_EQ(syllable.links().parent(), 1);
  // In "t a1 n" the vowel is the second phoneme, one after the first child.
  EXPECT_TRUE(linguistic.phonemes(syllable.links().first_child() + 1).vowel());
  // For a consonant the flag is left unset, not set to false, which keeps the field out of the
  // serialized utterance.
  EXPECT_FALSE(linguistic.phonemes(syllable.links().first_child()).has_vowel());
  EXPECT_EQ(linguistic.phonemes(syllable.links().last_child()).links().parent(),
            syllable.links().own_index());
  // Traces went to the diagnostics.
  EXPECT_THAT(utterance.DebugString(), HasSubstr("in standard lexicon"));
  EXPECT_THAT(utterance.DebugString(), HasSubstr("via G2P for  word"));

  // An utterance is pronounced once.
  const std::string before = utterance.SerializeAsString();
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(utterance.SerializeAsString(), before);
}

// Words the generator reads nothing of are taken out, their tokens left
// without words; a pause that such a word separated from another joins it,
// with the longer length. One record names the words.
TEST_F(PronounceTest, WordsTheGeneratorCannotReadAreTakenOut) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), generator_.get(), nullptr);
  // Of these nine words, 2 and 5 cannot be read. Taking out 5 brings the pauses 4 and 6 together,
  // and they become one, so 9 - 2 - 1 = 6 words remain.
  Utterance utterance = MakeUtterance({{"sil", ""},
                                       {"tan", "tan"},
                                       {"", "\xE2\x98\x83"},
                                       {"", "sat"},
                                       {"sil", ""},
                                       {"", "\xE2\x98\x85"},
                                       {"sil", ""},
                                       {"tan", "tan"},
                                       {"sil", ""}});
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  // The lengths differ, and the longer one belongs to the later pause, so the check below tells
  // the maximum from simply keeping the first pause's length.
  linguistic->mutable_words(4)->set_pause_length(0.2f);
  linguistic->mutable_words(6)->set_pause_length(0.5f);
  // The records go to stderr. Googletest allows one capture at a time, so each has to be fetched
  // before the next begins.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  const std::string log = testing::internal::GetCapturedStderr();
  // One line break means one record for both words, not one record per word.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_THAT(log, HasSubstr("No pronunciation for 2 words; left unspoken: "
                             "[\xE2\x98\x83] [\xE2\x98\x85]"));
  ASSERT_EQ(linguistic->words_size(), 6);
  std::vector<std::string> words;
  for (int i = 0; i < linguistic->words_size(); ++i) {
    words.push_back(WordPronunciation(utterance, i));
    // Words behind a removed one move up, and own_index has to follow their new positions.
    EXPECT_EQ(linguistic->words(i).links().own_index(), i);
  }
  EXPECT_THAT(words, testing::ElementsAre("sil", "t a1 n", "s a1 t", "sil",
                                          "t a1 n", "sil"));
  // Word 3 is the joined pause, with the larger of 0.2 and 0.5.
  EXPECT_FLOAT_EQ(linguistic->words(3).pause_length(), 0.5f);
  // Tokens 2, 5 and 6 have no word any more; the others keep theirs.
  for (const int t : {2, 5, 6}) {
    EXPECT_FALSE(linguistic->tokens(t).links().has_first_child()) << t;
  }
  // Tokens keep their positions while words move up: the word of token 3 is now word 2, and that
  // of token 7 is word 4, which points back to token 7.
  EXPECT_EQ(linguistic->tokens(3).links().first_child(), 2);
  EXPECT_EQ(linguistic->tokens(7).links().first_child(), 4);
  EXPECT_EQ(linguistic->words(4).links().parent(), 7);

  // A dozen such words: the record names ten.
  std::vector<pronounce_testing::WordSpec> many = {{"sil", ""}};
  // The toy generator reads no digits, so the spellings "0" to "11" are all left out; "10" and
  // "11" are the two that the record only counts.
  for (int i = 0; i < 12; ++i) many.push_back({"", std::to_string(i)});
  many.push_back({"sil", ""});
  Utterance digits = MakeUtterance(many);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pronounce.Apply(&digits, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("No pronunciation for 12 words; left unspoken: [0] "
                        "[1] [2] [3] [4] [5] [6] [7] [8] [9] and 2 more\n"));
  // The opening and closing pauses both stay, although no word is left between them.
  EXPECT_EQ(digits.linguistic().words_size(), 2);
}

// The words that Apply leaves unspoken, taken out of the utterance as it
// came with LeaveOutWords (with the tokens they leave without words), leave
// what Apply makes of the rest as it was: the same words, pronunciations
// and joined pauses, and nothing more to leave out.
TEST_F(PronounceTest, WordsLeftOutBeforehandLeaveTheSamePronunciation) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), generator_.get(), nullptr);
  Utterance raw = MakeUtterance({{"sil", ""},
                                 {"tan", "tan"},
                                 {"", "\xE2\x98\x83"},
                                 {"", "sat"},
                                 {"sil", ""},
                                 {"", "\xE2\x98\x85"},
                                 {"sil", ""},
                                 {"", "\xE2\x98\x85"},
                                 {"tan", "tan"},
                                 {"sil", ""}});
  raw.mutable_linguistic()->mutable_words(4)->set_pause_length(0.2f);
  raw.mutable_linguistic()->mutable_words(6)->set_pause_length(0.5f);
  // Apply changes the utterance, so raw is kept as it came: the reported indices refer to the
  // words before anything was taken out.
  Utterance whole = raw;
  Pronounce::UnspokenWords unspoken;
  std::vector<int> left_out;
  ASSERT_TRUE(pronounce.Apply(&whole, false, &unspoken, &left_out));
  // The pause at 6 is joined to the one at 4 but is not listed, since the list holds just the
  // words without a pronunciation.
  EXPECT_EQ(left_out, std::vector<int>({2, 5, 7}));
  EXPECT_EQ(unspoken.count, 3u);

  Utterance compact = raw;
  // A static call that needs neither lexicon nor generator; it works from the indices alone and
  // joins the pauses itself.
  ASSERT_TRUE(Pronounce::LeaveOutWords(left_out, &compact));
  // The tokens of the words left out are gone; that of the pause joined
  // to the one before it stays, without a word.
  ASSERT_EQ(compact.linguistic().tokens_size(), 7);
  EXPECT_EQ(compact.linguistic().words_size(), 6);
  EXPECT_TRUE(LinguisticStructureHelper(compact).CheckIntegrity());
  Pronounce::UnspokenWords none;
  std::vector<int> again;
  // The second pass has to find nothing more to drop, otherwise the first list was incomplete.
  ASSERT_TRUE(pronounce.Apply(&compact, false, &none, &again));
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(none.count, 0u);
  ASSERT_EQ(compact.linguistic().words_size(), whole.linguistic().words_size());
  for (int i = 0; i < whole.linguistic().words_size(); ++i) {
    EXPECT_EQ(WordPronunciation(compact, i), WordPronunciation(whole, i)) << i;
    // Compared exactly, not within a tolerance: both routes have to pick the same one of the two
    // given lengths.
    EXPECT_EQ(compact.linguistic().words(i).pause_length(),
              whole.linguistic().words(i).pause_length())
        << i;
  }
  EXPECT_EQ(compact.linguistic().phonemes_size(),
            whole.linguistic().phonemes_size());

  // An index outside the words: refused, with a record.
  Utterance bad = raw;
  testing::internal::CaptureStderr();
  // raw has ten words, so 9 is the last valid index and 10 the first one outside. The valid 2
  // beside it does not save the call.
  EXPECT_FALSE(Pronounce::LeaveOutWords({2, 10}, &bad));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("No word at index 10 to leave out"));
}

// A word of nothing but U+FFFD (bytes that were not UTF-8, reported where
// the text was read) is taken out without being named; a word that holds
// anything else beside it is named.
TEST_F(PronounceTest, WordsOfReplacementCharactersAreNotNamed) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), generator_.get(), nullptr);
  const std::string r = "\xEF\xBF\xBD";
  // The count in a record covers only the words it names: in the third case two words are taken
  // out, yet the record speaks of 1 word.
  const struct {
    const char* name;
    std::vector<std::string> spellings;  // between "tan" and a pause
    const char* record;                  // "" for none
  } kCases[] = {
      {"one", {r}, ""},
      {"two words, three characters", {r + r, r}, ""},
      {"beside a symbol",
       {r, "\xE2\x98\x83"},
       "No pronunciation for 1 word; left unspoken: [\xE2\x98\x83]\n"},
      {"inside a symbol's word",
       {r + "\xE2\x98\x83"},
       "No pronunciation for 1 word; left unspoken: "
       "[\xEF\xBF\xBD\xE2\x98\x83]\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The readable "tan" stands between the opening pause and the odd words, so each case has to
    // end up as pause, "tan", pause.
    std::vector<pronounce_testing::WordSpec> specs = {{"sil", ""},
                                                      {"tan", "tan"}};
    for (const std::string& spelling : c.spellings)
      specs.push_back({"", spelling});
    specs.push_back({"sil", ""});
    Utterance utterance = MakeUtterance(specs);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(pronounce.Apply(&utterance, false));
    const std::string log = testing::internal::GetCapturedStderr();
    // No record at all is expected here, so the log has to be entirely empty, not merely lack the
    // usual text.
    if (c.record[0] == '\0') {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_THAT(log, HasSubstr(c.record));
    }
    // Every such word is gone all the same.
    ASSERT_EQ(utterance.linguistic().words_size(), 3);
    EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
  }
}

// With a null generator an unknown word is not taken out, as an unreadable one is when there is a
// generator; it stays in place, keeps its id and is spoken as silence.
TEST_F(PronounceTest, WithoutGeneratorUnknownWordsAreSilent) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), nullptr, nullptr);
  Utterance utterance = MakeUtterance({{"sat", "sat"}});
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 0), "sil");
  EXPECT_EQ(utterance.linguistic().words(0).id(), "sat");
}

// The lexicon text defines only "tan" and there is no generator, so the pronunciation of the pause
// can come from neither.
TEST_F(PronounceTest, LexiconWithoutSilenceGetsABuiltInOne) {
  std::unique_ptr<Lexicon> without_sil(
      pronounce_testing::LoadLexicon(phonology_, R"(header: "CombinedLexicon"
legal_vowels: "a1 a0"
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
)"));
  ASSERT_NE(without_sil, nullptr);
  Pronounce pronounce;
  pronounce.Init(&phonology_, without_sil.get(), nullptr, nullptr);
  Utterance utterance = MakeUtterance({{"sil", ""}, {"tan", "tan"}});
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 0), "sil");
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
}

TEST_F(PronounceTest, UserLexiconComesFirst) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), generator_.get(), nullptr);
  Utterance utterance = MakeUtterance({{"tan", "tan"}, {"", "nat"}});
  // User entries travel in the utterance's sentence, so they have to be filled in before Apply.
  // "tan" competes with the standard entry "t a1 n", and "nat" is spelled by two user entries, the
  // first of which lists it twice.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(entry { id: "tan" c: "" p { id: "en-US.0" v: "d a1 n" } s { id: "en.0" v: "tan" } }
         entry { id: "nat_user" c: "" p { id: "en-US.0" v: "n e1" } s { id: "en.0" v: "nat" }
                 s { id: "en.1" v: "nat" } }
         entry { id: "nat_later" c: "" p { id: "en-US.0" v: "n i1" } s { id: "en.0" v: "nat" } })",
      utterance.mutable_sentence()));
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 0), "d a1 n");
  // The first entry with the spelling wins, "n e1" over "n i1", and the repeated spelling does no
  // harm.
  EXPECT_EQ(WordPronunciation(utterance, 1), "n e1");
}

TEST_F(PronounceTest, FunctionWordVariants) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), nullptr, nullptr);
  Utterance utterance = MakeUtterance({{"the", "the"}, {"the", "the"}});
  // Both words are "the", but only this one insists on its variant, so the pair shows the
  // automatic choice, en-US.1, beside a forced en-US.0.
  Word* forced = utterance.mutable_linguistic()->mutable_words(1);
  forced->set_variant("en-US.0");
  forced->set_variant_forced(true);
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(utterance.linguistic().words(0).variant(), "en-US.1");
  EXPECT_EQ(WordPronunciation(utterance, 0), "d i1");
  // The entry's syntax class is copied to the word together with the pronunciation.
  EXPECT_EQ(utterance.linguistic().words(0).lexical_syntax(),
            LexiconProto::Entry::FUNCTION_AR);
  EXPECT_EQ(WordPronunciation(utterance, 1), "d e0");
}

// A word whose entry lacks the variant it asks for is left out (after its
// ERROR record); the words around it are pronounced.
TEST_F(PronounceTest, MissingVariantLeavesOutTheWord) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), nullptr, nullptr);
  // The entry "tan" has just en-US.0. PronounceGrm falls back to the first pronunciation in this
  // situation, whereas here the word is dropped.
  Utterance utterance = MakeUtterance(
      {{"tan", "tan"}, {"tan", "tan", "en-US.7"}, {"dense", "dense"}});
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      ::testing::HasSubstr("Requested variant en-US.7 not found in word tan"));
  ASSERT_EQ(utterance.linguistic().words_size(), 2);
  EXPECT_EQ(WordPronunciation(utterance, 0), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 1), "d e1 n s");
  // Removing the middle word shifts the last one, so the links between tokens, words, syllables
  // and phonemes have to be consistent again.
  EXPECT_TRUE(LinguisticStructureHelper(utterance).CheckIntegrity());
}

TEST_F(PronounceTest, BadLinksAreReportedNotFollowed) {
  Pronounce pronounce;
  pronounce.Init(&phonology_, lexicon_.get(), nullptr, nullptr);
  Utterance utterance = MakeUtterance({{"tan", "tan"}, {"tan", "tan"}});
  // The utterance has two tokens, so parent 99 points past the end. The words carry ids the
  // lexicon knows, so they can be pronounced without their tokens.
  utterance.mutable_linguistic()->mutable_words(0)->mutable_links()->set_parent(
      99);
  utterance.mutable_linguistic()
      ->mutable_tokens(1)
      ->mutable_links()
      ->set_parent(5);  // the sentence has no say element
  ASSERT_TRUE(pronounce.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 0), "t a1 n");
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
}

TEST_F(PronounceTest, CrossLingualLexicons) {
  LexiconProto french_words;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(header: "CombinedLexicon" legal_vowels: "a1 e1 i1"
         w { id: "tan_fr" c: "" p { id: "fr-FR.0" v: "t e1 n" }
             s { id: "fr.0" v: "tan" } }
         w { id: "net_fr" c: "" p { id: "fr-FR.0" v: "n i1 t" }
             s { id: "fr.0" v: "net" } })",
      &french_words));
  std::unique_ptr<FlexibleLexicon> french(new FlexibleLexicon);
  ASSERT_TRUE(french->InitFromProto(french_words));
  MultiLexicon cross_lingual;
  // The multi-lexicon takes over the French lexicon, and french is null after the move.
  cross_lingual.AddLexicon(std::move(french));
  Pronounce pronounce;
  // No generator is given, so a word that no lexicon covers shows up as silence instead of a
  // guessed pronunciation.
  pronounce.Init(&phonology_, lexicon_.get(), nullptr, &cross_lingual);

  // Words of one say element with French hints; the last word names a say
  // element the sentence lacks.
  const auto make = [](bool override_lexicon) {
    Utterance utterance =
        MakeUtterance({{"tan", "tan"}, {"", "tan"}, {"", "net"}, {"", "net"}});
    CrossLingual* hints =
        utterance.mutable_sentence()->add_say()->mutable_cross_lingual();
    hints->add_foreign_language_hint("fr");
    hints->set_foreign_language_override(override_lexicon);
    LinguisticStructure* linguistic = utterance.mutable_linguistic();
    // Tokens 0 to 2 hang under say element 0, the only one. Token 3 below points to element 3 and
    // so gets no hints.
    for (int i = 0; i < 3; ++i) {
      linguistic->mutable_tokens(i)->mutable_links()->set_parent(0);
    }
    linguistic->mutable_tokens(3)->mutable_links()->set_parent(3);
    return utterance;
  };
  Utterance forced = make(true);
  ASSERT_TRUE(pronounce.Apply(&forced, false));
  // The override puts French ahead of the standard lexicon even for a word with a standard id. The
  // French entry is found by the spelling "tan", as its own id is "tan_fr".
  EXPECT_EQ(WordPronunciation(forced, 0), "t e1 n");
  // The word had no id and takes its spelling, with "_cl" added because the standard lexicon
  // already uses "tan" as an id; "net" is free there and stays plain.
  EXPECT_EQ(forced.linguistic().words(1).id(), "tan_cl");
  EXPECT_EQ(WordPronunciation(forced, 2), "n i1 t");
  EXPECT_EQ(forced.linguistic().words(2).id(), "net");
  // "net" is not in the standard lexicon, and without a valid say element the French one is not
  // consulted.
  EXPECT_EQ(WordPronunciation(forced, 3), "sil");

  Utterance hinted = make(false);
  ASSERT_TRUE(pronounce.Apply(&hinted, false));
  // Without the override the id decides: word 0 has one and keeps its standard pronunciation,
  // while word 1, spelled the same but without an id, takes the French one.
  EXPECT_EQ(WordPronunciation(hinted, 0), "t a1 n");
  EXPECT_EQ(WordPronunciation(hinted, 1), "t e1 n");

  // A detected language needs no hints.
  Utterance detected = MakeUtterance({{"", "net"}});
  // The cross-lingual message is present but empty, so the language can only come from the word.
  detected.mutable_sentence()->add_say()->mutable_cross_lingual();
  detected.mutable_linguistic()->mutable_tokens(0)->mutable_links()->set_parent(
      0);
  detected.mutable_linguistic()->mutable_words(0)->set_detected_language("fr");
  ASSERT_TRUE(pronounce.Apply(&detected, false));
  EXPECT_EQ(WordPronunciation(detected, 0), "n i1 t");
}

TEST_F(PronounceTest, StressesOutsideTheEnumerationAreLeftUnset) {
  Utterance utterance = MakeUtterance({{"tan", "tan"}});
  LexicalPronunciation pronunciation;
  LexicalSyllable* syllable = pronunciation.add_syllable();
  syllable->set_vowel("a");
  // 42 is no value of the stress enumeration. The syllable is still added and the call succeeds,
  // only without a stress.
  syllable->set_stress(42);
  ASSERT_TRUE(Pronounce::AddSyllablesAndPhonemes(
      &utterance, pronunciation,
      utterance.mutable_linguistic()->mutable_words(0)));
  EXPECT_EQ(utterance.linguistic().syllables(0).stress(), UNSPECIFIED_STRESS);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
