#include "zovoru/portable/fst/best_path.h"

#include <fst/arc-map.h>
#include <fst/arcsort.h>
#include <fst/compact-fst.h>
#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-distance.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

namespace nlp_fst {
namespace {

using best_path_testing::ByteIdentity;
using best_path_testing::DeadNegativeLoopRule;
using best_path_testing::NegativeChainRule;
using fst::StdArc;
using fst::StdVectorFst;
using ::testing::HasSubstr;
using ::testing::StartsWith;

StdVectorFst Text(const std::string& text) {
  StdVectorFst acceptor;
  EXPECT_TRUE(
      fst::StringCompiler<StdArc>(fst::TokenType::BYTE)(text, &acceptor));
  return acceptor;
}

StdVectorFst Composed(const std::string& text, const StdVectorFst& rule) {
  StdVectorFst composed;
  fst::Compose(Text(text), rule, &composed);
  return composed;
}

// The output of a linear path and its cost.
struct Path {
  std::string output;
  float cost = 0;
};

Path Read(const StdVectorFst& best) {
  Path path;
  StdVectorFst output(best);
  fst::Project(&output, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&output);
  EXPECT_TRUE(
      fst::StringPrinter<StdArc>(fst::TokenType::BYTE)(output, &path.output));
  path.cost = fst::ShortestDistance(best).Value();
  return path;
}

// A lazy view of `fst` (not expanded), as delayed compositions are.
using LazyView = fst::ArcMapFst<StdArc, StdArc, fst::IdentityArcMapper<StdArc>>;

bool LazyBestPath(const fst::Fst<StdArc>& fst, StdVectorFst* best,
                  std::string* error) {
  const LazyView lazy(fst, fst::IdentityArcMapper<StdArc>());
  EXPECT_FALSE(lazy.Properties(fst::kExpanded, false));
  std::vector<StdArc::Weight> distance;
  fst::NaturalShortestFirstQueue<StdArc::StateId, StdArc::Weight> queue(
      distance);
  return BestPathWithQueue(lazy, &queue, &distance, /*first_path=*/false,
                           fst::kShortestDelta, best, error);
}

TEST(BestPathTest, NegativeChainsWithoutNegativeCyclesAreSearchedToTheEnd) {
  // A first-in, first-out search over such a component needs about the
  // square of its states; the search must not stop before. With the last
  // state final and the chain writing 'x', the best path walks it whole.
  for (const int n : {1, 2, 300, 3000, 17001}) {
    for (const bool ascending : {false, true}) {
      for (const bool walk : {false, true}) {
        const StdVectorFst rule =
            NegativeChainRule(n, walk ? 'x' : 0,
                              /*last_final=*/walk, ascending);
        for (const CycleStates states :
             {CycleStates::kEvery, CycleStates::kSuccessful}) {
          EXPECT_EQ(
              CheckNegativeCostCycles(rule, CycleArcs::kInputEpsilons, states)
                  .outcome,
              NegativeCostCheck::kNone);
        }
        const std::vector<std::string> texts =
            n <= 3000 ? std::vector<std::string>{"", "abc", "one two three"}
                      : std::vector<std::string>{"abc"};
        for (const std::string& text : texts) {
          SCOPED_TRACE(std::to_string(n) + (ascending ? " ascending" : "") +
                       (walk ? " walked" : "") + " \"" + text + "\"");
          const StdVectorFst composed = Composed(text, rule);
          StdVectorFst best;
          std::string error;
          ASSERT_TRUE(BestPath(composed, &best, &error)) << error;
          const Path path = Read(best);
          EXPECT_EQ(path.output, walk ? text + std::string(n - 1, 'x') : text);
          EXPECT_EQ(path.cost, walk ? 1.0f - n : 0.0f);
          // Through a lazy view the caller's discipline (shortest first)
          // is kept.
          StdVectorFst lazy_best;
          ASSERT_TRUE(LazyBestPath(composed, &lazy_best, &error)) << error;
          EXPECT_EQ(Read(lazy_best).cost, path.cost);
          if (n <= 300) {
            // OpenFst's own search, unbounded.
            StdVectorFst openfst;
            fst::ShortestPath(composed, &openfst);
            const Path expected = Read(openfst);
            EXPECT_EQ(path.output, expected.output);
            EXPECT_EQ(path.cost, expected.cost);
          }
        }
      }
    }
  }
}

// A machine with every cycle at a cost of zero or more but many negative
// arcs, some on cycles: each arc costs h(target) - h(source) + r with
// integer potentials h and r >= 0 (integers: sums are exact).
StdVectorFst RandomMachine(std::mt19937* random, int states) {
  std::uniform_int_distribution<int> potential(-6, 6), extra(0, 2),
      state(0, states - 1), label(0, 3), coin(0, 3);
  std::vector<int> h(states);
  for (int& value : h) value = potential(*random);
  StdVectorFst machine;
  for (int s = 0; s < states; ++s) machine.AddState();
  machine.SetStart(0);
  for (int s = 0; s < states; ++s) {
    if (coin(*random) == 0) machine.SetFinal(s, h[s] + 6 + extra(*random));
    const int arcs = 1 + coin(*random);
    for (int a = 0; a < arcs; ++a) {
      const int t = state(*random);
      machine.AddArc(
          s, StdArc(label(*random), 'a' + label(*random),
                    static_cast<float>(h[t] - h[s] + extra(*random)), t));
    }
  }
  machine.SetFinal(states - 1, h[states - 1] + 6);
  return machine;
}

// The acceptor of the inputs of `machine`, at the same costs.
StdVectorFst Accepting(const StdVectorFst& machine) {
  StdVectorFst acceptor(machine);
  fst::Project(&acceptor, fst::ProjectType::INPUT);
  return acceptor;
}

// The cost at which `machine` maps the input of `best` to its output.
float CostOfPath(const StdVectorFst& machine, const StdVectorFst& best) {
  StdVectorFst input(best), output(best);
  fst::Project(&input, fst::ProjectType::INPUT);
  fst::Project(&output, fst::ProjectType::OUTPUT);
  fst::ArcMap(&input, fst::RmWeightMapper<StdArc>());
  fst::ArcMap(&output, fst::RmWeightMapper<StdArc>());
  StdVectorFst left, both;
  fst::Compose(input, machine, &left);
  fst::Compose(left, output, &both);
  return fst::ShortestDistance(both).Value();
}

TEST(BestPathTest, AgreesWithOpenFstOnMachinesWithNegativeArcs) {
  std::mt19937 random(20240611);
  int negative_cycles = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int states = 2 + round % 40;
    StdVectorFst machine = RandomMachine(&random, states);
    fst::Connect(&machine);
    if (machine.Start() == fst::kNoStateId) continue;
    StdVectorFst openfst;
    fst::ShortestPath(machine, &openfst);
    const float expected = Read(openfst).cost;
    StdVectorFst best;
    std::string error;
    ASSERT_TRUE(BestPath(machine, &best, &error)) << error;
    EXPECT_EQ(Read(best).cost, expected);
    EXPECT_EQ(CostOfPath(machine, best), expected);
    ASSERT_TRUE(LazyBestPath(machine, &best, &error)) << error;
    EXPECT_EQ(Read(best).cost, expected);
    // Expanded, but its states' arcs in no arrays (a compact machine
    // expands them into its cache): searched over a copy of its arcs.
    const fst::StdCompactAcceptorFst compact(Accepting(machine));
    ASSERT_TRUE(BestPath(compact, &best, &error)) << error;
    EXPECT_EQ(Read(best).cost, expected);

    // A state that no final state can be reached from, with a loop that
    // costs less than nothing, entered from some state: the best path is
    // the same.
    StdVectorFst dead_end(machine);
    const auto dead = dead_end.AddState();
    dead_end.AddArc(round % machine.NumStates(), StdArc(0, 0, -3, dead));
    dead_end.AddArc(dead, StdArc(1, 1, -1, dead));
    ASSERT_TRUE(BestPath(dead_end, &best, &error)) << error;
    EXPECT_EQ(Read(best).cost, expected);
    ASSERT_TRUE(LazyBestPath(dead_end, &best, &error)) << error;
    EXPECT_EQ(Read(best).cost, expected);

    // A loop that costs less than nothing on a successful path: no best
    // path, through either search.
    StdVectorFst looping(machine);
    const auto on_path = round % machine.NumStates();
    looping.AddArc(on_path, StdArc(2, 2, -1.0f - round % 3, on_path));
    ++negative_cycles;
    EXPECT_FALSE(BestPath(looping, &best, &error));
    EXPECT_THAT(error, StartsWith("no best path: a cycle costs less than "
                                  "nothing (the costs keep falling at state"));
    EXPECT_THAT(error, HasSubstr("of the machine built for this text"));
    EXPECT_EQ(best.NumStates(), 0);
    EXPECT_FALSE(LazyBestPath(looping, &best, &error));
    EXPECT_THAT(error, StartsWith("no best path: a cycle costs less than "
                                  "nothing"));
    EXPECT_FALSE(BestPath(fst::StdCompactAcceptorFst(Accepting(looping)), &best,
                          &error));
    EXPECT_THAT(error, StartsWith("no best path: a cycle costs less than "
                                  "nothing"));
  }
  EXPECT_GT(negative_cycles, 300);
}

// DenseNegativeDagRule(n) with its arcs in the order that the archive's
// sort by input label leaves them, and with its way back one cheaper
// (`negative_cycle`: the walk through every state and back costs -1).
StdVectorFst DenseRule(int n, bool sorted, bool negative_cycle) {
  StdVectorFst rule = best_path_testing::DenseNegativeDagRule(n);
  if (negative_cycle) {
    fst::MutableArcIterator<StdVectorFst> back(&rule, n);
    StdArc arc = back.Value();
    arc.weight = static_cast<float>(n - 1);
    back.SetValue(arc);
  }
  if (sorted) fst::ArcSort(&rule, fst::ILabelCompare<StdArc>());
  return rule;
}

TEST(BestPathTest, DenseAcyclicRulesAreLookedAtAndSearchedInLinearWork) {
  // A first-in, first-out relaxation of the rule of 1,201 states takes
  // about a pass over its 720,601 arcs for each state; in passes in the
  // order of a depth-first search, one or two. Its composition with a text
  // is larger than the budget of one piece of text's work holds: a budget
  // of its own.
  zovoru::tts::TextWorkBudget budget(int64_t{1} << 40);
  zovoru::tts::TextWorkScope scope(&budget);
  for (const int n : {1, 2, 40, 1200}) {
    for (const bool sorted : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (sorted ? " sorted" : ""));
      const StdVectorFst rule = DenseRule(n, sorted, false);
      // Those that read nothing and the loops of the identity.
      const int64_t arcs = int64_t{n} * (n + 1) / 2 + 1 + 255;
      for (const CycleArcs kind :
           {CycleArcs::kAll, CycleArcs::kInputEpsilons, CycleArcs::kEpsilons}) {
        for (const CycleStates states :
             {CycleStates::kEvery, CycleStates::kSuccessful}) {
          const NegativeCostCheck check =
              CheckNegativeCostCycles(rule, kind, states);
          EXPECT_EQ(check.outcome, NegativeCostCheck::kNone);
          EXPECT_LE(check.steps, 3 * arcs);
        }
      }
      const std::vector<std::string> texts =
          n <= 40 ? std::vector<std::string>{"", "abc", "one two three"}
                  : std::vector<std::string>{"abc"};
      for (const std::string& text : texts) {
        const StdVectorFst composed = Composed(text, rule);
        StdVectorFst best;
        std::string error;
        ASSERT_TRUE(BestPath(composed, &best, &error)) << error;
        const Path path = Read(best);
        EXPECT_EQ(path.output, text);
        EXPECT_EQ(path.cost, 0.0f);
        if (n <= 40) {
          StdVectorFst openfst;
          fst::ShortestPath(composed, &openfst);
          EXPECT_EQ(Read(openfst).output, text);
        }
      }
      // One cheaper way back: every state on a cycle at -1, found by the
      // look and by the search of each text.
      const StdVectorFst looping = DenseRule(n, sorted, true);
      const NegativeCostCheck check = CheckNegativeCostCycles(
          looping, CycleArcs::kInputEpsilons, CycleStates::kSuccessful);
      EXPECT_EQ(check.outcome, NegativeCostCheck::kFound);
      EXPECT_LE(check.steps, 3 * arcs);
      StdVectorFst best;
      std::string error;
      EXPECT_FALSE(BestPath(Composed("abc", looping), &best, &error));
      EXPECT_THAT(error, StartsWith("no best path: a cycle costs less than "
                                    "nothing (the costs keep falling at "
                                    "state "));
      EXPECT_EQ(best.NumStates(), 0);
    }
  }
}

