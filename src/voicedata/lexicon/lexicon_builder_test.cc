#include "voicedata/lexicon/lexicon_builder.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/lexicon/synthetic_lexicon_testutil.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/tts/engine/file/mmap_file_resource.h"
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace voicedata {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Entries that exercise every rule of the conversion.
const char kFestlex[] =
    "MNCL\n"
    "(\"a\" dt (((ax) 0)))\n"
    "(\"a\" n (((ey) 1)))\n"
    "(\"a\" nil (((ax) 0)))\n"  // same as the first
    "(\"hello\" nil (((hh ax) 0) ((l ow) 1)))\n"
    "(\"tsai\" nil (((t) 0) ((s ay) 1)))\n"  // vowelless syllable
    "(\"fs\" nil (((f s) 0)))\n"             // no vowel at all
    "(\"strnad\" nil (((s t r) 0) ((n ae d) 1) ((s) 0)))\n"
    "(\"upton\" nil (((ah p) 1) ((t ax n) 1)))\n"  // stressed schwa
    "(\"bogus\" nil (((b q) 1)))\n"                // unknown phone
    "(\"two\" nil (((t uw iy) 1)))\n"              // two vowels
    "(\"sil\" nil (((s ih l) 1)))\n"               // clashes with silence
    "(\"Bubba\" n (((b ah) 1) ((b ax) 0)))\n"
    "(\"broken\" nil ((b r ow\n";

class LexiconBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(MakeEnUsPhonologyDefinitions()));
    dir_ = ::testing::TempDir();
  }

  // Converts festlex text; problems of reading and of conversion together.
  zovoru::tts::LexiconProto Convert(const std::string& text,
                                    std::vector<std::string>* problems) {
    std::vector<FestlexEntry> entries;
    ParseFestlexText(text, &entries, problems);
    LexiconBuilder builder(&phonology_);
    builder.AddEntries(entries);
    problems->insert(problems->end(), builder.problems().begin(),
                     builder.problems().end());
    return builder.MakeProto();
  }

  const zovoru::tts::LexiconProto_Entry* Find(
      const zovoru::tts::LexiconProto& proto, const std::string& id) {
    for (const auto& entry : proto.w()) {
      if (entry.id() == id) return &entry;
    }
    return nullptr;
  }

  zovoru::tts::Phonology phonology_;
  std::string dir_;
};

TEST_F(LexiconBuilderTest, MakesLegalPronunciations) {
  const struct {
    const char* line;
    const char* pronunciation;
  } cases[] = {
      {"(\"hello\" nil (((hh ax) 0) ((l ow) 1)))", "hh ax0 . l ow1"},
      // So a vowelless syllable at the start joins the next onset ...
      {"(\"tsai\" nil (((t) 0) ((s ay) 1)))", "t s ay1"},
      // ... and one at the end the last coda.
      {"(\"strnad\" nil (((s t r) 0) ((n ae d) 1) ((s) 0)))",
       "s t r n ae1 d s"},
      // A vowelless syllable inside the word: syllabified anew.
      {"(\"anti\" nil (((ae) 1) ((n) 0) ((t iy) 0)))", "ae1 n . t iy0"},
      // Where the syllabifier finds no onset for the first consonants, the
      // source's syllables stay, the vowelless ones joined to the next.
      {"(\"chlebowski\" nil (((ch) 0) ((l ih) 0) ((b ao f) 1) ((s k iy) "
       "0)))",
       "ch l ih0 . b ao1 f . s k iy0"},
      // A word without vowel gets the legalizing vowel.
      {"(\"fs\" nil (((f s) 0)))", "f ax0 s"},
      // The reduced vowel is never stressed.
      {"(\"upton\" nil (((ah p) 1) ((t ax n) 1)))", "ah1 p . t ax0 n"},
  };
  LexiconBuilder builder(&phonology_);
  for (const auto& c : cases) {
    FestlexEntry entry;
    std::string error, text;
    ASSERT_TRUE(ParseFestlexLine(c.line, &entry, &error)) << error;
    ASSERT_TRUE(builder.MakePronunciation(entry, &text, &error)) << error;
    EXPECT_EQ(text, c.pronunciation) << c.line;
    zovoru::tts::LexicalPronunciation parsed(&phonology_.legal_vowels());
    EXPECT_TRUE(parsed.FromString(text, &error)) << error;
  }
}

TEST_F(LexiconBuilderTest, ReportsEntriesItCannotUseWithTheirLines) {
  std::vector<std::string> problems;
  Convert(kFestlex, &problems);
  EXPECT_THAT(problems,
              ElementsAre(HasSubstr("line 14: "),
                          "line 10 (\"bogus\"): unknown phone \"q\"",
                          "line 11 (\"two\"): syllable with two vowels"));
}

