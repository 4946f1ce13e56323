// Best-path searches that always end.
//
// OpenFst's shortest-path and epsilon-removal algorithms relax distances
// until none improves. Over the tropical semiring a cycle whose costs add up
// to less than zero improves its states' distances on every turn, so the
// search goes on (until the distances reach the limits of a float, after
// millions of turns per state). Grammars come from a voice's files, and a
// cycle of negative cost can arise in one rule, or only once several rules,
// parentheses or reduplication are combined for one text. So:
//  - a rule is refused when a cycle that reads nothing at a negative total
//    cost lies on one of its successful paths (CheckNegativeCostCycles with
//    kInputEpsilons and kSuccessful): such a cycle survives the composition
//    with the input that path reads. A cycle on states that lead to no
//    final state (or that the start does not reach) is left alone: no
//    successful path goes round it;
//  - the machine built for one text is searched by BestPath; where a cycle
//    of its successful states holds an arc of negative cost, the search
//    over those states finds a cycle of negative cost among them (and
//    fails) or the best path; a cycle elsewhere is left with the states
//    that lead nowhere;
//  - every search is bounded: BestPath's own relaxes at most
//    kSearchArcSteps arcs; one through OpenFst's search is watched: the
//    chain of best arcs that it keeps is looked at for a cycle (a cycle
//    there always costs less than nothing) every time it has taken about
//    as many states from its queue as it has met, and it is stopped, as a
//    search that cannot end, past a number of steps that no search without
//    such a cycle needs (the square of the states it has met: a first-in,
//    first-out search takes each state at most once per pass, and needs
//    fewer passes than it has states), or once the arcs of the states it
//    took pass kSearchArcSteps;
//  - epsilon removal over a machine built for one text is preceded by
//    FindNegativeCostCycle with kEpsilons over all of its states (epsilon
//    removal visits them all);
//  - a search, and a look for cycles, of the machine built for a text
//    charge the budget of the text's work current on the thread
//    (text_work_budget.h) with the states and arcs they visit and relax, and
//    stop once it is spent ("the best-path search spent the budget of the
//    text's work"). A look for cycles with no budget current (a rule's, at
//    load) is bounded by its steps only.
// Costs that are negative elsewhere (an arc that reads a byte, a cycle whose
// total is not negative) are accepted and searched. Only a strongly
// connected component whose arcs hold a negative one can hold a cycle of
// negative cost, and only such a component is relaxed over and over: in
// passes, each taking the states improved since they were last taken in
// the order that a depth-first search left them in reverse (so that a
// chain of best arcs through an acyclic part settles in one pass), with the
// states set aside whose distance has become out of date because a state
// on their chain of best arcs improved since (Tarjan's subtree
// disassembly, which also finds a cycle of negative cost the moment it
// closes). The looks and searches are then about linear in the arcs for
// the rules voices ship and for dense acyclic ones, where a first-in,
// first-out search (OpenFst's) needs about the square of a component's
// size in passes over its arcs.
#ifndef ZOVORU_PORTABLE_FST_BEST_PATH_H_
#define ZOVORU_PORTABLE_FST_BEST_PATH_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>
#include <fst/queue.h>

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

// The states that a cycle is looked for among.
enum class CycleStates {
  kEvery,       // every state of the machine
  kSuccessful,  // those on a path from the start to a final state
};

// What a look for cycles of negative cost found.
struct NegativeCostCheck {
  enum Outcome {
    kNone,    // no such cycle, no arc of undefined cost
    kFound,   // a cycle of negative cost, or an arc of undefined cost
    kGaveUp,  // the look stopped at its bound of steps
  };
  Outcome outcome = kNone;
  CycleArcs arcs = CycleArcs::kAll;
  // kFound: a state on the cycle, or the state of the arc of undefined
  // cost (then `undefined` is true and `cost` its cost).
  fst::StdArc::StateId state = fst::kNoStateId;
  bool undefined = false;
  float cost = 0;
  // The relaxations made (all of them, for kGaveUp).
  int64_t steps = 0;
  // Whether an arc of the kind costs less than nothing (anywhere), whether
  // such an arc lies on a cycle of arcs of the kind among the states looked
  // at, and whether those states are all the machine's (with kSuccessful:
  // the machine is connected). The last two are known only when the first
  // is true.
  bool negative_arcs = false;
  bool negative_cycle_arcs = false;
  bool every_state = true;

