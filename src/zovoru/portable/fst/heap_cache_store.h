// A cache store for FSTs that expand their states on demand (the compact
// types), whose states, arcs and list of states are taken from the heap
// with the standard allocator, and which owns each state from the moment it
// is made.
//
// OpenFst's default store takes states, short arc lists and its list of
// states from memory pools. A pool takes a block and then the record that
// owns it, so that an allocation refused between the two (a load stopped at
// its bound while a generic arc iterator expands a state) loses the block;
// its cache state class can only be destroyed with a pool. This store keeps
// OpenFst's behaviour otherwise (the first state apart, collection of
// unused states when asked), through OpenFst's own decorators:
// HeapCacheStore<Arc> stands where fst::DefaultCacheStore<Arc> would.
#ifndef ZOVORU_PORTABLE_FST_HEAP_CACHE_STORE_H_
#define ZOVORU_PORTABLE_FST_HEAP_CACHE_STORE_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/cache.h>

#include <algorithm>
#include <cstddef>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "base/integral_types.h"

namespace nlp_fst {

// One cached state: its final weight, arcs, epsilon counts, cache flags and
// reference count, as OpenFst's cache state holds them.
template <class A>
class HeapCacheState {
 public:
  using Arc = A;
  using Label = typename Arc::Label;
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;

  HeapCacheState() = default;
  HeapCacheState(const HeapCacheState& state)
      : final_weight_(state.final_weight_),
        niepsilons_(state.niepsilons_),
        noepsilons_(state.noepsilons_),
        arcs_(state.arcs_),
        flags_(state.flags_),
        ref_count_(0) {}
  HeapCacheState& operator=(const HeapCacheState&) = delete;

  void Reset() {
    final_weight_ = Weight::Zero();
    niepsilons_ = 0;
    noepsilons_ = 0;
    ref_count_ = 0;
    flags_ = 0;
    arcs_.clear();
  }

  Weight Final() const { return final_weight_; }
  size_t NumInputEpsilons() const { return niepsilons_; }
  size_t NumOutputEpsilons() const { return noepsilons_; }
  size_t NumArcs() const { return arcs_.size(); }
  const Arc& GetArc(size_t n) const { return arcs_[n]; }
  const Arc* Arcs() const { return arcs_.empty() ? nullptr : arcs_.data(); }
  uint8 Flags() const { return flags_; }
  int RefCount() const { return ref_count_; }

  void SetFinal(Weight weight = Weight::One()) {
    final_weight_ = std::move(weight);
  }
  void ReserveArcs(size_t n) { arcs_.reserve(n); }
  void AddArc(const Arc& arc) {
    arcs_.push_back(arc);
    CountEpsilons(arc);
  }
  void AddArc(Arc&& arc) {
    arcs_.push_back(std::move(arc));
    CountEpsilons(arcs_.back());
  }
  void PushArc(const Arc& arc) { arcs_.push_back(arc); }
  void PushArc(Arc&& arc) { arcs_.push_back(std::move(arc)); }
  template <class... T>
  void EmplaceArc(T&&... ctor_args) {
    arcs_.emplace_back(std::forward<T>(ctor_args)...);
  }
  // Counts the epsilons of the arcs pushed.
  void SetArcs() {
    for (const Arc& arc : arcs_) CountEpsilons(arc);
  }
  void SetArc(const Arc& arc, size_t n) {
    if (arcs_[n].ilabel == 0) --niepsilons_;
    if (arcs_[n].olabel == 0) --noepsilons_;
    CountEpsilons(arc);
    arcs_[n] = arc;
  }
  void DeleteArcs() {
    niepsilons_ = 0;
    noepsilons_ = 0;
    arcs_.clear();
  }
  void DeleteArcs(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (arcs_.back().ilabel == 0) --niepsilons_;
      if (arcs_.back().olabel == 0) --noepsilons_;
      arcs_.pop_back();
    }
  }

  void SetFlags(uint8 flags, uint8 mask) const {
    flags_ &= ~mask;
    flags_ |= flags;
  }
  int IncrRefCount() const { return ++ref_count_; }
  int DecrRefCount() const { return --ref_count_; }
  int* MutableRefCount() const { return &ref_count_; }