TEST(BestPathTest, CyclesOffTheSuccessfulPathsAreLeftAlone) {
  // The loop of DeadNegativeLoopRule, and the same loop on a state that the
  // start does not reach.
  StdVectorFst unreachable = ByteIdentity();
  const auto alone = unreachable.AddState();
  unreachable.AddArc(alone, StdArc(0, 0, -1, alone));
  unreachable.AddArc(alone, StdArc(0, 0, 0, 0));
  for (const StdVectorFst& rule : {DeadNegativeLoopRule(), unreachable}) {
    EXPECT_EQ(CheckNegativeCostCycles(rule, CycleArcs::kInputEpsilons,
                                      CycleStates::kSuccessful)
                  .outcome,
              NegativeCostCheck::kNone);
    // Epsilon removal visits every state: there the loop counts.
    EXPECT_THAT(
        FindNegativeCostCycle(rule, CycleArcs::kEpsilons, CycleStates::kEvery),
        StartsWith("a cycle of arcs that read and write nothing costs less "
                   "than nothing (the costs keep falling at state 1)"));
    // Composed with a text and not connected, the loop stays, on states
    // that lead nowhere; OpenFst's search over the machine cut to its
    // successful paths gives the path.
    StdVectorFst composed;
    fst::Compose(Text("abc"), rule, &composed,
                 fst::ComposeOptions(/*connect=*/false));
    StdVectorFst best;
    std::string error;
    ASSERT_TRUE(BestPath(composed, &best, &error)) << error;
    EXPECT_EQ(Read(best).output, "abc");
    ASSERT_TRUE(LazyBestPath(composed, &best, &error)) << error;
    EXPECT_EQ(Read(best).output, "abc");
  }
}

