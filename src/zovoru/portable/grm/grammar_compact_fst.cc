/*
 * Makes the label-densifying FST types available to OpenFst by type name. Each global registerer
 * below enters one type in the register for StdArc while it is being constructed at start-up,
 * pairing a reader with a converter.
 */
#include "zovoru/portable/grm/grammar_compact_fst.h"

#include <fst/register.h>

// The keyword is empty here, where the header passes extern, so this is the one place that
// instantiates the bit-packed members.
NLP_FST_LABEL_DENSIFYING_SHRUNK_ARRAY_INSTANCES_();

namespace nlp_fst {
namespace {

// Registers F with its own reader and a converter that builds the label
// lists from the input FST.
template <class F>
class LabelDensifyingRegisterer
    : public fst::GenericRegisterer<fst::FstRegister<fst::StdArc>> {
 public:
  // The key comes from a default-constructed F, so the registered name cannot drift from what
  // Type() reports.
  LabelDensifyingRegisterer()
      : fst::GenericRegisterer<fst::FstRegister<fst::StdArc>>(
            F().Type(), fst::FstRegisterEntry<fst::StdArc>(
                            &ReadFst, &ConvertToLabelDensifying<F>)) {}

 private:
  // The register needs a function returning the base Fst pointer. F::Read returns a pointer to its
  // own type, and function pointers do not convert between the two, hence this wrapper.
  static fst::Fst<fst::StdArc>* ReadFst(std::istream& strm,
                                        const fst::FstReadOptions& opts) {
    return F::Read(strm, opts);
  }
};

template <class I, class O>
using ShrunkArrayMember =
    LabelDensifyingCompactFst<fst::StdArc, I, O, ShrunkArrayFstData>;
template <class I, class O>
using DefaultStoreMember =
    LabelDensifyingCompactFst<fst::StdArc, I, O, DefaultCompactStore>;

// The bit-packed members first, then the plain ones, each in width order.
LabelDensifyingRegisterer<ShrunkArrayMember<uint8, uint8>> registerer_1124_sa;
LabelDensifyingRegisterer<ShrunkArrayMember<uint8, uint16>> registerer_1224_sa;
LabelDensifyingRegisterer<ShrunkArrayMember<uint16, uint8>> registerer_2124_sa;
LabelDensifyingRegisterer<ShrunkArrayMember<uint16, uint16>> registerer_2224_sa;
LabelDensifyingRegisterer<ShrunkArrayMember<uint32, uint32>> registerer_4424_sa;
LabelDensifyingRegisterer<DefaultStoreMember<uint8, uint8>> registerer_1124;
LabelDensifyingRegisterer<DefaultStoreMember<uint8, uint16>> registerer_1224;
LabelDensifyingRegisterer<DefaultStoreMember<uint16, uint8>> registerer_2124;
LabelDensifyingRegisterer<DefaultStoreMember<uint16, uint16>> registerer_2224;
LabelDensifyingRegisterer<DefaultStoreMember<uint32, uint32>> registerer_4424;

}  // namespace
}  // namespace nlp_fst