  // What was found ("a cycle of arcs that read nothing costs less than
  // nothing (the costs keep falling at state 3)"), or that the look gave
  // up; empty for kNone. `of_machine` follows each state number (" of the
  // machine built for this text").
  std::string Message(const std::string& of_machine = "") const;
};

constexpr int64_t kCycleCheckSteps = int64_t{1} << 27;
// The arcs that one search may relax: far more than a search of any machine
// that a text makes within a few hundred MB needs (a few passes over its
// arcs), and about a second's work.
constexpr int64_t kSearchArcSteps = int64_t{1} << 27;

// Looks among the states `states` of `fst` for a cycle of arcs of the kind
// `arcs` whose costs add up to less than zero, and (among all states) for
// an arc of the kind whose cost is not a number or minus infinity. Each
// strongly connected component of such arcs that holds a negative one is
// relaxed from a virtual source, in passes in the order of a depth-first
// search, with its states set aside as their chain of best arcs changes
// (Tarjan's subtree disassembly, which also finds the cycle the moment it
// closes): near linear for the rules voices ship and for dense acyclic
// ones, and never more than `max_steps` relaxations. Linear in the arcs
// when no cycle of such arcs holds a negative one.
NegativeCostCheck CheckNegativeCostCycles(const fst::Fst<fst::StdArc>& fst,
                                          CycleArcs arcs, CycleStates states,
                                          int64_t max_steps = kCycleCheckSteps);

// CheckNegativeCostCycles(...).Message(): empty when nothing was found.
std::string FindNegativeCostCycle(const fst::Fst<fst::StdArc>& fst,
                                  CycleArcs arcs, CycleStates states,
                                  int64_t max_steps = kCycleCheckSteps);

// A queue discipline that hands every call on to another and watches the
// search that uses it: it counts the states taken from it, looks at the
// search's chain of best arcs (`parent`, as OpenFst's single shortest path
// keeps it) for a cycle every time it has handed out about as many states
// as it has been given, and stops at once when `*cycle` (when given) names
// a state. It then, or once the states taken pass the square of the states
// it has been given, or once the arcs of the states taken from it (of
// `fst`, when given) pass kSearchArcSteps, reports itself empty, so the
// search ends; Stopped() and cycle() tell so.
class BoundedQueue : public fst::QueueBase<fst::StdArc::StateId> {
 public:
  using StateId = fst::StdArc::StateId;
  using Parents = std::vector<std::pair<StateId, size_t>>;

  static constexpr int64_t kFreeSteps = 1 << 16;
  static constexpr int64_t kCheckInterval = 1 << 12;

  // `parent` may be null when the machine has no arc of negative cost (no
  // chain of best arcs can then close a cycle): nothing is looked at.
  BoundedQueue(fst::QueueBase<StateId>* queue, const Parents* parent,
               const StateId* cycle = nullptr,
               const fst::Fst<fst::StdArc>* fst = nullptr)
      : fst::QueueBase<StateId>(queue->Type()),
        queue_(queue),
        parent_(parent),
        cycle_(cycle),
        fst_(fst) {}

