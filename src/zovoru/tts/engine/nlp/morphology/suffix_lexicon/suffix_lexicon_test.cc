/*
 * Checks lookups, edit scripts, damaged data and saving on small lexicons built in memory. A
 * LexiconSpec becomes bytes through LexiconBlob, the fixture wraps them in a Source of the kind
 * under test, and the lexicon loads from it. Most cases start from CatsSpec, whose sets are chosen
 * so that different words reach different branches of the lookup.
 */
#include "zovoru/tts/engine/nlp/morphology/suffix_lexicon/suffix_lexicon.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/morphology/suffix_lexicon/suffix_lexicon_testutil.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::Source;
using testutil::LexiconBlob;
using testutil::LexiconSpec;

class SuffixLexiconTest : public ::testing::TestWithParam<Kind> {
 protected:
  bool Load(const LexiconSpec& spec, SuffixLexicon* lexicon) {
    return LoadBytes(LexiconBlob(spec), lexicon);
  }
  bool LoadBytes(const std::string& bytes, SuffixLexicon* lexicon) {
    // The sources live in the fixture, so they outlast the lexicons, which are locals of the test
    // bodies.
    sources_.emplace_back(new Source(GetParam(), bytes));
    return lexicon->Load(sources_.back()->get());
  }
  std::vector<std::unique_ptr<Source>> sources_;
};

// The numbers in words and endings are positions in sets. Set 3 has a negative count and set 4 has
// no script, so "ts" leads to a dropped analysis and "x" to a failed lookup.
LexiconSpec CatsSpec() {
  LexiconSpec spec;
  spec.language = "en";
  spec.words = {{"cats", 1}, {"mice", 2}, {"nothing", 0xFFFF}};
  spec.endings = {{"s", 0}, {"ts", 3}, {"x", 4}};
  spec.sets = {
      {{{"POS", "noun"}, {"edit", "1__0_0__0_"}, {"number", "pl"}},
       {{"POS", "verb"}, {"edit", "1__0_0__0_"}, {"person", ""}}},
      {{{"POS", "noun"}, {"edit", "1_x_0_0__0_"}}},
      {{{"POS", "noun"}, {"edit", "mouse"}, {"BASE_FORM", "own"}}},
      {{{"POS", "noun"}, {"edit", "-1__0_0__0_"}}},
      {{{"POS", "noun"}}},
  };
  return spec;
}

std::vector<std::string> BaseForms(const std::vector<AttributeMap>& analyses) {
  std::vector<std::string> out;
  for (const auto& a : analyses) out.push_back(a.at("BASE_FORM"));
  return out;
}

// "CATS" is found under its lower-cased key, but the script cuts the original: "CAT" + "x", then
// raised to "CATX". For "mice" the script would give "mouse", yet the stored "own" stays.
TEST_P(SuffixLexiconTest, LooksUpWordsAndEndings) {
  SuffixLexicon lexicon;
  ASSERT_TRUE(Load(CatsSpec(), &lexicon));
  std::vector<AttributeMap> analyses;
  const struct {
    const char* word;
    std::vector<std::string> bases;
  } kCases[] = {
      // The explicit entry wins over the longer ending "ts".
      {"cats", {"catx"}},
      {"CATS", {"CATX"}},
      {"dogs", {"dog", "dog"}},
      {"Dogs", {"Dog", "Dog"}},
      {"dOGs", {"dOG", "dOG"}},
      {"bats", {}},  // "ts": negative count, dropped
      {"mice", {"own"}},
      {"nothing", {}},
      {"qqq", {}},
      {"s", {}},  // the edit removes the whole word
  };
  for (const auto& c : kCases) {
    EXPECT_TRUE(lexicon.Lookup(c.word, {}, &analyses)) << c.word;
    EXPECT_EQ(BaseForms(analyses), c.bases) << c.word;
  }
  ASSERT_TRUE(lexicon.Lookup("dogs", {}, &analyses));
  // The empty value is stored as "+++" and must come back as "".
  EXPECT_EQ(analyses[1].at("person"), "");
  EXPECT_EQ(analyses[0].at("edit"), "1__0_0__0_");
  ASSERT_TRUE(lexicon.Lookup("dogs", {{"POS", "verb"}}, &analyses));
  EXPECT_EQ(analyses.size(), 1u);
  // An analysis without an edit script fails the lookup.
  EXPECT_FALSE(lexicon.Lookup("box", {}, &analyses));
  EXPECT_FALSE(lexicon.Lookup("\xff", {}, &analyses));
}

