#include "zovoru/tts/engine/nlp/fst/compose_connected.h"

#include <fst/arcsort.h>
#include <fst/closure.h>
#include <fst/compose.h>
#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/union.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/portable/grm/lookahead_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using fst::StdArc;
using fst::StdVectorFst;

// Reads `input` byte by byte, then writes `output`, at `cost`.
StdVectorFst Cross(const std::string& input, const std::string& output,
                   float cost = 0) {
  StdVectorFst result;
  int state = result.AddState();
  result.SetStart(state);
  for (const char c : input) {
    const int next = result.AddState();
    result.AddArc(state, StdArc(c, 0, 0, next));
    state = next;
  }
  for (const char c : output) {
    const int next = result.AddState();
    result.AddArc(state, StdArc(0, c, 0, next));
    state = next;
  }
  result.SetFinal(state, cost);
  return result;
}

StdVectorFst Text(const std::string& text) { return Cross(text, ""); }

// A tokenizer of sorts: any sequence of the words, each written out, with
// readings that start well and lead nowhere.
StdVectorFst Words() {
  StdVectorFst words = Cross("ab", "X");
  fst::Union(&words, Cross("abc", "Y", 1));
  fst::Union(&words, Cross("abd", "Z"));
  fst::Union(&words, Cross("c", "C", 0.5));
  fst::Union(&words, Cross("a", "A", 2));
  fst::Closure(&words, fst::CLOSURE_STAR);
  fst::ArcSort(&words, fst::ILabelCompare<StdArc>());
  return words;
}

// A small FST of its own kind for each seed: states, arcs with labels 0 to
// 3 (epsilons among them) to any state (cycles among them), final states
// and costs.
StdVectorFst Random(uint32_t seed, bool sorted) {
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x](uint32_t bound) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % bound;
  };
  StdVectorFst result;
  const int n = 1 + next(8);
  for (int s = 0; s < n; ++s) result.AddState();
  result.SetStart(next(n));
  for (int s = 0; s < n; ++s) {
    if (next(3) == 0) result.SetFinal(s, next(4) * 0.5f);
    for (int a = next(4); a > 0; --a) {
      result.AddArc(s, StdArc(next(4), next(4), next(5) * 0.25f, next(n)));
    }
  }
  if (sorted) fst::ArcSort(&result, fst::ILabelCompare<StdArc>());
  return result;
}

// The same FST in every respect the vector FST keeps.
void ExpectSame(const StdVectorFst& expected, const StdVectorFst& actual) {
  EXPECT_EQ(actual.Properties(fst::kFstProperties, false),
            expected.Properties(fst::kFstProperties, false));
  ASSERT_EQ(actual.NumStates(), expected.NumStates());
  EXPECT_EQ(actual.Start(), expected.Start());
  for (int s = 0; s < expected.NumStates(); ++s) {
    SCOPED_TRACE("state " + std::to_string(s));
    EXPECT_EQ(actual.Final(s), expected.Final(s));
    ASSERT_EQ(actual.NumArcs(s), expected.NumArcs(s));
    EXPECT_EQ(actual.NumInputEpsilons(s), expected.NumInputEpsilons(s));
    EXPECT_EQ(actual.NumOutputEpsilons(s), expected.NumOutputEpsilons(s));
    fst::ArcIterator<StdVectorFst> e(expected, s), a(actual, s);
    for (; !e.Done(); e.Next(), a.Next()) {
      EXPECT_EQ(a.Value().ilabel, e.Value().ilabel);
      EXPECT_EQ(a.Value().olabel, e.Value().olabel);
      EXPECT_EQ(a.Value().weight, e.Value().weight);
      EXPECT_EQ(a.Value().nextstate, e.Value().nextstate);
    }
  }
  for (const bool input : {true, false}) {
    const fst::SymbolTable* e =
        input ? expected.InputSymbols() : expected.OutputSymbols();
    const fst::SymbolTable* a =
        input ? actual.InputSymbols() : actual.OutputSymbols();
    ASSERT_EQ(a == nullptr, e == nullptr);
    if (e != nullptr) {
      EXPECT_EQ(a->LabeledCheckSum(), e->LabeledCheckSum());
    }
  }
}

// What OpenFst's composition with its default options makes, connected.
StdVectorFst Expected(const StdVectorFst& first, const StdVectorFst& second) {
  StdVectorFst expected;
  fst::Compose(first, second, &expected);
  return expected;
}

