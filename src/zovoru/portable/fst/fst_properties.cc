#include "zovoru/portable/fst/fst_properties.h"

#include <fst/expanded-fst.h>
#include <fst/test-properties.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace nlp_fst {
namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;
using Weight = Arc::Weight;
using ArcIterator = fst::ArcIterator<fst::Fst<Arc>>;

// The properties the search proper finds (the cycle weights are found with
// the scan of the arcs, from its components).
constexpr uint64 kSearchedProperties =
    fst::kCyclic | fst::kAcyclic | fst::kInitialCyclic | fst::kInitialAcyclic |
    fst::kAccessible | fst::kNotAccessible | fst::kCoAccessible |
    fst::kNotCoAccessible;

// The path of the search: the states on it, each with the iterator over its
// arcs. The slots are kept in blocks for the whole search, so that a path
// that grows and shrinks across the end of a block allocates nothing more;
// an iterator is destroyed when its state leaves the path, and all that are
// left when the path is destroyed, by a throw too.
class SearchPath {
 public:
  explicit SearchPath(const fst::Fst<Arc>& fst) : fst_(fst) {}

  bool empty() const { return size_ == 0; }

  void Push(StateId s) {
    if (size_ == blocks_.size() * kBlockSize) {
      blocks_.push_back(std::make_unique<Block>());
    }
    Slot& slot = At(size_);
    slot.arcs.emplace(fst_, s);
    slot.state = s;
    ++size_;
  }

  void Pop() { At(--size_).arcs.reset(); }

  StateId state() { return At(size_ - 1).state; }
  ArcIterator& arcs() { return *At(size_ - 1).arcs; }

 private:
  static constexpr size_t kBlockSize = 256;
  struct Slot {
    StateId state = fst::kNoStateId;
    std::optional<ArcIterator> arcs;
  };
  using Block = std::array<Slot, kBlockSize>;

  Slot& At(size_t i) { return (*blocks_[i / kBlockSize])[i % kBlockSize]; }

  const fst::Fst<Arc>& fst_;
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t size_ = 0;
};

bool Weighted(const Weight& weight) {
  return weight != Weight::One() && weight != Weight::Zero();
}

void Set(uint64 on, uint64 off, uint64* properties) {
  *properties |= on;
  *properties &= ~off;
}

