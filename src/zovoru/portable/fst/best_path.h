// Best-path searches that always end.
//
// OpenFst's shortest-path and epsilon-removal algorithms relax distances
// until none improves. Over the tropical semiring a cycle whose costs add up
// to less than zero improves its states' distances on every turn, so the
// search goes on (until the distances reach the limits of a float, after
// millions of turns per state). Grammars come from a voice's files, and a
// cycle of negative cost can arise in one rule, or only once several rules,
// parentheses or reduplication are combined for one text. So:
//  - a rule is refused when it holds a cycle that reads nothing at a
//    negative total cost (FindNegativeCostCycle with kInputEpsilons): such a
//    cycle survives the composition with any input;
//  - the machine built for one text is searched by BestPath, which first
//    looks for cycles of negative cost in it and fails the search when it
//    finds one, and which bounds OpenFst's search by a number of steps
//    proportional to the states it meets (a search that needs more is
//    stopped and fails);
//  - epsilon removal over a machine built for one text is preceded by
//    FindNegativeCostCycle with kEpsilons.
// Costs that are negative elsewhere (an arc that reads a byte, a cycle whose
// total is not negative) are accepted and searched as usual.
#ifndef ZOVORU_PORTABLE_FST_BEST_PATH_H_
#define ZOVORU_PORTABLE_FST_BEST_PATH_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>
#include <fst/queue.h>
#include <fst/shortest-path.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nlp_fst {

// The arcs that a cycle is looked for among.
enum class CycleArcs {
  kAll,            // every arc
  kInputEpsilons,  // arcs that read nothing (input label 0)
  kEpsilons,       // arcs that read and write nothing
};

// Looks, among the states that the start state reaches, for a cycle of arcs
// of the kind `arcs` whose costs add up to less than zero, and for such an
// arc whose cost is not a number or minus infinity. Returns an empty string
// when there is none, else what was found ("a cycle of arcs that read
// nothing costs less than nothing (the costs keep falling at state 3)").
// The look is linear in
// the arcs when none of the kind has a negative cost, else bounded by
// `max_steps` relaxations; a look that needs more reports that instead.
std::string FindNegativeCostCycle(const fst::Fst<fst::StdArc>& fst,
                                  CycleArcs arcs,
                                  int64_t max_steps = int64_t{1} << 27);

// A queue discipline that hands every call on to another and counts the
// states taken from it. Once the states taken pass the bound, a multiple of
// the states it has been given, it reports itself empty, so the search that
// uses it ends; Stopped() then tells so.
class BoundedQueue : public fst::QueueBase<fst::StdArc::StateId> {
 public:
  using StateId = fst::StdArc::StateId;

  // Searches whose costs are not negative take every state once (as a
  // shortest-first or topological discipline does) or a few times; the
  // bound leaves room for far more.
  static constexpr int64_t kStepsPerState = 64;
  static constexpr int64_t kFreeSteps = 1 << 16;

  explicit BoundedQueue(fst::QueueBase<StateId>* queue)
      : fst::QueueBase<StateId>(queue->Type()), queue_(queue) {}

  StateId Head() const override { return queue_->Head(); }
  void Enqueue(StateId s) override {
    seen_ = std::max<int64_t>(seen_, s + 1);
    queue_->Enqueue(s);
  }
  void Dequeue() override {
    ++steps_;
    queue_->Dequeue();
  }
  void Update(StateId s) override { queue_->Update(s); }
  bool Empty() const override {
    if (steps_ > kStepsPerState * seen_ + kFreeSteps) {
      stopped_ = true;
      return true;
    }
    return queue_->Empty();
  }
  void Clear() override { queue_->Clear(); }

  bool Stopped() const { return stopped_; }
  int64_t steps() const { return steps_; }
  int64_t states() const { return seen_; }

 private:
  fst::QueueBase<StateId>* const queue_;
  int64_t steps_ = 0;
  int64_t seen_ = 0;
  mutable bool stopped_ = false;
};

// The single best path of `fst` into `*best`, as fst::ShortestPath(fst, best)
// finds it (the same queue discipline, so the same path), or an empty
// `*best` when `fst` has no successful path. False, with `*best` empty and
// `*error` saying why, when there is no best path to find: a cycle of
// negative cost on the way (looked for first when `fst` is expanded), a
// search stopped by its bound, or a path of undefined cost.
bool BestPath(const fst::Fst<fst::StdArc>& fst,
              fst::MutableFst<fst::StdArc>* best, std::string* error);

// As BestPath, with the queue discipline given (its distances in
// `*distance`) and OpenFst's first-path option: the search that a
// delayed composition is expanded by as far as it goes. `*queue` is wrapped
// in a BoundedQueue; no cycle is looked for beforehand.
template <class Queue>
bool BestPathWithQueue(const fst::Fst<fst::StdArc>& fst, Queue* queue,
                       std::vector<fst::StdArc::Weight>* distance,
                       bool first_path, float delta,
                       fst::MutableFst<fst::StdArc>* best, std::string* error);

// Says why a bounded search stopped.
std::string StoppedSearchMessage(const BoundedQueue& queue);

// Whether the chain of best arcs that a search left, followed back from
// `last`, reaches the start: a cycle of negative cost can leave it running
// round that cycle, and following it back would never end.
bool ChainEnds(
    const std::vector<std::pair<fst::StdArc::StateId, size_t>>& parent,
    fst::StdArc::StateId last);

template <class Queue>
bool BestPathWithQueue(const fst::Fst<fst::StdArc>& fst, Queue* queue,
                       std::vector<fst::StdArc::Weight>* distance,
                       bool first_path, float delta,
                       fst::MutableFst<fst::StdArc>* best, std::string* error) {
  using Arc = fst::StdArc;
  best->DeleteStates();
  BoundedQueue bounded(queue);
  const fst::ShortestPathOptions<Arc, BoundedQueue, fst::AnyArcFilter<Arc>>
      options(&bounded, fst::AnyArcFilter<Arc>(), /*nshortest=*/1,
              /*unique=*/false, /*has_distance=*/false, delta, first_path,
              Arc::Weight::Zero(), fst::kNoStateId);
  // What fst::ShortestPath does for one path, with the chain of best arcs
  // checked before it is followed back into `*best`.
  std::vector<std::pair<Arc::StateId, size_t>> parent;
  Arc::StateId last = fst::kNoStateId;
  const bool searched =
      fst::internal::SingleShortestPath(fst, distance, options, &last, &parent);
  if (bounded.Stopped()) {
    *error = StoppedSearchMessage(bounded);
    return false;
  }
  if (!searched) {
    *error = "the best path has an undefined cost";
    return false;
  }
  if (!ChainEnds(parent, last)) {
    *error = "the best path runs round a cycle that costs less than nothing";
    return false;
  }
  fst::internal::SingleShortestPathBacktrace(fst, best, parent, last);
  return true;
}

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_BEST_PATH_H_