TEST_F(LexiconBuilderTest, NamesHomographsAndAddsSilence) {
  std::vector<std::string> problems;
  const zovoru::tts::LexiconProto proto = Convert(kFestlex, &problems);
  EXPECT_EQ(proto.header(), "CombinedLexicon");
  ASSERT_GT(proto.w_size(), 0);
  const auto* sil = Find(proto, "sil");
  ASSERT_NE(sil, nullptr);
  EXPECT_EQ(sil->s_size(), 0);
  EXPECT_EQ(sil->p(0).v(), "sil");
  EXPECT_EQ(sil->syn(), zovoru::tts::LexiconProto_Entry::SILENCE);
  // The word "sil" of the dictionary gets another id.
  const auto* word_sil = Find(proto, "sil_x");
  ASSERT_NE(word_sil, nullptr);
  EXPECT_EQ(word_sil->s(0).v(), "sil");
  // The second "a" is a homograph; the third repeats the first.
  const auto* a = Find(proto, "a");
  const auto* a_n = Find(proto, "a_n");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a_n, nullptr);
  EXPECT_EQ(a->p(0).id(), "en-US.0");
  EXPECT_EQ(a->p(0).v(), "ax0");
  EXPECT_EQ(a->s(0).id(), "en.0");
  EXPECT_EQ(a_n->p(0).v(), "ey1");
  EXPECT_EQ(Find(proto, "a_x"), nullptr);
  EXPECT_NE(Find(proto, "Bubba"), nullptr);
}

// The heteronym readings that festlex-cmu lacks come after the dictionary's
// own, under the id spelling + "_" + part of speech.
TEST_F(LexiconBuilderTest, AddsTheHeteronymReadingsTheDictionaryLacks) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexText(
      "MNCL\n"
      "(\"read\" nil (((r eh d) 1)))\n"
      "(\"wound\" nil (((w aw n d) 1)))\n"
      "(\"bass\" nil (((b ae s) 1)))\n"
      "(\"bow\" nil (((b aw) 1)))\n"
      "(\"row\" nil (((r ow) 1)))\n"
      "(\"polish\" nil (((p aa) 1) ((l ih sh) 0)))\n"
      "(\"minute\" j (((m ih) 1) ((n uw t) 0)))\n"
      "(\"minute\" n (((m ih) 1) ((n ax t) 0)))\n",
      &entries, &problems);
  ASSERT_TRUE(problems.empty());
  const std::vector<FestlexEntry> extra = EnglishHeteronymEntries();
  EXPECT_EQ(extra.size(), 7u);
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  builder.AddEntries(extra);
  EXPECT_TRUE(builder.problems().empty());
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  const struct {
    const char* id;
    const char* pronunciation;
  } cases[] = {
      {"read", "r eh1 d"},
      {"read_v", "r iy1 d"},
      {"wound", "w aw1 n d"},
      {"wound_n", "w uw1 n d"},
      {"bass", "b ae1 s"},
      {"bass_n", "b ey1 s"},
      {"bow", "b aw1"},
      {"bow_n", "b ow1"},
      {"row", "r ow1"},
      {"row_n", "r aw1"},
      {"polish", "p aa1 . l ih0 sh"},
      {"polish_j", "p ow1 . l ih0 sh"},
      {"minute_n", "m ih1 . n ax0 t"},
      {"minute_j", "m ay0 . n uw1 t"},
  };
  for (const auto& c : cases) {
    const auto* entry = Find(proto, c.id);
    ASSERT_NE(entry, nullptr) << c.id;
    EXPECT_EQ(entry->p(0).v(), c.pronunciation) << c.id;
  }
}

// A name that the dictionary reads as another word of its letters ("GNU",
// the animal "gnu" /n uw/) gets its reading beside the dictionary's, under
// an id of its own, and one it lacks ("git") its reading; the
// grapheme-to-phoneme data leaves the names out and keeps the dictionary's
// word.
TEST_F(LexiconBuilderTest, AddsNameReadingsBesideTheDictionarysWord) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexText("MNCL\n(\"gnu\" nil (((n uw) 1)))\n", &entries, &problems);
  ASSERT_TRUE(problems.empty());
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  builder.AddNameReadings(EnglishNameEntries());
  EXPECT_TRUE(builder.problems().empty());
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  const auto* animal = Find(proto, "gnu");
  const auto* name = Find(proto, "gnu_n");
  ASSERT_NE(animal, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(animal->p(0).v(), "n uw1");
  EXPECT_EQ(name->p(0).v(), "g n uw1");
  EXPECT_EQ(name->s(0).v(), "gnu");
  // A name the dictionary lacks takes its spelling as id.
  const auto* program = Find(proto, "git");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->p(0).v(), "g ih1 t");

  zovoru::tts::FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(proto));
  const G2pData data = CollectG2pData(lexicon, 0);
  ASSERT_EQ(data.train.size(), 1u);
  EXPECT_EQ(data.train[0].phonemes, (std::vector<std::string>{"n", "uw"}));
}

