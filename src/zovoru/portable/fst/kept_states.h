// Adding states to a VectorFst so that none is lost when an allocation
// throws (a load bound's refusal, zovoru/portable/compat/base/
// load_memory_meter.h): OpenFst's AddState makes the new state before it
// grows the list of states, and a growth that throws leaves that state
// owned by nobody. AddStateKept grows the list first, doubling it, so that
// the state is in the list once it is made.
//
//   const StateId s = nlp_fst::AddStateKept(&fst);
#ifndef ZOVORU_PORTABLE_FST_KEPT_STATES_H_
#define ZOVORU_PORTABLE_FST_KEPT_STATES_H_

namespace nlp_fst {

// As fst->AddState() for a fst::VectorFst (or any MutableFst whose
// ReserveStates makes room in its list of states).
template <class F>
typename F::StateId AddStateKept(F* fst) {
  const auto count = fst->NumStates();
  // At every power of two the room doubles: in between there is room.
  if ((count & (count - 1)) == 0)
    fst->ReserveStates(count == 0 ? 1 : 2 * count);
  return fst->AddState();
}

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_KEPT_STATES_H_
