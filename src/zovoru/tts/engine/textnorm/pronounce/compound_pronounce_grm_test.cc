/*
 * Runs compound, clitic and sandhi pronunciation on a tiny in-memory lexicon and grammar and
 * compares the resulting phone texts and word ids. The base fixture loads the phonology, then the
 * lexicon against it, then one working and one deliberately malformed COMPOUND grammar, which
 * tests hand to an algorithm object through Init. The Finnish fixture builds on that and adds a
 * sandhi object parsed from literal rules and word lists. Algorithms receive raw pointers to
 * fixture members, so they are created inside the tests and end before the fixture does.
 */
#include "zovoru/tts/engine/textnorm/pronounce/compound_pronounce_grm.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_pronounce.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Concat;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::Union;
using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;

// The "COMPOUND" rule: the parts' boundary " / " becomes a syllable
// boundary.
Fst CompoundRule() {
  // The slash is accepted only inside " / ", so each joined text has a single rewrite: "t a1 n / l
  // i1 . s a2" becomes "t a1 n . l i1 . s a2". A text with any other character, such as a capital,
  // has no path through the rule.
  return Closure(Union(
      {Cross(" / ", " . "), AnyOf("abcdefghijklmnopqrstuvwxyz0123456789 .")}));
}

// The id "tandense" belongs to a word spelled "tndns", so the spelling "tandense" is unknown while
// its id is already taken. "sale" is the one entry marked FOREIGN, which separates algorithms that
// accept foreign parts from those that do not.
const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
w { id: "dense" c: "" p { id: "en-US.0" v: "d e1 n s" } s { id: "en.0" v: "dense" } }
w { id: "dene" c: "" p { id: "en-US.0" v: "d e1 . n e0" } s { id: "en.0" v: "dene" } }
w { id: "lisa" c: "" p { id: "en-US.0" v: "l i1 . s a2" } s { id: "en.0" v: "lisa" } }
w { id: "tandense" c: "" p { id: "en-US.0" v: "t a1" } s { id: "en.0" v: "tndns" } }
w { id: "sale" c: "" p { id: "en-US.0" v: "s a1 . l e0" } s { id: "en.0" v: "sale" } syn: FOREIGN }
)";

class CompoundPronounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phonology must be ready first, because the lexicon is loaded against it.
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    lexicon_.reset(pronounce_testing::LoadLexicon(phonology_, kLexicon));
    ASSERT_NE(lexicon_, nullptr);
    grm_archive_testing::GrammarArchive archive;
    archive.Add("COMPOUND", CompoundRule());
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    grm_archive_testing::GrammarArchive broken;
    // Leaves a trailing syllable marker: the result does not parse.
    broken.Add("COMPOUND", Concat({CompoundRule(), Cross("", " .")}));
    ASSERT_TRUE(broken.LoadInto(&broken_grammar_));
    // With a minimum of 3, a word needs at least six characters to split; "tanta" has five.
    params_.set_min_compound_segment_length(3);
  }

  // Applies the algorithm to a fresh one-word utterance, so no result carries over between calls.
  // The id is read after Apply because pronouncing may assign it.
  std::string Pronounce(const Pronounce& algorithm, const std::string& spelling,
                        std::string* id = nullptr) {
    Utterance utterance = MakeUtterance({{"", spelling}});
    EXPECT_TRUE(algorithm.Apply(&utterance, true));
    if (id != nullptr) *id = utterance.linguistic().words(0).id();
    return WordPronunciation(utterance, 0);
  }

  Phonology phonology_;
  std::unique_ptr<Lexicon> lexicon_;
  GrmManager grammar_;
  GrmManager broken_grammar_;
  TextnormParams params_;
};

