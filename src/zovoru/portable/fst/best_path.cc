#include "zovoru/portable/fst/best_path.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
// OpenFst after the engine's logging.
#include <fst/connect.h>
#include <fst/shortest-path.h>
#include <fst/vector-fst.h>

namespace nlp_fst {

namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;
using Weight = Arc::Weight;
using Parents = BoundedQueue::Parents;

const char kOfThisText[] = " of the machine built for this text";
const char kSpentMessage[] =
    "the best-path search spent the budget of the text's work";

using zovoru::tts::CurrentTextWork;
using zovoru::tts::TextWorkBudget;
using zovoru::tts::TextWorkScope;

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
    flags_[node] =
        static_cast<uint8_t>((flags_[node] & (kQueued | kAside)) | kAttached);
    return true;
  }

 private:
  std::vector<int32_t> next_;
  std::vector<int32_t> prev_;
  std::vector<int32_t> depth_;
  std::vector<uint8_t> flags_;
};

// The arcs among the states looked at, as lists of (local target, cost) per
// local state. With `positions`, every arc of a state looked at is there,
// in its order (an arc's index in the list of its state is its position),
// those that are not of the kind or lead to a state not looked at with the
// target -1; otherwise only the arcs of the kind between states looked at.
struct LocalGraph {
  std::vector<StateId> state;  // local index -> state id
  std::vector<size_t> first;   // arcs of i: [first[i], first[i+1])
  std::vector<std::pair<int32_t, float>> arcs;
  std::vector<float> final;  // each state's final cost
  bool every_state = true;   // the states looked at are all the machine's

  // The interface that the searches use, as FstGraph's.
  using ArcType = std::pair<int32_t, float>;
  int32_t size() const { return static_cast<int32_t>(state.size()); }
  const ArcType* Begin(int32_t v) const { return arcs.data() + first[v]; }
  const ArcType* End(int32_t v) const { return arcs.data() + first[v + 1]; }
  int32_t Target(const ArcType& arc) const { return arc.first; }
  float Cost(const ArcType& arc) const { return arc.second; }
  float Final(int32_t v) const { return final[v]; }
  StateId State(int32_t v) const { return state[v]; }
  int32_t start() const { return 0; }  // numbered first
  // The arc of local state `v` at `position` (among those with a target).
  Arc Original(const fst::Fst<Arc>& fst, int32_t v, uint32_t position) const {
    fst::ArcIterator<fst::Fst<Arc>> it(fst, state[v]);
    uint32_t seen = 0;
    for (; !it.Done(); it.Next()) {
      if (it.Value().nextstate < 0) continue;
      if (seen++ == position) break;
    }
    return it.Value();
  }
};

// The strongly connected components of the arcs of `graph` (those with a
// target), by Tarjan's algorithm without recursion: each state's component
// (numbered as they close, so an arc leads to the same or a lower number)
// and its rank in the reverse of the order in which the search left the
// states (an arc that no cycle needs leads to a higher rank).
struct ComponentsOf {
  std::vector<int32_t> component;
  std::vector<int32_t> rank;
  int32_t count = 0;
};

// `only_root` (when not -1): the search starts there alone, and the states
// that it does not reach keep the component -1.
template <class Graph>
ComponentsOf Components(const Graph& graph, int32_t only_root = -1) {
  const int32_t n = graph.size();
  ComponentsOf result;
  std::vector<int32_t>& component = result.component;
  std::vector<int32_t>& rank = result.rank;
  component.assign(n, -1);
  rank.assign(n, 0);
  std::vector<int32_t> order(n, -1), low(n, 0);
  std::vector<int32_t> stack;
  // (state, next arc)
  std::vector<std::pair<int32_t, const typename Graph::ArcType*>> calls;
  int32_t next_order = 0;
  int32_t left = n;
  for (int32_t root = std::max(only_root, 0); root < n; ++root) {
    if (only_root >= 0 && root != only_root) break;
    if (order[root] >= 0) continue;
    calls.emplace_back(root, graph.Begin(root));
    order[root] = low[root] = next_order++;
    stack.push_back(root);
    while (!calls.empty()) {
      auto& call = calls.back();
      const int32_t v = call.first;
      if (call.second != graph.End(v)) {
        const int32_t w = graph.Target(*call.second++);
        if (w < 0) continue;
        if (order[w] < 0) {
          order[w] = low[w] = next_order++;
          stack.push_back(w);
          calls.emplace_back(w, graph.Begin(w));
        } else if (component[w] < 0) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      rank[v] = --left;
      if (low[v] == order[v]) {
        int32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          component[w] = result.count;
        } while (w != v);
        ++result.count;
      }
      calls.pop_back();
      if (!calls.empty()) {
        const int32_t u = calls.back().first;
        low[u] = std::min(low[u], low[v]);
      }
    }
  }
  return result;
}