// Calls ApplyEdit directly. "4__0_0__0_" would leave nothing of "cats", and the piece "x" is no
// number, so both give "". Counts are in characters: "домами" loses three letters, not three
// bytes, before "а" is added.
TEST_P(SuffixLexiconTest, EditScripts) {
  SuffixLexicon lexicon;
  ASSERT_TRUE(Load(CatsSpec(), &lexicon));
  const struct {
    const char* word;
    const char* edit;
    int digits_kept;
    const char* base;
  } kCases[] = {
      {"cats", "1__0_0__0_", 0, "cat"},
      {"a12b", "3_##c_0_0__0_", 0, "a12c"},
      {"a12b", "3_##c_0_0__0_", 2, "a1#c"},
      {"undone", "0__2_1_X_2_re", 0, "redXne"},
      {"cats", "", 0, "cats"},
      {"cats", "whole", 0, "whole"},
      {"cats", "4__0_0__0_", 0, ""},
      {"cats", "1__0_0__x_", 0, ""},
      {"cats", "0x1__0_0__0_", 0, "cat"},
      {"cats", "99999999999999__0_0__0_", 0, ""},
      {"домами", "3_а_0_0__0_", 0, "дома"},
  };
  for (const auto& c : kCases) {
    lexicon.set_normalize_all_but_last_n_digits(c.digits_kept);
    EXPECT_EQ(lexicon.ApplyEdit(c.word, c.edit), c.base)
        << c.word << " " << c.edit;
  }
}

TEST_P(SuffixLexiconTest, CorruptSetsAreErrors) {
  LexiconSpec spec = CatsSpec();
  // CatsSpec has five sets, so 5 is the first id out of range.
  spec.endings = {{"a", 5}, {"b", 0}};
  SuffixLexicon lexicon;
  ASSERT_TRUE(Load(spec, &lexicon));
  std::vector<AttributeMap> analyses;
  EXPECT_FALSE(lexicon.Lookup("a", {}, &analyses));  // id == N

  // Raw sets: set 0 ends with a separator, set 1 has an end before its
  // start, set 2 refers past the dictionary.
  LexiconSpec raw = CatsSpec();
  raw.endings = {{"a", 0}, {"b", 1}, {"c", 2}};
  raw.num_sets_override = 3;
  // The first three numbers are the index table, so set 0 covers elements 3 and 4, and set 1 would
  // run from 5 back to 2.
  raw.raw_elements = {5, 2, 1, 0x00000001u, 0xFFFFFFFFu, 0x7FFF7FFFu};
  SuffixLexicon broken;
  ASSERT_TRUE(Load(raw, &broken));
  for (const char* word : {"a", "b", "c"}) {
    EXPECT_FALSE(broken.Lookup(word, {}, &analyses)) << word;
  }

  LexiconSpec empty_sets = CatsSpec();
  // The zero only makes the list non-empty, so that the override, a set count of 0, is what gets
  // stored.
  empty_sets.raw_elements = {0};
  empty_sets.num_sets_override = 0;
  SuffixLexicon none;
  EXPECT_FALSE(Load(empty_sets, &none));

  const std::string good = LexiconBlob(CatsSpec());
  // The dictionary comes last and is needed, so a blob cut at any of these lengths must fail to
  // load.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    SuffixLexicon truncated;
    EXPECT_FALSE(LoadBytes(good.substr(0, cut), &truncated)) << cut;
  }
}

// Equal bytes show that Save keeps the layout and order that Load reads.
TEST_P(SuffixLexiconTest, SavesWhatItLoaded) {
  const std::string blob = LexiconBlob(CatsSpec());
  SuffixLexicon lexicon;
  ASSERT_TRUE(LoadBytes(blob, &lexicon));
  const std::string saved = kelvo::testutil::Saved(
      [&](FileResource* out) { return lexicon.Save(out); });
  EXPECT_EQ(saved, blob);
}

// Runs each test above once per kind of source.
INSTANTIATE_TEST_SUITE_P(Kinds, SuffixLexiconTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         kelvo::testutil::KindName);

}  // namespace
}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