TEST_F(CompoundPronounceTest, SplitsUnknownWordsIntoKnownParts) {
  CompoundPronounceGrm algorithm;
  // Without a generator a failed compound can only end in silence, so "sil" in the expectations
  // below means that the compound route refused the word.
  ASSERT_TRUE(algorithm.Init(params_, &grammar_, &phonology_, lexicon_.get(),
                             nullptr, nullptr, nullptr));
  std::string id;
  EXPECT_EQ(Pronounce(algorithm, "tanlisa", &id), "t a1 n . l i1 . s a2");
  EXPECT_EQ(id, "tanlisa");
  // The spelling is also a word id of the lexicon: "_exl".
  EXPECT_EQ(Pronounce(algorithm, "tandense", &id), "t a1 n . d e1 n s");
  EXPECT_EQ(id, "tandense_exl");
  // Shorter than two parts of three characters, or no known parts.
  EXPECT_EQ(Pronounce(algorithm, "tanta"), "sil");
  // Six characters do allow a split into 3 + 3, but "xyz" is no spelling in the lexicon.
  EXPECT_EQ(Pronounce(algorithm, "xyzxyz"), "sil");
  // Foreign parts are allowed here.
  EXPECT_EQ(Pronounce(algorithm, "tansale"), "t a1 n . s a1 . l e0");
}

TEST_F(CompoundPronounceTest, HyphenBoundariesAndDefaultReadings) {
  params_.set_compound_boundaries_at_hyphens(true);
  // No lexicon entry is spelled "dnz"; the second half of "tan-dnz" can be found only through this
  // map, which leads to the word id "dense". The algorithm keeps a pointer to the map, so the map
  // is declared first and outlives it.
  const std::map<std::string, std::string> defaults = {{"dnz", "dense"}};
  CompoundPronounceGrm algorithm;
  ASSERT_TRUE(algorithm.Init(params_, &grammar_, &phonology_, lexicon_.get(),
                             nullptr, &defaults, nullptr));
  EXPECT_EQ(Pronounce(algorithm, "tan-dnz"), "t a1 n . d e1 n s");
  // The hyphen decides: a missing half fails the compound route.
  EXPECT_EQ(Pronounce(algorithm, "tan-xyz"), "sil");
  // Two hyphens: the general search over the whole spelling.
  EXPECT_EQ(Pronounce(algorithm, "t-a-n"), "sil");
}

TEST_F(CompoundPronounceTest, UnparsableCompoundFallsBack) {
  // The rewritten pronunciation does not parse: the compound is refused
  // and the word gets the fallback, not a half-parsed entry.
  CompoundPronounceGrm algorithm;
  // For "tanlisa" this grammar yields "t a1 n . l i1 . s a2 .", whose last marker has no syllable
  // after it.
  ASSERT_TRUE(algorithm.Init(params_, &broken_grammar_, &phonology_,
                             lexicon_.get(), nullptr, nullptr, nullptr));
  std::string id;
  EXPECT_EQ(Pronounce(algorithm, "tanlisa", &id), "sil");
  EXPECT_NE(id, "tanlisa");

  CompoundPronounceGrm no_grammar;
  EXPECT_FALSE(no_grammar.Init(params_, nullptr, &phonology_, lexicon_.get(),
                               nullptr, nullptr, nullptr));
  // This grammar loads properly but holds its rule under another name, so Init must look for
  // COMPOUND itself and not just for a grammar.
  GrmManager other;
  grm_archive_testing::GrammarArchive archive;
  archive.Add("OTHER", CompoundRule());
  ASSERT_TRUE(archive.LoadInto(&other));
  CompoundPronounceGrm no_rule;
  EXPECT_FALSE(no_rule.Init(params_, &other, &phonology_, lexicon_.get(),
                            nullptr, nullptr, nullptr));
}

