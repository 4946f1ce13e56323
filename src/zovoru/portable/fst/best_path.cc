#include "zovoru/portable/fst/best_path.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// OpenFst after the engine's logging.
#include <fst/connect.h>
#include <fst/dfs-visit.h>
#include <fst/shortest-path.h>
#include <fst/vector-fst.h>

namespace nlp_fst {

namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;
using Weight = Arc::Weight;
using Parents = BoundedQueue::Parents;

const char kOfThisText[] = " of the machine built for this text";

bool OfKind(const Arc& arc, CycleArcs arcs) {
  switch (arcs) {
    case CycleArcs::kAll:
      return true;
    case CycleArcs::kInputEpsilons:
      return arc.ilabel == 0;
    case CycleArcs::kEpsilons:
      return arc.ilabel == 0 && arc.olabel == 0;
  }
  return true;
}

const char* KindName(CycleArcs arcs) {
  switch (arcs) {
    case CycleArcs::kAll:
      return "a cycle";
    case CycleArcs::kInputEpsilons:
      return "a cycle of arcs that read nothing";
    case CycleArcs::kEpsilons:
      return "a cycle of arcs that read and write nothing";
  }
  return "a cycle";
}

std::string CostText(float cost) {
  if (std::isnan(cost)) return "nan";
  if (std::isinf(cost)) return cost < 0 ? "-inf" : "inf";
  std::string text = std::to_string(cost);
  // "-1.000000" reads better as "-1".
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A forest of chains of best arcs, kept in preorder in one doubly linked
// list (node 0 is its head), each node with its depth: the subtree of a
// node is the run of deeper nodes after it. When a node takes a new
// parent, its subtree but itself is cut off: those nodes are detached and
// marked stale (their distances came through the node's old one). A new
// parent in the node's own subtree closes a cycle of best arcs, which
// always costs less than nothing. Each node cut off was attached once
// before, so the cutting costs no more than the attaching. The flags also
// hold the queue marks of the searches that use the forest.
class PathForest {
 public:
  static constexpr uint8_t kAttached = 1;
  static constexpr uint8_t kStale = 2;
  static constexpr uint8_t kQueued = 4;
  static constexpr uint8_t kAside = 8;

  PathForest() : next_(1, 0), prev_(1, 0), depth_(1, -1), flags_(1, 0) {}

  void Grow(int64_t states) {
    if (states + 1 <= static_cast<int64_t>(next_.size())) return;
    const size_t size = static_cast<size_t>(states + 1);
    next_.resize(size, 0);
    prev_.resize(size, 0);
    depth_.resize(size, 0);
    flags_.resize(size, 0);
  }

  uint8_t flags(int64_t s) const { return flags_[s + 1]; }
  void Set(int64_t s, uint8_t flag) { flags_[s + 1] |= flag; }
  void Unset(int64_t s, uint8_t flag) {
    flags_[s + 1] &= static_cast<uint8_t>(~flag);
  }
  bool Stale(int64_t s) const { return (flags_[s + 1] & kStale) != 0; }

  // Makes `parent` (an attached node, or -1 for none: `s` becomes a root)
  // the parent of `s`, which is then fresh. False when that closes a cycle;
  // the forest is then left as it is.
  bool Attach(int64_t s, int64_t parent) {
    if (parent == s) return false;
    const int32_t node = static_cast<int32_t>(s + 1);
    if (flags_[node] & kAttached) {
      const int32_t depth = depth_[node];
      int32_t end = next_[node];
      for (int32_t w = end; w != 0 && depth_[w] > depth; w = next_[w]) {
        if (w == parent + 1) return false;
        end = next_[w];
      }
      for (int32_t w = next_[node]; w != end; w = next_[w]) {
        flags_[w] = static_cast<uint8_t>((flags_[w] & ~kAttached) | kStale);
      }
      next_[prev_[node]] = end;
      prev_[end] = prev_[node];
    }
    int32_t after = 0;
    int32_t depth = 0;
    if (parent >= 0 && (flags_[parent + 1] & kAttached)) {
      after = static_cast<int32_t>(parent + 1);
      depth = depth_[after] + 1;
    }
    next_[node] = next_[after];
    prev_[node] = after;
    prev_[next_[after]] = node;
    next_[after] = node;
    depth_[node] = depth;
    flags_[node] = static_cast<uint8_t>(
        (flags_[node] & (kQueued | kAside)) | kAttached);
    return true;
  }

 private:
  std::vector<int32_t> next_;
  std::vector<int32_t> prev_;
  std::vector<int32_t> depth_;
  std::vector<uint8_t> flags_;
};

// The arcs of the kind among the states looked at, as lists of (local
// target, cost) per local state.
struct LocalGraph {
  std::vector<StateId> state;  // local index -> state id
  std::vector<size_t> first;   // arcs of i: [first[i], first[i+1])
  std::vector<std::pair<int32_t, float>> arcs;
  bool every_state = true;  // the states looked at are all the machine's
};

LocalGraph BuildGraph(const fst::Fst<Arc>& fst, CycleArcs kind,
                      CycleStates states, int64_t machine_states) {
  LocalGraph graph;
  std::vector<int32_t> local;  // state id -> local index + 1 (0: not seen)
  auto index_of = [&local, &graph](StateId s) -> std::pair<int32_t, bool> {
    if (static_cast<size_t>(s) >= local.size()) local.resize(s + 1, 0);
    if (local[s] != 0) return {local[s] - 1, false};
    graph.state.push_back(s);
    local[s] = static_cast<int32_t>(graph.state.size());
    return {local[s] - 1, true};
  };
  struct Edge {
    int32_t from;
    StateId to;
    float cost;
    bool of_kind;
  };
  std::vector<Edge> edges;
  std::vector<StateId> stack;
  if (states == CycleStates::kEvery) {
    for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
      index_of(it.Value());
    }
  } else {
    index_of(fst.Start());
    stack.push_back(fst.Start());
  }
  // Every state's arcs, in the order of the local indices for kEvery, else
  // as the start reaches them.
  for (size_t next = 0;; ++next) {
    StateId s;
    if (states == CycleStates::kEvery) {
      if (next >= graph.state.size()) break;
      s = graph.state[next];
    } else {
      if (stack.empty()) break;
      s = stack.back();
      stack.pop_back();
    }
    const int32_t i = local[s] - 1;
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (arc.nextstate < 0) continue;
      if (index_of(arc.nextstate).second &&
          states == CycleStates::kSuccessful) {
        stack.push_back(arc.nextstate);
      }
      edges.push_back(
          {i, arc.nextstate, arc.weight.Value(), OfKind(arc, kind)});
    }
  }
  const int32_t n = static_cast<int32_t>(graph.state.size());
  // Those on a successful path: reached (all of them are) and reaching a
  // final state, found backwards from the final states over every arc.
  std::vector<char> looked_at(n, 1);
  if (states == CycleStates::kSuccessful) {
    // The sources of each state's arcs: those of i at
    // [begin[i], begin[i + 1]).
    std::vector<size_t> begin(n + 1, 0);
    for (const Edge& edge : edges) ++begin[local[edge.to]];
    for (int32_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
    std::vector<int32_t> sources(edges.size());
    std::vector<size_t> fill(begin.begin(), begin.end() - 1);
    for (const Edge& edge : edges) {
      sources[fill[local[edge.to] - 1]++] = edge.from;
    }
    looked_at.assign(n, 0);
    std::vector<int32_t> pending;
    for (int32_t i = 0; i < n; ++i) {
      if (fst.Final(graph.state[i]) != Weight::Zero()) {
        looked_at[i] = 1;
        pending.push_back(i);
      }
    }
    while (!pending.empty()) {
      const int32_t v = pending.back();
      pending.pop_back();
      for (size_t a = begin[v]; a < begin[v + 1]; ++a) {
        const int32_t u = sources[a];
        if (!looked_at[u]) {
          looked_at[u] = 1;
          pending.push_back(u);
        }
      }
    }
  }
  int64_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += looked_at[i];
  graph.every_state = count == machine_states;
  graph.first.assign(n + 1, 0);
  for (const Edge& edge : edges) {
    const int32_t to = local[edge.to] - 1;
    if (edge.of_kind && looked_at[edge.from] && looked_at[to]) {
      ++graph.first[edge.from + 1];
    }
  }
  for (int32_t i = 0; i < n; ++i) graph.first[i + 1] += graph.first[i];
  graph.arcs.resize(graph.first[n]);
  std::vector<size_t> fill(graph.first.begin(), graph.first.end() - 1);
  for (const Edge& edge : edges) {
    const int32_t to = local[edge.to] - 1;
    if (edge.of_kind && looked_at[edge.from] && looked_at[to]) {
      graph.arcs[fill[edge.from]++] = {to, edge.cost};
    }
  }
  return graph;
}

// Tarjan's strongly connected components without recursion; component ids
// per local state.
std::vector<int32_t> Components(const LocalGraph& graph, int32_t* count) {
  const int32_t n = static_cast<int32_t>(graph.state.size());
  std::vector<int32_t> component(n, -1), order(n, -1), low(n, 0);
  std::vector<int32_t> stack;
  std::vector<std::pair<int32_t, size_t>> calls;  // (state, next arc)
  int32_t next_order = 0;
  *count = 0;
  for (int32_t root = 0; root < n; ++root) {
    if (order[root] >= 0) continue;
    calls.emplace_back(root, graph.first[root]);
    order[root] = low[root] = next_order++;
    stack.push_back(root);
    while (!calls.empty()) {
      auto& call = calls.back();
      const int32_t v = call.first;
      if (call.second < graph.first[v + 1]) {
        const int32_t w = graph.arcs[call.second++].first;
        if (order[w] < 0) {
          order[w] = low[w] = next_order++;
          stack.push_back(w);
          calls.emplace_back(w, graph.first[w]);
        } else if (component[w] < 0) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      if (low[v] == order[v]) {
        int32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          component[w] = *count;
        } while (w != v);
        ++*count;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const int32_t u = calls.back().first;
        low[u] = std::min(low[u], low[v]);
      }
    }
  }
  return component;
}

// Relaxes the arcs of component `c` from a virtual source that reaches
// each of its states at no cost, first in, first out, with the states whose
// chain of best arcs changed set aside (taken back, if nothing improved
// them since, once the queue is empty: their last distance is then theirs
// and must be passed on). Without a cycle of negative cost the distances
// settle; with one, a state's new best arc comes from its own subtree.
NegativeCostCheck::Outcome RelaxComponent(
    const LocalGraph& graph, const std::vector<int32_t>& component, int32_t c,
    const std::vector<int32_t>& members, int64_t max_steps, int64_t* steps,
    std::vector<double>* distance, PathForest* forest, int32_t* cycle) {
  std::deque<int32_t> queue;
  std::vector<int32_t> aside;
  for (int32_t v : members) {
    forest->Attach(v, -1);
    forest->Set(v, PathForest::kQueued);
    queue.push_back(v);
  }
  while (true) {
    while (!queue.empty()) {
      const int32_t v = queue.front();
      queue.pop_front();
      forest->Unset(v, PathForest::kQueued);
      if (forest->Stale(v)) {
        if (!(forest->flags(v) & PathForest::kAside)) {
          forest->Set(v, PathForest::kAside);
          aside.push_back(v);
        }
        continue;
      }
      for (size_t a = graph.first[v]; a < graph.first[v + 1]; ++a) {
        const int32_t w = graph.arcs[a].first;
        if (component[w] != c) continue;
        if (++*steps > max_steps) return NegativeCostCheck::kGaveUp;
        const double through = (*distance)[v] + graph.arcs[a].second;
        if (!(through < (*distance)[w])) continue;
        (*distance)[w] = through;
        if (!forest->Attach(w, v)) {
          *cycle = w;
          return NegativeCostCheck::kFound;
        }
        if (!(forest->flags(w) & PathForest::kQueued)) {
          forest->Set(w, PathForest::kQueued);
          queue.push_back(w);
        }
      }
    }
    bool again = false;
    for (int32_t v : aside) {
      forest->Unset(v, PathForest::kAside);
      if (forest->Stale(v) && !(forest->flags(v) & PathForest::kQueued)) {
        forest->Attach(v, -1);
        forest->Set(v, PathForest::kQueued);
        queue.push_back(v);
        again = true;
      }
    }
    aside.clear();
    if (!again) return NegativeCostCheck::kNone;
  }
}

}  // namespace

