/*
 * Checks the lexicons that load from text, and the header reader that picks the loader, on small
 * files held in memory. The fixture gives Lexicon::Load a tiny phonology and a string; the tests
 * then query the result through the Lexicon interface and cast it to its concrete type for calls
 * the interface lacks. A separate test edits a FlexibleLexicon by hand, without phonology or file,
 * to follow its word map and spelling index through adding, replacing and removing. Refusals are
 * checked by both the result and the captured error text, so the log wording matters too.
 */
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
typedef MemoryFileResourceImpl<SimpleFileResource> MemoryFile;

// Three of the five entries end up as words: cat, dog and sil. The entry fr_only loses its one
// pronunciation to the locale filter, and the second cat is skipped because the id is taken, so
// its unparsable pronunciation does not fail the load. The text Cat is shared by cat and dog,
// which makes it ambiguous.
const char kCombined[] = R"(header: "CombinedLexicon"
legal_vowels: "  a1  e1 a0 e0 i1 i0 "
w { id: "cat" c: "" p { id: "en-US.0" v: "t a1 t" } p { id: "fr-FR.0" v: "s a1" }
    s { id: "en.0" v: "Cat" } }
w { id: "dog" c: "" p { id: "en-US.0" v: "d a1 n" } s { id: "en.0" v: "dog" }
    s { id: "en.1" v: "Cat" } }
w { id: "fr_only" c: "" p { id: "fr-FR.0" v: "a1" } s { id: "fr.0" v: "x" } }
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "cat" c: "ignored, even though it would not parse" p { id: "q" v: "." } }
)";

std::vector<std::string> Ids(const std::vector<LexicalWord>& words) {
  std::vector<std::string> ids;
  for (const LexicalWord& word : words) ids.push_back(word.id());
  return ids;
}

TEST(LexiconReadTypeTest, Headers) {
  // The second header counts 1+2+16+1+7+2+7+1+2 = 39 bytes up to the end of 05; the one separator
  // after it is consumed too, which puts the body at 40. For the text headers the match is exact:
  // a missing space after the colon or a byte order mark in front is refused.
  struct Case {
    std::string text;
    int type;  // -1: refused
    int64 position;
    const char* message;
  } cases[] = {
      {"DUVEDURO_ZIVA lexicon\nFormat 06\nBODY", Lexicon::kBinary, 32, ""},
      {"\n  DrennickCorvFile\tLexicon  Version\n05 x", Lexicon::kCompressed, 40,
       ""},
      {"header: \"CombinedLexicon\"\n", Lexicon::kFlexible, 0, ""},
      {"header: \"MultiLexicon\"", Lexicon::kMulti, 0, ""},
      {"header:\"CombinedLexicon\"", -1, 0, "Bad Header in lexicon file"},
      {"header: \"Other\"", -1, 0, "Bad Header in lexicon file"},
      {"\xEF\xBB\xBFheader: \"MultiLexicon\"", -1, 0,
       "Bad Header in lexicon file"},
      {"", -1, 0, "Bad Header in lexicon file"},
      {"DUVEDURO_ZIVA words", -1, 0, "File is not a lexicon file"},
      {"DUVEDURO_ZIVA lexicon Form 05", -1, 0, "expected 'Format' field"},
      {"DUVEDURO_ZIVA lexicon Format 07", -1, 0,
       "Lexicon cannot be parsed: Unsupported format: 07"},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.text.data(), c.text.size());
    // A value outside the enum, so that a type written by a failing call would show.
    int32 type = 99;
    ::testing::internal::CaptureStderr();
    const bool ok = Lexicon::ReadType(&file, &type);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.type >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(type, c.type);
      // Text loaders parse the file whole, header included, and so need it back at 0, while a trie
      // loader goes on from the body.
      EXPECT_EQ(file.Tell(), c.position) << c.text;
    } else {
      EXPECT_EQ(type, 99);
      EXPECT_THAT(log, HasSubstr(c.message)) << c.text;
    }
  }
}

class FlexibleLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
  }
  // The caller owns the result. The file dies on return, which suits only text lexicons: they are
  // parsed into their own storage during the load, whereas a trie lexicon from memory would still
  // need it.
  Lexicon* LoadText(const std::string& text) {
    text_ = text;
    MemoryFile file(text_.data(), text_.size());
    return Lexicon::Load(&phonology_, &file);
  }
  Phonology phonology_;
  std::string text_;
};

