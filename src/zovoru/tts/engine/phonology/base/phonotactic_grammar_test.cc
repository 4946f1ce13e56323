/*
 * Builds grammars from small text-format phonologies and checks which words they accept, one
 * letter standing for one phoneme. The fixture keeps the phonology, symbol table and grammar of
 * the latest build, and the word check reads the last two, so a build has to come first. The later
 * tests use clusters whose determinization grows exponentially to reach the work budget, and
 * repeat one build under many load bounds to compare it with a build outside any load.
 */
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"

#include <fst/equal.h>
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"

namespace zovoru {
namespace tts {
namespace {

// Comes before the extra fields of each test and is parsed with them as one message. Each
// phonology below defines the phoneme "a" named here.
const char kBase[] = R"(
language: "xx" region: "YY" wordid_definition: ".*"
spelling_definition: ".*" legalizing_vowel: "a"
)";

class GrammarTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE leaves the function with a plain return; on failure the
  // calling test still goes on to its next line.
  void Build(const std::string& extra,
             const std::vector<std::string>& skip = {}) {
    std::string error;
    ASSERT_TRUE(TryBuild(extra, skip, &error)) << error;
  }

  // Builds the grammar of the definitions; false with the reason when the
  // build refuses them.
  bool TryBuild(const std::string& extra, const std::vector<std::string>& skip,
                std::string* error) {
    // Some tests build several times in a loop, and the build expects an empty grammar. Starting
    // empty also lets a test see that a refused build added no states.
    phonology_.Clear();
    symbols_ = fst::SymbolTable();
    grammar_ = fst::StdVectorFst();
    PhonologyDefinitions defs;
    EXPECT_TRUE(
        google::protobuf::TextFormat::ParseFromString(kBase + extra, &defs));
    EXPECT_TRUE(phonology_.Init(defs));
    // Takes label 0, which OpenFst reads as epsilon, so phonemes are numbered from 1 in definition
    // order: "a" is 1 and "s" is 3 in kSimple.
    symbols_.AddSymbol("<eps>");
    for (const PhonemeDefinition& def : defs.phoneme_def()) {
      // A skipped phoneme stays in the phonology and only lacks a label.
      bool skipped = false;
      for (const std::string& name : skip) skipped |= name == def.name();
      if (!skipped) symbols_.AddSymbol(def.name());
    }
    return BuildPhonotacticGrammar(phonology_, symbols_, &grammar_, error);
  }

  // Makes a chain with one arc per letter and composes it with the grammar. Connect then drops
  // states that lie on no path from start to final, so any state left means the word is accepted.
  // The empty word is a single state, both start and final.
  bool Accepts(const std::string& phones) {
    fst::StdVectorFst word;
    word.AddState();
    word.SetStart(0);
    for (char c : phones) {
      const int64 label = symbols_.Find(std::string(1, c));
      if (label == fst::kNoSymbol) return false;
      const int state = word.AddState();
      // States are numbered in the order they are added, so the previous letter's state is always
      // one less.
      word.AddArc(state - 1, fst::StdArc(label, label, 0, state));
    }
    // Weight 0 is the tropical semiring's One, which makes the state final; a state left alone has
    // infinite weight and is not.
    word.SetFinal(word.NumStates() - 1, 0);
    fst::StdVectorFst result;
    fst::Compose(word, grammar_, &result);
    fst::Connect(&result);
    return result.NumStates() > 0;
  }

  Phonology phonology_;
  fst::SymbolTable symbols_;
  fst::StdVectorFst grammar_;
};

const char kSimple[] = R"(
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "s" } phoneme_def { name: "t" } phoneme_def { name: "n" }
onset { group: "s" } onset { group: "s" group: "t" } coda { group: "n" }
stress_def { stress: 1 vowels: "a e" }
)";

TEST_F(GrammarTest, SyllablesOfLegalClusters) {
  Build(kSimple);
  // "ane" has to split as an-e, since "n" is no onset here, and "sanste" as san-ste.
  for (const char* word : {"", "a", "sa", "sta", "san", "ane", "sanste"}) {
    EXPECT_TRUE(Accepts(word)) << word;
  }
  // The first two have no vowel; in "ann" the second "n" fits neither the one-consonant coda nor
  // an onset.
  for (const char* word : {"s", "ts", "ann"})
    EXPECT_FALSE(Accepts(word)) << word;
  // No epsilons, arcs sorted by label.
  for (fst::StateIterator<fst::StdVectorFst> s(grammar_); !s.Done(); s.Next()) {
    // Starts again for each state, as the order holds among the arcs of one state. Equal
    // neighbouring labels pass.
    int last = 0;
    for (fst::ArcIterator<fst::StdVectorFst> a(grammar_, s.Value()); !a.Done();
         a.Next()) {
      EXPECT_NE(a.Value().ilabel, 0);
      EXPECT_GE(a.Value().ilabel, last);
      last = a.Value().ilabel;
    }
  }
}

