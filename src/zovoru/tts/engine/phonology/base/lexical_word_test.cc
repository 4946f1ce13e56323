/*
 * Checks how syllables, pronunciations and words are read from text, printed back and edited, and
 * what is left in the object when reading fails. Each test builds its own objects and hands them a
 * fresh legal vowel list, so no state passes between tests. Words sit on top of pronunciations,
 * which in turn are made of syllables, and the tests climb in that order. Calls that report
 * failure through the log are wrapped in a stderr capture, and the message is then matched by
 * substring.
 */
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

#include <google/protobuf/text_format.h>

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Entries are a vowel name with its stress at the end. The last three are there to test where the
// name stops: "e12" splits into "e1" and 2, "o9" is not split at all, and "u-1" splits into "u"
// and -1.
LegalVowelsPtr Vowels() {
  return std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"a1", "a0", "e1", "e0", "e12", "o9", "u-1"});
}

TEST(LexicalSyllableTest, ParsesAndPrints) {
  LexicalSyllable syllable(Vowels());
  // Blanks in front and the line ending behind must not turn into phonemes.
  ASSERT_TRUE(syllable.FromString("  k l a1 t \r\n"));
  EXPECT_THAT(syllable.onset(), ElementsAre("k", "l"));
  EXPECT_EQ(syllable.vowel(), "a");
  EXPECT_EQ(syllable.stress(), 1);
  EXPECT_EQ(syllable.ToString(), "k l a1 t");
  // With false the stress is left out of the text, which then matches what GetPhonemes() gives.
  EXPECT_EQ(syllable.ToString(false), "k l a t");
  EXPECT_THAT(syllable.GetPhonemes(), ElementsAre("k", "l", "a", "t"));
  // The stress comes off the end of the entry: a vowel whose name holds a
  // digit keeps it.
  ASSERT_TRUE(syllable.FromString("e12"));
  EXPECT_EQ(syllable.vowel(), "e1");
  EXPECT_EQ(syllable.stress(), 2);
  ASSERT_TRUE(syllable.FromString("o9"));
  EXPECT_EQ(syllable.vowel(), "o9");
  EXPECT_EQ(syllable.stress(), -1);
  ASSERT_TRUE(syllable.FromString("u-1"));
  EXPECT_EQ(syllable.vowel(), "u");
  EXPECT_EQ(syllable.stress(), -1);
  // Silence is not in the vowel list but still parses when it stands alone; ParseErrors below
  // shows that "k sil" does not.
  ASSERT_TRUE(syllable.FromString("sil"));
  EXPECT_EQ(syllable.ToString(), "sil");
}

