// A const FST over the standard arc used where its bytes lie, without a
// copy: the state and arc arrays of OpenFst's "const" file format are read
// in place from memory that outlives the FST (the host's in-memory file
// table, whose bytes stay for the whole process).
//
// The bytes are checked as OpenFst's own reader would need them checked:
// the header and symbol tables by CheckFstStreamHeader, then in memory the
// counts against the bytes present and every state's arc range and every
// arc's labels and next state. The
// stored properties are not taken as they are: the properties that a scan
// of the states and arcs gives (labels sorted, epsilons, weights, acceptor,
// string, top order) are computed once, must agree with what the file
// stores, and are the FST's only known properties. The ones that need a
// search from the start state (cycles, accessibility) or a set of labels per
// state (determinism) stay unknown, so OpenFst computes them when an
// algorithm asks, as for any FST whose properties are not known.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/expanded-fst.h>
#include <fst/fst.h>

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

  InPlaceConstFstImpl(const InPlaceConstState* states, int64 num_states,
                      const Arc* arcs, StateId start);

  StateId Start() const { return start_; }
  Weight Final(StateId s) const { return Weight(states_[s].final_weight); }
  StateId NumStates() const { return num_states_; }
  size_t NumArcs(StateId s) const { return states_[s].num_arcs; }
  size_t NumInputEpsilons(StateId s) const {
    return states_[s].num_input_epsilons;
  }
  size_t NumOutputEpsilons(StateId s) const {
    return states_[s].num_output_epsilons;
  }
  const Arc* Arcs(StateId s) const { return arcs_ + states_[s].first_arc; }

  // Replaces every property bit (used once, right after the construction).
  void ResetProperties(uint64 properties) { SetProperties(properties); }

 private:
  const InPlaceConstState* const states_;
  const int64 num_states_;
  const Arc* const arcs_;
  const StateId start_;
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

  void InitStateIterator(
      fst::StateIteratorData<fst::StdArc>* data) const override {
    data->base = nullptr;
    data->nstates = GetImpl()->NumStates();
  }

  void InitArcIterator(StateId s,
                       fst::ArcIteratorData<fst::StdArc>* data) const override {
    data->base = nullptr;
    data->arcs = GetImpl()->Arcs(s);
    data->narcs = GetImpl()->NumArcs(s);
    data->ref_count = nullptr;
  }

 private:
  using fst::ImplToFst<Impl, fst::ExpandedFst<fst::StdArc>>::GetImpl;
};

// From a stream whose positions are offsets into `bytes`, which stay valid
// and unchanged for as long as the FST and its copies are used: a "const"
// FST over the standard arc at the read position, its arrays in place, its
// bytes ending by offset `end`. Null with `problem` empty when the FST is
// of another type or its arrays are not aligned in memory (the stream is
// then back at its position, for the usual reader); null with `problem`
// saying what is wrong when the bytes are bad. On success the stream stands
// right after the FST.
fst::Fst<fst::StdArc>* ReadConstFstInPlace(std::istream* strm,
                                           const char* bytes, int64 end,
                                           const std::string& source,
                                           std::string* problem);

// Reads one FST over the standard arc from `resource` at its position, as
// ReadFstFromFileResource does, but uses a "const" FST's arrays in place
// when the resource holds its bytes in memory, suitably aligned, and
// `bytes_outlive_fst` says that those bytes stay valid (unchanged) for as
// long as the FST and its copies are used. Any other FST is read (copied)
// by ReadFstFromFileResource. Null after ERROR records on failure.
fst::Fst<fst::StdArc>* ReadFstInPlace(FileResource* resource,
                                      bool bytes_outlive_fst);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_IN_PLACE_CONST_FST_H_