std::string NegativeCostCheck::Message(const std::string& of_machine) const {
  switch (outcome) {
    case kNone:
      return "";
    case kGaveUp:
      return "the look for cycles of negative cost gave up after " +
             std::to_string(steps) + " steps";
    case kFound:
      break;
  }
  if (undefined) {
    return std::string(arcs == CycleArcs::kAll ? "an arc"
                                               : "an arc that reads nothing") +
           " of state " + std::to_string(state) + of_machine +
           " has the undefined cost " + CostText(cost);
  }
  return std::string(KindName(arcs)) +
         " costs less than nothing (the costs keep falling at state " +
         std::to_string(state) + of_machine + ")";
}

NegativeCostCheck CheckNegativeCostCycles(const fst::Fst<Arc>& fst,
                                          CycleArcs kind, CycleStates states,
                                          int64_t max_steps) {
  NegativeCostCheck check;
  check.arcs = kind;
  if (fst.Start() == fst::kNoStateId) return check;
  // A first pass over every arc (every state of a rule used in place is
  // checked on the way): nothing to look for unless an arc of the kind
  // costs less than nothing.
  int64_t machine_states = 0;
  for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
    const StateId s = it.Value();
    ++machine_states;
    for (fst::ArcIterator<fst::Fst<Arc>> arcs(fst, s); !arcs.Done();
         arcs.Next()) {
      const Arc& arc = arcs.Value();
      if (!OfKind(arc, kind)) continue;
      const float cost = arc.weight.Value();
      if (std::isnan(cost) || cost == -std::numeric_limits<float>::infinity()) {
        check.outcome = NegativeCostCheck::kFound;
        check.state = s;
        check.undefined = true;
        check.cost = cost;
        return check;
      }
      check.negative_arcs |= cost < 0;
    }
  }
  if (!check.negative_arcs) return check;

  const LocalGraph graph = BuildGraph(fst, kind, states, machine_states);
  check.every_state = graph.every_state;
  int32_t count = 0;
  const std::vector<int32_t> component = Components(graph, &count);
  const int32_t n = static_cast<int32_t>(graph.state.size());
  std::vector<std::vector<int32_t>> members(count);
  std::vector<char> has_negative(count, 0);
  for (int32_t v = 0; v < n; ++v) {
    members[component[v]].push_back(v);
    for (size_t a = graph.first[v]; a < graph.first[v + 1]; ++a) {
      const auto& arc = graph.arcs[a];
      if (arc.second < 0 && component[arc.first] == component[v]) {
        has_negative[component[v]] = 1;
        check.negative_cycle_arcs = true;
      }
    }
  }
  if (!check.negative_cycle_arcs) return check;
  std::vector<double> distance(n, 0.0);
  PathForest forest;
  forest.Grow(n);
  for (int32_t c = 0; c < count; ++c) {
    if (!has_negative[c]) continue;
    int32_t cycle = -1;
    const NegativeCostCheck::Outcome outcome =
        RelaxComponent(graph, component, c, members[c], max_steps, &check.steps,
                       &distance, &forest, &cycle);
    if (outcome == NegativeCostCheck::kGaveUp) {
      check.outcome = outcome;
      return check;
    }
    if (outcome == NegativeCostCheck::kFound) {
      check.outcome = outcome;
      check.state = graph.state[cycle];
      return check;
    }
  }
  return check;
}

