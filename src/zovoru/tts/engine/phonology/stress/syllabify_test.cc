#include "zovoru/tts/engine/phonology/stress/syllabify.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;

// Single consonants are legal onsets and codas; "t r" is an onset, "s t r"
// only with `with_str`; "k s" is no coda.
std::string Definitions(bool with_str) {
  std::string text = R"(
language: "en" region: "US" legalizing_vowel: "a"
wordid_definition: ".*" spelling_definition: ".*"
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "t" } phoneme_def { name: "s" } phoneme_def { name: "r" }
phoneme_def { name: "k" } phoneme_def { name: "n" }
onset { group: "t s r k n" } onset { group: "t" group: "r" }
coda { group: "t s r k n" }
stress_def { stress: 1 vowels: "a e" } stress_def { stress: 2 vowels: "a e" }
)";
  if (with_str) text += R"(onset { group: "s" group: "t" group: "r" })";
  return text;
}

class SyllabifyTest : public ::testing::Test {
 protected:
  void Init(bool with_str) {
    ASSERT_TRUE(syllabify_.InitFromTextProto(Definitions(with_str)));
  }
  // The syllables' text forms, and the result in *ok.
  std::vector<std::string> Run(const std::vector<std::string>& phonemes,
                               bool* ok) {
    LexicalPronunciation pronunciation(syllabify_.shared_legal_vowels());
    *ok = syllabify_.SyllabifyPhonemes(phonemes, &pronunciation);
    std::vector<std::string> syllables;
    for (int i = 0; i < pronunciation.num_syllables(); ++i) {
      syllables.push_back(pronunciation.syllable(i).ToString());
    }
    return syllables;
  }
  Syllabify syllabify_;
};

TEST_F(SyllabifyTest, LongestLegalOnsetWins) {
  Init(/*with_str=*/true);
  bool ok = false;
  EXPECT_THAT(Run({"a", "s", "t", "r", "a"}, &ok), ElementsAre("a", "s t r a"));
  EXPECT_TRUE(ok);
}

TEST_F(SyllabifyTest, IllegalClusterSplitsIntoCoda) {
  Init(/*with_str=*/false);
  bool ok = false;
  EXPECT_THAT(Run({"a", "s", "t", "r", "a"}, &ok), ElementsAre("a s", "t r a"));
  EXPECT_TRUE(ok);
}

TEST_F(SyllabifyTest, StressDigitsOfVowelsOnly) {
  Init(/*with_str=*/false);
  bool ok = false;
  LexicalPronunciation pronunciation(syllabify_.shared_legal_vowels());
  ok = syllabify_.SyllabifyPhonemes({"t1", "a1", "n", "e"}, &pronunciation);
  ASSERT_TRUE(ok);
  ASSERT_EQ(pronunciation.num_syllables(), 2);
  EXPECT_EQ(pronunciation.syllable(0).vowel(), "a");
  EXPECT_EQ(pronunciation.syllable(0).stress(), 1);
  EXPECT_THAT(pronunciation.syllable(0).onset(), ElementsAre("t1"));
  EXPECT_EQ(pronunciation.syllable(1).stress(), -1);
}

TEST_F(SyllabifyTest, MissingVowels) {
  Init(/*with_str=*/false);
  bool ok = true;
  EXPECT_THAT(Run({}, &ok), ElementsAre(""));
  EXPECT_FALSE(ok);
  EXPECT_THAT(Run({"t", "s"}, &ok), ElementsAre(""));
  EXPECT_FALSE(ok);
}

TEST_F(SyllabifyTest, InitialConsonantsWithoutLegalOnsetAreKept) {
  Init(/*with_str=*/false);
  bool ok = false;
  // "x" is in no onset, so no onset start exists before the first vowel.
  EXPECT_THAT(Run({"x", "a", "n"}, &ok), ElementsAre("x a n"));
  EXPECT_TRUE(ok);
  // Only "t r" of "s t r" is a legal onset: "s" stays with it, not in a
  // syllable without vowel.
  EXPECT_THAT(Run({"s", "t", "r", "a"}, &ok), ElementsAre("s t r a"));
  EXPECT_TRUE(ok);
  EXPECT_THAT(Run({"e", "s", "t", "r", "a"}, &ok), ElementsAre("e s", "t r a"));
  EXPECT_TRUE(ok);
}

TEST_F(SyllabifyTest, LegalizeInsertsLegalizingVowels) {
  Init(/*with_str=*/false);
  EXPECT_THAT(syllabify_.LegalizePhonemes({"s", "t", "r", "a"}, false),
              ElementsAre("a", "s", "t", "r", "a"));
  EXPECT_THAT(syllabify_.LegalizePhonemes({"a", "k", "s"}, false),
              ElementsAre("a", "k", "a", "s"));
  EXPECT_THAT(syllabify_.LegalizePhonemes({"t", "a", "n"}, false),
              ElementsAre("t", "a", "n"));
  EXPECT_TRUE(syllabify_.LegalizePhonemes({}, false).empty());
  bool ok = false;
  EXPECT_THAT(Run({"a", "s", "t", "r", "a"}, &ok), ElementsAre("a s", "t r a"));
  EXPECT_THAT(Run({"a", "k", "a", "s"}, &ok), ElementsAre("a", "k a s"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