TEST_F(GrammarTest, MissingSymbolDropsOnlyItsArcs) {
  Build(kSimple, {"t"});
  EXPECT_TRUE(Accepts("sa"));
  EXPECT_FALSE(Accepts("sta"));
}

// "tina" is accepted through the split tin-a, where "n" closes the first syllable; ti-na would
// leave "i" open.
TEST_F(GrammarTest, ClosedSyllableVowelNeedsAConsonant) {
  Build(R"(phoneme_def { name: "i" vowel: true closed_syllable: true }
           phoneme_def { name: "a" vowel: true }
           phoneme_def { name: "t" } phoneme_def { name: "n" }
           onset { group: "t" } onset { group: "n" } coda { group: "n" }
           stress_def { stress: 1 vowels: "a i" })");
  EXPECT_FALSE(Accepts("ti"));
  EXPECT_TRUE(Accepts("tin"));
  EXPECT_TRUE(Accepts("tina"));
}

// Once "a" has a permitted rhyme, only that coda may follow it: "anan" splits as an-an, while
// "ana" ends in a bare "a".
TEST_F(GrammarTest, PermittedRhymes) {
  Build(R"(phoneme_def { name: "a" vowel: true }
           phoneme_def { name: "t" } phoneme_def { name: "n" }
           onset { group: "n" } coda { group: "n" } coda { group: "t" }
           permitted_rhyme { vowel: "a" coda: "n" }
           stress_def { stress: 1 vowels: "a" })");
  EXPECT_TRUE(Accepts("an"));
  EXPECT_TRUE(Accepts("anan"));
  for (const char* word : {"a", "at", "ana"})
    EXPECT_FALSE(Accepts(word)) << word;
}

const char kStress[] = R"(
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "t" } onset { group: "t" }
stress_def { stress: 1 vowels: "a" } stress_def { stress: 0 vowels: "a e" }
)";

// "tata" shows that several stressable vowels are fine, since "a" may also go unstressed. The
// empty word passes without any vowel.
TEST_F(GrammarTest, PrimaryStressableVowelRequiredWhenAsked) {
  Build(std::string(kStress) + "single_primary_stress_required: true");
  EXPECT_FALSE(Accepts("te"));
  EXPECT_FALSE(Accepts("tete"));
  EXPECT_TRUE(Accepts("teta"));
  EXPECT_TRUE(Accepts("tata"));
  EXPECT_TRUE(Accepts(""));
}

TEST_F(GrammarTest, FieldLeftOutMeansNoStressLayer) {
  Build(kStress);
  EXPECT_TRUE(Accepts("te"));
}

// Clusters of the given list: cluster j (0 <= j < n) is j positions of
// "p t", one "p" and n positions of "p t". Their union determinizes into
// about 2^n states.
std::string ExponentialClusters(const std::string& list, int n) {
  std::string text;
  for (int j = 0; j < n; ++j) {
    text += list + " {";
    for (int k = 0; k < j; ++k) text += " group: \"p t\"";
    // Whether a "p" was this fixed one shows only n letters later, so a deterministic automaton
    // must remember the last letters. Cluster j has j + 1 + n positions, at most 2n: 40 for n =
    // 20, within the order of 64 the tests set.
    text += " group: \"p\"";
    for (int k = 0; k < n; ++k) text += " group: \"p t\"";
    text += " }\n";
  }
  return text;
}

const char kPt[] = R"(
phoneme_def { name: "a" vowel: true } phoneme_def { name: "p" }
phoneme_def { name: "t" } stress_def { stress: 1 vowels: "a" }
)";