std::string FindNegativeCostCycle(const fst::Fst<Arc>& fst, CycleArcs arcs,
                                  CycleStates states, int64_t max_steps) {
  return CheckNegativeCostCycles(fst, arcs, states, max_steps).Message();
}

StateId ParentCycle(const Parents& parent, std::vector<uint8_t>* marks) {
  // 1: on the chain being followed; 2: its chain ends (or was looked at).
  const size_t n = parent.size();
  marks->assign(n, 0);
  std::vector<StateId> chain;
  for (size_t start = 0; start < n; ++start) {
    if ((*marks)[start] != 0) continue;
    chain.clear();
    StateId s = static_cast<StateId>(start);
    while (s != fst::kNoStateId && static_cast<size_t>(s) < n &&
           (*marks)[s] == 0) {
      (*marks)[s] = 1;
      chain.push_back(s);
      s = parent[s].first;
    }
    if (s != fst::kNoStateId && static_cast<size_t>(s) < n &&
        (*marks)[s] == 1) {
      return s;
    }
    for (StateId t : chain) (*marks)[t] = 2;
  }
  return fst::kNoStateId;
}

bool BoundedQueue::Empty() const {
  if (stopped_) return true;
  if (cycle_ != nullptr && *cycle_ != fst::kNoStateId) {
    found_ = *cycle_;
    stopped_ = true;
    return true;
  }
  if (parent_ != nullptr && taken_again_ > 0 && steps_ >= next_check_) {
    next_check_ = steps_ + std::max<int64_t>(seen_, kCheckInterval);
    const StateId s = ParentCycle(*parent_, &marks_);
    if (s != fst::kNoStateId) {
      found_ = s;
      stopped_ = true;
      return true;
    }
  }
  if (steps_ > Bound(seen_)) {
    stopped_ = true;
    return true;
  }
  return queue_->Empty();
}