// Each text breaks one rule of the syllable form: a boundary marker inside, two vowels, no vowel,
// silence next to a consonant, or nothing but blanks. The messages quote the input, except that
// the blank one ends right after its colon.
TEST(LexicalSyllableTest, ParseErrors) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"k a1 . t", "Extra syllable boundary marker '.' found in syllable"},
      {"a1 e0", "Second vowel found in syllable: a1 e0"},
      {"k a", "Syllable is missing a vowel: k a"},
      {"k sil", "Syllable is missing a vowel: k sil"},
      {"   ", "Syllable is missing a vowel: "},
  };
  for (const Case& c : cases) {
    LexicalSyllable syllable(Vowels());
    // A leftover vowel is planted so that the check below can tell a cleared syllable from one
    // that was never filled.
    syllable.set_vowel("x");
    std::string error;
    EXPECT_FALSE(syllable.FromString(c.text, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(syllable.vowel(), "");
  }
  // Without a vowel list the call gives up before it clears anything, so the planted "x" survives,
  // unlike in the cases above.
  LexicalSyllable unbound;
  unbound.set_vowel("x");
  std::string error;
  EXPECT_FALSE(unbound.FromString("a1", &error));
  EXPECT_EQ(error, "Cannot call FromString() unless legal_vowels are defined");
  EXPECT_EQ(unbound.vowel(), "x");
}

TEST(LexicalPronunciationTest, ParsesPrintsAndEdits) {
  LexicalPronunciation pron(Vowels());
  // Uneven blanks are evened out on printing, so the printed form can be parsed again to give an
  // equal object, as the next steps check.
  ASSERT_TRUE(pron.FromString(" k  a1 .  t e0 n "));
  EXPECT_EQ(pron.ToString(), "k a1 . t e0 n");
  EXPECT_EQ(pron.GetPhonemeString(), "k a t e n");
  EXPECT_THAT(pron.GetStresses(), ElementsAre(1, 0));
  LexicalPronunciation again(Vowels());
  ASSERT_TRUE(again.FromString(pron.ToString()));
  EXPECT_EQ(again, pron);
  // The returned pointer refers to the new syllable at index 0. Only its vowel is set, so its
  // stress stays at -1, and removing index 0 brings back the old value.
  again.InsertSyllableAtStart()->set_vowel("a");
  EXPECT_EQ(again.num_syllables(), 3);
  EXPECT_EQ(again.syllable(0).stress(), -1);
  again.RemoveSyllable(0);
  EXPECT_EQ(again, pron);
}

// The last number is how many syllables remain after the failure. Blanks matter: "a1 . . e0" stops
// at the second marker with 1 syllable, while two blanks between the markers make an empty
// syllable that fails for want of a vowel and is itself counted, giving 2. The empty text counts
// its one failed syllable in the same way.
TEST(LexicalPronunciationTest, ParseErrorsKeepCompletedSyllables) {
  struct Case {
    const char* text;
    const char* error;
    int syllables;
  } cases[] = {
      {"", "Syllable is missing a vowel: ", 1},
      {"a1 . t a0 .", "Trailing syllable marker: a1 . t a0 .", 2},
      {". a1", "Trailing syllable marker: . a1", 0},
      {"a1 . . e0", "Trailing syllable marker: a1 . . e0", 1},
      {"a1 .  . e0", "Syllable is missing a vowel: ", 2},
  };
  for (const Case& c : cases) {
    LexicalPronunciation pron(Vowels());
    std::string error;
    EXPECT_FALSE(pron.FromString(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(pron.num_syllables(), c.syllables) << c.text;
  }
}

// A literal that does not parse marks the running test as failed but still returns the entry, so
// the test carries on.
LexiconProto::Entry ParseEntry(const std::string& text) {
  LexiconProto::Entry entry;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &entry));
  return entry;
}

// The second argument filters spellings by the start of their id and the third does the same for
// pronunciations. "en" keeps both "en.0" and "en-US.1" and drops "fr.0"; "en-US" drops "fr-FR.0".
TEST(LexicalWordTest, FromProtoWithVariantsAndLookups) {
  LexicalWord word(Vowels());
  ASSERT_TRUE(word.FromProto(ParseEntry(R"(id: "cat" c: "pet"
        p { id: "en-US.1" v: "k a1 t" } p { id: "en-US.0" v: "k e1 t" }
        p { id: "fr-FR.0" v: "k a0" }
        s { id: "en.0" v: "cat" } s { id: "en-US.1" v: "Cat" }
        s { id: "fr.0" v: "chat" } syn: CONTENT m { pos: NOUN })"),
                             "en", "en-US"));
  // Ids come back in byte order, not in the order of the entry: '-' sorts before '.', so "en-US.1"
  // precedes "en.0". That is also why GetFirstSpelling() gives "Cat" below.
  EXPECT_THAT(word.GetSpellingIds(), ElementsAre("en-US.1", "en.0"));
  EXPECT_THAT(word.GetPronunciationIds(), ElementsAre("en-US.0", "en-US.1"));
  // No pronunciation has the id "default", so the lookup falls back to the first id in order,
  // "en-US.0", although the entry lists "en-US.1" first.
  EXPECT_EQ(word.pronunciation("default").ToString(), "k e1 t");
  // An unknown id gives an empty pronunciation when reading but a null pointer when asking for a
  // mutable one, so callers of the latter must check.
  EXPECT_EQ(word.pronunciation("nope").num_syllables(), 0);
  EXPECT_EQ(word.mutable_pronunciation("nope"), nullptr);
  EXPECT_EQ(word.GetFirstSpelling(), "Cat");
  EXPECT_EQ(word.syntax(), LexiconProto::Entry::CONTENT);
  EXPECT_TRUE(word.IsContentWord());
  // The variant is the id without its number, so "en-US.0" and "en-US.1" fold into one.
  EXPECT_THAT(word.GetPronunciationVariants(), ElementsAre("en-US"));

  // A silence entry loads even though it has no spelling.
  LexicalWord sil(Vowels());
  EXPECT_TRUE(
      sil.FromProto(ParseEntry(R"(id: "sil" c: "" p { id: "x.0" v: "sil" })")));
  LexicalWord filtered(Vowels());
  ::testing::internal::CaptureStderr();
  // The only pronunciation is filtered out, and a word left without one is refused.
  EXPECT_FALSE(
      filtered.FromProto(ParseEntry(R"(id: "d" c: "" p { id: "fr.0" v: "a1" }
                    s { id: "en.0" v: "d" })"),
                         "", "en"));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("No valid pronunciations found in: "));
  LexicalWord unbound;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(unbound.FromProto(ParseEntry(
      R"(id: "d" c: "" p { id: "a" v: "a1" } s { id: "en.0" v: "d" })")));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("unless legal_vowels are defined"));
}

