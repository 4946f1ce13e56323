/*
 * Checks the text lexicon from load through lookups, edits and filtering to saving, using a small
 * three-word file that tests load afresh. Edits are verified through later queries, so the store
 * and both indexes are tested together. Several expected word lists follow stored order, which a
 * removal changes by moving the last entry into the gap. Captured log texts are part of the
 * expectations, so rewording a message in the lexicon breaks tests here.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"

#include <set>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// The word "b" comes before "a" and has stray blanks in its pronunciation, so sorting and blank
// normalization both show in the results. "a" and "b" share the spelling "bee", which makes it the
// one homograph.
const char kLexicon[] =
    "header: \"CombinedLexicon\"\n"
    "w { id: \"b\" p { id: \"en-US.0\" v: \"  b   i \" } "
    "s { id: \"en.0\" v: \"bee\" } c: \"\" }\n"
    "w { id: \"a\" p { id: \"en-US.0\" v: \"b i\" } p { id: \"en-GB.0\" v: "
    "\"b ii\" } s { id: \"en.0\" v: \"bee\" } s { id: \"en.1\" v: \"be\" } "
    "c: \"letter\" syn: NAME }\n"
    "w { id: \"x\" p { id: \"en-GB.1\" v: \"e k s\" } s { id: \"en.0\" v: "
    "\"ex\" } c: \"\" }\n";

// Gives null when loading fails, which BadFiles relies on. The source ends with this function, so
// the returned lexicon is queried after its input is gone.
std::unique_ptr<CombinedLexicon> Load(const std::string& text) {
  std::unique_ptr<CombinedLexicon> lexicon(new CombinedLexicon);
  Source source(Kind::kMemory, text);
  if (!lexicon->Load(source.get())) return nullptr;
  return lexicon;
}

TEST(CombinedLexiconTest, Lookups) {
  std::unique_ptr<CombinedLexicon> lex = Load(kLexicon);
  ASSERT_NE(lex, nullptr);
  EXPECT_EQ(lex->NumWords(), 3);
  EXPECT_EQ(lex->GetPronunciation("b", 0), "b i");
  EXPECT_THAT(lex->GetPhones("b", 0), ElementsAre("b", "i"));
  EXPECT_EQ(lex->GetPronunciation("a", 1), "b ii");
  EXPECT_EQ(lex->GetPronunciationById("a", "en-GB.0"), "b ii");
  EXPECT_EQ(lex->NumPronunciations("nope"), 0);
  EXPECT_EQ(lex->GetSyntax("a"), tts::LexiconProto_Entry_Syntax_NAME);
  EXPECT_EQ(lex->GetComment("a"), "letter");
  // The empty text is contained in any id, so this asks whether "a" has a pronunciation at all.
  EXPECT_TRUE(lex->ContainsPron("a", ""));
  EXPECT_TRUE(lex->ContainsPron("a", "GB"));
  EXPECT_FALSE(lex->ContainsPron("b", "GB"));
  // The ids come back sorted, although "b" is stored first.
  EXPECT_THAT(lex->GetWordIdsFromSpelling("bee"), ElementsAre("a", "b"));
  EXPECT_THAT(lex->GetAllSpellings(), ElementsAre("be", "bee", "ex"));
  EXPECT_TRUE(lex->HasSpelling("be"));
  const Lexicon::Homographs homographs = lex->FindHomographs();
  ASSERT_EQ(homographs.size(), 1u);
  EXPECT_THAT(homographs.at("bee"), ElementsAre("a", "b"));
  // The entry text is the inside of the "w { ... }" line, without the wrapper but with a trailing
  // blank.
  EXPECT_EQ(lex->GetEntryText("x"),
            "id: \"x\" p { id: \"en-GB.1\" v: \"e k s\" } s { id: \"en.0\" "
            "v: \"ex\" } c: \"\" ");

  // Capture starts after the valid lookups, so the full list of texts must come from the two
  // out-of-range variants, 2 and -1.
  LogCapture log;
  EXPECT_EQ(lex->GetPronunciation("a", 2), "");
  EXPECT_EQ(lex->GetPronunciation("a", -1), "");
  EXPECT_THAT(log.Texts(),
              ElementsAre("Variant '2' requested for 'a': this only has 2 "
                          "variants",
                          "Variant '-1' requested for 'a': this only has 2 "
                          "variants"));
}

TEST(CombinedLexiconTest, BadFiles) {
  LogCapture log;
  EXPECT_EQ(Load("header: \"CombinedLexicon\"\nw { id: \"a\" c: \"\" }\n"
                 "w { id: \"a\" c: \"\" }\n"),
            nullptr);
  // This entry has no c field, which is enough to make the load fail; the other entries in these
  // tests give one even when it is empty.
  EXPECT_EQ(Load("header: \"CombinedLexicon\"\nw { id: \"a\" }\n"), nullptr);
  EXPECT_EQ(Load("header: \"CombinedLexicon\"\nw { id: \"a\" c: \"\" p { id: "
                 "\"x\" v: \"1\" } p { id: \"x\" v: \"2\" } }\n"),
            nullptr);
  EXPECT_THAT(log.Errors(), HasSubstr("Duplicate wordid a found"));
  EXPECT_THAT(log.Errors(), HasSubstr("Error in reading lexicon \"buffer\""));
  EXPECT_THAT(log.Errors(),
              HasSubstr("Duplicate pronunciation id x found in word a"));
}

TEST(CombinedLexiconTest, FilterByVariantKeepsSpellingsInStep) {
  std::unique_ptr<CombinedLexicon> lex = Load(kLexicon);
  ASSERT_NE(lex, nullptr);
  std::set<std::string> removed;
  LogCapture log;
  lex->FilterByVariant("en-GB", &removed);
  // "b" has just an en-US pronunciation and is removed, while "a" loses en-US.0 and keeps en-GB.0.
  // That makes two pronunciations and one word filtered out, and the former variant 1 of "a"
  // becomes variant 0.
  EXPECT_THAT(removed, ElementsAre("b"));
  EXPECT_THAT(lex->GetAllWordIds(), ElementsAre("a", "x"));
  EXPECT_EQ(lex->GetPronunciation("a", 0), "b ii");
  // The removed word is gone from the spellings too.
  EXPECT_THAT(lex->GetWordIdsFromSpelling("bee"), ElementsAre("a"));
  EXPECT_TRUE(lex->FindHomographs().empty());
  EXPECT_THAT(log.Texts(), ElementsAre("Filtered out 2 foreign pronunciations",
                                       "Filtered out 1 words (2 remaining)"));

  log.Clear();
  lex->FilterByVariant("fr-FR", nullptr);
  EXPECT_EQ(lex->NumWords(), 0);
  EXPECT_FALSE(lex->HasSpelling("ex"));
  EXPECT_THAT(log.Texts().back(), HasSubstr("All entries have been filtered"));
}

TEST(CombinedLexiconTest, FilterOrder) {
  CombinedLexicon lex;
  ASSERT_TRUE(lex.AddEntryFromText(
      "id: \"w\" p { id: \"Y.0\" v: \"1\" } p { id: \"X.0\" v: \"2\" } "
      "p { id: \"X.1\" v: \"3\" } c: \"\""));
  ASSERT_TRUE(lex.AddEntryFromText("id: \"bare\" c: \"\""));
  LogCapture log;
  lex.FilterByVariant("X", nullptr);
  // Dropping Y.0 from [1, 2, 3] moves the last pronunciation into its slot, giving [3, 2].
  // Filtering can therefore change which pronunciation is variant 0.
  EXPECT_THAT(lex.GetPronunciations("w"), ElementsAre("3", "2"));
  EXPECT_FALSE(lex.HasWord("bare"));
}

TEST(CombinedLexiconTest, Edits) {
  std::unique_ptr<CombinedLexicon> lex = Load(kLexicon);
  ASSERT_NE(lex, nullptr);
  ASSERT_TRUE(lex->AddEntryFromText(
      "id: \"b\" p { id: \"en-US.0\" v: \"b e\" } c: \"new\""));
  EXPECT_EQ(lex->NumWords(), 3);
  // Replacing "b" at position 0 moves "x" there, and the new "b" goes to the end: b, a, x becomes
  // x, a, b. The new entry has no spelling, so "bee" then leads to "a" alone.
  EXPECT_THAT(lex->GetAllWordIds(), ElementsAre("x", "a", "b"));
  EXPECT_EQ(lex->GetPronunciation("b", 0), "b e");
  EXPECT_THAT(lex->GetWordIdsFromSpelling("bee"), ElementsAre("a"));

  LogCapture log;
  EXPECT_FALSE(lex->AddEntryFromText("p { }"));
  ASSERT_TRUE(lex->AddEntryFromTextNoReindex("id: \"z\" c: \"\""));
  // The entry is already in the store, but the lookup fails until the index is rebuilt below.
  EXPECT_FALSE(lex->HasWord("z"));
  EXPECT_THAT(log.Texts().back(),
              "Word ID index is not valid. Must call MakeWordIdIndex.");
  lex->MakeWordIdIndex();
  EXPECT_TRUE(lex->HasWord("z"));
  EXPECT_FALSE(lex->RemoveWord("nope"));
  ASSERT_TRUE(lex->RemoveWords({"a", "z"}));
  EXPECT_THAT(lex->GetAllWordIds(), ElementsAre("x", "b"));
  // The empty text is contained in any comment, so just the words in the keep set survive.
  lex->PruneByComment("", {"b"});
  EXPECT_THAT(lex->GetAllWordIds(), ElementsAre("b"));
}

TEST(CombinedLexiconTest, SaveAndReload) {
  CombinedLexicon empty;
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return empty.Save(f); }),
            "header: \"CombinedLexicon\"\n");
  std::unique_ptr<CombinedLexicon> lex = Load(kLexicon);
  ASSERT_NE(lex, nullptr);
  const std::string saved =
      Saved([&](tts::FileResource* f) { return lex->Save(f); });
  EXPECT_THAT(saved, HasSubstr("\nw { id: \"b\" p { id: \"en-US.0\" v: \"b "
                               "i\" } s { id: \"en.0\" v: \"bee\" } c: \"\" "
                               "}\n"));
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/phonology/lexicon",
                              "kelvo_lexicon_loader_fuzzer", "text_lexicon",
                              saved);
  std::unique_ptr<CombinedLexicon> back = Load(saved);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Compare(*lex));
  // Compare looks at first pronunciations and spellings; the second save must match byte for byte,
  // which also covers comments, syntax and later variants.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return back->Save(f); }), saved);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