namespace {

// First in, first out over one strongly connected component that holds an
// arc of negative cost, with the states that the component's chains of
// best arcs (in the shared forest) cut off set aside, as RelaxComponent
// does. A new best arc from the state's own subtree names the state in
// `*cycle` (the search then stops).
class DisassemblingQueue : public fst::QueueBase<StateId> {
 public:
  DisassemblingQueue(const std::vector<StateId>* scc, StateId component,
                     const Parents* parent, PathForest* forest, StateId* cycle)
      : fst::QueueBase<StateId>(fst::OTHER_QUEUE),
        scc_(scc),
        component_(component),
        parent_(parent),
        forest_(forest),
        cycle_(cycle) {}

  StateId Head() const override {
    Settle();
    return queue_.front();
  }
  void Enqueue(StateId s) override { Improved(s); }
  void Update(StateId s) override { Improved(s); }
  void Dequeue() override {
    Settle();
    forest_->Unset(queue_.front(), PathForest::kQueued);
    queue_.pop_front();
  }
  bool Empty() const override {
    Settle();
    return queue_.empty();
  }
  void Clear() override {
    for (StateId s : queue_) forest_->Unset(s, PathForest::kQueued);
    for (StateId s : aside_) forest_->Unset(s, PathForest::kAside);
    queue_.clear();
    aside_.clear();
  }