 private:
  void CountEpsilons(const Arc& arc) {
    if (arc.ilabel == 0) ++niepsilons_;
    if (arc.olabel == 0) ++noepsilons_;
  }

  Weight final_weight_ = Weight::Zero();
  size_t niepsilons_ = 0;
  size_t noepsilons_ = 0;
  std::vector<Arc> arcs_;
  mutable uint8 flags_ = 0;
  mutable int ref_count_ = 0;  // If 0, available for collection.
};

// OpenFst's vector cache store over HeapCacheState: states indexed by their
// number, and with collection asked for, the list of the states made.
template <class S>
class HeapVectorCacheStore {
 public:
  using State = S;
  using Arc = typename State::Arc;
  using StateId = typename Arc::StateId;

  explicit HeapVectorCacheStore(const fst::CacheOptions& opts)
      : cache_gc_(opts.gc) {
    Reset();
  }
  HeapVectorCacheStore(const HeapVectorCacheStore& store)
      : cache_gc_(store.cache_gc_) {
    CopyStates(store);
    Reset();
  }
  HeapVectorCacheStore& operator=(const HeapVectorCacheStore& store) {
    if (this != &store) {
      CopyStates(store);
      Reset();
    }
    return *this;
  }

  bool InBounds(StateId s) const {
    return s < static_cast<StateId>(states_.size());
  }

  const State* GetState(StateId s) const {
    return InBounds(s) ? states_[s].get() : nullptr;
  }

  State* GetMutableState(StateId s) {
    if (!InBounds(s)) states_.resize(s + 1);
    std::unique_ptr<State>& state = states_[s];
    if (state == nullptr) {
      state = std::make_unique<State>();
      // A state the list misses (its node refused) is never collected,
      // only cleared with the store.
      if (cache_gc_) state_list_.push_back(s);
    }
    return state.get();
  }

  void AddArc(State* state, const Arc& arc) { state->AddArc(arc); }
  void SetArcs(State* state) { state->SetArcs(); }
  void DeleteArcs(State* state) { state->DeleteArcs(); }
  void DeleteArcs(State* state, size_t n) { state->DeleteArcs(n); }

  void Clear() {
    states_.clear();
    state_list_.clear();
  }

  StateId CountStates() const {
    return std::count_if(
        states_.begin(), states_.end(),
        [](const std::unique_ptr<State>& state) { return state != nullptr; });
  }

  // Iterates over the states listed (with collection asked for).
  bool Done() const { return iter_ == state_list_.end(); }
  StateId Value() const { return *iter_; }
  void Next() { ++iter_; }
  void Reset() { iter_ = state_list_.begin(); }

  // Deletes the current state and goes to the next.
  void Delete() {
    states_[*iter_].reset();
    state_list_.erase(iter_++);
  }

 private:
  // Made apart and then swapped in, so that a copy that throws leaves the
  // store as it was.
  void CopyStates(const HeapVectorCacheStore& store) {
    std::vector<std::unique_ptr<State>> states(store.states_.size());
    std::list<StateId> state_list;
    for (size_t s = 0; s < store.states_.size(); ++s) {
      if (store.states_[s] == nullptr) continue;
      states[s] = std::make_unique<State>(*store.states_[s]);
      if (cache_gc_) state_list.push_back(s);
    }
    states_.swap(states);
    state_list_.swap(state_list);
  }

  bool cache_gc_;
  std::vector<std::unique_ptr<State>> states_;
  std::list<StateId> state_list_;
  typename std::list<StateId>::iterator iter_;
};

template <class Arc>
class HeapCacheStore
    : public fst::GCCacheStore<
          fst::FirstCacheStore<HeapVectorCacheStore<HeapCacheState<Arc>>>> {
 public:
  explicit HeapCacheStore(const fst::CacheOptions& opts)
      : fst::GCCacheStore<
            fst::FirstCacheStore<HeapVectorCacheStore<HeapCacheState<Arc>>>>(
            opts) {}
};

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_HEAP_CACHE_STORE_H_
