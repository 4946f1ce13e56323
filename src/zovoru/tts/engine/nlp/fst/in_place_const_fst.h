// A const FST over the standard arc used where its bytes lie, without a
// copy: the state and arc arrays of OpenFst's "const" file format are read
// in place from memory that outlives the FST (the host's in-memory file
// table, whose bytes stay for the whole process).
//
// Reading checks only what is cheap whatever the size: the header and symbol
// tables by CheckFstStreamHeader, the counts against the bytes present, the
// start state and the stored properties. The states are checked one by one
// the first time one is used (its arcs, their count or its epsilon counts
// asked for): its arc range, every arc's labels and next state, the stored
// properties that every state must keep (labels sorted, no epsilons,
// unweighted, acceptor, string, top order). A state that fails has no arcs; the
// FST then carries OpenFst's error property, and one ERROR record says what was
// wrong. So a large FST of which a request visits a few states touches (and
// keeps resident) only the pages of those states, and an arc never leads out of
// the arrays.
//
// Of the stored properties only those that every state can be checked
// against are taken (and checked); the others (that something exists:
// epsilons, weights, labels out of order; or that need a search from the
// start state or a set of labels per state) are left unknown, so OpenFst
// computes them when an algorithm asks, as for any FST whose properties are
// not known. Once a state has failed, no property is known any more.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/expanded-fst.h>
#include <fst/fst.h>
#include <fst/properties.h>

#include <atomic>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

class FileResource;

namespace internal {

// One state of the "const" format: final weight, first arc, arc count,
// input and output epsilon counts.
struct InPlaceConstState {
  float final_weight;
  uint32 first_arc;
  uint32 num_arcs;
  uint32 num_input_epsilons;
  uint32 num_output_epsilons;
};
static_assert(sizeof(InPlaceConstState) == 20, "the stored state layout");
static_assert(sizeof(fst::StdArc) == 16, "the stored arc layout");

class InPlaceConstFstImpl : public fst::internal::FstImpl<fst::StdArc> {
 public:
  using Arc = fst::StdArc;
  using StateId = Arc::StateId;
  using Weight = Arc::Weight;

  // `claimed`: the stored properties that every state is checked against
  // (a subset of kStateProperties); `source` names the FST in the record of
  // a state that fails.
  InPlaceConstFstImpl(const InPlaceConstState* states, int64 num_states,
                      const Arc* arcs, int64 num_arcs, StateId start,
                      uint64 claimed, const std::string& source);

  StateId Start() const { return start_; }
  Weight Final(StateId s) const { return Weight(states_[s].final_weight); }
  StateId NumStates() const { return num_states_; }
  size_t NumArcs(StateId s) const {
    return Usable(s) ? states_[s].num_arcs : 0;
  }
  size_t NumInputEpsilons(StateId s) const {
    return Usable(s) ? states_[s].num_input_epsilons : 0;
  }
  size_t NumOutputEpsilons(StateId s) const {
    return Usable(s) ? states_[s].num_output_epsilons : 0;
  }
  // The arcs of state `s`; none when the state fails its checks.
  const Arc* Arcs(StateId s, size_t* count) const {
    if (!Usable(s)) {
      *count = 0;
      return nullptr;
    }
    *count = states_[s].num_arcs;
    return arcs_ + states_[s].first_arc;
  }

  // Replaces every property bit (used once, right after the construction).
  void ResetProperties(uint64 properties) { SetProperties(properties); }
  // Takes properties that a scan of every state has computed and found to
  // agree with the stored ones.
  void AddProperties(uint64 properties, uint64 known) {
    UpdateProperties(properties, known);
  }
  // Marks the FST failed, forgets every other property and writes `problem`
  // in an ERROR record, unless a failure has been recorded before.
  void Fail(const std::string& problem) const;

  // Checks every state not checked before, in one pass over the arrays
  // (what a walk over every state's arcs would check one by one, at a
  // fraction of its cost); false when one fails. `input_epsilon_costs`
  // (when given) is set when, among the states that pass (now or before),
  // an arc that reads nothing costs less than nothing or has an undefined
  // cost (not a number, minus infinity).
  bool CheckEveryState(bool* input_epsilon_costs = nullptr) const;

  // Whether state `s` passed its checks, which are made the first time.
  // Safe to call from several threads.
  bool Usable(StateId s) const {
    const uint64 bit = uint64{1} << (s & 63);
    return (checks_->good[s >> 6].load(std::memory_order_acquire) & bit) != 0 ||
           CheckState(s);
  }

  // The stored properties that each state can be checked against: those
  // that hold for the FST when they hold for every state.
  static constexpr uint64 kStateProperties =
      fst::kAcceptor | fst::kNoEpsilons | fst::kNoIEpsilons |
      fst::kNoOEpsilons | fst::kILabelSorted | fst::kOLabelSorted |
      fst::kUnweighted | fst::kTopSorted | fst::kString;
  // Those that the first pass of the quick test takes (the two that rules
  // claim most); the others take a second pass.
  static constexpr uint64 kFirstPassProperties =
      fst::kNoEpsilons | fst::kILabelSorted;