TEST_F(FlexibleLexiconTest, LoadsAndFiltersByLocale) {
  std::unique_ptr<Lexicon> lexicon(LoadText(kCombined));
  ASSERT_NE(lexicon, nullptr);
  EXPECT_EQ(lexicon->type(), Lexicon::kFlexible);
  EXPECT_EQ(lexicon->NumWords(), 3);  // fr_only had no en-US pronunciation
  EXPECT_FALSE(lexicon->HasWord("fr_only"));
  LexicalWord word;
  ASSERT_TRUE(lexicon->GetWord("cat", &word));
  EXPECT_THAT(word.GetPronunciationIds(), ElementsAre("en-US.0"));
  // Starts out non-empty to show that the lookup replaces the list: appending would give cat, cat,
  // dog.
  std::vector<LexicalWord> words{word};
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("Cat", &words));
  EXPECT_THAT(Ids(words), ElementsAre("cat", "dog"));
  // The lookup is case-sensitive and goes by spelling, not id, and a miss empties the list.
  EXPECT_FALSE(lexicon->GetWordsFromSpelling("cat", &words));
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(lexicon->LongestSpellingLength(), 3);
  const FlexibleLexicon* flexible =
      static_cast<const FlexibleLexicon*>(lexicon.get());
  EXPECT_THAT(flexible->legal_vowels(),
              ElementsAre("a1", "e1", "a0", "e0", "i1", "i0"));
  EXPECT_THAT(flexible->GetAmbiguousSpellings(), ElementsAre("Cat"));
}

TEST_F(FlexibleLexiconTest, WordsOutliveTheLexicon) {
  LexicalWord word;
  {
    std::unique_ptr<Lexicon> lexicon(LoadText(kCombined));
    ASSERT_NE(lexicon, nullptr);
    ASSERT_TRUE(lexicon->GetWord("dog", &word));
  }
  // Words share the legal vowel list instead of pointing into the lexicon, so parsing a vowel such
  // as e1 still works once the lexicon is gone, in the word and in copies of it.
  LexicalPronunciation pron(word.shared_legal_vowels());
  EXPECT_TRUE(pron.FromString("d e1"));
  LexicalWord copy = word;
  EXPECT_TRUE(copy.FromString(
      R"(id: "x" c: "" p { id: "a" v: "a0" } s { id: "en.0" v: "x" })"));
}

// A word keeps its first kMaxPronunciationsPerWord pronunciations (by id),
// however many its entry holds, with one record for the file; words within
// the bound keep all of theirs.
TEST_F(FlexibleLexiconTest, WordsKeepTheirFirstPronunciationsUpToTheBound) {
  for (const int count :
       {1, kMaxPronunciationsPerWord, kMaxPronunciationsPerWord + 1, 5000}) {
    SCOPED_TRACE(count);
    std::string text = "header: \"CombinedLexicon\" legal_vowels: \"a1 e1\"\n";
    for (const char* id : {"hello", "other"}) {
      text += std::string("w { id: \"") + id + "\" c: \"\" ";
      for (int i = 0; i < count; ++i) {
        // Ids are cut in string order, so the numbers keep six digits: counted plainly from 0, 10
        // would sort before 2 and the first ones kept would not be the lowest.
        text += "p { id: \"en-US." + std::to_string(100000 + i) +
                "\" v: \"t a1 t\" } ";
      }
      text += std::string("s { id: \"en.0\" v: \"") + id + "\" } }\n";
    }
    text += R"(w { id: "cat" c: "" p { id: "en-US.0" v: "t a1" } )"
            R"(s { id: "en.0" v: "cat" } })";
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Lexicon> lexicon(LoadText(text));
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(lexicon, nullptr) << log;
    const int kept = std::min(count, kMaxPronunciationsPerWord);
    for (const char* spelling : {"hello", "other"}) {
      std::vector<LexicalWord> words;
      ASSERT_TRUE(lexicon->GetWordsFromSpelling(spelling, &words));
      ASSERT_EQ(words.size(), 1u);
      EXPECT_EQ(words[0].num_pronunciations(), kept);
      EXPECT_TRUE(words[0].HasPronunciation("en-US.100000"));
      EXPECT_TRUE(words[0].HasPronunciation("en-US." +
                                            std::to_string(100000 + kept - 1)));
    }
    LexicalWord cat;
    ASSERT_TRUE(lexicon->GetWord("cat", &cat));
    EXPECT_EQ(cat.num_pronunciations(), 1);
    if (count > kMaxPronunciationsPerWord) {
      EXPECT_THAT(log,
                  HasSubstr("the word 'hello' has " + std::to_string(count) +
                            " pronunciations (and 1 other words"));
      // First and last match coincide, so there is a single record: it names hello and only counts
      // the other word.
      EXPECT_EQ(log.find("pronunciations ("), log.rfind("pronunciations ("));
    } else {
      EXPECT_EQ(log.find("pronunciations ("), std::string::npos) << log;
    }
  }
}