// The package's extra words: the words a text writes as one word are
// taken in lower case where the dictionary lacks them; the dictionary keeps
// its own readings; symbols, forms no text writes as one word and short
// forms of longer words (more syllables than runs of vowel letters: "hz",
// "dr", "sep") are reported. A contraction with 'd after a word of the
// dictionary that ends in a vowel is that word and /d/. The
// grapheme-to-phoneme data leaves them out.
TEST_F(LexiconBuilderTest, TakesThePackagesExtraWords) {
  std::vector<FestlexEntry> entries, extra;
  std::vector<std::string> problems;
  ParseFestlexText(
      "MNCL\n"
      "(\"to\" nil (((t uw) 1)))\n"
      "(\"clock\" nil (((k l aa k) 1)))\n"
      "(\"how\" nil (((hh aw) 1)))\n"
      "(\"who\" nil (((hh uw) 1)))\n"
      "(\"it\" nil (((ih t) 1)))\n",
      &entries, &problems);
  ParseFestlexExtraWords(
      "(lex.add.entry '(\"I'll\" v (((ay l) 1))))\n"
      "(lex.add.entry '(\"don't\" v (((d ow n t) 1))))\n"
      "(lex.add.entry '(\"I'll\" v (((ay l) 1))))\n"
      "(lex.add.entry '(\"to\" to (((t ax) 0))))\n"
      "(lex.add.entry '(\"'s\" pos (((ax z) 0))))\n"
      "(lex.add.entry '(\"AT&T\" n (((ey) 1) ((t iy) 1))))\n"
      "(lex.add.entry '(\"non-intoxicating\" () (((n aa n) 1))))\n"
      "(lex.add.entry '(\"hz\" n (((hh eh r t z) 1))))\n"
      "(lex.add.entry '(\"Dr\" n (((d aa k) 1) ((t er) 0))))\n"
      "(lex.add.entry '(\"Sep\" n (((s eh p) 0) ((t eh m b) 1) ((er) 0))))\n"
      "(lex.add.entry '(\"emacs\" n (((iy) 1) ((m ae k s) 0))))\n"
      "(lex.add.entry '(\"how'd\" v (((hh ow d) 1))))\n"
      "(lex.add.entry '(\"who'd\" v (((hh uw d) 1))))\n"
      "(lex.add.entry '(\"it'd\" v (((ih t) 1) ((ah d) 0))))\n",
      &extra, &problems);
  ASSERT_TRUE(problems.empty());
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  builder.AddExtraWords(extra);
  EXPECT_THAT(
      builder.problems(),
      ElementsAre(HasSubstr("line 4 of the extra words (\"to\"): the "
                            "dictionary's readings are kept"),
                  HasSubstr("(\"'s\"): no word of a text"),
                  HasSubstr("(\"at&t\"): no word of a text"),
                  HasSubstr("(\"non-intoxicating\"): no word"),
                  HasSubstr("(\"hz\"): a short form of a longer word"),
                  HasSubstr("(\"dr\"): a short form of a longer word"),
                  HasSubstr("(\"sep\"): a short form of a longer word"),
                  HasSubstr("(\"how'd\"): /hh ow1 d/ is read as \"how\" and "
                            "/d/: /hh aw1 d/")));
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  for (const char* left_out : {"hz", "dr", "sep"}) {
    EXPECT_EQ(Find(proto, left_out), nullptr) << left_out;
  }
  const struct {
    const char* id;
    const char* pronunciation;
    const char* comment;
  } cases[] = {
      {"i'll", "ay1 l", kExtraWordComment},
      {"don't", "d ow1 n t", kExtraWordComment},
      {"emacs", "iy1 . m ae0 k s", kExtraWordComment},
      {"how'd", "hh aw1 d", kExtraWordComment},
      {"who'd", "hh uw1 d", kExtraWordComment},
      {"it'd", "ih1 t . ah0 d", kExtraWordComment},
      {"to", "t uw1", ""},
      {"clock", "k l aa1 k", ""},
  };
  for (const auto& c : cases) {
    const auto* entry = Find(proto, c.id);
    ASSERT_NE(entry, nullptr) << c.id;
    ASSERT_EQ(entry->p_size(), 1) << c.id;
    EXPECT_EQ(entry->p(0).v(), c.pronunciation) << c.id;
    EXPECT_EQ(entry->c(), c.comment) << c.id;
  }
  EXPECT_EQ(Find(proto, "I'll"), nullptr);
  EXPECT_EQ(Find(proto, "to_to"), nullptr);

  zovoru::tts::FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(proto));
  const G2pData data = CollectG2pData(lexicon, 0);
  std::vector<std::string> trained;
  for (const G2pExample& example : data.train) {
    std::string spelling;
    for (const std::string& g : example.graphemes) spelling += g;
    trained.push_back(spelling);
  }
  EXPECT_THAT(trained, ::testing::UnorderedElementsAre("to", "clock", "how",
                                                       "who", "it"));
}

