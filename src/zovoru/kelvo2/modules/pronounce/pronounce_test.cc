/*
 * These tests run the pronunciation step over utterances written as protobuf text and compare the
 * resulting words, syllables and phonemes as one flat string. A fixture supplies a tiny phonology
 * and a lexicon with two words, and a subclass of the step injects a pronunciation that the
 * lexicon does not offer. Log records are captured to tell apart the cases that end in the same
 * silence. The last test leaves the fixture aside and checks how the module reads its generator
 * entries from a project.
 */
#include "zovoru/kelvo2/modules/pronounce/pronounce.h"

#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/kelvo2/modules/pronounce/pronounce_module.h"

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::Entry;
using sorrin_testing::LoadProject;
using sorrin_testing::MemoryFactory;
using sorrin_testing::TestLexicon;

// Per word "id[stress:phonemes, ...]", vowels marked with '*'.
std::string Items(const Utterance& utterance) {
  // Each phoneme is followed by a space and each syllable by a comma, so "tan" with the syllables
  // "t a" (stress 1) and "n i" (stress 0) prints as "tan[1:t a* ,0:n i* ,]".
  std::string text;
  for (const Word& word : utterance.uttp_.words()) {
    text += word.id() + "[";
    // A word without both daughter links prints as "id[]"; its range is not read.
    if (word.has_first_daughter() && word.has_last_daughter()) {
      // Daughter ranges include both ends, hence "<=" here and for the phonemes.
      for (uint32 s = word.first_daughter(); s <= word.last_daughter(); ++s) {
        const Syllable& syllable = utterance.syllable(s);
        text += std::to_string(syllable.stress()) + ":";
        for (uint32 p = syllable.first_daughter();
             p <= syllable.last_daughter(); ++p) {
          text += utterance.phoneme(p).name() +
                  (utterance.phoneme(p).vowel() ? "*" : "") + " ";
        }
        text += ",";
      }
    }
    text += "]";
  }
  return text;
}

// Hands out a pronunciation without syllables for the word "empty".
class EmptyPronounce : public Pronounce {
 public:
  // The step's Run reaches this override, so ids other than "empty" still get the ordinary lookup
  // and one fixture serves every case.
  bool GetLexicalWord(Utterance* utterance, Word* word,
                      tts::LexicalWord* lexical) override {
    if (word->id() != "empty") {
      return Pronounce::GetLexicalWord(utterance, word, lexical);
    }
    lexical->set_id("empty");
    // The variant matches the one the case requests, so the variant is found and only the lack of
    // syllables is left to be noticed.
    lexical->set_pronunciation("en-US.0", tts::LexicalPronunciation());
    return true;
  }
};

class PronounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(tts::testing_util::TinyDefinitions()));
    // No generator is passed; the case of the unknown word "qq" depends on that.
    pronounce_.Init(&phonology_, lexicon_.get(), nullptr, false);
  }

  tts::Phonology phonology_;
  // The two pronunciations of "tan" are chosen by the number that ends the variant: en-US.0 gives
  // "t a1 . n i0", en-US.1 gives "t e1 n". The digit after a vowel becomes the stress of its
  // syllable.
  TestLexicon lexicon_{{Entry("sil", "sil", {"sil"}),
                        Entry("tan", "tan", {"t a1 . n i0", "t e1 n"})}};
  EmptyPronounce pronounce_;
};

