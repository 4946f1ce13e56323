#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

const char kBase[] = R"(
language: "xx" region: "YY" wordid_definition: ".*"
spelling_definition: ".*" legalizing_vowel: "a"
)";

class GrammarTest : public ::testing::Test {
 protected:
  void Build(const std::string& extra,
             const std::vector<std::string>& skip = {}) {
    PhonologyDefinitions defs;
    ASSERT_TRUE(
        google::protobuf::TextFormat::ParseFromString(kBase + extra, &defs));
    ASSERT_TRUE(phonology_.Init(defs));
    symbols_.AddSymbol("<eps>");
    for (const PhonemeDefinition& def : defs.phoneme_def()) {
      bool skipped = false;
      for (const std::string& name : skip) skipped |= name == def.name();
      if (!skipped) symbols_.AddSymbol(def.name());
    }
    ASSERT_TRUE(BuildPhonotacticGrammar(phonology_, symbols_, &grammar_));
  }

  bool Accepts(const std::string& phones) {
    fst::StdVectorFst word;
    word.AddState();
    word.SetStart(0);
    for (char c : phones) {
      const int64 label = symbols_.Find(std::string(1, c));
      if (label == fst::kNoSymbol) return false;
      const int state = word.AddState();
      word.AddArc(state - 1, fst::StdArc(label, label, 0, state));
    }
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
  for (const char* word : {"", "a", "sa", "sta", "san", "ane", "sanste"}) {
    EXPECT_TRUE(Accepts(word)) << word;
  }
  for (const char* word : {"s", "ts", "ann"})
    EXPECT_FALSE(Accepts(word)) << word;
  // No epsilons, arcs sorted by label.
  for (fst::StateIterator<fst::StdVectorFst> s(grammar_); !s.Done(); s.Next()) {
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

}  // namespace
}  // namespace tts
}  // namespace zovoru