// Whether each state reaches a final state, over the components of every
// arc (as Components numbers them; a state not reached: no): they close
// with those reached from them closed before, so a component reaches a
// final state if one of its states is final or an arc leads from it to one
// that does.
template <class Graph>
std::vector<char> ReachingFinal(const Graph& graph, const ComponentsOf& all) {
  const int32_t n = graph.size();
  std::vector<int32_t> begin(all.count + 1, 0);
  for (int32_t v = 0; v < n; ++v) {
    if (all.component[v] >= 0) ++begin[all.component[v] + 1];
  }
  for (int32_t c = 0; c < all.count; ++c) begin[c + 1] += begin[c];
  std::vector<int32_t> members(begin[all.count]);
  {
    std::vector<int32_t> fill(begin.begin(), begin.end() - 1);
    for (int32_t v = 0; v < n; ++v) {
      if (all.component[v] >= 0) members[fill[all.component[v]]++] = v;
    }
  }
  std::vector<char> reaches(all.count, 0);
  for (int32_t c = 0; c < all.count; ++c) {
    for (int32_t m = begin[c]; m < begin[c + 1] && !reaches[c]; ++m) {
      const int32_t v = members[m];
      if (graph.Final(v) != Weight::Zero().Value()) reaches[c] = 1;
      for (auto a = graph.Begin(v); a != graph.End(v); ++a) {
        const int32_t w = graph.Target(*a);
        if (w >= 0 && reaches[all.component[w]]) reaches[c] = 1;
      }
    }
  }
  std::vector<char> reaching(n, 0);
  for (int32_t v = 0; v < n; ++v) {
    if (all.component[v] >= 0) reaching[v] = reaches[all.component[v]];
  }
  return reaching;
}

LocalGraph BuildGraph(const fst::Fst<Arc>& fst, CycleArcs kind,
                      CycleStates states, int64_t machine_states,
                      bool positions) {
  LocalGraph graph;
  std::vector<int32_t> local;  // state id -> local index + 1 (0: not seen)
  auto index_of = [&local, &graph](StateId s) -> std::pair<int32_t, bool> {
    if (static_cast<size_t>(s) >= local.size()) {
      local.resize(std::max<size_t>(s + size_t{1}, 2 * local.size()), 0);
    }
    if (local[s] != 0) return {local[s] - 1, false};
    graph.state.push_back(s);
    local[s] = static_cast<int32_t>(graph.state.size());
    return {local[s] - 1, true};
  };
  // First the states, in the order of the machine for kEvery, else as the
  // start reaches them, each with the number of its arcs; then every arc
  // (its target's local index), whether it is of the kind aside.
  std::vector<StateId> stack;
  std::vector<size_t> count;
  if (states == CycleStates::kEvery) {
    for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
      index_of(it.Value());
    }
  } else {
    index_of(fst.Start());
    stack.push_back(fst.Start());
  }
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
    const size_t i = local[s] - 1;
    if (count.size() <= i) count.resize(i + 1, 0);
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const StateId t = it.Value().nextstate;
      if (t < 0) continue;
      ++count[i];
      if (index_of(t).second && states == CycleStates::kSuccessful) {
        stack.push_back(t);
      }
    }
  }
  const int32_t n = static_cast<int32_t>(graph.state.size());
  count.resize(n, 0);
  graph.first.assign(n + 1, 0);
  for (int32_t i = 0; i < n; ++i)
    graph.first[i + 1] = graph.first[i] + count[i];
  std::vector<size_t>().swap(count);
  graph.arcs.resize(graph.first[n]);
  std::vector<bool> of_kind(graph.first[n]);
  graph.final.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const StateId s = graph.state[i];
    graph.final[i] = fst.Final(s).Value();
    size_t a = graph.first[i];
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (arc.nextstate < 0) continue;
      of_kind[a] = OfKind(arc, kind);
      graph.arcs[a++] = {local[arc.nextstate] - 1, arc.weight.Value()};
    }
  }
  std::vector<int32_t>().swap(local);
  // Those on a successful path: reached (all of them are) and reaching a
  // final state. The components over every arc close with those reached
  // from them closed before: a component reaches a final state if one of
  // its states is final or an arc leads from it to one that does.
  std::vector<char> looked_at(n, 1);
  if (states == CycleStates::kSuccessful) {
    looked_at = ReachingFinal(graph, Components(graph));
  }
  int64_t looked = 0;
  for (int32_t i = 0; i < n; ++i) looked += looked_at[i];
  graph.every_state = looked == machine_states;
  // The arcs kept, moved forward in place.
  size_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const size_t begin = graph.first[i];
    const size_t end = graph.first[i + 1];
    graph.first[i] = kept;
    if (!looked_at[i]) continue;
    for (size_t a = begin; a < end; ++a) {
      auto arc = graph.arcs[a];
      const bool used = of_kind[a] && looked_at[arc.first];
      if (!used && !positions) continue;
      if (!used) arc.first = -1;
      graph.arcs[kept++] = arc;
    }
  }
  graph.first[n] = kept;
  graph.arcs.resize(kept);
  graph.arcs.shrink_to_fit();
  return graph;
}

