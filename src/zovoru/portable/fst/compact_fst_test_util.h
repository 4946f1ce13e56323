// Fixtures and comparisons shared by the compact FST tests.
#ifndef ZOVORU_PORTABLE_FST_COMPACT_FST_TEST_UTIL_H_
#define ZOVORU_PORTABLE_FST_COMPACT_FST_TEST_UTIL_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/vector-fst.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/integral_types.h"

namespace nlp_fst {
namespace testing_util {

using fst::StdArc;
using fst::StdVectorFst;
using Weight = StdArc::Weight;

// A transducer with labels label(0) .. label(k) (label(i) a function of
// the caller), weights that half floats hold exactly, a final state with
// arcs, a non-final state without arcs, epsilons, and a final state
// without arcs:
//
//   0 -a:b/0.5-> 1   0 -eps:c/1-> 2   0 -d:eps/0-> 3
//   1 -b:b/2-> 1     1 -c:a/0.25-> 4  (1 final 0.5)
//   2 (no arcs, not final)
//   3 -a:a/0-> 4     (3 final 3)
//   4 (final 0, no arcs)
template <class LabelFn>
StdVectorFst MakeFixture(LabelFn label) {
  StdVectorFst fst;
  for (int i = 0; i < 5; ++i) fst.AddState();
  fst.SetStart(0);
  const StdArc::Label a = label(1), b = label(2), c = label(3), d = label(4);
  fst.AddArc(0, StdArc(a, b, 0.5, 1));
  fst.AddArc(0, StdArc(0, c, 1, 2));
  fst.AddArc(0, StdArc(d, 0, 0, 3));
  fst.AddArc(1, StdArc(b, b, 2, 1));
  fst.AddArc(1, StdArc(c, a, 0.25, 4));
  fst.SetFinal(1, 0.5);
  fst.AddArc(3, StdArc(a, a, 0, 4));
  fst.SetFinal(3, 3);
  fst.SetFinal(4, 0);
  return fst;
}

// Expects `actual` to hold exactly the states, final weights, arcs (in
// order) and epsilon counts of `expected`, read through the generic Fst
// interface and, when F is a concrete type, through F's own iterators.
template <class F>
void ExpectSameFst(const fst::Fst<StdArc>& expected, const F& actual) {
  const fst::Fst<StdArc>& generic = actual;
  ASSERT_EQ(fst::CountStates(expected), fst::CountStates(generic));
  EXPECT_EQ(expected.Start(), actual.Start());
  for (fst::StateIterator<F> siter(actual); !siter.Done(); siter.Next()) {
    const StdArc::StateId s = siter.Value();
    SCOPED_TRACE(s);
    EXPECT_EQ(expected.Final(s), actual.Final(s));
    ASSERT_EQ(expected.NumArcs(s), actual.NumArcs(s));
    EXPECT_EQ(expected.NumInputEpsilons(s), actual.NumInputEpsilons(s));
    EXPECT_EQ(expected.NumOutputEpsilons(s), actual.NumOutputEpsilons(s));
    fst::ArcIterator<fst::Fst<StdArc>> want(expected, s);
    fst::ArcIterator<F> own(actual, s);
    fst::ArcIterator<fst::Fst<StdArc>> cached(generic, s);
    for (; !want.Done(); want.Next(), own.Next(), cached.Next()) {
      ASSERT_FALSE(own.Done());
      ASSERT_FALSE(cached.Done());
      for (const StdArc& arc : {own.Value(), cached.Value()}) {
        EXPECT_EQ(want.Value().ilabel, arc.ilabel);
        EXPECT_EQ(want.Value().olabel, arc.olabel);
        EXPECT_EQ(want.Value().weight, arc.weight);
        EXPECT_EQ(want.Value().nextstate, arc.nextstate);
      }
    }
    EXPECT_TRUE(own.Done());
    EXPECT_TRUE(cached.Done());
  }
}

// Visits every state and arc of an FST read from a damaged file, as
// OpenFst's algorithms would, and expects every next state to exist.
inline void ExpectTraversable(const fst::Fst<StdArc>& fst) {
  const StdArc::StateId n = fst::CountStates(fst);
  const StdArc::StateId start = fst.Start();
  EXPECT_TRUE(start == fst::kNoStateId || (start >= 0 && start < n));
  for (StdArc::StateId s = 0; s < n; ++s) {
    fst.Final(s);
    fst.NumArcs(s);
    fst.NumInputEpsilons(s);
    fst.NumOutputEpsilons(s);
    for (fst::ArcIterator<fst::Fst<StdArc>> aiter(fst, s); !aiter.Done();
         aiter.Next()) {
      ASSERT_GE(aiter.Value().nextstate, 0);
      ASSERT_LT(aiter.Value().nextstate, n);
      ASSERT_GE(aiter.Value().ilabel, 0);
      ASSERT_GE(aiter.Value().olabel, 0);
    }
  }
}

// The bytes of `fst` as written with or without alignment.
inline std::string WriteToString(const fst::Fst<StdArc>& fst, bool align) {
  std::ostringstream strm;
  fst::FstWriteOptions opts("test");
  opts.align = align;
  EXPECT_TRUE(fst.Write(strm, opts));
  return strm.str();
}

// Reads an FST of any registered type from `bytes`; null on failure.
inline fst::Fst<StdArc>* ReadFromString(const std::string& bytes) {
  std::istringstream strm(bytes);
  return fst::Fst<StdArc>::Read(strm, fst::FstReadOptions("test"));
}

// The byte length of the FST header (without symbol tables) at the start
// of `bytes`.
inline size_t HeaderLength(const std::string& bytes) {
  std::istringstream strm(bytes);
  fst::FstHeader hdr;
  EXPECT_TRUE(hdr.Read(strm, "test"));
  return static_cast<size_t>(strm.tellg());
}

}  // namespace testing_util
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_COMPACT_FST_TEST_UTIL_H_
