// Test fixtures for look-ahead composition: a small grammar transducer, an
// input lattice to compose with it, and the comparison of two acyclic FSTs
// by the weighted string pairs they accept.
#ifndef ZOVORU_PORTABLE_GRM_LOOKAHEAD_TESTUTIL_H_
#define ZOVORU_PORTABLE_GRM_LOOKAHEAD_TESTUTIL_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/vector-fst.h>

#include <map>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace nlp_fst {
namespace testing {

// (input labels, output labels) without epsilons -> the tropical sum of the
// weights of every successful path with those labels.
using PathMap = std::map<std::pair<std::vector<int>, std::vector<int>>, float>;

// All successful paths of an acyclic FST.
PathMap AllPaths(const fst::Fst<fst::StdArc>& fst);

// Same string pairs, with weights equal up to the rounding that look-ahead
// weight pushing brings (1e-3).
::testing::AssertionResult PathsNear(const PathMap& actual,
                                     const PathMap& expected);

// A cyclic transducer with input epsilons, several final states with
// weights, and labels spread over `label_base` .. `label_base` + 40 on both
// sides (weights are exact in half precision).
fst::StdVectorFst MakeGrammar(int label_base);

// An acyclic lattice whose output labels are the grammar's input labels of
// the same `label_base`, plus one label the grammar does not know.
fst::StdVectorFst MakeInput(int label_base);

// Plain composition of `left` and `right` (after sorting copies).
fst::StdVectorFst PlainCompose(const fst::Fst<fst::StdArc>& left,
                               const fst::Fst<fst::StdArc>& right);

// Composition through the generic interface, which picks look-ahead
// matchers and filters when an operand offers them.
fst::StdVectorFst GenericCompose(const fst::Fst<fst::StdArc>& left,
                                 const fst::Fst<fst::StdArc>& right);

// True when both FSTs have the same states, finals and arcs in order.
bool SameArcs(const fst::Fst<fst::StdArc>& a, const fst::Fst<fst::StdArc>& b);

}  // namespace testing
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_LOOKAHEAD_TESTUTIL_H_