// A word that cannot be pronounced does not fail the run: it gets one syllable of stress -1 with
// the phoneme "sil", and the words after it are handled as usual.
TEST_F(PronounceTest, WordsGetSyllablesAndPhonemes) {
  const struct {
    const char* what;
    const char* utterance;
    bool ok;
    std::string items;
    std::string message;
  } cases[] = {
      {"lexicon words and silences",
       "words { id: \"sil\" variant: \"en-US.0\" } "
       "words { id: \"tan\" type: WORD variant: \"en-US.0\" } "
       "words { id: \"tan\" variant: \"en-US.1\" }",
       true, "sil[-1:sil ,]tan[1:t a* ,0:n i* ,]tan[1:t e* n ,]", ""},
      {"user lexicon word by spelling",
       "input { entry { id: \"own\" s { id: \"en.0\" v: \"own\" } "
       "p { id: \"en-US.0\" v: \"a1 n\" } c: \"\" } } "
       "words { type: EXL spelling: \"own\" variant: \"en-US.0\" }",
       true, "[1:a* n ,]", ""},
      {"unknown word without a generator is silent",
       "words { type: EXL spelling: \"qq\" variant: \"en-US.0\" }", true,
       "[-1:sil ,]", ""},
      {"a pronunciation without syllables is spoken as a silence",
       "words { id: \"empty\" variant: \"en-US.0\" }", true, "empty[-1:sil ,]",
       "Pronunciation en-US.0 of word empty has no syllables"},
      {"a word without its variant is spoken as a silence, the next as ever",
       "words { id: \"tan\" variant: \"en-US.0\" } "
       "words { id: \"tan\" variant: \"en-GB.7\" } "
       "words { id: \"tan\" variant: \"en-US.1\" }",
       true, "tan[1:t a* ,0:n i* ,]tan[-1:sil ,]tan[1:t e* n ,]",
       "Requested variant en-GB.7 not found in word tan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Utterance utterance;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        c.utterance, &utterance.uttp_));
    // The entries in the utterance's input must be turned into its user lexicon before the run, or
    // the spelling "own" would not be found.
    utterance.PopulateUserLexicon(phonology_);
    testutil::LogCapture log;
    EXPECT_EQ(c.ok, pronounce_.Run(&utterance));
    EXPECT_EQ(c.items, Items(utterance));
    if (!c.message.empty()) {
      ASSERT_FALSE(log.Texts().empty());
      EXPECT_EQ(c.message, log.Texts().back());
    }
    if (c.ok) {
      // Every word's range stays sound, the silenced one included.
      for (int w = 0; w < utterance.uttp_.words_size(); ++w) {
        EXPECT_LE(utterance.word(w).first_daughter(),
                  utterance.word(w).last_daughter());
      }
      EXPECT_TRUE(utterance.CheckIntegrity());
    }
  }
}

TEST_F(PronounceTest, RefusesWithoutLexiconAndSkipsPronouncedUtterances) {
  Utterance utterance;
  // The lexicon knows "tan", so the missing syllables below come from the skip and not from a
  // failed lookup.
  utterance.AddWord()->set_id("tan");
  utterance.AddPhoneme()->set_name("x");
  testutil::LogCapture log;
  EXPECT_TRUE(pronounce_.Run(&utterance));
  EXPECT_EQ("Utterance already has phonemes, skipping pronounce module",
            log.Texts().back());
  EXPECT_EQ(0, utterance.uttp_.syllables_size());

  Pronounce without_lexicon;
  without_lexicon.Init(&phonology_, nullptr, nullptr, false);
  Utterance words;
  words.AddWord()->set_id("tan");
  EXPECT_FALSE(without_lexicon.Run(&words));
  EXPECT_EQ("Pronounce module has no system lexicon", log.Texts().back());
}

TEST(PronounceModuleTest, GeneratorEntries) {
  MemoryFactory factory;
  tts::FlexibleLexicon lexicon;
  TTSSystem system(&factory, nullptr, &lexicon);
  PronounceModule module(&system);
  {
    ProjectFile project;
    // An unrelated entry leaves the generator null, which counts as success for both calls.
    LoadProject("other \"x\";", &project);
    tts::PronunciationGenerator* generator = nullptr;
    EXPECT_TRUE(module.CreatePronunciationGenerator(&project, &generator));
    EXPECT_EQ(nullptr, generator);
    EXPECT_TRUE(module.Setup(&project));
  }
  {
    ProjectFile project;
    // With both entries present "g2p_fst" is the one used, as the file name in the message shows.
    LoadProject("g2p_fst \"first.fst\"; G2pFstFile \"second.fst\";", &project);
    tts::PronunciationGenerator* generator = nullptr;
    testutil::LogCapture log;
    EXPECT_FALSE(module.CreatePronunciationGenerator(&project, &generator));
    EXPECT_EQ("Couldn't open g2p_fst [first.fst]", log.Texts().back());
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