 private:
  void Improved(StateId s) {
    forest_->Grow(s + int64_t{1});
    if (*cycle_ == fst::kNoStateId) {
      const StateId from = (*parent_)[s].first;
      const bool inside = from != fst::kNoStateId &&
                          static_cast<size_t>(from) < scc_->size() &&
                          (*scc_)[from] == component_;
      if (!forest_->Attach(s, inside ? from : -1)) *cycle_ = s;
    }
    if (!(forest_->flags(s) & PathForest::kQueued)) {
      forest_->Set(s, PathForest::kQueued);
      queue_.push_back(s);
    }
  }

  // Sets aside the stale states at the front; once none is left, takes
  // back those set aside that nothing improved since. OpenFst's search
  // still counts them as queued, so it hands their improvements to Update.
  void Settle() const {
    while (true) {
      while (!queue_.empty() && forest_->Stale(queue_.front())) {
        const StateId s = queue_.front();
        queue_.pop_front();
        forest_->Unset(s, PathForest::kQueued);
        if (!(forest_->flags(s) & PathForest::kAside)) {
          forest_->Set(s, PathForest::kAside);
          aside_.push_back(s);
        }
      }
      if (!queue_.empty() || aside_.empty()) return;
      for (StateId s : aside_) {
        forest_->Unset(s, PathForest::kAside);
        if (forest_->Stale(s) && !(forest_->flags(s) & PathForest::kQueued)) {
          forest_->Attach(s, -1);
          forest_->Set(s, PathForest::kQueued);
          queue_.push_back(s);
        }
      }
      aside_.clear();
    }
  }

  const std::vector<StateId>* const scc_;
  const StateId component_;
  const Parents* const parent_;
  PathForest* const forest_;
  StateId* const cycle_;
  mutable std::deque<StateId> queue_;
  mutable std::vector<StateId> aside_;
};

// OpenFst's automatic queue for a cyclic weighted machine (a discipline per
// strongly connected component, in their topological order), with the
// components that hold an arc of negative cost taken by a
// DisassemblingQueue instead of first in, first out.
class NegativeArcQueue {
 public:
  using Compare =
      fst::internal::StateWeightCompare<StateId, fst::NaturalLess<Weight>>;

