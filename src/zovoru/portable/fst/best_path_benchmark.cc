// Speed of the look for cycles of negative cost and of the best-path
// searches: over the negative chains of best_path_testutil.h (a component
// of n states that read nothing, joined by arcs of cost -1, every cycle
// through it at +1 or more), the rule alone and composed with a text, and
// over the dense acyclic rule, and over a machine without costs below
// zero, beside OpenFst's own search.
#include <string>

#include "benchmark/benchmark.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/fst/best_path_testutil.h"
// OpenFst after the engine's logging.
#include <fst/compose.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace nlp_fst {
namespace {

fst::StdVectorFst Composed(const std::string& text,
                           const fst::StdVectorFst& rule) {
  const fst::StringCompiler<fst::StdArc> compile(fst::TokenType::BYTE);
  fst::StdVectorFst input, composed;
  compile(text, &input);
  fst::Compose(input, rule, &composed);
  return composed;
}

// The load check of a rule: cycles of arcs that read nothing on its
// successful paths.
void BM_RuleCheck(benchmark::State& state) {
  const fst::StdVectorFst rule =
      best_path_testing::NegativeChainRule(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckNegativeCostCycles(
        rule, CycleArcs::kInputEpsilons, CycleStates::kSuccessful));
  }
}
BENCHMARK(BM_RuleCheck)
    ->Arg(300)
    ->Arg(17001)
    ->Arg(100001)
    ->Unit(benchmark::kMillisecond);

// The rewrite's search of "abc" through the chain.
void BM_ChainBestPath(benchmark::State& state) {
  const fst::StdVectorFst composed = Composed(
      "abc",
      best_path_testing::NegativeChainRule(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    fst::StdVectorFst best;
    std::string error;
    benchmark::DoNotOptimize(BestPath(composed, &best, &error));
  }
}
BENCHMARK(BM_ChainBestPath)
    ->Arg(300)
    ->Arg(3001)
    ->Arg(17001)
    ->Unit(benchmark::kMillisecond);

void BM_ChainOpenFst(benchmark::State& state) {
  const fst::StdVectorFst composed = Composed(
      "abc",
      best_path_testing::NegativeChainRule(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    fst::StdVectorFst best;
    fst::ShortestPath(composed, &best);
    benchmark::DoNotOptimize(best.NumStates());
  }
}
BENCHMARK(BM_ChainOpenFst)->Arg(300)->Arg(3001)->Unit(benchmark::kMillisecond);

// The dense acyclic rule of best_path_testutil.h, its arcs in the order
// written: the load check of 401 to 1,201 states, and the search of "abc"
// through it.
void BM_DenseRuleCheck(benchmark::State& state) {
  const fst::StdVectorFst rule =
      best_path_testing::DenseNegativeDagRule(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckNegativeCostCycles(
        rule, CycleArcs::kInputEpsilons, CycleStates::kSuccessful));
  }
}
BENCHMARK(BM_DenseRuleCheck)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1200)
    ->Unit(benchmark::kMillisecond);

void BM_DenseBestPath(benchmark::State& state) {
  const fst::StdVectorFst composed =
      Composed("abc", best_path_testing::DenseNegativeDagRule(
                          static_cast<int>(state.range(0))));
  for (auto _ : state) {
    fst::StdVectorFst best;
    std::string error;
    benchmark::DoNotOptimize(BestPath(composed, &best, &error));
  }
}
BENCHMARK(BM_DenseBestPath)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

// Costs of zero or more: the same discipline as OpenFst's, the look for
// cycles its first pass over the arcs. A text of 2,000 bytes through a
// rule that copies each byte at cost 1 or writes it twice at cost 1.5.
fst::StdVectorFst NonNegativeMachine() {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  const auto twice = rule.AddState();
  for (int c = 1; c < 256; ++c) {
    rule.AddArc(0, fst::StdArc(c, c, 1, 0));
    rule.AddArc(0, fst::StdArc(c, c, 0.75, twice));
  }
  rule.AddArc(twice, fst::StdArc(0, 'x', 0.75, 0));
  std::string text;
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  return Composed(text, rule);
}

void BM_NonNegativeBestPath(benchmark::State& state) {
  const fst::StdVectorFst composed = NonNegativeMachine();
  for (auto _ : state) {
    fst::StdVectorFst best;
    std::string error;
    benchmark::DoNotOptimize(BestPath(composed, &best, &error));
  }
}
BENCHMARK(BM_NonNegativeBestPath)->Unit(benchmark::kMillisecond);

void BM_NonNegativeOpenFst(benchmark::State& state) {
  const fst::StdVectorFst composed = NonNegativeMachine();
  for (auto _ : state) {
    fst::StdVectorFst best;
    fst::ShortestPath(composed, &best);
    benchmark::DoNotOptimize(best.NumStates());
  }
}
BENCHMARK(BM_NonNegativeOpenFst)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nlp_fst