// Finnish sandhi over word lists held in memory.
class FinnishTest : public CompoundPronounceTest {
 protected:
  // "kale" stands in both lists, to show that an exception blocks gemination but not a listed
  // glottal stop. The spaces, carriage return and blank line around "on" check that list lines are
  // trimmed and empty ones skipped.
  void SetUp() override {
    CompoundPronounceTest::SetUp();
    ASSERT_TRUE(InitSandhi(&sandhi_, R"(suffix_rule { spelling: "e" }
        suffix_rule { spelling: "sa" long_word_only: true }
        suffix_rule { spelling: "n" gemination_only: true })",
                           "tie\nkale\n", "  on \r\n\nkale\n"));
  }
  // The resources are locals over the caller's strings and end with this call, so Init has to read
  // everything it needs before it returns.
  static bool InitSandhi(FinnishSandhi* sandhi, const std::string& rules,
                         const std::string& exceptions,
                         const std::string& glottalizing) {
    MemoryFileResourceImpl<SimpleFileResource> r(rules.data(), rules.size());
    MemoryFileResourceImpl<SimpleFileResource> e(exceptions.data(),
                                                 exceptions.size());
    MemoryFileResourceImpl<SimpleFileResource> g(glottalizing.data(),
                                                 glottalizing.size());
    return sandhi->Init(&r, &e, &g);
  }
  // Takes the texts by value because the sandhi edits them in place; the caller's case data stays
  // unchanged. The words carry a spelling and nothing else.
  std::vector<std::string> Between(const std::vector<std::string>& spellings,
                                   std::vector<std::string> texts) {
    std::vector<Word> words;
    for (const std::string& s : spellings) {
      words.emplace_back();
      words.back().set_spelling(s);
    }
    EXPECT_TRUE(sandhi_.ApplyBetweenWords(words, &texts, nullptr));
    return texts;
  }
  FinnishSandhi sandhi_;
};

TEST_F(FinnishTest, SandhiRules) {
  // Only the first word's text is compared. Before a consonant it gains a copy of that consonant,
  // before a vowel "gl", and before silence nothing. The two "kisa" rows with "kala" share their
  // spellings, so the length for long_word_only must come from the pronunciation: two syllables
  // stay as they are, three gain "k". Before "aa" two syllables are enough.
  const struct {
    std::vector<std::string> spellings;
    std::vector<std::string> texts;
    std::string first;
  } kCases[] = {
      {{"kate", "kala"}, {"k a1 . t e0  ", "k a1 . l a0"}, "k a1 . t e0 k"},
      {{"kate", "aa"}, {"k a1 . t e0", "aa1"}, "k a1 . t e0 gl"},
      {{"kate", "sil"}, {"k a1 . t e0", "sil"}, "k a1 . t e0"},
      {{"tie", "kala"}, {"t i1 e0", "k a1"}, "t i1 e0"},           // exception
      {{"kale", "aa"}, {"k a1 . l e0", "aa1"}, "k a1 . l e0 gl"},  // listed
      {{"on", "aa"}, {"o1 n", "aa1"}, "o1 n gl"},
      {{"kisa", "kala"}, {"k i1 . s a0", "k a1"}, "k i1 . s a0"},
      {{"kisa", "kala"},
       {"k i1 . s a0 . s a0", "k a1"},
       "k i1 . s a0 . s a0 k"},
      {{"kisa", "aa"}, {"k i1 . s a0", "aa1"}, "k i1 . s a0 gl"},
      {{"tan", "kala"}, {"t a1 n", "k a1"}, "t a1 n k"},
      {{"tan", "aa"}, {"t a1 n", "aa1"}, "t a1 n"},  // gemination only
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Between(c.spellings, c.texts)[0], c.first) << c.spellings[0];
  }
  // Every pair sees the texts as given; one text or none changes nothing.
  EXPECT_THAT(Between({"kate", "kate", "kala"}, {"t e0", "k e0", "k a1"}),
              ::testing::ElementsAre("t e0 k", "k e0 k", "k a1"));
  EXPECT_THAT(Between({"kate"}, {"t e0"}), ::testing::ElementsAre("t e0"));
  // No glottal stop inside a compound.
  std::vector<std::string> parts = {"k a1 . t e0", "aa1"};
  // Between words the same pair gives "k a1 . t e0 gl".
  EXPECT_TRUE(
      sandhi_.ApplyWithinCompound(Word(), {"kate", "aa"}, &parts, nullptr));
  EXPECT_EQ(parts[0], "k a1 . t e0");

  FinnishSandhi bad;
  // The unclosed brace makes the rule text unparsable, which must fail Init instead of leaving an
  // empty rule set.
  EXPECT_FALSE(InitSandhi(&bad, "suffix_rule {", "", ""));
  EXPECT_FALSE(bad.Init(nullptr, nullptr, nullptr));
}

