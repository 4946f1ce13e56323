/*
 * Checks Chinese pronunciation against a small lexicon and third-tone sandhi on hand-built
 * utterances. The pronunciation fixture loads phonology, lexicon and default readings, then runs
 * Apply on one-word utterances and compares the pronunciation and the new id. The sandhi tests
 * need neither: they set tones straight into the syllables and link words to them by index.
 */
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_pronounce.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_sandhi.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;

// 你 (one reading), 好 (two readings, the default hao_2), 中 (two readings,
// no default), 国 (two readings, a default the lexicon lacks) and the word
// 你好 by id only.
const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "ni" c: "" p { id: "en-US.0" v: "n i1" } s { id: "en.0" v: "你" } }
w { id: "hao_1" c: "" p { id: "en-US.0" v: "t a1" } s { id: "en.0" v: "好" } }
w { id: "hao_2" c: "" p { id: "en-US.0" v: "d a1" } s { id: "en.0" v: "好" } }
w { id: "zhong_1" c: "" p { id: "en-US.0" v: "t e1" } s { id: "en.0" v: "中" } }
w { id: "zhong_2" c: "" p { id: "en-US.0" v: "d e1" } s { id: "en.0" v: "中" } }
w { id: "guo_1" c: "" p { id: "en-US.0" v: "s e1" } s { id: "en.0" v: "国" } }
w { id: "guo_2" c: "" p { id: "en-US.0" v: "s a1" } s { id: "en.0" v: "国" } }
w { id: "你好" c: "" p { id: "en-US.0" v: "l a1" } s { id: "en.0" v: "nihao" } }
)";

// Members are declared in the order they depend on each other: algorithm_ holds the addresses of
// the phonology and the lexicon, so it is declared last and destroyed first.
class ChinesePronounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PhonologyDefinitions definitions = testing_util::TinyDefinitions();
    // The pattern covers any non-empty text, including the Han spellings in kLexicon.
    definitions.set_spelling_definition(".+");
    ASSERT_TRUE(phonology_.Init(definitions));
    lexicon_.reset(pronounce_testing::LoadLexicon(phonology_, kLexicon));
    ASSERT_NE(lexicon_, nullptr);
    ASSERT_TRUE(algorithm_.Init(&phonology_, lexicon_.get(), nullptr,
                                {{"好", "hao_2"}, {"国", "guo_9"}}));
  }

  Phonology phonology_;
  std::unique_ptr<Lexicon> lexicon_;
  ChinesePronounce algorithm_;
};

// An empty id is not in the lexicon, so the word is read by character; 你好 then gives "n i1 . d a1"
// from ni and the default hao_2. The same spelling with its id set takes the lexicon's own "l a1",
// which shows which of the two ways was taken.
TEST_F(ChinesePronounceTest, PronouncesCharacterByCharacter) {
  const struct {
    const char* id;
    const char* spelling;
    const char* pronunciation;
    const char* new_id;
  } kCases[] = {
      {"", "你好", "n i1 . d a1", "你好"},
      // Unknown, undecided and badly configured characters are silent.
      {"", "你猫", "n i1 . sil", "你猫"},
      {"", "中你", "sil . n i1", "中你"},
      {"", "国", "sil", "国"},
      // Known by id: the lexicon's word.
      {"你好", "你好", "l a1", "你好"},
      // Not all Han: the base way (no generator: silence).
      {"", "a你", "sil", ""},
  };
  for (const auto& c : kCases) {
    Utterance utterance = MakeUtterance({{c.id, c.spelling}});
    ASSERT_TRUE(algorithm_.Apply(&utterance, true)) << c.spelling;
    EXPECT_EQ(WordPronunciation(utterance, 0), c.pronunciation) << c.spelling;
    // An empty new_id means that the id is not checked for this case.
    if (*c.new_id) {
      EXPECT_EQ(utterance.linguistic().words(0).id(), c.new_id);
    }
  }
}

// A tone is the numeric value of the syllable's stress: 3 is the low dipping tone and 2 the mid
// rising one. {3} {3, 3} gives 3 2 3 because the inner pair of the second word changes first, so
// the first word no longer stands before a third tone. {3, 3} {3} gives 2 2 3, since the inner
// pass leaves the first word's last syllable at 3 and the next word still starts with one.
TEST(ChineseSandhiTest, ThirdToneRuns) {
  // Words given as their syllables' tones.
  const struct {
    std::vector<std::vector<int>> words;
    // Tones of all words in one list, in syllable order.
    std::vector<int> expected;
  } kCases[] = {
      {{{3, 3}}, {2, 3}},
      {{{3, 3, 3}}, {2, 2, 3}},
      {{{3}, {3}}, {2, 3}},
      {{{3}, {3, 3}}, {3, 2, 3}},
      {{{3, 3}, {3}}, {2, 2, 3}},
      {{{3, 5}, {3, -1}}, {3, 5, 3, -1}},
      {{{3}}, {3}},
      {{}, {}},
  };
  ChineseSandhi sandhi;
  for (const auto& c : kCases) {
    Utterance utterance;
    LinguisticStructure* linguistic = utterance.mutable_linguistic();
    for (const auto& tones : c.words) {
      Word* word = linguistic->add_words();
      // Taken before the syllables are added, this is the index of the word's first one. The last
      // link is set after the loop and is inclusive, hence the minus one.
      word->mutable_links()->set_first_child(linguistic->syllables_size());
      for (int tone : tones) {
        linguistic->add_syllables()->set_stress(static_cast<Stress>(tone));
      }
      word->mutable_links()->set_last_child(linguistic->syllables_size() - 1);
    }
    EXPECT_TRUE(sandhi.Apply(&utterance, false));
    std::vector<int> tones;
    for (const Syllable& s : linguistic->syllables())
      tones.push_back(s.stress());
    EXPECT_EQ(tones, c.expected);
  }
}

// Three third tones in a row and four words, of which only the last has both links within 0 to 2.
// The others lack a last link, reach past the end, or are negative.
TEST(ChineseSandhiTest, BadLinksAreSkipped) {
  Utterance utterance;
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  for (int i = 0; i < 3; ++i) {
    linguistic->add_syllables()->set_stress(CMN_LOW_DIPPING_TONE);
  }
  Word* unlinked = linguistic->add_words();
  unlinked->mutable_links()->set_first_child(0);
  Word* outside = linguistic->add_words();
  outside->mutable_links()->set_first_child(1);
  outside->mutable_links()->set_last_child(7);
  Word* negative = linguistic->add_words();
  negative->mutable_links()->set_first_child(-4);
  negative->mutable_links()->set_last_child(-2);
  Word* good = linguistic->add_words();
  good->mutable_links()->set_first_child(1);
  good->mutable_links()->set_last_child(2);
  ChineseSandhi sandhi;
  EXPECT_TRUE(sandhi.Apply(&utterance, true));
  // Syllable 0 stands before a third tone but belongs only to the word without a last link, so it
  // keeps its tone. Syllable 1 changes through the good word, and syllable 2 has nothing after it.
  EXPECT_EQ(linguistic->syllables(0).stress(), CMN_LOW_DIPPING_TONE);
  EXPECT_EQ(linguistic->syllables(1).stress(), CMN_MID_RISING_TONE);
  EXPECT_EQ(linguistic->syllables(2).stress(), CMN_LOW_DIPPING_TONE);
  // Asking for diagnostics creates the textnorm record even though the algorithm adds no message
  // of its own.
  EXPECT_TRUE(utterance.diagnostics().has_textnorm());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