TEST_F(FlexibleLexiconTest, RefusedFiles) {
  // Each case fails at a different stage: parsing an unknown field, requiring legal_vowels,
  // reading a word whose phone q is unknown, and, before all of these, telling the type from the
  // header.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"header: \"CombinedLexicon\" bogus: 1",
       "Error in reading lexicon buffer"},
      {"header: \"CombinedLexicon\" w { id: \"a\" c: \"\" "
       "p { id: \"en-US.0\" v: \"a1\" } }",
       "Flexible Lexicon must have 'legal_vowels' defined in lexicon proto"},
      {"header: \"CombinedLexicon\" legal_vowels: \"a1\" "
       "w { id: \"a\" c: \"\" p { id: \"en-US.0\" v: \"q\" } "
       "s { id: \"en.0\" v: \"a\" } }",
       "Error in reading word 'a' from lexicon"},
      {"header: \"OtherLexicon\"", "Failed to read lexicon type!"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Lexicon> lexicon(LoadText(c.text));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lexicon, nullptr) << c.text;
    EXPECT_THAT(log, HasSubstr(c.message)) << c.text;
  }
}

TEST(FlexibleLexiconEditTest, AddRemoveAndFilter) {
  FlexibleLexicon lexicon;
  EXPECT_EQ(lexicon.NumWords(), 0);
  EXPECT_EQ(lexicon.LongestSpellingLength(), 1);
  lexicon.SetLegalVowels({"a1", "e1"});
  // The word gets the lexicon's vowel list first, since reading a1 and e1 from text depends on it.
  LexicalWord word(lexicon.shared_legal_vowels());
  ASSERT_TRUE(word.FromString(
      R"(id: "w" c: "" p { id: "a.1" v: "a1" } p { id: "b.2" v: "e1" }
         s { id: "en.0" v: "one" } s { id: "en.1" v: "one" })"));
  lexicon.AddWord(word);
  std::vector<LexicalWord> words;
  ASSERT_TRUE(lexicon.GetWordsFromSpelling("one", &words));
  EXPECT_EQ(words.size(), 2u);  // one text under two spelling ids
  word.set_spelling("en.1", "\xC3\xA4\xC3\xB6\xC3\xBC");
  // Adding a known id replaces the word. Only the index entry for en.1 changes; the text one stays
  // findable through en.0. The new text has 3 characters in 6 bytes, so a length of 3 shows that
  // characters are counted.
  lexicon.AddWord(word);
  EXPECT_TRUE(lexicon.HasSpelling("one"));
  EXPECT_EQ(lexicon.LongestSpellingLength(), 3);
  // The pattern picks pronunciations by id: 1 occurs in a.1 but not in b.2.
  lexicon.RemoveWord("w", "1");
  EXPECT_THAT(lexicon.GetMutableWord("w")->GetPronunciationIds(),
              ElementsAre("b.2"));
  // This takes the last pronunciation, and a word left without any is removed together with its
  // spellings, so the index ends up empty.
  lexicon.RemoveWord("w", ".");
  EXPECT_FALSE(lexicon.HasWord("w"));
  EXPECT_FALSE(lexicon.HasSpelling("one"));
  EXPECT_TRUE(lexicon.spelling_index().empty());

  FlexibleLexicon other;
  other.AddWord(word);
  EXPECT_TRUE(lexicon.AddLexicon(other));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(lexicon.AddLexicon(other));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Word w already exists in lexicon."));
  EXPECT_TRUE(lexicon.HasPronunciationVariant("w", {"b", "z"}));
  EXPECT_FALSE(lexicon.HasPronunciationVariant("w", {"a.1"}));
  // No id matches zz, so the word loses its pronunciations and goes with them.
  lexicon.FilterPronunciationVariants("zz");
  EXPECT_EQ(lexicon.NumWords(), 0);
}

// The comments (empty, gb and de) tell the three hi words apart. The third member has no
// cross_lingual block and gets de and DE from its spelling id de-DE.0; the fourth has no words and
// is therefore not filed at all.
const char kMulti[] = R"(header: "MultiLexicon"
lexicons { header: "x" legal_vowels: "a1"
  cross_lingual { foreign_language: "en" foreign_region: "US" }
  w { id: "hi" c: "" p { id: "p" v: "t a1" } s { id: "en.0" v: "hi" } }
  w { id: "us_only" c: "" p { id: "p" v: "a1" } s { id: "en.0" v: "u" } } }
lexicons { header: "x" legal_vowels: "a1"
  cross_lingual { foreign_language: "en" foreign_region: "GB" }
  w { id: "hi" c: "gb" p { id: "p" v: "d a1" } s { id: "en.0" v: "hi" } } }
lexicons { header: "x" legal_vowels: "e1"
  w { id: "hi" c: "de" p { id: "p" v: "t e1" } s { id: "de-DE.0" v: "hallo" } } }
lexicons { header: "x" legal_vowels: "a1" cross_lingual { native_language: "fr" } }
)";