// Quotes, backslashes and line ends in the id, spelling and comment have to be escaped, or the
// text could not be parsed back into an equal word.
TEST(LexicalWordTest, TextFormEscapesAndParsesBack) {
  LexicalWord word(Vowels());
  word.set_id("q\"uote");
  LexicalPronunciation pron(Vowels());
  ASSERT_TRUE(pron.FromString("k a1"));
  word.set_pronunciation("en-US.0", pron);
  word.set_spelling("en.0", "say \"hi\"\\");
  word.set_comment("a \"quoted\" comment\n");
  word.set_syntax(LexiconProto::Entry::FUNCTION);
  word.mutable_morphology()->set_pos(LexiconProto::Morphology::NOUN);
  const std::string text = word.ToString();
  EXPECT_EQ(text.substr(0, 20), "w {id: \"q\\\"uote\" p {");
  EXPECT_THAT(text, HasSubstr(" m { pos: NOUN } syn: FUNCTION c: \""));
  LexiconProto lexicon;
  // ToString() writes one complete w field, so putting a header in front is enough to read it as a
  // whole lexicon.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "header: \"CombinedLexicon\" " + text, &lexicon))
      << text;
  LexicalWord back(Vowels());
  ASSERT_TRUE(back.FromProto(lexicon.w(0)));
  EXPECT_EQ(back.id(), word.id());
  EXPECT_EQ(back.comment(), word.comment());
  EXPECT_TRUE(SameWords(back, word));

  // An invalid syntax is left out; nothing else, and two blanks before c.
  LexicalWord bare;
  // Printing works without a vowel list; only parsing pronunciations needs one.
  bare.set_id("b");
  bare.set_syntax(42);
  EXPECT_EQ(bare.ToString(), "w {id: \"b\"  c: \"\"}");
  LexicalWord spelled;
  spelled.set_id("b");
  spelled.set_spelling("en.0", "b");
  EXPECT_EQ(spelled.ToString(),
            "w {id: \"b\"  s {id: \"en.0\" v: \"b\"} c: \"\"}");
}

TEST(LexicalWordTest, ToProtoAndFromString) {
  LexicalWord word(Vowels());
  ASSERT_TRUE(word.FromString(
      R"(id: "a" c: "x" p { id: "p.0" v: "a1" } s { id: "en.0" v: "a" })"));
  LexiconProto::Entry entry;
  ASSERT_TRUE(word.ToProto(&entry));
  EXPECT_EQ(entry.p(0).v(), "a1");
  // Morphology that was never set stays absent from the message instead of being written as an
  // empty one.
  EXPECT_FALSE(entry.has_m());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(word.FromString("id: "));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Error in reading entry: id: "));
  LexicalWord empty;
  empty.set_id("e");
  ::testing::internal::CaptureStderr();
  // ToProto() refuses a word that has an id but no pronunciation.
  EXPECT_FALSE(empty.ToProto(&entry));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("No valid pronunciations found for word: e"));
}

