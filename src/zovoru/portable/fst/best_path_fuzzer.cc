// Best-path searches over machines built from the input, their costs
// below zero as often as not: the first byte gives the number of states
// (2 to 17) and the final ones, each group of four bytes after it an arc
// (source, input label, target, cost from -4 to +3). The searches must end
// and agree with the look for cycles of negative cost: without such a
// cycle on a successful path, the best path has the cost that OpenFst's
// own (unbounded) distances give it, through BestPath and through a lazy
// view searched shortest first; with one, both fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zovoru/portable/fst/best_path.h"
// OpenFst after the engine's logging.
#include <fst/arc-map.h>
#include <fst/connect.h>
#include <fst/shortest-distance.h>
#include <fst/vector-fst.h>

namespace {

using fst::StdArc;

float TotalCost(const fst::StdVectorFst& path) {
  return fst::ShortestDistance(path).Value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int states = 2 + data[0] % 16;
  fst::StdVectorFst machine;
  for (int s = 0; s < states; ++s) machine.AddState();
  machine.SetStart(0);
  machine.SetFinal(states - 1, 0);
  if (data[0] & 0x80) machine.SetFinal(states / 2, 1);
  for (size_t i = 1; i + 4 <= size && i < 1 + 4 * 96; i += 4) {
    machine.AddArc(
        data[i] % states,
        StdArc(data[i + 1] % 3, 'a' + data[i + 1] % 5,
               static_cast<float>(static_cast<int>(data[i + 3] % 8) - 4),
               data[i + 2] % states));
  }
  for (const auto arcs :
       {nlp_fst::CycleArcs::kAll, nlp_fst::CycleArcs::kInputEpsilons,
        nlp_fst::CycleArcs::kEpsilons}) {
    for (const auto scope :
         {nlp_fst::CycleStates::kEvery, nlp_fst::CycleStates::kSuccessful}) {
      nlp_fst::CheckNegativeCostCycles(machine, arcs, scope);
    }
  }
  const nlp_fst::NegativeCostCheck check = nlp_fst::CheckNegativeCostCycles(
      machine, nlp_fst::CycleArcs::kAll, nlp_fst::CycleStates::kSuccessful);
  if (check.outcome == nlp_fst::NegativeCostCheck::kGaveUp) abort();
  const bool cycle = check.outcome == nlp_fst::NegativeCostCheck::kFound;

  fst::StdVectorFst best;
  std::string error;
  const bool found = nlp_fst::BestPath(machine, &best, &error);
  if (found == cycle) abort();
  const fst::ArcMapFst<StdArc, StdArc, fst::IdentityArcMapper<StdArc>> lazy(
      machine, fst::IdentityArcMapper<StdArc>());
  std::vector<StdArc::Weight> distance;
  fst::NaturalShortestFirstQueue<StdArc::StateId, StdArc::Weight> queue(
      distance);
  fst::StdVectorFst lazy_best;
  const bool lazy_found =
      nlp_fst::BestPathWithQueue(lazy, &queue, &distance, /*first_path=*/false,
                                 fst::kShortestDelta, &lazy_best, &error);
  if (cycle) {
    if (lazy_found) abort();
    return 0;
  }
  if (!lazy_found) abort();
  // No cycle of negative cost on a successful path: OpenFst's distances
  // over the successful paths end.
  fst::StdVectorFst connected(machine);
  fst::Connect(&connected);
  const float expected = fst::ShortestDistance(connected).Value();
  if (best.Start() == fst::kNoStateId) {
    if (connected.Start() != fst::kNoStateId) abort();
    return 0;
  }
  if (TotalCost(best) != expected || TotalCost(lazy_best) != expected) {
    abort();
  }
  return 0;
}