// The successful states of an expanded machine whose states keep their
// arcs in arrays (as vector and const FSTs do), searched where they lie:
// a state's local index is its id, a state that is not successful has no
// arcs, and an arc to one has no target.
class FstGraph {
 public:
  using ArcType = Arc;

  // False when a state's arcs are not in an array (the graph is then not
  // to be used).
  bool Init(const fst::Fst<Arc>& fst, int64_t states) {
    if (states > std::numeric_limits<int32_t>::max()) return false;
    const int32_t n = static_cast<int32_t>(states);
    arcs_.resize(n);
    final_.resize(n);
    looked_at_.assign(n, 1);
    for (int32_t s = 0; s < n; ++s) {
      fst::ArcIteratorData<Arc> data;
      fst.InitArcIterator(s, &data);
      if (data.base != nullptr || data.ref_count != nullptr) {
        delete data.base;
        if (data.ref_count != nullptr) --*data.ref_count;
        return false;
      }
      arcs_[s] = {data.arcs, data.narcs};
      final_[s] = fst.Final(s).Value();
    }
    const StateId start = fst.Start();
    if (start < 0 || start >= n) return false;
    looked_at_ = ReachingFinal(*this, Components(*this, start));
    every_state =
        std::find(looked_at_.begin(), looked_at_.end(), 0) == looked_at_.end();
    start_ = static_cast<int32_t>(start);
    return true;
  }

  int32_t size() const { return static_cast<int32_t>(arcs_.size()); }
  const Arc* Begin(int32_t v) const {
    return looked_at_[v] ? arcs_[v].first : nullptr;
  }
  const Arc* End(int32_t v) const {
    return looked_at_[v] ? arcs_[v].first + arcs_[v].second : nullptr;
  }
  int32_t Target(const Arc& arc) const {
    const StateId t = arc.nextstate;
    return t >= 0 && t < size() && looked_at_[t] ? static_cast<int32_t>(t) : -1;
  }
  float Cost(const Arc& arc) const { return arc.weight.Value(); }
  float Final(int32_t v) const { return final_[v]; }
  StateId State(int32_t v) const { return v; }
  int32_t start() const { return start_; }
  Arc Original(const fst::Fst<Arc>&, int32_t v, uint32_t position) const {
    return arcs_[v].first[position];
  }

  bool every_state = true;

 private:
  std::vector<std::pair<const Arc*, size_t>> arcs_;
  std::vector<float> final_;
  std::vector<char> looked_at_;
  int32_t start_ = 0;
};

// The relaxation of the arcs of one strongly connected component that
// holds an arc of negative cost. Its states are taken in passes: each pass
// takes the states improved since they were last taken in the order of
// their ranks, a state improved from one of a lower rank in the same pass,
// else in the next. A best chain of arcs then settles in one pass more than
// it has arcs against the order of the ranks (none for the arcs of an
// acyclic part: one pass). The states whose chain of best arcs changed
// since they were improved are set aside (Tarjan's subtree disassembly) and
// taken back, if nothing improved them since, once no state is left: their
// last distance is then theirs and must be passed on. Without a cycle of
// negative cost the distances settle; with one, a state's new best arc
// comes from its own subtree.
template <class Graph>
struct Relaxation {
  const Graph* graph;
  const ComponentsOf* components;
  std::vector<double>* distance;
  // Each state's best arc (local source, position), when searching: then
  // arcs that leave the component are relaxed too, and only the states
  // with a distance start.
  std::vector<std::pair<int32_t, uint32_t>>* parent;
  PathForest* forest;
  std::vector<double>* queued;  // each state's key in the heap, or -1
  int64_t max_steps;
  int64_t* steps;
};