// AddUniquePronunciation() keeps a value under one id only. Since "y" already holds it, "x" loses
// its old value and gets no new one; adding it under "y" again changes nothing.
TEST(LexicalWordTest, PronunciationEditing) {
  LexicalWord word(Vowels());
  LexicalPronunciation a(Vowels()), e(Vowels());
  ASSERT_TRUE(a.FromString("a1"));
  ASSERT_TRUE(e.FromString("e1"));
  word.set_pronunciation("y", a);
  word.set_pronunciation("x", e);
  word.AddUniquePronunciation("x", a);  // equals y: x is dropped
  EXPECT_THAT(word.GetPronunciationIds(), ElementsAre("y"));
  word.AddUniquePronunciation("y", a);  // itself: stored again
  EXPECT_THAT(word.GetPronunciationIds(), ElementsAre("y"));
  std::string id;
  EXPECT_TRUE(word.FindPronunciationId(a, &id));
  EXPECT_EQ(id, "y");
  word.set_pronunciation("en-US.0", e);
  word.set_pronunciation("en-US.1", e);
  word.set_pronunciation("default", e);
  // Ids without a number, such as "default" and "y", are variants of their own.
  EXPECT_THAT(word.GetPronunciationVariants(),
              ElementsAre("default", "en-US", "y"));
  // Edits to the copy must leave the original alone, which the comparison further down relies on.
  LexicalWord copy = word;
  copy.RetainPronunciationsContaining("US");
  EXPECT_THAT(copy.GetPronunciationIds(), ElementsAre("en-US.0", "en-US.1"));
  copy.RemovePronunciationsContaining("");
  EXPECT_EQ(copy.num_pronunciations(), 0);
  EXPECT_FALSE(SamePronunciations(copy, word));
  // Neither word has anything for "zz", and two empty sides count as the same.
  EXPECT_TRUE(SamePronunciationsForVariant(copy, word, "zz"));
}

TEST(LexicalWordTest, AddSpelling) {
  LexicalWord word;
  EXPECT_FALSE(word.AddSpelling("new"));  // no spelling to number after
  EXPECT_EQ(word.num_spellings(), 0);
  word.set_spelling("s.0", "a");
  word.set_spelling("s.3", "b");
  // The new number is one more than the last one, so 0 and 3 lead to "s.4" and the gap is not
  // filled.
  EXPECT_TRUE(word.AddSpelling("c"));
  EXPECT_EQ(word.spelling("s.4"), "c");
  word.set_spelling("s.x", "d");
  ::testing::internal::CaptureStderr();
  // With "s.x" as the last id there is no number to count from, so nothing is added and the total
  // stays at 4.
  EXPECT_FALSE(word.AddSpelling("e"));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("where the index (x) could not be parsed."));
  EXPECT_EQ(word.num_spellings(), 4);
}

TEST(LexicalWordTest, SyntaxClasses) {
  EXPECT_TRUE(IsContentWordSyntax(0));
  EXPECT_TRUE(IsContentWordSyntax(-3));
  EXPECT_TRUE(IsContentWordSyntax(16));
  EXPECT_FALSE(IsContentWordSyntax(LexiconProto::Entry::SILENCE));
  EXPECT_EQ(LexiconProto_Entry_Syntax_Name(LexiconProto::Entry::LETTER),
            "LETTER");
  LexicalWord word;
  // One syntax value can belong to two classes at once, here foreign and function.
  word.set_syntax(LexiconProto::Entry::FOREIGN_FUNCTION_AR);
  EXPECT_TRUE(word.IsForeign());
  EXPECT_TRUE(word.IsFunctionWord());
  EXPECT_FALSE(word.IsLetter());
}

// The word that made the list is destroyed before the copy uses it, so copies have to share
// ownership of the list, not just point to it.
TEST(LexicalWordTest, CopiesKeepTheVowelListAlive) {
  LexicalWord copy;
  {
    LexicalWord word(Vowels());
    copy = word;
  }
  LexicalPronunciation pron(copy.shared_legal_vowels());
  EXPECT_TRUE(pron.FromString("a1"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