  StateId Head() const override {
    head_ = queue_->Head();
    return head_;
  }
  void Enqueue(StateId s) override {
    if (s + int64_t{1} > seen_) seen_ = s + int64_t{1};
    // A chain of best arcs closes a cycle only once some state has
    // improved after it was taken.
    if (static_cast<size_t>(s) < taken_.size() && taken_[s]) ++taken_again_;
    queue_->Enqueue(s);
  }
  void Dequeue() override {
    ++steps_;
    // The search relaxes the arcs of the state it takes (expanded already
    // when the state was reached).
    if (fst_ != nullptr && head_ >= 0) arcs_ += fst_->NumArcs(head_);
    if (parent_ != nullptr && head_ >= 0) {
      if (static_cast<size_t>(head_) >= taken_.size()) {
        taken_.resize(head_ + size_t{1}, false);
      }
      taken_[head_] = true;
    }
    queue_->Dequeue();
  }
  void Update(StateId s) override { queue_->Update(s); }
  bool Empty() const override;
  void Clear() override { queue_->Clear(); }

  // The steps past which a search of `states` states is stopped.
  static int64_t Bound(int64_t states) {
    return states * (states + 1) + kFreeSteps;
  }

  // Stops the search, too, once its states taken and arcs relaxed pass
  // `units` (the budget of the text's work that is left).
  void set_max_work(int64_t units) { max_work_ = units; }

  bool Stopped() const { return stopped_; }
  // A state on the cycle found, else kNoStateId.
  StateId cycle() const { return found_; }
  int64_t steps() const { return steps_; }
  int64_t states() const { return seen_; }
  // The arcs of the states taken (0 without `fst`).
  int64_t arcs() const { return arcs_; }

 private:
  fst::QueueBase<StateId>* const queue_;
  const Parents* const parent_;
  const StateId* const cycle_;
  const fst::Fst<fst::StdArc>* const fst_;
  int64_t steps_ = 0;
  int64_t arcs_ = 0;
  int64_t max_work_ = INT64_MAX;
  int64_t seen_ = 0;
  mutable StateId head_ = fst::kNoStateId;
  std::vector<bool> taken_;  // states taken from the queue, when watching
  int64_t taken_again_ = 0;  // states given to it again after that
  mutable int64_t next_check_ = kCheckInterval;
  mutable bool stopped_ = false;
  mutable StateId found_ = fst::kNoStateId;
  mutable std::vector<uint8_t> marks_;
};

// A state on a cycle of the chain of best arcs `parent` (each state's best
// arc's source, kNoStateId for none), or kNoStateId when every chain ends.
// Linear in the states; `marks` is scratch space.
fst::StdArc::StateId ParentCycle(const BoundedQueue::Parents& parent,
                                 std::vector<uint8_t>* marks);

// The single best path of `fst` into `*best`, as fst::ShortestPath(fst, best)
// finds it (the same queue discipline, so the same path, where no cycle
// holds an arc of negative cost; else one of the paths of the best cost),
// or an empty `*best` when `fst` has no successful path. False, with
// `*best` empty and `*error` saying why, when there is no best path to
// find: a cycle of negative cost on a successful path (found by the
// search of the successful states when `fst` is expanded), a search
// stopped by its bound, or a path of undefined cost. State numbers in `*error`
// are those of `fst` ("of the machine built for this text").
bool BestPath(const fst::Fst<fst::StdArc>& fst,
              fst::MutableFst<fst::StdArc>* best, std::string* error);

// As BestPath, with the queue discipline given (its distances in
// `*distance`) and OpenFst's first-path option: the search that a
// delayed composition is expanded by as far as it goes. `*queue` is wrapped
// in a BoundedQueue; no cycle is looked for beforehand. When the search
// meets a cycle of negative cost from which no final state can be reached,
// the machine is expanded (up to a bound), cut to its successful paths and
// searched again, with `*queue` when its discipline does not depend on the
// machine (shortest first, first in first out, last in first out), else
// with OpenFst's automatic choice.
bool BestPathWithQueue(const fst::Fst<fst::StdArc>& fst,
                       fst::QueueBase<fst::StdArc::StateId>* queue,
                       std::vector<fst::StdArc::Weight>* distance,
                       bool first_path, float delta,
                       fst::MutableFst<fst::StdArc>* best, std::string* error);

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_BEST_PATH_H_
