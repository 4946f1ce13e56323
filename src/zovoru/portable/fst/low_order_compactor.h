// An arc compactor for OpenFst's compact FSTs over the standard tropical arc
// that stores each arc, and each final weight, as one small fixed-width
// element: input label, output label and next state narrowed to unsigned
// fields of 1, 2 or 4 bytes, and the weight as the 16 bits of a half float.
//
// The width code of an instance is the byte sizes of the input-label,
// output-label, weight and next-state fields, in that order; the five
// supported codes are 1124, 1224, 2124, 2224 and 4424. The all-ones value of
// each field is reserved: in the input-label field it marks a state's
// final-weight element, so a label or next state is storable only when
// 0 <= value < all-ones. Weights are truncated to half precision (see
// halffloat/halffloat.h): the tropical Zero (+infinity) stays infinite,
// finite weights of 65536 and more become infinite as well.
//
// Every state may hold any number of elements (variable out-degree), so the
// stores keep per-state offsets. The compactor has no data and writes
// nothing to files.
#ifndef ZOVORU_PORTABLE_FST_LOW_ORDER_COMPACTOR_H_
#define ZOVORU_PORTABLE_FST_LOW_ORDER_COMPACTOR_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>

#include <cstddef>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include "base/integral_types.h"
#include "halffloat/halffloat.h"

namespace nlp_fst {

using fst::kNoLabel;
using fst::kNoStateId;

namespace internal {

// A compact field of unsigned type T. Its all-ones value is reserved for
// "no label" / "no state" and for the final-weight marker.
template <class T>
struct Unsigned {
  static_assert(std::is_unsigned<T>::value, "compact fields are unsigned");
  static constexpr T kReserved = std::numeric_limits<T>::max();

  // Whether `value` can be stored in the field: 0 <= value < kReserved.
  template <class V>
  static constexpr bool IsInRange(V value) {
    return value >= 0 && static_cast<uint64>(value) < kReserved;
  }
};

// The width code of the four field types: their byte sizes as four digits.
template <class IL, class OL, class W, class NS>
std::string WidthCode() {
  return std::to_string(sizeof(IL)) + std::to_string(sizeof(OL)) +
         std::to_string(sizeof(W)) + std::to_string(sizeof(NS));
}

}  // namespace internal

// One stored arc or final weight. The fields are laid out in the order
// weight, input label, output label, next state, each at its natural
// alignment, with the bytes between them held as explicit zero fields so
// that every byte of an element (and of a file of elements) is defined:
//
//   code  size  weight  ilabel  olabel  nextstate
//   1124     8       0       2       3          4
//   1224    12       0       2       4          8
//   2124    12       0       2       4          8
//   2224    12       0       2       4          8
//   4424    16       0       4       8         12
template <class IL, class OL, class W, class NS>
struct LowOrderElement;

#define NLP_FST_LOW_ORDER_ELEMENT_TYPES_ \
  using ILabelType = IL;                 \
  using OLabelType = OL;                 \
  using WeightType = W;                  \
  using StateType = NS

template <class W, class NS>
struct LowOrderElement<uint8, uint8, W, NS> {
  using IL = uint8;
  using OL = uint8;
  NLP_FST_LOW_ORDER_ELEMENT_TYPES_;
  W weight;
  IL ilabel;
  OL olabel;
  NS nextstate;
};

template <class W, class NS>
struct LowOrderElement<uint8, uint16, W, NS> {
  using IL = uint8;
  using OL = uint16;
  NLP_FST_LOW_ORDER_ELEMENT_TYPES_;
  W weight;
  IL ilabel;
  uint8 pad0 = 0;
  OL olabel;
  uint16 pad1 = 0;
  NS nextstate;
};

template <class W, class NS>
struct LowOrderElement<uint16, uint8, W, NS> {
  using IL = uint16;
  using OL = uint8;
  NLP_FST_LOW_ORDER_ELEMENT_TYPES_;
  W weight;
  IL ilabel;
  OL olabel;
  uint8 pad1[3] = {0, 0, 0};
  NS nextstate;
};

template <class W, class NS>
struct LowOrderElement<uint16, uint16, W, NS> {
  using IL = uint16;
  using OL = uint16;
  NLP_FST_LOW_ORDER_ELEMENT_TYPES_;
  W weight;
  IL ilabel;
  OL olabel;
  uint16 pad1 = 0;
  NS nextstate;
};

template <class W, class NS>
struct LowOrderElement<uint32, uint32, W, NS> {
  using IL = uint32;
  using OL = uint32;
  NLP_FST_LOW_ORDER_ELEMENT_TYPES_;
  W weight;
  uint16 pad0 = 0;
  IL ilabel;
  OL olabel;
  NS nextstate;
};

#undef NLP_FST_LOW_ORDER_ELEMENT_TYPES_

template <class A, class IL, class OL, class W = uint16, class NS = uint32>
class LowOrderCompactor {
 public:
  static_assert(std::is_same<W, uint16>::value, "weights are half floats");
  static_assert(std::is_same<NS, uint32>::value, "next states are 32-bit");