// A depth-first search of every state, from the start state first and then
// from each state not yet met in the order of their numbers, which finds
// the strongly connected components as it goes (Tarjan's algorithm): the
// search properties into `*properties`, and, if `cycle_weights`, whether an
// arc of a weight other than one and zero joins two states of one
// component. False, with the arc or start state named in `*stray`, where
// one leads to a state that is not one of the FST's.
bool Search(const fst::Fst<Arc>& fst, bool cycle_weights, uint64* properties,
            bool* weighted_cycles, std::string* stray) {
  const StateId start = fst.Start();
  const StateId num_states = fst::CountStates(fst);
  const auto outside = [num_states](StateId s) {
    return s < 0 || s >= num_states;
  };
  if (outside(start)) {
    if (stray != nullptr) {
      *stray = "start state " + std::to_string(start) + " is not one of the " +
               std::to_string(num_states) + " states";
    }
    return false;
  }
  *properties = fst::kAcyclic | fst::kInitialAcyclic | fst::kAccessible |
                fst::kCoAccessible;
  *weighted_cycles = false;
  // What the search knows of each state; a state not yet met has none.
  enum : uint8 {
    kOnPath = 1,       // met, its arcs not all followed
    kFinished = 2,     // met, all its arcs followed
    kInComponent = 4,  // on the stack of states of open components
    kCoAccessible = 8,
  };
  std::vector<uint8> flags(num_states, 0);
  // The order in which the search met each state, and the earliest met
  // state of an open component it reaches.
  std::vector<StateId> met(num_states);
  std::vector<StateId> lowest(num_states);
  std::vector<StateId> components;
  SearchPath path(fst);
  StateId count = 0;
  StateId root = start;

  const auto meet = [&](StateId s) {
    path.Push(s);
    components.push_back(s);
    flags[s] |= kOnPath | kInComponent;
    met[s] = lowest[s] = count++;
    if (root != start) {
      Set(fst::kNotAccessible, fst::kAccessible, properties);
    }
  };
  // Closes the component of `s` if it is the component's first state.
  const auto finish = [&](StateId s) {
    if (fst.Final(s) != Weight::Zero()) flags[s] |= kCoAccessible;
    if (met[s] != lowest[s]) return;
    bool coaccessible = false;
    for (size_t i = components.size(); i > 0; --i) {
      const StateId t = components[i - 1];
      if (flags[t] & kCoAccessible) coaccessible = true;
      if (t == s) break;
    }
    StateId t;
    do {
      t = components.back();
      components.pop_back();
      flags[t] &= ~kInComponent;
      if (coaccessible) flags[t] |= kCoAccessible;
    } while (t != s);
    if (!coaccessible) {
      Set(fst::kNotCoAccessible, fst::kCoAccessible, properties);
    }
  };

  while (root < num_states) {
    meet(root);
    while (!path.empty()) {
      const StateId s = path.state();
      ArcIterator& arcs = path.arcs();
      if (arcs.Done()) {
        flags[s] = (flags[s] & ~kOnPath) | kFinished;
        path.Pop();
        finish(s);
        if (path.empty()) continue;
        const StateId parent = path.state();
        ArcIterator& parent_arcs = path.arcs();
        if (flags[s] & kCoAccessible) flags[parent] |= kCoAccessible;
        lowest[parent] = std::min(lowest[parent], lowest[s]);
        // Still in an open component, `s` is in the one of its parent.
        if (cycle_weights && (flags[s] & kInComponent) &&
            Weighted(parent_arcs.Value().weight)) {
          *weighted_cycles = true;
        }
        parent_arcs.Next();
        continue;
      }
      const Arc& arc = arcs.Value();
      const StateId t = arc.nextstate;
      if (outside(t)) {
        if (stray != nullptr) {
          *stray = "an arc of state " + std::to_string(s) + " leads to state " +
                   std::to_string(t) + ", not one of the " +
                   std::to_string(num_states) + " states";
        }
        return false;
      }
      if (flags[t] == 0) {
        meet(t);  // its arc is passed once `t` is finished
        continue;
      }
      if (flags[t] & kOnPath) {  // back to a state on the path: a cycle
        lowest[s] = std::min(lowest[s], met[t]);
        Set(fst::kCyclic, fst::kAcyclic, properties);
        if (t == start) {
          Set(fst::kInitialCyclic, fst::kInitialAcyclic, properties);
        }
      } else if (met[t] < met[s] && (flags[t] & kInComponent) &&
                 met[t] < lowest[s]) {
        lowest[s] = met[t];
      }
      if (flags[t] & kCoAccessible) flags[s] |= kCoAccessible;
      // A state met before and still in an open component is in the one
      // of `s`.
      if (cycle_weights && (flags[t] & kInComponent) && Weighted(arc.weight)) {
        *weighted_cycles = true;
      }
      arcs.Next();
    }
    // The next tree of the search starts at the first state not yet met.
    for (root = root == start ? 0 : root + 1;
         root < num_states && flags[root] != 0; ++root) {
    }
  }
  return true;
}

}  // namespace

uint64 ComputeFstProperties(const fst::Fst<fst::StdArc>& fst, uint64 mask,
                            uint64* known, std::string* stray_arc) {
  if (stray_arc != nullptr) stray_arc->clear();
  // OpenFst scans the arcs for every property asked for that is neither
  // stored nor found by the search proper, and finds the cycle weights in
  // that scan; the scan is asked for here as it would run there.
  const bool scan =
      (mask & ~(fst::kBinaryProperties | kSearchedProperties)) != 0;
  uint64 scan_mask = mask & ~kDepthFirstSearchProperties;
  if (scan && (scan_mask & ~fst::kBinaryProperties) == 0) {
    scan_mask |= fst::kAcceptor;
  }
  uint64 properties =
      fst::internal::ComputeProperties(fst, scan_mask, /*known=*/nullptr);
  if ((mask & kDepthFirstSearchProperties) != 0 &&
      fst.Start() != fst::kNoStateId) {
    uint64 searched = 0;
    bool weighted_cycles = false;
    if (Search(fst, scan, &searched, &weighted_cycles, stray_arc)) {
      properties |= searched;
      if (scan) {
        properties |=
            weighted_cycles ? fst::kWeightedCycles : fst::kUnweightedCycles;
      }
    }
  }
  if (known != nullptr) *known = fst::internal::KnownProperties(properties);
  return properties;
}

}  // namespace nlp_fst