// A discipline that never runs dry: it hands out the start over and over.
class EndlessQueue : public fst::QueueBase<StdArc::StateId> {
 public:
  EndlessQueue() : fst::QueueBase<StdArc::StateId>(fst::OTHER_QUEUE) {}
  StdArc::StateId Head() const override { return 0; }
  void Enqueue(StdArc::StateId) override {}
  void Dequeue() override {}
  void Update(StdArc::StateId) override {}
  bool Empty() const override { return false; }
  void Clear() override {}
};

TEST(BestPathTest, LooksThatGiveUpSaySo) {
  const StdVectorFst rule = NegativeChainRule(300);
  const NegativeCostCheck check = CheckNegativeCostCycles(
      rule, CycleArcs::kInputEpsilons, CycleStates::kSuccessful,
      /*max_steps=*/100);
  EXPECT_EQ(check.outcome, NegativeCostCheck::kGaveUp);
  EXPECT_EQ(check.Message(),
            "the look for cycles of negative cost gave up after 101 steps");

  // A search that would not end without its bound, but finds no cycle:
  // it says how far it went (the start, taken over and over, gives state 1
  // to the queue). Within a budget of work larger than the bounds.
  zovoru::tts::TextWorkBudget budget(int64_t{1} << 40);
  zovoru::tts::TextWorkScope scope(&budget);
  std::vector<StdArc::Weight> distance;
  EndlessQueue endless;
  StdVectorFst best;
  std::string error;
  EXPECT_FALSE(BestPathWithQueue(Text("ab"), &endless, &distance,
                                 /*first_path=*/false, fst::kShortestDelta,
                                 &best, &error));
  EXPECT_EQ(error, "the best-path search gave up after " +
                       std::to_string(BoundedQueue::Bound(2) + 1) +
                       " steps over 2 states (its bound: " +
                       std::to_string(BoundedQueue::Bound(2)) + " steps)");
  EXPECT_EQ(best.NumStates(), 0);
  // The same with many arcs from the start: the arcs relaxed pass their
  // bound first.
  StdVectorFst parallel;
  parallel.SetStart(parallel.AddState());
  parallel.SetFinal(parallel.AddState(), 0);
  for (int i = 0; i < 4096; ++i) parallel.AddArc(0, StdArc(1, 1, 0, 1));
  EXPECT_FALSE(BestPathWithQueue(parallel, &endless, &distance,
                                 /*first_path=*/false, fst::kShortestDelta,
                                 &best, &error));
  EXPECT_EQ(error, "the best-path search gave up after " +
                       std::to_string(kSearchArcSteps + 4096) +
                       " arcs relaxed over 2 states (its bound: " +
                       std::to_string(kSearchArcSteps) + " arcs)");
  EXPECT_EQ(best.NumStates(), 0);

  // A cycle of negative cost met in a lazy machine, from which more
  // states can be reached than a search of that size may expand: whether
  // a final state lies among them is not known.
  StdVectorFst dead_end = Text("a");
  const auto loop = dead_end.AddState();
  dead_end.AddArc(0, StdArc(0, 0, 0, loop));
  dead_end.AddArc(loop, StdArc(0, 0, -1, loop));
  auto last = loop;
  for (int i = 0; i < 200000; ++i) {
    const auto next = dead_end.AddState();
    dead_end.AddArc(last, StdArc(1, 1, 0, next));
    last = next;
  }
  EXPECT_FALSE(LazyBestPath(dead_end, &best, &error));
  EXPECT_THAT(error, StartsWith("the best-path search met a cycle of "
                                "negative cost (the costs keep falling at "
                                "state "));
  EXPECT_THAT(error, HasSubstr("and gave up looking whether a successful "
                               "path goes round it after "));
  // Expanded, the machine is cut to its successful paths first.
  ASSERT_TRUE(BestPath(dead_end, &best, &error)) << error;
  EXPECT_EQ(Read(best).output, "a");
}