  using Arc = A;
  using Label = typename Arc::Label;
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;
  using CompactILabel = IL;
  using CompactOLabel = OL;
  using CompactWeight = W;
  using CompactStateId = NS;
  using Element = LowOrderElement<IL, OL, W, NS>;

  static_assert(std::has_unique_object_representations<Element>::value,
                "an element has no implicit padding");

  // The final-weight pseudo-arc (kNoLabel, kNoLabel, weight, kNoStateId)
  // becomes an element with the reserved value in its label and next-state
  // fields; any other arc must fit the fields. A value that does not fit
  // ends the process.
  Element Compact(StateId /*s*/, const Arc& arc) const {
    Element element;
    element.weight = FloatToHalf(arc.weight.Value());
    if (arc.ilabel == kNoLabel) {
      CHECK(kNoLabel == arc.olabel);
      CHECK(kNoStateId == arc.nextstate);
      element.ilabel = internal::Unsigned<IL>::kReserved;
      element.olabel = internal::Unsigned<OL>::kReserved;
      element.nextstate = internal::Unsigned<NS>::kReserved;
    } else {
      CHECK(internal::Unsigned<CompactILabel>::IsInRange(arc.ilabel));
      CHECK(internal::Unsigned<CompactOLabel>::IsInRange(arc.olabel));
      CHECK(internal::Unsigned<CompactStateId>::IsInRange(arc.nextstate));
      element.ilabel = static_cast<IL>(arc.ilabel);
      element.olabel = static_cast<OL>(arc.olabel);
      element.nextstate = static_cast<NS>(arc.nextstate);
    }
    return element;
  }

  // An element whose input-label field is all-ones is a final weight,
  // whatever its other fields hold. All fields are always produced.
  Arc Expand(StateId /*s*/, const Element& element,
             uint8 /*flags*/ = fst::kArcValueFlags) const {
    const Weight weight(HalfToFloat(element.weight));
    if (element.ilabel == internal::Unsigned<IL>::kReserved) {
      return Arc(kNoLabel, kNoLabel, weight, kNoStateId);
    }
    return Arc(static_cast<Label>(element.ilabel),
               static_cast<Label>(element.olabel), weight,
               static_cast<StateId>(element.nextstate));
  }

  // Whether Expand may be applied to an element read from a file. Every
  // element expands; the stores check the expanded arcs themselves.
  bool ValidElement(const Element& /*element*/) const { return true; }

  // Whether every arc of `fst` fits the fields. Stops at the first arc that
  // does not, with one ERROR record naming it. Weights are not checked.
  bool Compatible(const fst::Fst<Arc>& fst) const {
    for (fst::StateIterator<fst::Fst<Arc>> siter(fst); !siter.Done();
         siter.Next()) {
      const StateId s = siter.Value();
      for (fst::ArcIterator<fst::Fst<Arc>> aiter(fst, s); !aiter.Done();
           aiter.Next()) {
        const Arc& arc = aiter.Value();
        if (!internal::Unsigned<IL>::IsInRange(arc.ilabel)) {
          LOG(ERROR) << "Incompatible input label " << arc.ilabel
                     << " on arc from state " << s << " to state "
                     << arc.nextstate;
          return false;
        }
        if (!internal::Unsigned<OL>::IsInRange(arc.olabel)) {
          LOG(ERROR) << "Incompatible output label " << arc.olabel
                     << " on arc from state " << s << " to state "
                     << arc.nextstate;
          return false;
        }
        if (!internal::Unsigned<NS>::IsInRange(arc.nextstate)) {
          LOG(ERROR) << "Incompatible target state id "
                     << " on arc from state " << s << " to state "
                     << arc.nextstate;
          return false;
        }
      }
    }
    return true;
  }

  constexpr ssize_t Size() const { return -1; }
  constexpr uint64 Properties() const { return 0; }

  // "low_order_" and the width code, for example "low_order_1124".
  static const std::string& Type() {
    static const std::string* const type =
        new std::string("low_order_" + internal::WidthCode<IL, OL, W, NS>());
    return *type;
  }

  bool Write(std::ostream& /*strm*/) const { return true; }
  static LowOrderCompactor* Read(std::istream& /*strm*/) {
    return new LowOrderCompactor;
  }
};

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_LOW_ORDER_COMPACTOR_H_