 private:
  // Checks state `s` and remembers a pass; on a failure sets the error
  // property and writes the record (the first failure only).
  bool CheckState(StateId s) const;
  // The properties that state `s`, of `count` arcs, leaves claimable by
  // its final weight: all but unweighted for a weight other than 0 and 1,
  // all but string for a final state that is not the last or a non-final
  // one without exactly one arc.
  uint64 KeptByFinalWeight(StateId s, uint64 count) const;
  // CheckEveryState where the claimed properties are those of the first
  // pass: true, with every state marked checked and good, when the states'
  // arcs lie one after another in the arc array and every state passes;
  // false (nothing marked) otherwise, for the check state by state to find
  // what fails.
  bool CheckContiguousStates(bool* input_epsilon_costs) const;
  // Whether the arcs that `state` claims lie within the arc array and its
  // epsilon counts within its arcs.
  bool ArcRangeSound(const InPlaceConstState& state) const;
  // Whether an arc of `state` (whose range is sound) reads nothing at a
  // cost not at or above 0: less than nothing, or undefined.
  bool InputEpsilonCostsBelowZero(const InPlaceConstState& state) const;
  // Whether state `s` passes every check of StateProblem (a quick test,
  // with no record).
  bool StateSound(StateId s) const;
  // What is wrong with state `s`; empty when nothing is.
  std::string StateProblem(StateId s) const;

  const InPlaceConstState* const states_;
  const int64 num_states_;
  const Arc* const arcs_;
  const int64 num_arcs_;
  const StateId start_;
  const uint64 claimed_;
  const std::string source_;
  // What the checks found, shared by copies of the implementation.
  struct Checks {
    explicit Checks(int64 num_states)
        : good(new std::atomic<uint64>[(num_states + 63) / 64]()) {}
    // One bit per state: checked and good.
    const std::unique_ptr<std::atomic<uint64>[]> good;
    // Whether a failure has been recorded.
    std::atomic<bool> reported{false};
  };
  const std::shared_ptr<Checks> checks_;
};

}  // namespace internal

class InPlaceConstFst
    : public fst::ImplToExpandedFst<internal::InPlaceConstFstImpl> {
 public:
  using Impl = internal::InPlaceConstFstImpl;

  // The FST's type name.
  static constexpr char kType[] = "in_place_const";

  explicit InPlaceConstFst(std::shared_ptr<Impl> impl)
      : fst::ImplToExpandedFst<Impl>(std::move(impl)) {}
  // Copies share the arrays, which are never written, whatever `safe` says.
  InPlaceConstFst(const InPlaceConstFst& other, bool /*safe*/ = false)
      : fst::ImplToExpandedFst<Impl>(other, false) {}

  InPlaceConstFst* Copy(bool safe = false) const override {
    return new InPlaceConstFst(*this, safe);
  }

  // Checks every state that no use has checked yet (see
  // InPlaceConstFstImpl::CheckEveryState); false when one fails.
  bool CheckEveryState(bool* input_epsilon_costs = nullptr) const {
    return GetImpl()->CheckEveryState(input_epsilon_costs);
  }

  // As for any FST, except that properties tested by a scan of every state
  // (each state checked on the way) are not taken when a state fails its
  // checks on the way.
  uint64 Properties(uint64 mask, bool test) const override;

  void InitStateIterator(
      fst::StateIteratorData<fst::StdArc>* data) const override {
    data->base = nullptr;
    data->nstates = GetImpl()->NumStates();
  }

  void InitArcIterator(StateId s,
                       fst::ArcIteratorData<fst::StdArc>* data) const override {
    data->base = nullptr;
    size_t count = 0;
    data->arcs = GetImpl()->Arcs(s, &count);
    data->narcs = count;
    data->ref_count = nullptr;
  }

 private:
  using fst::ImplToFst<Impl, fst::ExpandedFst<fst::StdArc>>::GetImpl;
  using fst::ImplToFst<Impl, fst::ExpandedFst<fst::StdArc>>::GetMutableImpl;
};

// From a stream whose positions are offsets into `bytes`, which stay valid
// and unchanged for as long as the FST and its copies are used: a "const"
// FST over the standard arc at the read position, its arrays in place, its
// bytes ending by offset `end`, its states checked as they are used
// (`source` names the FST in the records). Null with `problem` empty
// when the FST is of another type or its arrays are not aligned in memory
// (the stream is then back at its position, for the usual reader); null
// with `problem` saying what is wrong when the bytes are bad. On success
// the stream stands right after the FST.
fst::Fst<fst::StdArc>* ReadConstFstInPlace(std::istream* strm,
                                           const char* bytes, int64 end,
                                           const std::string& source,
                                           std::string* problem);

// Reads one FST over the standard arc from `resource` at its position, as
// ReadFstFromFileResource does, but uses a "const" FST's arrays in place
// when the resource holds its bytes in memory, suitably aligned, and
// `bytes_outlive_fst` says that those bytes stay valid (unchanged) for as
// long as the FST and its copies are used. Any other FST is read (copied)
// by ReadFstFromFileResource.
// Null after ERROR records on failure.
fst::Fst<fst::StdArc>* ReadFstInPlace(FileResource* resource,
                                      bool bytes_outlive_fst);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_
