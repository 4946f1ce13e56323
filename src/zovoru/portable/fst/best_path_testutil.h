// Rules with costs below zero that every best-path search must see to the
// end, for the tests of the searches and of the roads that use them (a
// header of inline functions: any test binary can include it).
#ifndef ZOVORU_PORTABLE_FST_BEST_PATH_TESTUTIL_H_
#define ZOVORU_PORTABLE_FST_BEST_PATH_TESTUTIL_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/arcsort.h>
#include <fst/vector-fst.h>

namespace nlp_fst {
namespace best_path_testing {

// One final state copying every byte.
inline fst::StdVectorFst ByteIdentity() {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = 1; c < 256; ++c) rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  return rule;
}

// The identity with a component of `n` states 1..n that read nothing,
// entered from 0 at no cost (0 -> i for i = n down to 1, or up from 1 with
// `ascending`), joined by arcs of cost -1 (i -> i+1) and left for 0 at +n
// (n -> 0): every cycle through it costs at least +1, a path through it
// less than nothing. With `output`, the arcs of cost -1 write that byte;
// with `last_final`, state n is final (the best path of any text then
// ends by walking the whole chain, writing n - 1 bytes `output`).
inline fst::StdVectorFst NegativeChainRule(int n, int output = 0,
                                           bool last_final = false,
                                           bool ascending = false) {
  fst::StdVectorFst rule = ByteIdentity();
  for (int i = 1; i <= n; ++i) rule.AddState();
  for (int k = 0; k < n; ++k) {
    const int i = ascending ? k + 1 : n - k;
    rule.AddArc(0, fst::StdArc(0, 0, 0, i));
  }
  for (int i = 1; i < n; ++i) {
    rule.AddArc(i, fst::StdArc(0, output, -1, i + 1));
  }
  rule.AddArc(n, fst::StdArc(0, 0, static_cast<float>(n), 0));
  if (last_final) rule.SetFinal(n, 0);
  fst::ArcSort(&rule, fst::ILabelCompare<fst::StdArc>());
  return rule;
}

// The identity on state 0 with every arc i -> j (0 <= i < j <= n) reading
// and writing nothing at -1, each state's written from the farthest target
// down (a first-in, first-out relaxation then improves each state about as
// often as it has states before it, every arc each time), and n -> 0 at
// n + 1: every cycle costs at least +1, the best path of a text is its
// copy. n (n + 1) / 2 + 1 arcs that read nothing, sorted by input label.
inline fst::StdVectorFst DenseNegativeDagRule(int n) {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int i = 1; i <= n; ++i) rule.AddState();
  for (int i = 0; i <= n; ++i) {
    for (int j = n; j > i; --j) rule.AddArc(i, fst::StdArc(0, 0, -1, j));
  }
  for (int c = 1; c < 256; ++c) rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  rule.AddArc(n, fst::StdArc(0, 0, static_cast<float>(n + 1), 0));
  rule.SetProperties(fst::kILabelSorted, fst::kILabelSorted);
  return rule;
}

// The identity with a state that leads to no final state and loops there
// at -1, reading and writing nothing, entered from 0 at no cost: no
// successful path goes round the loop.
inline fst::StdVectorFst DeadNegativeLoopRule() {
  fst::StdVectorFst rule = ByteIdentity();
  const auto dead = rule.AddState();
  rule.AddArc(0, fst::StdArc(0, 0, 0, dead));
  rule.AddArc(dead, fst::StdArc(0, 0, -1, dead));
  fst::ArcSort(&rule, fst::ILabelCompare<fst::StdArc>());
  return rule;
}

}  // namespace best_path_testing
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_BEST_PATH_TESTUTIL_H_