using KeyHeap = std::priority_queue<std::pair<double, int32_t>,
                                    std::vector<std::pair<double, int32_t>>,
                                    std::greater<std::pair<double, int32_t>>>;

template <class Graph>
NegativeCostCheck::Outcome RelaxComponent(const Relaxation<Graph>& r, int32_t c,
                                          const int32_t* members,
                                          const int32_t* members_end,
                                          int32_t* cycle) {
  const Graph& graph = *r.graph;
  const std::vector<int32_t>& component = r.components->component;
  const std::vector<int32_t>& rank = r.components->rank;
  std::vector<double>& distance = *r.distance;
  std::vector<double>& queued = *r.queued;
  PathForest* forest = r.forest;
  const double size = static_cast<double>(graph.size());
  KeyHeap heap;
  std::vector<int32_t> aside;
  for (const int32_t* m = members; m != members_end; ++m) {
    const int32_t v = *m;
    if (r.parent != nullptr && std::isinf(distance[v])) continue;
    forest->Attach(v, -1);
    queued[v] = rank[v];
    heap.emplace(queued[v], v);
  }
  double pass = 0;
  while (true) {
    while (!heap.empty()) {
      const double key = heap.top().first;
      const int32_t v = heap.top().second;
      heap.pop();
      if (queued[v] != key) continue;
      queued[v] = -1;
      pass = std::floor(key / size);
      if (forest->Stale(v)) {
        if (!(forest->flags(v) & PathForest::kAside)) {
          forest->Set(v, PathForest::kAside);
          aside.push_back(v);
        }
        continue;
      }
      const auto* const arcs = graph.Begin(v);
      for (auto a = arcs; a != graph.End(v); ++a) {
        const int32_t w = graph.Target(*a);
        if (w < 0) continue;
        const bool inside = component[w] == c;
        if (!inside && r.parent == nullptr) continue;
        if (++*r.steps > r.max_steps) return NegativeCostCheck::kGaveUp;
        const double through = distance[v] + graph.Cost(*a);
        if (!(through < distance[w])) continue;
        distance[w] = through;
        if (r.parent != nullptr) {
          (*r.parent)[w] = {v, static_cast<uint32_t>(a - arcs)};
        }
        if (!inside) continue;
        if (!forest->Attach(w, v)) {
          *cycle = w;
          return NegativeCostCheck::kFound;
        }
        const double next =
            (rank[w] > rank[v] ? pass : pass + 1) * size + rank[w];
        if (queued[w] < 0 || next < queued[w]) {
          queued[w] = next;
          heap.emplace(next, w);
        }
      }
    }
    bool again = false;
    for (int32_t v : aside) {
      forest->Unset(v, PathForest::kAside);
      if (forest->Stale(v) && queued[v] < 0) {
        forest->Attach(v, -1);
        queued[v] = (pass + 1) * size + rank[v];
        heap.emplace(queued[v], v);
        again = true;
      }
    }
    aside.clear();
    if (!again) return NegativeCostCheck::kNone;
  }
}

// The search of a component without arcs of negative cost, shortest first
// from the distances its states start with; as RelaxComponent searches.
template <class Graph>
NegativeCostCheck::Outcome SearchComponent(const Relaxation<Graph>& r,
                                           int32_t c, const int32_t* members,
                                           const int32_t* members_end) {
  const Graph& graph = *r.graph;
  const std::vector<int32_t>& component = r.components->component;
  std::vector<double>& distance = *r.distance;
  KeyHeap heap;
  for (const int32_t* m = members; m != members_end; ++m) {
    if (!std::isinf(distance[*m])) heap.emplace(distance[*m], *m);
  }
  while (!heap.empty()) {
    const double d = heap.top().first;
    const int32_t v = heap.top().second;
    heap.pop();
    if (d != distance[v]) continue;
    const auto* const arcs = graph.Begin(v);
    for (auto a = arcs; a != graph.End(v); ++a) {
      const int32_t w = graph.Target(*a);
      if (w < 0) continue;
      if (++*r.steps > r.max_steps) return NegativeCostCheck::kGaveUp;
      const double through = d + graph.Cost(*a);
      if (!(through < distance[w])) continue;
      distance[w] = through;
      (*r.parent)[w] = {v, static_cast<uint32_t>(a - arcs)};
      if (component[w] == c) heap.emplace(through, w);
    }
  }
  return NegativeCostCheck::kNone;
}