// The -s form of a noun/verb base that the dictionary holds only as the
// noun gets the base's verb reading with the regular ending; forms that
// already have a verb, sound as the verb or as neither, and the forms of
// bases without both readings, are left alone.
TEST_F(LexiconBuilderTest, AddsTheVerbReadingsOfTheSForms) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexText(
      "MNCL\n"
      "(\"wind\" n (((w ih n d) 1)))\n"
      "(\"wind\" v (((w ay n d) 1)))\n"
      "(\"winds\" nil (((w ih n d z) 1)))\n"
      "(\"house\" n (((hh aw s) 1)))\n"
      "(\"house\" v (((hh aw z) 1)))\n"
      "(\"houses\" nil (((hh aw) 1) ((s ax z) 0)))\n"
      "(\"contest\" n (((k aa n) 1) ((t eh s t) 0)))\n"
      "(\"contest\" v (((k ax n) 0) ((t eh s t) 1)))\n"
      "(\"contests\" nil (((k aa n) 1) ((t eh s t s) 0)))\n"
      "(\"ally\" n (((ae) 1) ((l ay) 0)))\n"
      "(\"ally\" v (((ax) 0) ((l ay) 1)))\n"
      "(\"allies\" nil (((ae) 1) ((l ay z) 0)))\n"
      "(\"allys\" nil (((ae) 1) ((l iy z) 0)))\n"
      // Already a verb, sounding as the verb, as neither.
      "(\"object\" n (((aa b) 1) ((jh eh k t) 0)))\n"
      "(\"object\" v (((ax b) 0) ((jh eh k t) 1)))\n"
      "(\"objects\" n (((aa b) 1) ((jh eh k t s) 0)))\n"
      "(\"objects\" v (((ax b) 0) ((jh eh k t s) 1)))\n"
      "(\"close\" n (((k l ow s) 1)))\n"
      "(\"close\" v (((k l ow z) 1)))\n"
      "(\"closes\" nil (((k l ow) 1) ((z ih z) 0)))\n"
      "(\"lead\" n (((l eh d) 1)))\n"
      "(\"lead\" v (((l iy d) 1)))\n"
      "(\"leads\" nil (((l ih d z) 1)))\n"
      // No noun entry; a gerund.
      "(\"read\" nil (((r eh d) 1)))\n"
      "(\"read\" v (((r iy d) 1)))\n"
      "(\"reads\" nil (((r iy d z) 1)))\n"
      "(\"reading\" n (((r eh) 1) ((d ih ng) 0)))\n"
      "(\"reading\" v (((r iy) 1) ((d ih ng) 0)))\n"
      "(\"readings\" nil (((r eh) 1) ((d ih ng z) 0)))\n",
      &entries, &problems);
  ASSERT_TRUE(problems.empty());
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  const int before = builder.num_words();
  builder.AddInflectedVerbReadings();
  EXPECT_TRUE(builder.problems().empty());
  EXPECT_EQ(builder.num_words(), before + 4);
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  const struct {
    const char* id;
    const char* pronunciation;  // "" for none
  } cases[] = {
      {"winds_v", "w ay1 n d z"},
      {"houses_v", "hh aw1 . z ih0 z"},
      {"contests_v", "k ax0 n . t eh1 s t s"},
      {"allies_v", "ax0 . l ay1 z"},
      {"allys_v", ""},
      {"objects_v", "ax0 b . jh eh1 k t s"},
      {"closes_v", ""},
      {"leads_v", ""},
      {"reads_v", ""},
      {"readings_v", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto* entry = Find(proto, c.id);
    if (c.pronunciation[0] == '\0') {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->p(0).v(), c.pronunciation);
    EXPECT_EQ(entry->c(), "pos v");
    EXPECT_EQ(entry->s(0).v(), std::string(c.id).substr(0, strlen(c.id) - 2));
  }
  // Once is enough: a second call adds nothing.
  builder.AddInflectedVerbReadings();
  EXPECT_EQ(builder.num_words(), before + 4);
}

