// The engine's byte-label arc: input label, output label, weight and next
// state, each one signed byte, so an arc takes 4 bytes and state ids run from
// 0 to 127. NumStates, itself a state id, counts at most 127 states, and
// OpenFst's cache of a delayed FST (ComposeFst and the like, which keep state
// s in slot s + 1 and compare slot counts as state ids) at most 126.
//
// Label 0 is epsilon and a text byte is the label with the same 8 bits (bytes
// 0x80..0xFF are negative labels; 0xFF is -1, OpenFst's kNoLabel, which its
// matchers do not treat as an ordinary label, so mappings should not rely on
// it; well-formed UTF-8 never holds it). The weight is a tropical-style cost
// held in one signed byte:
//
//   One = 0, Zero = 127, NoWeight (invalid) = -128
//   Plus  = the smaller cost (min)
//   Times = the sum, saturated to -128..127; -128 when either operand is
//           -128; Zero when either operand is Zero (Zero annihilates)
//
// The FST types over this arc that the engine reads from files are registered
// by int8_arc.cc; VectorFst and ConstFst over it are instantiated there once,
// so that other files only include their declarations.
#ifndef ZOVORU_PORTABLE_FST_INT8_ARC_H_
#define ZOVORU_PORTABLE_FST_INT8_ARC_H_

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/properties.h>
#include <fst/vector-fst.h>
#include <fst/weight.h>

namespace zovoru {

class Int8Weight {
 public:
  using ReverseWeight = Int8Weight;

  static constexpr int8 kZeroValue = 127;
  static constexpr int8 kOneValue = 0;
  static constexpr int8 kNoWeightValue = -128;

  constexpr Int8Weight() noexcept : value_(kOneValue) {}
  // Implicit, like OpenFst's numeric weights, so that arcs and final weights
  // can be written with plain numbers.
  constexpr Int8Weight(int8 value) noexcept : value_(value) {}  // NOLINT

  static constexpr Int8Weight Zero() { return Int8Weight(kZeroValue); }
  static constexpr Int8Weight One() { return Int8Weight(kOneValue); }
  static constexpr Int8Weight NoWeight() { return Int8Weight(kNoWeightValue); }

  static const std::string& Type() {
    static const std::string* const type = new std::string("int8");
    return *type;
  }

  constexpr int8 Value() const { return value_; }
  constexpr bool Member() const { return value_ != kNoWeightValue; }
  // Costs are integers already.
  constexpr Int8Weight Quantize(float /*delta*/ = fst::kDelta) const {
    return *this;
  }
  constexpr ReverseWeight Reverse() const { return *this; }
  size_t Hash() const { return static_cast<size_t>(value_); }

  static constexpr uint64 Properties() {
    return fst::kLeftSemiring | fst::kRightSemiring | fst::kCommutative |
           fst::kPath | fst::kIdempotent;
  }

  // Binary form: the one byte.
  std::istream& Read(std::istream& strm) {
    return strm.read(reinterpret_cast<char*>(&value_), sizeof(value_));
  }
  std::ostream& Write(std::ostream& strm) const {
    return strm.write(reinterpret_cast<const char*>(&value_), sizeof(value_));
  }

 private:
  int8 value_;
};

constexpr bool operator==(const Int8Weight& w1, const Int8Weight& w2) {
  return w1.Value() == w2.Value();
}
constexpr bool operator!=(const Int8Weight& w1, const Int8Weight& w2) {
  return w1.Value() != w2.Value();
}
constexpr bool ApproxEqual(const Int8Weight& w1, const Int8Weight& w2,
                           float /*delta*/ = fst::kDelta) {
  return w1 == w2;
}

// The smaller cost; NoWeight when either operand is not a member.
constexpr Int8Weight Plus(const Int8Weight& w1, const Int8Weight& w2) {
  if (!w1.Member() || !w2.Member()) return Int8Weight::NoWeight();
  return w1.Value() < w2.Value() ? w1 : w2;
}

// The saturated sum of the costs.
constexpr Int8Weight Times(const Int8Weight& w1, const Int8Weight& w2) {
  if (!w1.Member() || !w2.Member()) return Int8Weight::NoWeight();
  if (w1 == Int8Weight::Zero() || w2 == Int8Weight::Zero()) {
    return Int8Weight::Zero();
  }
  const int sum = static_cast<int>(w1.Value()) + static_cast<int>(w2.Value());
  if (sum > Int8Weight::kZeroValue) return Int8Weight::Zero();
  if (sum < Int8Weight::kNoWeightValue) return Int8Weight::NoWeight();
  return Int8Weight(static_cast<int8>(sum));
}

// The saturated difference; NoWeight for a division by Zero.
constexpr Int8Weight Divide(const Int8Weight& w1, const Int8Weight& w2,
                            fst::DivideType /*type*/ = fst::DIVIDE_ANY) {
  if (!w1.Member() || !w2.Member() || w2 == Int8Weight::Zero()) {
    return Int8Weight::NoWeight();
  }
  if (w1 == Int8Weight::Zero()) return Int8Weight::Zero();
  const int difference =
      static_cast<int>(w1.Value()) - static_cast<int>(w2.Value());
  if (difference > Int8Weight::kZeroValue) return Int8Weight::Zero();
  if (difference < Int8Weight::kNoWeightValue) return Int8Weight::NoWeight();
  return Int8Weight(static_cast<int8>(difference));
}

// Text form: the cost as a decimal number.
inline std::ostream& operator<<(std::ostream& strm, const Int8Weight& w) {
  return strm << static_cast<int>(w.Value());
}
inline std::istream& operator>>(std::istream& strm, Int8Weight& w) {
  int value = 0;
  if (strm >> value) {
    if (value < Int8Weight::kNoWeightValue || value > Int8Weight::kZeroValue) {
      strm.setstate(std::ios_base::failbit);
    } else {
      w = Int8Weight(static_cast<int8>(value));
    }
  }
  return strm;
}

struct Int8Arc {
  using Label = int8;
  using StateId = int8;
  using Weight = Int8Weight;

  Label ilabel;
  Label olabel;
  Weight weight;
  StateId nextstate;

  Int8Arc() noexcept : ilabel(0), olabel(0), weight(), nextstate(-1) {}

  template <class T>
  Int8Arc(Label ilabel, Label olabel, T&& weight, StateId nextstate)
      : ilabel(ilabel),
        olabel(olabel),
        weight(std::forward<T>(weight)),
        nextstate(nextstate) {}

  // Arc with weight One.
  Int8Arc(Label ilabel, Label olabel, StateId nextstate)
      : Int8Arc(ilabel, olabel, Weight::One(), nextstate) {}

  static const std::string& Type() {
    static const std::string* const type = new std::string("int8");
    return *type;
  }
};

static_assert(sizeof(Int8Weight) == 1, "the weight is one byte");
static_assert(sizeof(Int8Arc) == 4, "a vector state stores 4-byte arcs");

}  // namespace zovoru

// Instantiated once, in int8_arc.cc.
extern template class fst::VectorFst<zovoru::Int8Arc>;
extern template class fst::ConstFst<zovoru::Int8Arc>;

#endif  // ZOVORU_PORTABLE_FST_INT8_ARC_H_