  NegativeArcQueue(const fst::Fst<Arc>& fst,
                   const std::vector<Weight>* distance, const Parents* parent,
                   StateId* cycle)
      : compare_(*distance, less_) {
    uint64_t properties = 0;
    fst::SccVisitor<Arc> visitor(&scc_, nullptr, nullptr, &properties);
    fst::DfsVisit(fst, &visitor, fst::AnyArcFilter<Arc>());
    const StateId count =
        scc_.empty() ? 0 : *std::max_element(scc_.begin(), scc_.end()) + 1;
    // As OpenFst's automatic queue chooses them.
    std::vector<fst::QueueType> types(count, fst::TRIVIAL_QUEUE);
    for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
      const StateId s = it.Value();
      for (fst::ArcIterator<fst::Fst<Arc>> arcs(fst, s); !arcs.Done();
           arcs.Next()) {
        const Arc& arc = arcs.Value();
        if (scc_[s] != scc_[arc.nextstate]) continue;
        fst::QueueType& type = types[scc_[s]];
        if (less_(arc.weight, Weight::One())) {
          type = fst::FIFO_QUEUE;
        } else if (type == fst::TRIVIAL_QUEUE || type == fst::LIFO_QUEUE) {
          type = arc.weight != Weight::Zero() && arc.weight != Weight::One()
                     ? fst::SHORTEST_FIRST_QUEUE
                     : fst::LIFO_QUEUE;
        }
      }
    }
    queues_.resize(count);
    for (StateId c = 0; c < count; ++c) {
      switch (types[c]) {
        case fst::TRIVIAL_QUEUE:
          break;
        case fst::SHORTEST_FIRST_QUEUE:
          queues_[c].reset(
              new fst::ShortestFirstQueue<StateId, Compare, false>(compare_));
          break;
        case fst::LIFO_QUEUE:
          queues_[c].reset(new fst::LifoQueue<StateId>());
          break;
        default:
          queues_[c].reset(
              new DisassemblingQueue(&scc_, c, parent, &forest_, cycle));
          break;
      }
    }
    queue_.reset(
        new fst::SccQueue<StateId, fst::QueueBase<StateId>>(scc_, &queues_));
  }

  fst::QueueBase<StateId>* queue() { return queue_.get(); }

 private:
  fst::NaturalLess<Weight> less_;
  Compare compare_;
  std::vector<StateId> scc_;
  PathForest forest_;
  std::vector<std::unique_ptr<fst::QueueBase<StateId>>> queues_;
  std::unique_ptr<fst::QueueBase<StateId>> queue_;
};

// How one bounded search ended.
struct Searched {
  enum End { kPath, kUndefinedCost, kCycle, kStopped };
  End end = kPath;
  StateId cycle = fst::kNoStateId;
  int64_t steps = 0;
  int64_t states = 0;
};

// A state on the chain of best arcs from `last` when that chain runs round
// a cycle (as a search round a cycle of negative cost can leave it), else
// kNoStateId.
StateId ChainCycle(const Parents& parent, StateId last) {
  size_t steps = 0;
  for (StateId s = last; s != fst::kNoStateId; s = parent[s].first) {
    if (static_cast<size_t>(s) >= parent.size() || ++steps > parent.size()) {
      return s;
    }
  }
  return fst::kNoStateId;
}

// What fst::ShortestPath does for one path, with `queue` wrapped in a
// BoundedQueue (stopped when `*cycle` names a state) and the chain of best
// arcs checked before it is followed back into `*best`. `make_queue`
// builds the discipline from the search's own parents (for those that keep
// chains of their own), or null to use `queue`.
// `watch`: whether the chain of best arcs is looked at for cycles.
template <class MakeQueue>
Searched Search(const fst::Fst<Arc>& fst, fst::QueueBase<StateId>* queue,
                MakeQueue make_queue, std::vector<Weight>* distance,
                bool first_path, float delta, bool watch,
                fst::MutableFst<Arc>* best) {
  Parents parent;
  StateId cycle = fst::kNoStateId;
  std::unique_ptr<NegativeArcQueue> own =
      make_queue(fst, distance, &parent, &cycle);
  BoundedQueue bounded(own != nullptr ? own->queue() : queue,
                       watch ? &parent : nullptr, &cycle);
  const fst::ShortestPathOptions<Arc, BoundedQueue, fst::AnyArcFilter<Arc>>
      options(&bounded, fst::AnyArcFilter<Arc>(), /*nshortest=*/1,
              /*unique=*/false, /*has_distance=*/false, delta, first_path,
              Weight::Zero(), fst::kNoStateId);
  StateId last = fst::kNoStateId;
  const bool searched =
      fst::internal::SingleShortestPath(fst, distance, options, &last, &parent);
  Searched result;
  result.steps = bounded.steps();
  result.states = bounded.states();
  if (bounded.cycle() != fst::kNoStateId) {
    result.end = Searched::kCycle;
    result.cycle = bounded.cycle();
    return result;
  }
  if (bounded.Stopped()) {
    result.end = Searched::kStopped;
    return result;
  }
  if (!searched) {
    result.end = Searched::kUndefinedCost;
    return result;
  }
  result.cycle = ChainCycle(parent, last);
  if (result.cycle != fst::kNoStateId) {
    result.end = Searched::kCycle;
    return result;
  }
  fst::internal::SingleShortestPathBacktrace(fst, best, parent, last);
  return result;
}