TEST_F(FinnishTest, CliticTable) {
  FinnishPronounce algorithm;
  ASSERT_TRUE(algorithm.Init(params_, &grammar_, &phonology_, lexicon_.get(),
                             nullptr, nullptr, &sandhi_, nullptr));
  // One call strips one clitic, the last: "talokinkos" gives "talokin" and "kos", and the host may
  // still end in another. A word that is nothing but a clitic is also found, with an empty host,
  // so callers must be ready for that.
  const struct {
    const char* spelling;
    const char* host;
    const char* clitic;
  } kCases[] = {
      {"talokin", "talo", "kin"},
      {"talokinkos", "talokin", "kos"},
      {"talopähän", "talopä", "hän"},
      {"talopahan", "talopa", "han"},
      {"kin", "", "kin"},
  };
  for (const auto& c : kCases) {
    std::string host, clitic, pron;
    ASSERT_TRUE(algorithm.FindClitic(c.spelling, &host, &clitic, &pron));
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(clitic, c.clitic);
  }
  std::string host, clitic, pron;
  // Matching is case-sensitive, so an upper-case spelling has no clitic.
  EXPECT_FALSE(algorithm.FindClitic("TALOKIN", &host, &clitic, &pron));
}

TEST_F(FinnishTest, PronouncesCliticsCompoundsAndCrossWordSandhi) {
  FinnishPronounce algorithm;
  ASSERT_TRUE(algorithm.Init(params_, &grammar_, &phonology_, lexicon_.get(),
                             nullptr, nullptr, &sandhi_, nullptr));
  // Host and clitic, joined through "COMPOUND" (the host's final n
  // geminates the clitic's p).
  EXPECT_EQ(Pronounce(algorithm, "tanpa"), "t a1 n p . p a0");
  EXPECT_EQ(Pronounce(algorithm, "denehan"), "d e1 . n e0 h . h a0 n");
  // A compound: gemination between the parts, the second part's primary
  // stress lowered, its secondary kept.
  EXPECT_EQ(Pronounce(algorithm, "denelisa"), "d e1 . n e0 l . l i0 . s a2");
  // Foreign parts are not used.
  EXPECT_EQ(Pronounce(algorithm, "tansale"), "sil");

  // Both words are known to the lexicon, so only the sandhi between them is at work: "dene" takes
  // the "t" of "tan", while "tan" has no successor and keeps its text.
  Utterance utterance = MakeUtterance({{"dene", "dene"}, {"tan", "tan"}});
  ASSERT_TRUE(algorithm.Apply(&utterance, false));
  EXPECT_EQ(WordPronunciation(utterance, 0), "d e1 . n e0 t");
  EXPECT_EQ(WordPronunciation(utterance, 1), "t a1 n");
  // Already pronounced: unchanged.
  ASSERT_TRUE(algorithm.Apply(&utterance, false));
  // A repeated sandhi pass would have added a second "t".
  EXPECT_EQ(WordPronunciation(utterance, 0), "d e1 . n e0 t");

  // A word whose entry lacks its variant is left out; the others speak.
  Utterance missing = MakeUtterance({{"dene", "dene"}, {"tan", "tan", "nope"}});
  // Apply still succeeds although "tan" asks for the variant "nope", which its entry does not
  // have.
  EXPECT_TRUE(algorithm.Apply(&missing, false));
  // The count is asserted first so that reading word 0 below cannot go out of range.
  ASSERT_EQ(missing.linguistic().words_size(), 1);
  EXPECT_EQ(missing.linguistic().words(0).id(), "dene");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