// The source's slips, by kind, found and mended where the word's other
// forms show the right reading, left (and reported with their line) where
// they do not; their neighbours that are right stay as they are.
TEST_F(LexiconBuilderTest, MendsTheSlipsOfTheSource) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexText(
      "MNCL\n"
      // An -s form that reads as its base, after t, a vowel and a sibilant,
      // its -ies form, and one that reads otherwise.
      "(\"verde\" nil (((v er) 1) ((d iy) 0)))\n"
      "(\"verdes\" nil (((v er) 1) ((d iy) 0)))\n"
      "(\"church\" nil (((ch er ch) 1)))\n"
      "(\"churches\" nil (((ch er ch) 1)))\n"
      "(\"berry\" nil (((b eh) 1) ((r iy) 0)))\n"
      "(\"berries\" nil (((b eh) 1) ((r iy) 0)))\n"
      "(\"corp\" nil (((k ao r p) 1)))\n"
      "(\"corps\" nil (((k ao r) 1)))\n"
      "(\"new\" nil (((n uw) 1)))\n"
      "(\"news\" nil (((n uw z) 1)))\n"
      // The verb stressed on both syllables, its -s form too, which also
      // lacks the ending (as the noun does).
      "(\"defect\" n (((d iy) 1) ((f eh k t) 0)))\n"
      "(\"defect\" v (((d ih) 1) ((f eh k t) 1)))\n"
      "(\"defected\" nil (((d ih) 0) ((f eh k) 1) ((t ih d) 0)))\n"
      "(\"defects\" n (((d iy) 1) ((f eh k t) 0)))\n"
      "(\"defects\" v (((d ih) 1) ((f eh k t) 1)))\n"
      // A verb whose forms stress each of its syllables; a secondary
      // stress that the forms keep.
      "(\"refund\" v (((r iy) 1) ((f ah n d) 1)))\n"
      "(\"refunded\" nil (((r ih) 0) ((f ah n) 1) ((d ih d) 0)))\n"
      "(\"refunding\" nil (((r iy) 1) ((f ah n) 0) ((d ih ng) 0)))\n"
      "(\"advocate\" n (((ae d) 1) ((v ax) 0) ((k ax t) 0)))\n"
      "(\"advocate\" v (((ae d) 1) ((v ax) 0) ((k ey t) 1)))\n"
      "(\"advocated\" nil (((ae d) 1) ((v ax) 0) ((k ey) 1) ((t ih d) 0)))\n"
      // Noun and verb swapped, as the -ed form and the base show; a noun
      // stressed later that is another word (the plural of "analysis"),
      // and one whose forms do not show a swap.
      "(\"address\" n (((ax) 0) ((d r eh s) 1)))\n"
      "(\"address\" v (((ae) 1) ((d r eh s) 1)))\n"
      "(\"addressed\" nil (((ax) 0) ((d r eh s t) 1)))\n"
      "(\"addresses\" nil (((ae) 1) ((d r eh) 1) ((s ih z) 0)))\n"
      "(\"insult\" n (((ih n) 1) ((s ax l t) 0)))\n"
      "(\"insult\" v (((ih n) 0) ((s ah l t) 1)))\n"
      "(\"insults\" n (((ih n) 0) ((s ah l t s) 1)))\n"
      "(\"insults\" v (((ih n) 1) ((s ax l t s) 0)))\n"
      "(\"analyses\" n (((ax) 0) ((n ae) 1) ((l ax) 0) ((s iy z) 0)))\n"
      "(\"analyses\" v (((ah) 1) ((n ae) 0) ((l ay) 0) ((s ih z) 0)))\n"
      "(\"upset\" n (((ah p) 0) ((s eh t) 1)))\n"
      "(\"upset\" v (((ah p) 1) ((s eh t) 0)))\n"
      "(\"upsetting\" nil (((ah p) 1) ((s eh) 0) ((t ih ng) 0)))\n"
      // An -ate verb and its -s form that read the ending as the noun
      // does, where the -ed form reads "ey t"; one whose forms do not show
      // it, and one whose noun reads "ey t" (no slip).
      "(\"aggregate\" n (((ae) 1) ((g r ax) 0) ((g ih t) 0)))\n"
      "(\"aggregate\" v (((ae) 1) ((g r ax) 0) ((g ax t) 0)))\n"
      "(\"aggregated\" nil (((ae) 1) ((g r ax) 0) ((g ey) 1) ((t ax d) 0)))\n"
      "(\"aggregates\" n (((ae) 1) ((g r ax) 0) ((g ih t s) 0)))\n"
      "(\"aggregates\" v (((ae) 1) ((g r ax) 0) ((g ax t s) 0)))\n"
      "(\"delicate\" n (((d eh) 1) ((l ax) 0) ((k ax t) 0)))\n"
      "(\"delicate\" v (((d eh) 1) ((l ax) 0) ((k ih t) 0)))\n"
      "(\"rotate\" n (((r ow) 1) ((t ey t) 0)))\n"
      "(\"rotate\" v (((r ow) 1) ((t ax t) 1)))\n",
      &entries, &problems);
  ASSERT_THAT(problems, IsEmpty());
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  builder.MendSourceSlips();
  builder.AddInflectedVerbReadings();
  EXPECT_THAT(builder.problems(), IsEmpty());
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  const struct {
    const char* id;
    const char* pronunciation;
  } cases[] = {
      {"verdes", "v er1 . d iy0 z"},
      {"churches", "ch er1 . ch ih0 z"},
      {"berries", "b eh1 . r iy0 z"},
      {"corps", "k ao1 r"},
      {"news", "n uw1 z"},
      {"defect", "d iy1 . f eh0 k t"},
      {"defect_v", "d ih0 . f eh1 k t"},
      {"defects", "d iy1 . f eh0 k t s"},
      {"defects_v", "d ih0 . f eh1 k t s"},
      {"refund", "r iy1 . f ah1 n d"},
      {"advocate_v", "ae1 d . v ax0 . k ey1 t"},
      {"address", "ae1 . d r eh1 s"},
      {"address_v", "ax0 . d r eh1 s"},
      // Made from the mended base.
      {"addresses_v", "ax0 . d r eh1 . s ih0 z"},
      {"insults", "ih1 n . s ax0 l t s"},
      {"insults_v", "ih0 n . s ah1 l t s"},
      {"analyses", "ax0 . n ae1 . l ax0 . s iy0 z"},
      {"upset", "ah0 p . s eh1 t"},
      {"aggregate", "ae1 . g r ax0 . g ih0 t"},
      {"aggregate_v", "ae1 . g r ax0 . g ey1 t"},
      {"aggregates_v", "ae1 . g r ax0 . g ey1 t s"},
      {"delicate_v", "d eh1 . l ax0 . k ih0 t"},
      {"rotate_v", "r ow1 . t ax0 t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto* entry = Find(proto, c.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->p(0).v(), c.pronunciation);
  }
  const struct {
    LexiconBuilder::SlipKind kind;
    int found, mended, left;
  } counts[] = {
      {LexiconBuilder::kSFormWithoutEnding, 6, 5, 1},
      {LexiconBuilder::kNounStressedAfterVerb, 4, 2, 2},
      {LexiconBuilder::kVerbWithExtraStress, 3, 2, 1},
      {LexiconBuilder::kAteVerbWithoutEyT, 3, 2, 1},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(LexiconBuilder::SlipKindName(c.kind));
    EXPECT_EQ(builder.slip_count(c.kind).found, c.found);
    EXPECT_EQ(builder.slip_count(c.kind).mended, c.mended);
    EXPECT_EQ(builder.slip_count(c.kind).left, c.left);
  }
  // What is left, by the source line.
  ASSERT_THAT(builder.slips_left(), SizeIs(5));
  EXPECT_THAT(builder.slips_left(),
              Contains(StartsWith("line 9 (\"corps\", nil): the -s form")));
  EXPECT_THAT(builder.slips_left(),
              Contains(StartsWith("line 17 (\"refund\", v): the verb")));
  EXPECT_THAT(builder.slips_left(),
              Contains(StartsWith("line 31 (\"analyses\", n): the noun")));
  EXPECT_THAT(builder.slips_left(),
              Contains(StartsWith("line 33 (\"upset\", n): the noun")));
  EXPECT_THAT(builder.slips_left(),
              Contains(StartsWith("line 42 (\"delicate\", v): the verb")));
  // Mended once: a second check finds nothing more to mend.
  LexiconBuilder again(&phonology_);
  again.AddEntries(entries);
  again.MendSourceSlips();
  again.MendSourceSlips();
  EXPECT_EQ(again.slip_count(LexiconBuilder::kVerbWithExtraStress).mended, 2);
  EXPECT_EQ(again.slip_count(LexiconBuilder::kNounStressedAfterVerb).mended, 2);
  EXPECT_EQ(again.slip_count(LexiconBuilder::kSFormWithoutEnding).mended, 5);
  EXPECT_EQ(again.slip_count(LexiconBuilder::kAteVerbWithoutEyT).mended, 2);
}