TEST_F(FlexibleLexiconTest, MultiLexiconByLocale) {
  std::unique_ptr<Lexicon> loaded(LoadText(kMulti));
  ASSERT_NE(loaded, nullptr);
  const MultiLexicon& multi = static_cast<const MultiLexicon&>(*loaded);
  EXPECT_EQ(multi.NumWords(), 4);
  EXPECT_EQ(multi.LongestSpellingLength(), 5);
  auto comments = [](const std::vector<LexicalWord>& words) {
    std::vector<std::string> out;
    for (const LexicalWord& word : words) out.push_back(word.comment());
    return out;
  };
  EXPECT_THAT(comments(*multi.GetWord("hi", "en-GB")), ElementsAre("gb"));
  // No member has the region AU, so the search is repeated for en alone and finds both.
  EXPECT_THAT(comments(*multi.GetWord("hi", "en-AU")), ElementsAre("", "gb"));
  EXPECT_THAT(comments(*multi.GetWord("hi", "en")), ElementsAre("", "gb"));
  EXPECT_THAT(comments(*multi.GetWord("hi", "de.DE")), ElementsAre("de"));
  EXPECT_TRUE(multi.GetWord("hi", "fr")->empty());
  // The fallback depends on the answer, not on the region being known: the GB member exists but
  // lacks this word, so the US member answers.
  EXPECT_THAT(Ids(*multi.GetWord("us_only", "en-GB")), ElementsAre("us_only"));
  // A locale of separators alone splits to nothing and so asks every member.
  EXPECT_EQ(multi.GetWord("hi", "-")->size(), 3u);
  // The empty locale asks every member in file order.
  LexicalWord word;
  ASSERT_TRUE(multi.GetWord("hi", &word));
  EXPECT_EQ(word.comment(), "");
  std::vector<LexicalWord> words;
  ASSERT_TRUE(multi.GetWordsFromSpelling("hi", &words));
  EXPECT_EQ(words.size(), 2u);
  EXPECT_FALSE(multi.GetWordsFromSpelling("nope", &words));
  EXPECT_TRUE(multi.HasSpelling("hallo"));
}

TEST_F(FlexibleLexiconTest, MultiLexiconEdgeCasesAndFailures) {
  std::unique_ptr<Lexicon> empty(LoadText("header: \"MultiLexicon\""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->NumWords(), 0);
  EXPECT_EQ(empty->LongestSpellingLength(), 0);
  // A member that cannot be read fails the whole load.
  ::testing::internal::CaptureStderr();
  std::unique_ptr<Lexicon> bad(LoadText(R"(header: "MultiLexicon"
      lexicons { header: "x" w { id: "a" c: "" p { id: "p" v: "a1" }
                                 s { id: "en.0" v: "a" } } })"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad, nullptr);
  EXPECT_THAT(log, HasSubstr("Failed to load lexicon!"));

  EXPECT_EQ(SplitLocale("en-US-x"),
            std::make_pair(std::string("en"), std::string("US")));
  // Empty pieces are dropped, so a lone region moves up into the language place.
  EXPECT_EQ(SplitLocale("-US"),
            std::make_pair(std::string("US"), std::string()));
  EXPECT_EQ(SplitLocale(""), std::make_pair(std::string(), std::string()));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
