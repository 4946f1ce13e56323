/*
 * Tests word and spelling lookups of the adapter over a small in-memory CombinedLexicon. The
 * fixture fills the lexicon with three entries, two of them sharing a spelling and one with a
 * pronunciation that does not parse. Each test parses a parameter text into a TreeMap, builds an
 * adapter from lexicon and map, and calls Init before it looks at any result, because Init
 * supplies the legal vowels that the pronunciations handed out refer to.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/lexicon_adapter.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

namespace zovoru {
namespace kelvo {
namespace {

// A text that does not parse is reported with EXPECT, so the test carries on with the map as it
// then stands.
std::unique_ptr<TreeMap> Params(const std::string& line) {
  std::unique_ptr<TreeMap> params(new TreeMap);
  EXPECT_TRUE(TreeMap::StringToTreeMap(line, params.get())) << line;
  return params;
}

class LexiconAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two pronunciations and a syntax class, so that one lookup shows both ids and the class being
    // carried over.
    ASSERT_TRUE(lexicon_.AddEntryFromText(
        "id: \"tan\" p { id: \"en-US.0\" v: \"t a1 n\" } "
        "p { id: \"en-US.1\" v: \"t e1 n\" } s { id: \"en.0\" v: \"tan\" } "
        "c: \"\" syn: FUNCTION"));
    // Shares the spelling "tan" with the entry above under another id and without a syntax class,
    // so a lookup by spelling has two words to return.
    ASSERT_TRUE(lexicon_.AddEntryFromText(
        "id: \"tan_2\" p { id: \"en-US.0\" v: \"t a1 n\" } "
        "s { id: \"en.0\" v: \"tan\" } c: \"\""));
    // The phoneme "q7" is in none of the vowel lists used below; the entry is stored, but looking
    // it up is expected to fail.
    ASSERT_TRUE(lexicon_.AddEntryFromText(
        "id: \"bad\" p { id: \"en-US.0\" v: \"t q7 n\" } "
        "s { id: \"en.0\" v: \"bad\" } c: \"\""));
  }
  // Adapters keep a bare pointer to this lexicon, so it lives in the fixture and outlasts those
  // made in the test bodies.
  CombinedLexicon lexicon_;
};

// With the vowel "a", the phonemes "a0", "a1" and "a2" are kept and "b" is dropped. A missing list
// makes Init return false, whereas two lists without a match still return true, with no vowels and
// a logged message.
TEST_F(LexiconAdapterTest, InitFindsLegalVowels) {
  const struct {
    const char* params;
    bool ok;
    std::vector<std::string> vowels;
    std::string message;
  } cases[] = {
      {"phone_defs (); phone_defs.all_with_stress { \"a0\" \"a1\" \"a2\" "
       "\"b\" }; phone_defs.vowel { \"a\" };",
       true,
       {"a0", "a1", "a2"},
       ""},
      {"phone_defs (); phone_defs.vowel { \"a\" };",
       false,
       {},
       "Params does not contain phone_defs.all_with_stress."},
      {"phone_defs (); phone_defs.all_with_stress { \"a1\" };",
       false,
       {},
       "Params does not contain phone_defs.vowel."},
      {"phone_defs (); phone_defs.all_with_stress { \"b1\" }; "
       "phone_defs.vowel { \"a\" };",
       true,
       {},
       "Failed to find any legal vowels. Something must be wrong."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const std::unique_ptr<TreeMap> params = Params(c.params);
    LexiconAdapter adapter(&lexicon_, params.get());
    // Starts after construction, so the message count below covers Init and not the constructor.
    testutil::LogCapture log;
    EXPECT_EQ(c.ok, adapter.Init(*params));
    // After a failed Init the adapter still has the empty list it was built with.
    EXPECT_EQ(c.vowels, adapter.legal_vowels());
    if (c.message.empty()) {
      EXPECT_TRUE(log.empty());
    } else {
      // Must stop the test on a mismatch, since the next line indexes the first message.
      ASSERT_EQ(1u, log.Texts().size());
      EXPECT_EQ(c.message, log.Texts()[0]);
    }
  }
}

TEST_F(LexiconAdapterTest, LooksUpCombinedLexicon) {
  // Sets a language and lists "tan_2" as a function word so that the checks below can show neither
  // affecting the results of a combined lexicon.
  const std::unique_ptr<TreeMap> params = Params(
      "language \"en-US\"; word_type (); word_type.function { \"tan_2\" }; "
      "phone_defs (); phone_defs.all_with_stress { \"a1\" \"e1\" }; "
      "phone_defs.vowel { \"a\" \"e\" };");
  LexiconAdapter adapter(&lexicon_, params.get());
  ASSERT_TRUE(adapter.Init(*params));

  tts::LexicalWord word;
  ASSERT_TRUE(adapter.GetWord("tan", &word));
  EXPECT_EQ("tan", word.id());
  EXPECT_TRUE(word.HasPronunciation("en-US.0"));  // no prefix: combined kind
  EXPECT_TRUE(word.HasPronunciation("en-US.1"));
  EXPECT_EQ("tan", word.GetFirstSpelling());
  EXPECT_EQ(tts::LexiconProto::Entry::FUNCTION, word.syntax());
  tts::LexicalWord other;
  ASSERT_TRUE(adapter.GetWord("tan_2", &other));
  EXPECT_EQ(0, other.syntax());  // the function list counts for tries only

  EXPECT_FALSE(adapter.HasWord(""));
  EXPECT_TRUE(adapter.HasWord("tan"));
  EXPECT_TRUE(adapter.HasSpelling("tan"));
  EXPECT_EQ(2147483647, adapter.LongestSpellingLength());

  // Starts with five filler words: a result of two proves they were removed, as appending would
  // give seven.
  std::vector<tts::LexicalWord> words(5);
  EXPECT_TRUE(adapter.GetWordsFromSpelling("tan", &words));
  ASSERT_EQ(2u, words.size());
  EXPECT_EQ("tan_2", words[1].id());
  // A miss leaves nothing of an earlier answer behind.
  EXPECT_FALSE(adapter.GetWordsFromSpelling("none", &words));
  EXPECT_TRUE(words.empty());
  // A pronunciation that does not parse fails the lookup.
  EXPECT_FALSE(adapter.GetWord("bad", &word));
  // The spelling itself is in the lexicon, so this failure comes from the pronunciation.
  EXPECT_FALSE(adapter.GetWordsFromSpelling("bad", &words));
}

TEST_F(LexiconAdapterTest, PronunciationsOutliveTheAdapter) {
  const std::unique_ptr<TreeMap> params = Params(
      "phone_defs (); phone_defs.all_with_stress { \"a1\" \"e1\" }; "
      "phone_defs.vowel { \"a\" \"e\" };");
  auto adapter = std::make_unique<LexiconAdapter>(&lexicon_, params.get());
  ASSERT_TRUE(adapter->Init(*params));
  std::vector<tts::LexicalWord> words;
  ASSERT_TRUE(adapter->GetWordsFromSpelling("tan", &words));
  adapter.reset();
  // The pronunciations keep the adapter's legal vowels alive and still
  // read them.
  ASSERT_FALSE(words.empty());
  // A copy of its own, because FromString below writes to it.
  tts::LexicalPronunciation pronunciation = words[0].pronunciation("en-US.1");
  ASSERT_NE(nullptr, pronunciation.legal_vowels());
  EXPECT_GT(pronunciation.shared_legal_vowels().use_count(), 0);
  EXPECT_EQ((std::vector<std::string>{"a1", "e1"}),
            *pronunciation.legal_vowels());
  // Parsing a stressed vowel once the adapter is gone makes real use of the shared list, beyond
  // checking that the pointer is set.
  EXPECT_TRUE(pronunciation.FromString("t e1 n"));
  EXPECT_EQ("t e1 n", pronunciation.ToString());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