TEST_F(LexiconBuilderTest, WritesLexiconsThatTheEngineLoads) {
  std::vector<std::string> problems;
  const zovoru::tts::LexiconProto proto = Convert(kFestlex, &problems);
  zovoru::tts::FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(proto));
  std::string error;
  const std::string text = dir_ + "/lexicon.txt";
  const std::string binary = dir_ + "/lexicon.bin";
  const std::string kelvo = dir_ + "/lexicon.kelvo";
  ASSERT_TRUE(WriteTextLexicon(lexicon, text, &error)) << error;
  ASSERT_TRUE(WriteBinaryLexicon(phonology_, lexicon, binary, &error)) << error;
  ASSERT_TRUE(WriteKelvoLexicon(phonology_, proto, kelvo, &error)) << error;

  for (const std::string& path : {text, binary}) {
    std::unique_ptr<zovoru::tts::Lexicon> loaded(
        zovoru::tts::Lexicon::LoadFromFile(&phonology_, path));
    ASSERT_NE(loaded, nullptr) << path;
    zovoru::tts::LexicalWord word;
    ASSERT_TRUE(loaded->GetWord("hello", &word)) << path;
    EXPECT_EQ(word.pronunciation("default").ToString(), "hh ax0 . l ow1");
    std::vector<zovoru::tts::LexicalWord> words;
    ASSERT_TRUE(loaded->GetWordsFromSpelling("a", &words)) << path;
    EXPECT_THAT(words, SizeIs(2)) << path;
    EXPECT_TRUE(loaded->GetWord("sil", &word)) << path;
  }

  std::unique_ptr<zovoru::tts::MmapFileResource> file(
      zovoru::tts::MmapFileResource::Create(kelvo, 0));
  ASSERT_NE(file, nullptr);
  std::unique_ptr<zovoru::kelvo::Lexicon> trie(
      zovoru::kelvo::LoadLexicon(file.get()));
  ASSERT_NE(trie, nullptr);
  EXPECT_THAT(trie->GetWordIdsFromSpelling("a"), ElementsAre("a", "a_n"));
  const std::vector<std::string> hello = trie->GetWordIdsFromSpelling("hello");
  ASSERT_THAT(hello, SizeIs(1));
  EXPECT_THAT(trie->GetPronunciations(hello[0]), ElementsAre("hh ax0 . l ow1"));
  EXPECT_EQ(trie->GetPronunciation("a_n", 0), "ey1");
}

