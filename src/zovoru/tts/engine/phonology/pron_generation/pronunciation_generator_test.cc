/*
 * Checks PronunciationGenerator::Generate from end to end, with a fake model in place of real
 * grapheme-to-phoneme conversion, so that each test picks the phonemes that syllabification,
 * checking and stress then work on. The fixture builds one phonology for the words and a generator
 * over the same definitions. The success tests compare the finished text form, the failing ones
 * look for a word that gained no entries. A test that needs an odd part, such as a failing stress
 * assigner, assembles its own generator.
 */
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace tts {
namespace {

// A model that answers every spelling with fixed phonemes, and remembers
// the spelling it was asked for.
class FixedG2p : public G2p {
 public:
  explicit FixedG2p(std::vector<std::string> phonemes, bool ok = true)
      : phonemes_(std::move(phonemes)), ok_(ok) {}
  // The phonemes are handed out even when ok_ is false, so a failing case shows that the return
  // value counts and not an empty result.
  bool Generate(const std::string& spelling,
                std::vector<std::string>* phonemes) const override {
    last_spelling = spelling;
    *phonemes = phonemes_;
    return ok_;
  }
  // Mutable because Generate is const; it shows what the generator cut from the spelling before
  // asking the model.
  mutable std::string last_spelling;

 private:
  std::vector<std::string> phonemes_;
  bool ok_;
};

// Needed because the base assigner cannot fail.
class FailingStressAssigner : public StressAssigner {
 public:
  bool AssignStress(const LexicalPronunciation&, const std::string&,
                    LexicalPronunciation*) const override {
    return false;
  }
};

PhonologyDefinitions Definitions() {
  PhonologyDefinitions definitions = testing_util::TinyDefinitions();
  definitions.set_vowel_letters("a e i");
  definitions.set_spelling_stress_mark("'");
  return definitions;
}

class PronunciationGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(phonology_.Init(Definitions())); }
  // The generator owns the model, so g2p_ is valid only until the next Make replaces the
  // generator. A failed ASSERT here ends Make, not the test that called it.
  void Make(std::vector<std::string> phonemes, bool ok = true) {
    g2p_ = new FixedG2p(std::move(phonemes), ok);
    generator_.reset(PronunciationGenerator::Create(g2p_, Definitions()));
    ASSERT_NE(generator_, nullptr);
  }
  LexicalWord NewWord() {
    return LexicalWord(phonology_.shared_legal_vowels());
  }

  Phonology phonology_;
  FixedG2p* g2p_ = nullptr;  // owned by the generator
  std::unique_ptr<PronunciationGenerator> generator_;
};

TEST_F(PronunciationGeneratorTest, WritesSpellingPronunciationAndComment) {
  Make({"t", "a", "n", "e"});
  LexicalWord word = NewWord();
  word.set_spelling("other", "kept");
  // The model gets the text before "_", yet its fixed answer still has two vowels, hence two
  // syllables with the primary on the first.
  ASSERT_TRUE(generator_->Generate("tan_e2", &word));
  EXPECT_EQ(g2p_->last_spelling, "tan");
  EXPECT_EQ(word.spelling("en.0"), "tan");
  EXPECT_EQ(word.spelling("other"), "kept");
  EXPECT_EQ(word.pronunciation("en-US.0").ToString(), "t a1 . n e0");
  EXPECT_EQ(word.comment(), "G2P generated");
}

TEST_F(PronunciationGeneratorTest, SpellingStressBeforeTheRule) {
  Make({"t", "a", "n", "e"});
  LexicalWord word = NewWord();
  // The mark stands behind "e", the second vowel letter, so syllable 2 takes the primary that the
  // rule would give to "a".
  ASSERT_TRUE(generator_->Generate("tane", "tane'", &word));
  EXPECT_EQ(g2p_->last_spelling, "tane");
  EXPECT_EQ(word.pronunciation("en-US.0").ToString(), "t a0 . n e1");
}

TEST_F(PronunciationGeneratorTest, RepairsOnceWithLegalizingVowels) {
  // "s t" before "n a" forms no onset: one pass of legalizing vowels.
  Make({"s", "t", "n", "a"});
  LexicalWord word = NewWord();
  ASSERT_TRUE(generator_->Generate("stna", &word));
  EXPECT_EQ(word.pronunciation("en-US.0").ToString(), "s a1 t . n a0");
}

TEST_F(PronunciationGeneratorTest, FailuresLeaveTheWordUntouched) {
  struct Case {
    std::vector<std::string> phonemes;
    bool g2p_ok;
    std::string spelling;
  } cases[] = {
      {{"t", "i"}, true, "ti"},   // a closed-syllable vowel stays illegal
      {{}, true, "_x"},           // no phoneme for the empty spelling
      {{"t", "a"}, false, "ta"},  // the model fails
  };
  // Word and generator are new for each case, so no entry can carry over from the one before.
  for (const Case& c : cases) {
    Make(c.phonemes, c.g2p_ok);
    LexicalWord word = NewWord();
    EXPECT_FALSE(generator_->Generate(c.spelling, &word)) << c.spelling;
    EXPECT_EQ(word.num_pronunciations(), 0);
    EXPECT_EQ(word.num_spellings(), 0);
  }
}

TEST_F(PronunciationGeneratorTest, StressFailureIsPassedOn) {
  // Built by hand because Create would install the default stress assigner. "ta" has no stress
  // mark, so the assigner is reached.
  PronunciationGenerator generator(new FixedG2p({"t", "a"}));
  Syllabify* syllabify = new Syllabify;
  ASSERT_TRUE(syllabify->Init(Definitions()));
  ASSERT_TRUE(
      generator.Init(Definitions(), syllabify, new FailingStressAssigner));
  LexicalWord word = NewWord();
  EXPECT_FALSE(generator.Generate("ta", &word));
  EXPECT_EQ(word.num_pronunciations(), 0);
}

TEST_F(PronunciationGeneratorTest, UnusableParts) {
  PhonologyDefinitions bad = Definitions();
  bad.add_stress_def()->set_stress(1);  // a duplicate stress value
  // Create takes the model even when it returns null, so the test must not delete it.
  EXPECT_EQ(PronunciationGenerator::Create(new FixedG2p({"t"}), bad), nullptr);
  PronunciationGenerator without_model(nullptr);
  LexicalWord word;
  EXPECT_FALSE(without_model.Generate("ta", &word));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