std::unique_ptr<NegativeArcQueue> NoQueue(const fst::Fst<Arc>&,
                                          const std::vector<Weight>*,
                                          const Parents*, StateId*) {
  return nullptr;
}

std::unique_ptr<NegativeArcQueue> MakeNegativeArcQueue(
    const fst::Fst<Arc>& fst, const std::vector<Weight>* distance,
    const Parents* parent, StateId* cycle) {
  return std::unique_ptr<NegativeArcQueue>(
      new NegativeArcQueue(fst, distance, parent, cycle));
}

std::string CycleMessage(StateId state) {
  NegativeCostCheck check;
  check.outcome = NegativeCostCheck::kFound;
  check.state = state;
  return "no best path: " + check.Message(kOfThisText);
}

// The error of a search that ended without a path, but for a cycle.
std::string EndMessage(const Searched& searched) {
  if (searched.end == Searched::kUndefinedCost) {
    return "the best path has an undefined cost";
  }
  return "the best-path search gave up after " +
         std::to_string(searched.steps) + " steps over " +
         std::to_string(searched.states) + " states";
}

// Whether a final state can be reached from `from`: 1 yes, 0 no, -1 not
// known after `max_states` states.
int ReachesFinal(const fst::Fst<Arc>& fst, StateId from, int64_t max_states) {
  std::unordered_set<StateId> seen = {from};
  std::vector<StateId> pending = {from};
  while (!pending.empty()) {
    const StateId s = pending.back();
    pending.pop_back();
    if (fst.Final(s) != Weight::Zero()) return 1;
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const StateId t = it.Value().nextstate;
      if (t < 0 || !seen.insert(t).second) continue;
      if (static_cast<int64_t>(seen.size()) > max_states) return -1;
      pending.push_back(t);
    }
  }
  return 0;
}

// Copies the states of `fst` that its start reaches into `*copy`, as long
// as there are at most `max_states` of them. False (`*copy` emptied) when
// there are more.
bool ExpandWithin(const fst::Fst<Arc>& fst, int64_t max_states,
                  fst::VectorFst<Arc>* copy) {
  copy->DeleteStates();
  if (fst.Start() == fst::kNoStateId) return true;
  std::unordered_map<StateId, StateId> ids;
  std::vector<StateId> order;
  const auto id = [&](StateId s) {
    const auto inserted = ids.emplace(s, fst::kNoStateId);
    if (inserted.second) {
      inserted.first->second = copy->AddState();
      order.push_back(s);
    }
    return inserted.first->second;
  };
  copy->SetStart(id(fst.Start()));
  for (size_t next = 0; next < order.size(); ++next) {
    if (static_cast<int64_t>(order.size()) > max_states) {
      copy->DeleteStates();
      return false;
    }
    const StateId s = order[next];
    const StateId to = ids[s];
    copy->SetFinal(to, fst.Final(s));
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      Arc arc = it.Value();
      if (arc.nextstate < 0) continue;
      arc.nextstate = id(arc.nextstate);
      copy->AddArc(to, arc);
    }
  }
  return true;
}

}  // namespace