// The Kelvo compiler's messages reach the caller as progress lines: one
// line each, without the log's level and source location.
TEST_F(LexiconBuilderTest, ReportsTheKelvoCompilationAsProgressLines) {
  std::vector<std::string> problems;
  const zovoru::tts::LexiconProto proto = Convert(kFestlex, &problems);
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(WriteKelvoLexicon(
      phonology_, proto, dir_ + "/lexicon.kelvo", &error,
      [&lines](const std::string& line) { lines.push_back(line); }))
      << error;
  ASSERT_THAT(lines, Not(IsEmpty()));
  for (const std::string& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr("\n"))) << line;
    EXPECT_THAT(line, Not(HasSubstr(".cc:"))) << line;
    EXPECT_THAT(line, Not(HasSubstr("  "))) << line;
    EXPECT_FALSE(line.empty());
  }
  EXPECT_THAT(lines, Contains(StartsWith("extracting homographs")));
  // Without a receiver the compilation is quiet and still writes the file.
  ASSERT_TRUE(
      WriteKelvoLexicon(phonology_, proto, dir_ + "/quiet.kelvo", &error))
      << error;

  // A pronunciation with a phone outside the phone set: the compiler's own
  // errors come as "error: " lines and with the failure.
  zovoru::tts::LexiconProto bad = proto;
  bad.mutable_w(1)->mutable_p(0)->set_v("qq1");
  lines.clear();
  EXPECT_FALSE(WriteKelvoLexicon(
      phonology_, bad, dir_ + "/bad.kelvo", &error,
      [&lines](const std::string& line) { lines.push_back(line); }));
  EXPECT_THAT(error, StartsWith("the Kelvo lexicon could not be compiled; "));
  EXPECT_THAT(lines, Contains(StartsWith("error: ")));
}

