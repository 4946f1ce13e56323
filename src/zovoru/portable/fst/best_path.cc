#include "zovoru/portable/fst/best_path.h"

#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace nlp_fst {

namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;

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

// The arcs of the kind among the states that the start reaches, as lists
// of (local target, cost) per local state.
struct LocalGraph {
  std::vector<StateId> state;  // local index -> state id
  std::vector<size_t> first;   // arcs of i: [first[i], first[i+1])
  std::vector<std::pair<int32_t, float>> arcs;
};

LocalGraph Accessible(const fst::Fst<Arc>& fst, CycleArcs kind) {
  LocalGraph graph;
  std::vector<int32_t> local;  // state id -> local index + 1 (0: not seen)
  auto index_of = [&local, &graph](StateId s) -> std::pair<int32_t, bool> {
    if (static_cast<size_t>(s) >= local.size()) local.resize(s + 1, 0);
    if (local[s] != 0) return {local[s] - 1, false};
    graph.state.push_back(s);
    local[s] = static_cast<int32_t>(graph.state.size());
    return {local[s] - 1, true};
  };
  // Every reachable state's arcs of the kind, with their targets as state
  // ids first; renumbered once every state is known.
  std::vector<std::vector<std::pair<StateId, float>>> out;
  std::vector<StateId> stack;
  index_of(fst.Start());
  stack.push_back(fst.Start());
  out.emplace_back();
  while (!stack.empty()) {
    const StateId s = stack.back();
    stack.pop_back();
    const int32_t i = local[s] - 1;
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (arc.nextstate < 0) continue;
      if (index_of(arc.nextstate).second) {
        stack.push_back(arc.nextstate);
        out.emplace_back();
      }
      if (OfKind(arc, kind))
        out[i].emplace_back(arc.nextstate, arc.weight.Value());
    }
  }
  graph.first.reserve(out.size() + 1);
  for (const auto& arcs : out) {
    graph.first.push_back(graph.arcs.size());
    for (const auto& arc : arcs) {
      graph.arcs.emplace_back(local[arc.first] - 1, arc.second);
    }
  }
  graph.first.push_back(graph.arcs.size());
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

}  // namespace

std::string FindNegativeCostCycle(const fst::Fst<Arc>& fst, CycleArcs kind,
                                  int64_t max_steps) {
  if (fst.Start() == fst::kNoStateId) return "";
  // A first pass over every arc: nothing to look for unless an arc of the
  // kind costs less than nothing.
  bool negative = false;
  for (fst::StateIterator<fst::Fst<Arc>> states(fst); !states.Done();
       states.Next()) {
    const StateId s = states.Value();
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst, s); !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (!OfKind(arc, kind)) continue;
      const float cost = arc.weight.Value();
      if (std::isnan(cost) || cost == -std::numeric_limits<float>::infinity()) {
        return std::string(kind == CycleArcs::kAll ? "an arc"
                                                   : "an arc that "
                                                     "reads nothing") +
               " of state " + std::to_string(s) + " has the undefined cost " +
               CostText(cost);
      }
      negative |= cost < 0;
    }
  }
  if (!negative) return "";

  const LocalGraph graph = Accessible(fst, kind);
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
      }
    }
  }
  // Within each component that has a negative arc, Bellman-Ford from every
  // member at once (a queue of the states whose distance fell): without a
  // cycle of negative cost no state is queued again more often than the
  // component has states.
  int64_t steps = 0;
  std::vector<double> distance(n, 0.0);
  std::vector<int32_t> enqueued(n, 0);
  std::vector<char> queued(n, 0);
  for (int32_t c = 0; c < count; ++c) {
    if (!has_negative[c]) continue;
    const std::vector<int32_t>& states = members[c];
    const int32_t size = static_cast<int32_t>(states.size());
    std::deque<int32_t> queue(states.begin(), states.end());
    for (int32_t v : states) queued[v] = 1;
    while (!queue.empty()) {
      const int32_t v = queue.front();
      queue.pop_front();
      queued[v] = 0;
      for (size_t a = graph.first[v]; a < graph.first[v + 1]; ++a) {
        const int32_t w = graph.arcs[a].first;
        if (component[w] != c) continue;
        if (++steps > max_steps) {
          return "the look for cycles of negative cost stopped after " +
                 std::to_string(max_steps) + " steps";
        }
        const double through = distance[v] + graph.arcs[a].second;
        if (!(through < distance[w])) continue;
        distance[w] = through;
        if (queued[w]) continue;
        if (++enqueued[w] > size) {
          return std::string(KindName(kind)) +
                 " costs less than nothing (the costs keep falling at state " +
                 std::to_string(graph.state[w]) + ")";
        }
        queued[w] = 1;
        queue.push_back(w);
      }
    }
  }
  return "";
}

bool ChainEnds(const std::vector<std::pair<StateId, size_t>>& parent,
               StateId last) {
  // A chain that ends visits each state once.
  size_t steps = 0;
  for (StateId s = last; s != fst::kNoStateId; s = parent[s].first) {
    if (static_cast<size_t>(s) >= parent.size() || ++steps > parent.size()) {
      return false;
    }
  }
  return true;
}

std::string StoppedSearchMessage(const BoundedQueue& queue) {
  return "the best-path search stopped after " + std::to_string(queue.steps()) +
         " steps over " + std::to_string(queue.states()) +
         " states (its costs keep falling: a cycle of negative cost?)";
}

bool BestPath(const fst::Fst<Arc>& fst, fst::MutableFst<Arc>* best,
              std::string* error) {
  best->DeleteStates();
  error->clear();
  if (fst.Properties(fst::kExpanded, false)) {
    const std::string cycle = FindNegativeCostCycle(fst, CycleArcs::kAll);
    if (!cycle.empty()) {
      *error = "no best path: " + cycle;
      return false;
    }
  }
  std::vector<Arc::Weight> distance;
  fst::AutoQueue<StateId> queue(fst, &distance, fst::AnyArcFilter<Arc>());
  return BestPathWithQueue(fst, &queue, &distance, /*first_path=*/false,
                           fst::kShortestDelta, best, error);
}

}  // namespace nlp_fst