TEST(ComposeTextWithRuleTest, MakesWhatComposeAndConnectMake) {
  fst::SymbolTable letters("letters");
  letters.AddSymbol("<eps>", 0);
  for (int c = 'a'; c <= 'z'; ++c) letters.AddSymbol(std::string(1, c), c);
  StdVectorFst labelled = Words();
  labelled.SetInputSymbols(&letters);
  labelled.SetOutputSymbols(&letters);
  StdVectorFst labelled_text = Text("abcab");
  labelled_text.SetInputSymbols(&letters);
  labelled_text.SetOutputSymbols(&letters);
  StdVectorFst no_start;
  no_start.AddState();
  struct Case {
    std::string name;
    StdVectorFst first, second;
  };
  std::vector<Case> cases = {
      {"words with dead ends", Text("abdcabab"), Words()},
      {"a text that the words cannot read", Text("abx"), Words()},
      {"the empty text", Text(""), Words()},
      {"symbol tables", labelled_text, labelled},
      {"no start state", no_start, Words()},
  };
  // A text long enough that the table of the composition's states grows
  // several times.
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "abdcab";
  cases.push_back({"a long text", Text(long_text), Words()});
  for (uint32_t seed = 0; seed < 40; ++seed) {
    cases.push_back({"random " + std::to_string(seed), Random(seed, false),
                     Random(seed + 1000, true)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StdVectorFst expected = Expected(c.first, c.second);
    // Into an FST that held something else before.
    StdVectorFst actual = Words();
    std::string error;
    ASSERT_TRUE(ComposeTextWithRule(
        c.first, c.second, ComposeFilterChoice::kAuto,
        /*text_relabeled=*/false, &actual, &error,
        std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::max()))
        << error;
    ExpectSame(expected, actual);
  }
  // The dead ends are really there to be dropped.
  StdVectorFst whole;
  fst::Compose(Text("abdcabab"), Words(), &whole,
               fst::ComposeOptions(/*connect=*/false));
  EXPECT_GT(whole.NumStates(), Expected(Text("abdcabab"), Words()).NumStates());
}

// Under its bounds the composition of a text with a rule is what OpenFst's
// composition with the rule's filter makes; one state or one arc past
// either bound and it is refused, emptied, with the bounds named.
TEST(ComposeTextWithRuleTest, RefusesTheTextPastItsBounds) {
  const StdVectorFst text = Text("abdcabab");
  const StdVectorFst words = Words();
  for (const auto filter :
       {ComposeFilterChoice::kAuto, ComposeFilterChoice::kAltSequence}) {
    const fst::ComposeFilter filter_type = filter == ComposeFilterChoice::kAuto
                                               ? fst::AUTO_FILTER
                                               : fst::ALT_SEQUENCE_FILTER;
    StdVectorFst expected;
    fst::Compose(text, words, &expected,
                 fst::ComposeOptions(/*connect=*/true, filter_type));
    // Every state and arc that the composition expands.
    StdVectorFst unconnected;
    fst::Compose(text, words, &unconnected,
                 fst::ComposeOptions(/*connect=*/false, filter_type));
    int64_t arcs = 0;
    for (int s = 0; s < unconnected.NumStates(); ++s) {
      arcs += unconnected.NumArcs(s);
    }
    const int64_t states = unconnected.NumStates();
    ASSERT_GT(states, expected.NumStates());
    StdVectorFst actual;
    std::string error;
    ASSERT_TRUE(ComposeTextWithRule(text, words, filter, false, &actual, &error,
                                    states, arcs));
    ExpectSame(expected, actual);
    for (const auto& bounds :
         {std::make_pair(states - 1, arcs), std::make_pair(states, arcs - 1)}) {
      actual = Words();
      EXPECT_FALSE(ComposeTextWithRule(text, words, filter, false, &actual,
                                       &error, bounds.first, bounds.second));
      EXPECT_EQ(actual.NumStates(), 0);
      EXPECT_EQ(error,
                "its composition with this text passes the bound of one "
                "text's work (" +
                    std::to_string(bounds.first) + " states, " +
                    std::to_string(bounds.second) + " arcs)");
    }
  }
}

// A rule of either compact look-ahead type gives the paths of the rule it
// was made from, with both filters, through a rule that is read back from
// its bytes and through its const expansion.
TEST(ComposeTextWithRuleTest, ReadsLookAheadRulesAsTheirPlainForm) {
  StdVectorFst rule = nlp_fst::testing::MakeGrammar(1);
  fst::ArcSort(&rule, fst::ILabelCompare<StdArc>());
  const StdVectorFst input = nlp_fst::testing::MakeInput(1);
  const nlp_fst::testing::PathMap expected =
      nlp_fst::testing::AllPaths(Expected(input, rule));
  ASSERT_FALSE(expected.empty());
  for (const char* side : {"ilabel", "olabel"}) {
    SCOPED_TRACE(side);
    const std::string type =
        std::string("compact_low_order_label_densifying_2224_shrunk_array_") +
        side + "_lookahead";
    std::unique_ptr<fst::Fst<StdArc>> converted(fst::Convert(rule, type));
    ASSERT_NE(converted, nullptr);
    std::ostringstream bytes;
    ASSERT_TRUE(converted->Write(bytes, fst::FstWriteOptions("rule")));
    std::istringstream in(bytes.str());
    std::unique_ptr<fst::Fst<StdArc>> read(
        fst::Fst<StdArc>::Read(in, fst::FstReadOptions("rule")));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<fst::Fst<StdArc>> expanded(
        nlp_fst::grm_utils::ExpandLookAheadFst(*read));
    ASSERT_NE(expanded, nullptr);
    for (const fst::Fst<StdArc>* form : {read.get(), expanded.get()}) {
      for (const auto filter :
           {ComposeFilterChoice::kAuto, ComposeFilterChoice::kAltSequence}) {
        StdVectorFst actual;
        std::string error;
        ASSERT_TRUE(
            ComposeTextWithRule(input, *form, filter, false, &actual, &error))
            << error;
        EXPECT_TRUE(nlp_fst::testing::PathsNear(
            nlp_fst::testing::AllPaths(actual), expected));
      }
    }
    // The plain copy of the rule with its labels taken back is the rule.
    StdVectorFst copy(*read);
    std::string error;
    ASSERT_TRUE(
        nlp_fst::grm_utils::RestoreLookAheadLabels(*read, &copy, &error));
    fst::ArcSort(&copy, fst::ILabelCompare<StdArc>());
    EXPECT_TRUE(nlp_fst::testing::PathsNear(
        nlp_fst::testing::AllPaths(Expected(input, copy)), expected));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