TEST(ProgressLineOfLogMessageTest, MakesOneLineOfALogMessage) {
  const struct {
    const char* message;
    const char* line;
  } kCases[] = {
      {"[pronunciation_coder.cc:108] Assembling pronunciations ...",
       "assembling pronunciations ..."},
      {"[marisa_lexicon.cc:271] ===> Done. Compiled into:\n\t\t291760 bytes "
       "of pronunciations,\n\t\t4 bytes of removed spellings trie and \n"
       "\t\t... in 519.4 ms ...\n",
       "done. Compiled into: 291760 bytes of pronunciations, 4 bytes of "
       "removed spellings trie and ... in 519.4 ms ..."},
      {"[params_word_id_extractor.cc:64] Extracted 1 word IDs",
       "extracted 1 word IDs"},
      {"IDs extracted", "IDs extracted"},
      {"[not a location] Kept", "[not a location] Kept"},
      {"  \n ", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ProgressLineOfLogMessage(c.message), c.line) << c.message;
  }
}

TEST_F(LexiconBuilderTest, ConvertsAFewHundredWords) {
  const std::vector<testutil::SyntheticWord> words =
      testutil::SyntheticWords(300);
  std::vector<std::string> problems;
  const zovoru::tts::LexiconProto proto =
      Convert(testutil::SyntheticFestlexText(words), &problems);
  EXPECT_THAT(problems, SizeIs(0));
  zovoru::tts::FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(proto));
  EXPECT_EQ(lexicon.NumWords(), 301);  // with "sil"
  std::string error;
  const std::string binary = dir_ + "/lexicon.bin";
  ASSERT_TRUE(WriteBinaryLexicon(phonology_, lexicon, binary, &error));
  std::unique_ptr<zovoru::tts::Lexicon> loaded(
      zovoru::tts::Lexicon::LoadFromFile(&phonology_, binary));
  ASSERT_NE(loaded, nullptr);
  for (const testutil::SyntheticWord& word : words) {
    EXPECT_TRUE(loaded->HasSpelling(word.spelling)) << word.spelling;
  }
}

TEST_F(LexiconBuilderTest, WriteFailuresAreReported) {
  zovoru::tts::FlexibleLexicon lexicon;
  std::string error;
  EXPECT_FALSE(WriteTextLexicon(lexicon, dir_ + "/no/dir/x.txt", &error));
  EXPECT_THAT(error, HasSubstr("cannot write"));
  EXPECT_FALSE(CopyFile(dir_ + "/missing", dir_ + "/copy", &error));
  EXPECT_THAT(error, HasSubstr("cannot read"));
}

// The real conversion, when the Debian package is installed.
TEST_F(LexiconBuilderTest, ConvertsTheFestlexCmuDictionary) {
  const char kPath[] = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
  if (!std::ifstream(kPath)) {
    TTS_MISSING_DATA() << "festlex-cmu is not installed";
  }
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  std::string error;
  ASSERT_TRUE(ReadFestlexFile(kPath, &entries, &problems, &error)) << error;
  EXPECT_GT(entries.size(), 100000u);
  LexiconBuilder builder(&phonology_);
  builder.AddEntries(entries);
  EXPECT_LT(builder.problems().size() + problems.size(), 100u);
  EXPECT_GT(builder.num_words(), 100000);
  // The slips of every kind are found, and once mended the check finds
  // only those it left.
  builder.AddEntries(EnglishHeteronymEntries());
  builder.MendSourceSlips();
  std::vector<LexiconBuilder::SlipCount> first;
  for (int kind = 0; kind < LexiconBuilder::kNumSlipKinds; ++kind) {
    first.push_back(
        builder.slip_count(static_cast<LexiconBuilder::SlipKind>(kind)));
    EXPECT_GT(first.back().mended, 0) << kind;
    EXPECT_EQ(first.back().found, first.back().mended + first.back().left);
  }
  const size_t left = builder.slips_left().size();
  builder.MendSourceSlips();
  for (int kind = 0; kind < LexiconBuilder::kNumSlipKinds; ++kind) {
    const LexiconBuilder::SlipCount& again =
        builder.slip_count(static_cast<LexiconBuilder::SlipKind>(kind));
    EXPECT_EQ(again.found - first[kind].found, first[kind].left) << kind;
    EXPECT_EQ(again.mended, first[kind].mended) << kind;
  }
  EXPECT_EQ(builder.slips_left().size(), 2 * left);
  zovoru::tts::FlexibleLexicon lexicon;
  ASSERT_TRUE(lexicon.InitFromProto(builder.MakeProto()));
  std::vector<zovoru::tts::LexicalWord> words;
  ASSERT_TRUE(lexicon.GetWordsFromSpelling("speech", &words));
  EXPECT_EQ(words[0].pronunciation("default").ToString(), "s p iy1 ch");
  ASSERT_TRUE(WriteBinaryLexicon(phonology_, lexicon, dir_ + "/en.bin", &error))
      << error;
}

}  // namespace
}  // namespace voicedata