// The states of each component: those of c at [begin[c], begin[c + 1]).
void MembersOf(const ComponentsOf& components, std::vector<int32_t>* begin,
               std::vector<int32_t>* members) {
  const int32_t n = static_cast<int32_t>(components.component.size());
  begin->assign(components.count + 1, 0);
  for (int32_t v = 0; v < n; ++v) ++(*begin)[components.component[v] + 1];
  for (int32_t c = 0; c < components.count; ++c) {
    (*begin)[c + 1] += (*begin)[c];
  }
  members->resize(n);
  std::vector<int32_t> fill(begin->begin(), begin->end() - 1);
  for (int32_t v = 0; v < n; ++v) {
    (*members)[fill[components.component[v]]++] = v;
  }
}

// Whether component c holds an arc of negative cost between its states.
template <class Graph>
std::vector<char> NegativeComponents(const Graph& graph,
                                     const ComponentsOf& components,
                                     bool* any) {
  std::vector<char> negative(components.count, 0);
  *any = false;
  const int32_t n = graph.size();
  for (int32_t v = 0; v < n; ++v) {
    const int32_t c = components.component[v];
    for (auto a = graph.Begin(v); a != graph.End(v); ++a) {
      const int32_t w = graph.Target(*a);
      if (w >= 0 && graph.Cost(*a) < 0 && components.component[w] == c) {
        negative[c] = 1;
        *any = true;
      }
    }
  }
  return negative;
}

// Over the `count` arcs from `arc` of the kind K: whether one has an
// undefined cost (not a number, or minus infinity: the costs that are not
// above minus infinity), and *negative set when one costs less than
// nothing.
template <CycleArcs K>
bool ScanCosts(const Arc* arc, size_t count, bool* negative) {
  constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
  bool undefined = false;
  bool below_zero = false;
  for (const Arc* end = arc + count; arc != end; ++arc) {
    const float cost = arc->weight.Value();
    const bool of_kind = K == CycleArcs::kAll             ? true
                         : K == CycleArcs::kInputEpsilons ? arc->ilabel == 0
                                                          : (arc->ilabel |
                                                             arc->olabel) == 0;
    undefined |= of_kind & !(cost > kMinusInfinity);
    below_zero |= of_kind & (cost < 0);
  }
  *negative |= below_zero;
  return undefined;
}

