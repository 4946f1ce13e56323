#include "zovoru/tts/engine/phonology/stress/stress_assigner.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;

// a, e: stress 1 or 2; o: unstressed only; A, B: primary-marking vowels.
const char kStressDefinitions[] = R"(
language: "en" region: "US" legalizing_vowel: "a"
wordid_definition: ".*" spelling_definition: ".*"
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "o" vowel: true } phoneme_def { name: "A" vowel: true }
phoneme_def { name: "B" vowel: true }
phoneme_def { name: "t" } phoneme_def { name: "k" } phoneme_def { name: "n" }
onset { group: "t k n" } coda { group: "t k n" }
vowel_letters: "a e o"
spelling_stress_mark: "'"
spelling_secondary_stress_mark: "`"
vowel_phoneme_reduction { vowel_letter: "o" stressed_phoneme: "e"
                          unstressed_phoneme: "o" }
vowel_phoneme_reduction { vowel_letter: "o" stressed_phoneme: "a"
                          unstressed_phoneme: "o" }
)";

// The pronunciation of the text (vowels written with a declared stress)
// with every stress unset, as syllabification leaves it.
LexicalPronunciation Unstressed(const Phonology& phonology,
                                const std::string& text) {
  LexicalPronunciation pronunciation(phonology.shared_legal_vowels());
  EXPECT_TRUE(pronunciation.FromString(text)) << text;
  for (int i = 0; i < pronunciation.num_syllables(); ++i) {
    pronunciation.mutable_syllable(i)->set_stress(-1);
  }
  return pronunciation;
}

PhonologyDefinitions Definitions(const std::string& extra) {
  PhonologyDefinitions definitions;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      std::string(kStressDefinitions) + extra, &definitions));
  return definitions;
}

const char kStresses[] = R"(
stress_def { stress: 1 vowels: "a e A B" } stress_def { stress: 2 vowels: "a e" }
stress_def { stress: 0 vowels: "o" }
)";

std::vector<std::string> Assign(const std::string& extra,
                                const std::vector<std::string>& tokens,
                                bool* ok, const std::string& spelling = "") {
  DefaultStressAssigner assigner;
  EXPECT_TRUE(assigner.Init(Definitions(extra)));
  std::vector<std::string> output = {"untouched"};
  *ok = assigner.AssignStressToTokens(tokens, spelling, &output);
  return output;
}

TEST(DefaultStressAssignerTest, RuleChoosesThePrimarySyllable) {
  struct Case {
    std::string extra;
    std::vector<std::string> tokens;
    std::vector<std::string> expected;
  } cases[] = {
      // The first stressable vowel by default.
      {kStresses, {"k", "a", ".", "t", "a"}, {"k", "a1", ".", "t", "a2"}},
      // A final trigger at entry 1 names syllable 2 - 1.
      {std::string(kStresses) +
           "primary_stress_triggers {} primary_stress_triggers "
           "{ ends_with: \"a\" }",
       {"k", "a", ".", "t", "a"},
       {"k", "a1", ".", "t", "a2"}},
      // The same trigger at entry 0 names syllable 2.
      {std::string(kStresses) + "primary_stress_triggers { ends_with: \"a\" }",
       {"k", "a", ".", "t", "a"},
       {"k", "a2", ".", "t", "a1"}},
      // An initial trigger at entry 0 names syllable 1.
      {std::string(kStresses) +
           "primary_stress_triggers { starts_with: \"k\" }",
       {"k", "e", ".", "t", "a"},
       {"k", "e1", ".", "t", "a2"}},
      // Without stress 1 every stressable vowel is secondary.
      {"stress_def { stress: 2 vowels: \"a e A B\" } "
       "stress_def { stress: 0 vowels: \"o\" }",
       {"k", "a", ".", "t", "a"},
       {"k", "a2", ".", "t", "a2"}},
      // Only an unstressed vowel: the legalizing vowel takes the primary.
      {kStresses, {"k", "o", "n"}, {"k", "a1", "n"}},
      // A primary-marking vowel wins; a later one is lowered when it can.
      {kStresses,
       {"t", "a", ".", "A", ".", "k", "A"},
       {"t", "a2", ".", "A1", ".", "k", "a2"}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_THAT(Assign(c.extra, c.tokens, &ok),
                ::testing::ContainerEq(c.expected))
        << c.extra;
    EXPECT_TRUE(ok);
  }
}

TEST(DefaultStressAssignerTest, Failures) {
  bool ok = true;
  // A second primary-marking vowel without a stressable lower-case form.
  EXPECT_THAT(Assign(kStresses, {"A", ".", "B"}, &ok),
              ElementsAre("untouched"));
  EXPECT_FALSE(ok);
  // No vowel at all.
  EXPECT_THAT(Assign(kStresses, {"t", "k"}, &ok), ElementsAre("untouched"));
  EXPECT_FALSE(ok);
}

TEST(DefaultStressAssignerTest, StressLetters) {
  bool ok = false;
  // "n" follows one stressable vowel letter of the spelling: the syllable
  // after the first vowel.
  EXPECT_THAT(
      Assign(std::string(kStresses) + "orthographic_stress_letters: \"n\"",
             {"k", "a", ".", "t", "e"}, &ok, "kante"),
      ElementsAre("k", "a2", ".", "t", "e1"));
  EXPECT_TRUE(ok);
}

TEST(DefaultStressAssignerTest, AssignsOnPronunciations) {
  DefaultStressAssigner assigner;
  ASSERT_TRUE(assigner.Init(Definitions(kStresses)));
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(Definitions(kStresses)));
  LexicalPronunciation pronunciation = Unstressed(phonology, "k a1 . t a1");
  ASSERT_TRUE(assigner.AssignStress(pronunciation, "", &pronunciation));
  EXPECT_EQ(pronunciation.ToString(), "k a1 . t a2");

  StressAssigner base;
  LexicalPronunciation copy(phonology.shared_legal_vowels());
  ASSERT_TRUE(base.AssignStress(pronunciation, "", &copy));
  EXPECT_EQ(copy.ToString(), "k a1 . t a2");
}

TEST(SpellingStressTest, ApplySpellingStress) {
  const PhonologyDefinitions definitions = Definitions(kStresses);
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(definitions));
  LexicalPronunciation pronunciation =
      Unstressed(phonology, "k a1 . t o0 . n e1");
  // Primary on the "o" syllable undoes its reduction (the later entry),
  // secondary on the first.
  ASSERT_TRUE(ApplySpellingStress(definitions, "ka`to'ne", &pronunciation));
  EXPECT_EQ(pronunciation.ToString(), "k a2 . t a1 . n e0");
  // Two primary marks change nothing.
  pronunciation = Unstressed(phonology, "k a1 . t o0");
  EXPECT_FALSE(ApplySpellingStress(definitions, "ka'to'", &pronunciation));
  EXPECT_EQ(pronunciation.ToString(), "k a . t o");
  // No marks.
  EXPECT_FALSE(ApplySpellingStress(definitions, "kato", &pronunciation));
  EXPECT_FALSE(ApplySpellingStress(definitions, "", &pronunciation));
  // A mark on a syllable the pronunciation lacks.
  pronunciation = Unstressed(phonology, "k a1");
  EXPECT_FALSE(ApplySpellingStress(definitions, "kato'", &pronunciation));
  EXPECT_EQ(pronunciation.ToString(), "k a0");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