TEST(BestPathTest, UndefinedCostsAreFound) {
  StdVectorFst rule = ByteIdentity();
  rule.AddArc(0, StdArc(0, 'c', std::numeric_limits<float>::quiet_NaN(), 0));
  const NegativeCostCheck check = CheckNegativeCostCycles(
      rule, CycleArcs::kInputEpsilons, CycleStates::kSuccessful);
  EXPECT_EQ(check.outcome, NegativeCostCheck::kFound);
  EXPECT_EQ(check.Message(" of the rule"),
            "an arc that reads nothing of state 0 of the rule has the "
            "undefined cost nan");
}

TEST(BestPathTest, FuzzSeeds) {
  // Inputs of best_path_fuzzer: 8 states, the last final; a chain of three
  // arcs at -1 with a way back at +3 (a cycle at no cost) and a way out,
  // and the same with a loop at -1 added.
  const std::string chain = {6, 0, 0, 1, 3, 1, 0, 2, 3, 2, 0,
                             3, 3, 3, 0, 0, 7, 3, 1, 7, 4};
  const std::string loop = chain + std::string{2, 1, 2, 3};
  fuzz_testing::WriteFuzzSeed("zovoru/portable/fst", "best_path_fuzzer",
                              "negative_chain", chain);
  fuzz_testing::WriteFuzzSeed("zovoru/portable/fst", "best_path_fuzzer",
                              "negative_loop", loop);
}