bool BestPathWithQueue(const fst::Fst<Arc>& fst, fst::QueueBase<StateId>* queue,
                       std::vector<Weight>* distance, bool first_path,
                       float delta, fst::MutableFst<Arc>* best,
                       std::string* error) {
  best->DeleteStates();
  error->clear();
  const Searched searched =
      Search(fst, queue, NoQueue, distance, first_path, delta,
             /*watch=*/true, best);
  if (searched.end == Searched::kPath) return true;
  if (searched.end != Searched::kCycle) {
    *error = EndMessage(searched);
    return false;
  }
  // A cycle whose costs keep falling: there is no best path if a final
  // state can be reached from it.
  const int64_t max_states =
      std::max<int64_t>(BoundedQueue::kFreeSteps, 16 * searched.states);
  const int live = ReachesFinal(fst, searched.cycle, max_states);
  if (live == 1) {
    *error = CycleMessage(searched.cycle);
    return false;
  }
  fst::VectorFst<Arc> connected;
  if (live < 0 || !ExpandWithin(fst, max_states, &connected)) {
    *error =
        "the best-path search met a cycle of negative cost (the costs "
        "keep falling at state " +
        std::to_string(searched.cycle) + kOfThisText +
        ") and gave up looking whether a successful path goes round it "
        "after " +
        std::to_string(max_states) + " states";
    return false;
  }
  // No successful path goes round it: the search starts again over the
  // machine cut to its successful paths, where no such cycle is left.
  fst::Connect(&connected);
  if (connected.Start() == fst::kNoStateId) return true;
  const fst::QueueType type = queue->Type();
  std::unique_ptr<fst::AutoQueue<StateId>> automatic;
  if (type != fst::SHORTEST_FIRST_QUEUE && type != fst::FIFO_QUEUE &&
      type != fst::LIFO_QUEUE) {
    automatic.reset(new fst::AutoQueue<StateId>(connected, distance,
                                                fst::AnyArcFilter<Arc>()));
    queue = automatic.get();
  }
  const Searched again =
      Search(connected, queue, NoQueue, distance, first_path, delta,
             /*watch=*/true, best);
  if (again.end == Searched::kPath) return true;
  *error = again.end == Searched::kCycle ? CycleMessage(again.cycle)
                                         : EndMessage(again);
  best->DeleteStates();
  return false;
}

bool BestPath(const fst::Fst<Arc>& fst, fst::MutableFst<Arc>* best,
              std::string* error) {
  best->DeleteStates();
  error->clear();
  std::vector<Weight> distance;
  if (!fst.Properties(fst::kExpanded, false)) {
    fst::AutoQueue<StateId> queue(fst, &distance, fst::AnyArcFilter<Arc>());
    return BestPathWithQueue(fst, &queue, &distance, /*first_path=*/false,
                             fst::kShortestDelta, best, error);
  }
  const NegativeCostCheck check =
      CheckNegativeCostCycles(fst, CycleArcs::kAll, CycleStates::kSuccessful);
  if (check.outcome == NegativeCostCheck::kFound) {
    *error = "no best path: " + check.Message(kOfThisText);
    return false;
  }
  if (!check.negative_arcs) {
    // OpenFst's own search, as fst::ShortestPath runs it: without a cost
    // below zero no chain of best arcs can close a cycle.
    fst::AutoQueue<StateId> queue(fst, &distance, fst::AnyArcFilter<Arc>());
    const Searched result =
        Search(fst, &queue, NoQueue, &distance, /*first_path=*/false,
               fst::kShortestDelta, /*watch=*/false, best);
    if (result.end == Searched::kPath) return true;
    *error = EndMessage(result);
    best->DeleteStates();
    return false;
  }
  // Costs below zero: a cycle of them on states that lead nowhere is cut
  // away with those states (no successful path goes round it) before the
  // search.
  const fst::Fst<Arc>* searched = &fst;
  fst::VectorFst<Arc> connected;
  if (!check.every_state &&
      (check.negative_cycle_arcs ||
       CheckNegativeCostCycles(fst, CycleArcs::kAll, CycleStates::kEvery)
           .negative_cycle_arcs)) {
    connected = fst::VectorFst<Arc>(fst);
    fst::Connect(&connected);
    if (connected.Start() == fst::kNoStateId) return true;
    searched = &connected;
  }
  Searched result;
  if (check.negative_cycle_arcs ||
      check.outcome == NegativeCostCheck::kGaveUp) {
    result =
        Search(*searched, nullptr, MakeNegativeArcQueue, &distance,
               /*first_path=*/false, fst::kShortestDelta, /*watch=*/true, best);
  } else {
    fst::AutoQueue<StateId> queue(*searched, &distance,
                                  fst::AnyArcFilter<Arc>());
    result =
        Search(*searched, &queue, NoQueue, &distance,
               /*first_path=*/false, fst::kShortestDelta, /*watch=*/true, best);
  }
  if (result.end == Searched::kPath) return true;
  // Every state searched is on a successful path: a cycle found is one.
  *error = result.end == Searched::kCycle ? CycleMessage(result.cycle)
                                          : EndMessage(result);
  best->DeleteStates();
  return false;
}

}  // namespace nlp_fst