// The first pass over every arc of the kind (every state of a rule used
// in place is checked on the way): an arc of undefined cost, and whether
// one costs less than nothing. The machine's states counted.
void ScanArcs(const fst::Fst<Arc>& fst, CycleArcs kind,
              NegativeCostCheck* check, int64_t* machine_states,
              int64_t* machine_arcs = nullptr) {
  *machine_states = 0;
  int64_t arcs_seen = 0;
  // Whether an arc of the kind has an undefined cost, and whether one
  // costs less than nothing, over `count` arcs from `arc`, without a
  // branch per arc.
  const auto scan = [kind, check](const Arc* arc, size_t count) {
    switch (kind) {
      case CycleArcs::kAll:
        return ScanCosts<CycleArcs::kAll>(arc, count, &check->negative_arcs);
      case CycleArcs::kInputEpsilons:
        return ScanCosts<CycleArcs::kInputEpsilons>(arc, count,
                                                    &check->negative_arcs);
      case CycleArcs::kEpsilons:
        return ScanCosts<CycleArcs::kEpsilons>(arc, count,
                                               &check->negative_arcs);
    }
    return ScanCosts<CycleArcs::kAll>(arc, count, &check->negative_arcs);
  };
  for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
    const StateId s = it.Value();
    ++*machine_states;
    // The arcs where they lie when the machine keeps them in an array (a
    // vector or const FST), else one by one.
    const int64_t arcs_before = arcs_seen;
    const bool negative_before = check->negative_arcs;
    fst::ArcIteratorData<Arc> data;
    fst.InitArcIterator(s, &data);
    bool undefined = false;
    if (data.base == nullptr) {
      arcs_seen += static_cast<int64_t>(data.narcs);
      undefined = scan(data.arcs, data.narcs);
      if (data.ref_count != nullptr) --*data.ref_count;
    } else {
      std::unique_ptr<fst::ArcIteratorBase<Arc>> arcs(data.base);
      for (; !arcs->Done(); arcs->Next()) {
        ++arcs_seen;
        if (scan(&arcs->Value(), 1)) {
          undefined = true;
          break;
        }
      }
    }
    if (machine_arcs != nullptr) *machine_arcs = arcs_seen;
    if (!undefined) continue;
    // The state again, arc by arc, up to the first arc of the kind whose
    // cost is undefined: the counts and the flag then stand as they were
    // there.
    arcs_seen = arcs_before;
    check->negative_arcs = negative_before;
    for (fst::ArcIterator<fst::Fst<Arc>> arcs(fst, s); !arcs.Done();
         arcs.Next()) {
      const Arc& arc = arcs.Value();
      if (machine_arcs != nullptr) *machine_arcs = ++arcs_seen;
      if (!OfKind(arc, kind)) continue;
      const float cost = arc.weight.Value();
      if (std::isnan(cost) || cost == -std::numeric_limits<float>::infinity()) {
        check->outcome = NegativeCostCheck::kFound;
        check->state = s;
        check->undefined = true;
        check->cost = cost;
        return;
      }
      check->negative_arcs |= cost < 0;
    }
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
  // Nothing to look for unless an arc of the kind costs less than nothing.
  int64_t machine_states = 0;
  int64_t machine_arcs = 0;
  ScanArcs(fst, kind, &check, &machine_states, &machine_arcs);
  // A look at the machine built for a text (a budget is current) charges it
  // with the machine's states and arcs, twice (the scan, and the graph of
  // them), and with its relaxations; one at load (no budget) is bounded by
  // `max_steps` only.
  TextWorkBudget* work = CurrentTextWork();
  if (work != nullptr) {
    if (!work->Charge(machine_states + machine_arcs)) {
      check.outcome = NegativeCostCheck::kGaveUp;
      return check;
    }
  }
  if (check.outcome != NegativeCostCheck::kNone || !check.negative_arcs) {
    return check;
  }
  if (work != nullptr) {
    if (!work->Charge(machine_states + machine_arcs)) {
      check.outcome = NegativeCostCheck::kGaveUp;
      return check;
    }
    max_steps = std::min(max_steps, work->remaining());
  }
  const LocalGraph graph =
      BuildGraph(fst, kind, states, machine_states, /*positions=*/false);
  check.every_state = graph.every_state;
  const ComponentsOf components = Components(graph);
  const std::vector<char> negative =
      NegativeComponents(graph, components, &check.negative_cycle_arcs);
  if (!check.negative_cycle_arcs) return check;
  std::vector<int32_t> begin, members;
  MembersOf(components, &begin, &members);
  const size_t n = graph.state.size();
  std::vector<double> distance(n, 0.0);
  std::vector<double> queued(n, -1);
  PathForest forest;
  forest.Grow(static_cast<int64_t>(n));
  const Relaxation<LocalGraph> relaxation = {&graph,    &components, &distance,
                                             nullptr,   &forest,     &queued,
                                             max_steps, &check.steps};
  for (int32_t c = 0; c < components.count; ++c) {
    if (!negative[c]) continue;
    int32_t cycle = -1;
    const NegativeCostCheck::Outcome outcome =
        RelaxComponent(relaxation, c, members.data() + begin[c],
                       members.data() + begin[c + 1], &cycle);
    if (outcome != NegativeCostCheck::kNone) {
      if (work != nullptr) work->Charge(check.steps);
      check.outcome = outcome;
      if (outcome == NegativeCostCheck::kFound) {
        check.state = graph.state[cycle];
      }
      return check;
    }
  }
  if (work != nullptr) work->Charge(check.steps);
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
  if (steps_ > Bound(seen_) || arcs_ > kSearchArcSteps ||
      steps_ + arcs_ > max_work_) {
    stopped_ = true;
    return true;
  }
  return queue_->Empty();
}
namespace {

// How one bounded search ended.
struct Searched {
  enum End { kPath, kUndefinedCost, kCycle, kStopped, kSpent };
  End end = kPath;
  StateId cycle = fst::kNoStateId;
  int64_t steps = 0;
  int64_t states = 0;
  int64_t arcs = 0;  // the arcs relaxed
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
// BoundedQueue and the chain of best arcs checked before it is followed
// back into `*best`. `watch`: whether the chain of best arcs is looked at
// for cycles.
Searched Search(const fst::Fst<Arc>& fst, fst::QueueBase<StateId>* queue,
                std::vector<Weight>* distance, bool first_path, float delta,
                bool watch, fst::MutableFst<Arc>* best) {
  TextWorkScope work;
  Parents parent;
  BoundedQueue bounded(queue, watch ? &parent : nullptr, nullptr, &fst);
  bounded.set_max_work(work.budget()->remaining());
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
  result.arcs = bounded.arcs();
  // Each state taken and each arc relaxed; a search stopped by the budget
  // passes it.
  if (!work.Charge(result.steps + result.arcs)) {
    result.end = Searched::kSpent;
    return result;
  }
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

// The search of the successful states of `graph` (built with positions)
// from its start, the components in the order of their arcs: those that
// hold an arc of negative cost (`negative`) as RelaxComponent relaxes them,
// which finds a cycle of negative cost the moment it closes, the others
// shortest first. Each state is settled once its component is done. At
// most kSearchArcSteps arcs are relaxed. The best path into `*best`.
template <class Graph>
Searched SearchGraph(const fst::Fst<Arc>& fst, const Graph& graph,
                     const ComponentsOf& components,
                     const std::vector<char>& negative,
                     fst::MutableFst<Arc>* best) {
  const size_t n = graph.size();
  TextWorkScope work;
  Searched result;
  result.states = static_cast<int64_t>(n);
  std::vector<int32_t> begin, members;
  MembersOf(components, &begin, &members);
  std::vector<double> distance(n, std::numeric_limits<double>::infinity());
  std::vector<std::pair<int32_t, uint32_t>> parent(n, {-1, 0});
  std::vector<double> queued(n, -1);
  PathForest forest;
  forest.Grow(static_cast<int64_t>(n));
  const int32_t start = graph.start();
  distance[start] = 0;
  const Relaxation<Graph> relaxation = {
      &graph,
      &components,
      &distance,
      &parent,
      &forest,
      &queued,
      std::min(kSearchArcSteps, work.budget()->remaining()),
      &result.arcs};
  int64_t charged = 0;
  for (int32_t c = components.count - 1; c >= 0; --c) {
    const int32_t* from = members.data() + begin[c];
    const int32_t* to = members.data() + begin[c + 1];
    int32_t cycle = -1;
    const NegativeCostCheck::Outcome outcome =
        negative[c] ? RelaxComponent(relaxation, c, from, to, &cycle)
                    : SearchComponent(relaxation, c, from, to);
    result.steps = result.arcs;
    if (!work.Charge(result.arcs - charged)) {
      result.end = Searched::kSpent;
      return result;
    }
    charged = result.arcs;
    if (outcome == NegativeCostCheck::kFound) {
      result.end = Searched::kCycle;
      result.cycle = graph.State(cycle);
      return result;
    }
    if (outcome == NegativeCostCheck::kGaveUp) {
      result.end = Searched::kStopped;
      return result;
    }
  }
  // The final state of the best total (the first of them).
  int32_t last = -1;
  double total = std::numeric_limits<double>::infinity();
  for (size_t v = 0; v < n; ++v) {
    const double here = distance[v] + graph.Final(static_cast<int32_t>(v));
    if (here < total) {
      total = here;
      last = static_cast<int32_t>(v);
    }
  }
  if (last < 0) return result;
  std::vector<int32_t> chain;
  for (int32_t v = last; v != start; v = parent[v].first) {
    if (v < 0 || chain.size() > n) {
      result.end = Searched::kCycle;
      result.cycle = graph.State(last);
      return result;
    }
    chain.push_back(v);
  }
  std::reverse(chain.begin(), chain.end());
  best->AddState();
  best->SetStart(0);
  for (size_t i = 0; i < chain.size(); ++i) {
    const auto& from = parent[chain[i]];
    Arc arc = graph.Original(fst, from.first, from.second);
    arc.nextstate = best->AddState();
    best->AddArc(static_cast<StateId>(i), arc);
  }
  best->SetFinal(static_cast<StateId>(chain.size()),
                 fst.Final(graph.State(last)));
  return result;
}

std::string CycleMessage(StateId state) {
  NegativeCostCheck check;
  check.outcome = NegativeCostCheck::kFound;
  check.state = state;
  return "no best path: " + check.Message(kOfThisText);
}

// The error of a search that ended without a path, but for a cycle.
std::string EndMessage(const Searched& searched) {
  if (searched.end == Searched::kSpent) return kSpentMessage;
  if (searched.end == Searched::kUndefinedCost) {
    return "the best path has an undefined cost";
  }
  if (searched.arcs > kSearchArcSteps) {
    return "the best-path search gave up after " +
           std::to_string(searched.arcs) + " arcs relaxed over " +
           std::to_string(searched.states) +
           " states (its bound: " + std::to_string(kSearchArcSteps) + " arcs)";
  }
  return "the best-path search gave up after " +
         std::to_string(searched.steps) + " steps over " +
         std::to_string(searched.states) + " states (its bound: " +
         std::to_string(BoundedQueue::Bound(searched.states)) + " steps)";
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

// When a cycle of the successful states of `graph` holds an arc of
// negative cost (`*searched` set): SearchGraph's path into `*best`, true,
// or false with `*error` saying why. Else false with nothing done.
template <class Graph>
bool SearchedOwn(const fst::Fst<Arc>& fst, const Graph& graph,
                 fst::MutableFst<Arc>* best, std::string* error,
                 bool* searched) {
  const ComponentsOf components = Components(graph);
  const std::vector<char> negative =
      NegativeComponents(graph, components, searched);
  if (!*searched) return false;
  const Searched result = SearchGraph(fst, graph, components, negative, best);
  if (result.end == Searched::kPath) return true;
  *error = result.end == Searched::kCycle ? CycleMessage(result.cycle)
                                          : EndMessage(result);
  best->DeleteStates();
  return false;
}

}  // namespace

bool BestPathWithQueue(const fst::Fst<Arc>& fst, fst::QueueBase<StateId>* queue,
                       std::vector<Weight>* distance, bool first_path,
                       float delta, fst::MutableFst<Arc>* best,
                       std::string* error) {
  best->DeleteStates();
  error->clear();
  const Searched searched = Search(fst, queue, distance, first_path, delta,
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
  TextWorkScope work;
  if (!work.Charge(max_states)) {
    *error = kSpentMessage;
    return false;
  }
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
  if (!work.Charge(connected.NumStates() + fst::CountArcs(connected))) {
    *error = kSpentMessage;
    return false;
  }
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
  const Searched again = Search(connected, queue, distance, first_path, delta,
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
  if (fst.Start() == fst::kNoStateId) return true;
  NegativeCostCheck check;
  int64_t machine_states = 0;
  int64_t machine_arcs = 0;
  ScanArcs(fst, CycleArcs::kAll, &check, &machine_states, &machine_arcs);
  // The scan, and the graph that a search of a machine with negative costs
  // builds over its states and arcs.
  TextWorkScope work;
  if (!work.Charge((check.negative_arcs ? 2 : 1) *
                   (machine_states + machine_arcs))) {
    *error = kSpentMessage;
    return false;
  }
  if (check.outcome == NegativeCostCheck::kFound) {
    *error = "no best path: " + check.Message(kOfThisText);
    return false;
  }
  if (!check.negative_arcs) {
    // OpenFst's own search, as fst::ShortestPath runs it: without a cost
    // below zero no chain of best arcs can close a cycle.
    fst::AutoQueue<StateId> queue(fst, &distance, fst::AnyArcFilter<Arc>());
    const Searched result = Search(fst, &queue, &distance, /*first_path=*/false,
                                   fst::kShortestDelta, /*watch=*/false, best);
    if (result.end == Searched::kPath) return true;
    *error = EndMessage(result);
    best->DeleteStates();
    return false;
  }
  // Where a cycle of the successful states holds an arc of negative cost,
  // the search over them finds a cycle of negative cost among them (then
  // there is no best path) or the best path; over the machine's own arcs
  // where they lie in arrays, else over a copy.
  bool every_state = true;
  bool searched_own = false;
  {
    FstGraph graph;
    if (graph.Init(fst, machine_states)) {
      if (SearchedOwn(fst, graph, best, error, &searched_own)) return true;
      if (searched_own) return false;
      every_state = graph.every_state;
    } else {
      const LocalGraph copy =
          BuildGraph(fst, CycleArcs::kAll, CycleStates::kSuccessful,
                     machine_states, /*positions=*/true);
      if (SearchedOwn(fst, copy, best, error, &searched_own)) return true;
      if (searched_own) return false;
      every_state = copy.every_state;
    }
  }
  // Costs below zero, but on no cycle of the successful states: OpenFst's
  // search (so its path), with a cycle of them on states that lead nowhere
  // cut away with those states (no successful path goes round it) first.
  const fst::Fst<Arc>* searched = &fst;
  fst::VectorFst<Arc> connected;
  if (!every_state &&
      CheckNegativeCostCycles(fst, CycleArcs::kAll, CycleStates::kEvery)
          .negative_cycle_arcs) {
    connected = fst::VectorFst<Arc>(fst);
    fst::Connect(&connected);
    if (connected.Start() == fst::kNoStateId) return true;
    searched = &connected;
  }
  fst::AutoQueue<StateId> queue(*searched, &distance, fst::AnyArcFilter<Arc>());
  const Searched result =
      Search(*searched, &queue, &distance, /*first_path=*/false,
             fst::kShortestDelta, /*watch=*/true, best);
  if (result.end == Searched::kPath) return true;
  *error = result.end == Searched::kCycle ? CycleMessage(result.cycle)
                                          : EndMessage(result);
  best->DeleteStates();
  return false;
}

}  // namespace nlp_fst