TEST_F(GrammarTest, ClustersLongerThanTheirOrderAreRefused) {
  struct Case {
    const char* clusters;
    const char* reason;  // empty: built
  };
  // The first two cases rest on the default onset order of 3. Cluster numbers count within their
  // own list, so the second foreign_onset is 1 although a native onset precedes it.
  const Case cases[] = {
      {"onset { group: \"p\" group: \"t\" group: \"p\" }", ""},
      {"onset { group: \"p\" group: \"t\" group: \"p\" group: \"t\" }",
       "onset cluster 0 has 4 positions, more than the max_onset_order of 3"},
      {"max_onset_order: 4 "
       "onset { group: \"p\" group: \"t\" group: \"p\" group: \"t\" }",
       ""},
      {"onset { group: \"p\" } foreign_onset { group: \"p\" } "
       "foreign_onset { group: \"p\" group: \"p\" group: \"p\" "
       "group: \"p\" }",
       "foreign_onset cluster 1 has 4 positions"},
      {"max_coda_order: 1 coda { group: \"t\" } coda { group: \"p\" "
       "group: \"t\" }",
       "coda cluster 1 has 2 positions, more than the max_coda_order of 1"},
      {"max_coda_order: 0 foreign_coda { group: \"t\" }",
       "foreign_coda cluster 0 has 1 positions"},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool built = TryBuild(std::string(kPt) + c.clusters, {}, &error);
    EXPECT_EQ(built, std::string(c.reason).empty()) << c.clusters;
    // An empty reason is found in any string, so this line tests only the refused cases.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (!built) {
      EXPECT_EQ(grammar_.NumStates(), 0) << c.clusters;
    }
  }
}

TEST_F(GrammarTest, BuildsWithinItsBudget) {
  // Onsets and codas whose determinization takes about 2^n states: a few
  // stay far within the budget; twenty would take gigabytes, and stop once
  // the budget is spent, the order check passed (the file allows them).
  for (const char* list : {"onset", "coda"}) {
    for (int n : {4, 20}) {
      const std::string orders =
          "max_onset_order: 64 max_coda_order: 64 onset { group: \"t\" }\n";
      std::string error;
      const bool built =
          TryBuild(kPt + orders + ExponentialClusters(list, n), {}, &error);
      EXPECT_EQ(built, n == 4) << list << " " << n;
      if (built) {
        // With n = 4 the shortest cluster, j = 0, has five positions: "pttpt" is its "p" and four
        // free letters. "ptt" is too short for any cluster.
        EXPECT_TRUE(Accepts(list[0] == 'o' ? "pttpta" : "apttpt"));
        EXPECT_FALSE(Accepts(list[0] == 'o' ? "ptta" : "aptt"));
        continue;
      }
      // For n = 20 about 2^20 states, with their arcs counted too, go past the budget of 2^21 =
      // 2097152.
      EXPECT_NE(error.find("spent its budget of " +
                           std::to_string(kPhonotacticGrammarWork)),
                std::string::npos)
          << error;
      EXPECT_EQ(grammar_.NumStates(), 0);
    }
  }
}

// A build inside a load refused at any bound gives back all it took (the
// count of a scope around it comes back to where it began: OpenFst's
// algorithms inside it are not refused halfway), and within the bound it
// makes the grammar a build outside any load makes.
TEST_F(GrammarTest, ABuildInARefusedLoadLosesNothing) {
  const std::string orders =
      "max_onset_order: 64 max_coda_order: 64 onset { group: \"t\" }\n";
  std::string error;
  // Besides the expected grammar, this leaves the phonology and symbols that the sweep reuses, so
  // they are not built again under each bound.
  ASSERT_TRUE(
      TryBuild(kPt + orders + ExponentialClusters("onset", 4), {}, &error))
      << error;
  const fst::StdVectorFst expected = grammar_;
  const int refused = load_testing::SweepLoadBounds([&](int64_t bound) {
    fst::StdVectorFst grammar;
    bool built = false;
    std::string refusal;
    const bool within = RunWithinLoadBound(
        LoadBound::Fixed("the grammar", bound),
        [&] {
          built = BuildPhonotacticGrammar(phonology_, symbols_, &grammar);
        },
        &refusal);
    // Swapping with a temporary gives the string's buffer back at once, which clear() need not do.
    std::string().swap(refusal);
    if (within) {
      EXPECT_TRUE(built);
      // Equal compares state by state, so the build must also number its states and order its arcs
      // the same way.
      EXPECT_TRUE(fst::Equal(grammar, expected)) << bound;
    } else {
      EXPECT_EQ(grammar.NumStates(), 0);
    }
    return within;
  });
  // Makes sure that the sweep refused the build at many different bounds, not just a few.
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