TEST(BestPathTest, ParentCycles) {
  std::vector<uint8_t> marks;
  const auto none = fst::kNoStateId;
  // 0 <- 1 <- 2, 3 <- 4 <- 3.
  BoundedQueue::Parents parent = {{none, 0}, {0, 0}, {1, 0}, {4, 0}, {3, 0}};
  const auto s = ParentCycle(parent, &marks);
  EXPECT_TRUE(s == 3 || s == 4) << s;
  parent[3].first = 2;
  EXPECT_EQ(ParentCycle(parent, &marks), none);
  parent[0].first = 0;
  EXPECT_EQ(ParentCycle(parent, &marks), 0);
}

TEST(BestPathTest, SearchesChargeTheBudgetOfTheTextsWork) {
  // A chain of n bytes: the search charges its states and arcs, a few
  // times over; within a budget too small for them it fails saying so.
  for (const int n : {10, 1000, 100000}) {
    SCOPED_TRACE(n);
    const StdVectorFst text = Text(std::string(n, 'a'));
    {
      zovoru::tts::TextWorkBudget budget;
      zovoru::tts::TextWorkScope scope(&budget);
      StdVectorFst best;
      std::string error;
      ASSERT_TRUE(BestPath(text, &best, &error)) << error;
      EXPECT_GE(budget.spent(), 2 * n);
      EXPECT_LE(budget.spent(), 8 * (n + 1));
    }
    zovoru::tts::TextWorkBudget small(n);
    zovoru::tts::TextWorkScope scope(&small);
    StdVectorFst best;
    std::string error;
    EXPECT_FALSE(BestPath(text, &best, &error));
    EXPECT_EQ(error,
              "the best-path search spent the budget of the text's work");
    EXPECT_EQ(best.NumStates(), 0);
  }
}

}  // namespace
}  // namespace nlp_fst
