/*
 * Builds a small weighted grammar and an input lattice, composes such pairs in two ways, and
 * compares the results. One comparison reduces each FST to a map from its epsilon-free label
 * strings to the best weight, so state numbering and epsilon placement do not matter; the other
 * demands identical structure. The map comes from a depth-first walk that shares two label stacks
 * along the recursion. That walk ends only on acyclic FSTs, so the cyclic grammar has to be
 * composed with the acyclic input before its paths are listed.
 */
#include "zovoru/portable/grm/lookahead_testutil.h"

#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/connect.h>

#include <cmath>
#include <string>

namespace nlp_fst {
namespace testing {
namespace {

using fst::StdArc;

// Extends the path held in `in` and `out` from state s; `weight` is the sum of the arc weights so
// far, without a final weight. Both vectors are back to their entry contents on return, which lets
// the caller go on to its next arc.
void Walk(const fst::Fst<StdArc>& fst, StdArc::StateId s, float weight,
          std::vector<int>* in, std::vector<int>* out, PathMap* paths) {
  const float final_weight = fst.Final(s).Value();
  if (final_weight != StdArc::Weight::Zero().Value()) {
    auto key = std::make_pair(*in, *out);
    const float total = weight + final_weight;
    auto it = paths->find(key);
    // Keeping the smaller total is tropical addition: two paths with the same labels and weights
    // 2.5 and 2 leave 2.
    if (it == paths->end() || total < it->second) (*paths)[key] = total;
  }
  for (fst::ArcIterator<fst::Fst<StdArc>> aiter(fst, s); !aiter.Done();
       aiter.Next()) {
    const StdArc& arc = aiter.Value();
    if (arc.ilabel != 0) in->push_back(arc.ilabel);
    if (arc.olabel != 0) out->push_back(arc.olabel);
    Walk(fst, arc.nextstate, weight + arc.weight.Value(), in, out, paths);
    // Undoes the pushes under the same conditions; an unconditional pop would remove an earlier
    // label after an epsilon arc.
    if (arc.ilabel != 0) in->pop_back();
    if (arc.olabel != 0) out->pop_back();
  }
}

}  // namespace

PathMap AllPaths(const fst::Fst<StdArc>& fst) {
  PathMap paths;
  // An FST without a start state accepts nothing, and the walk needs a real state to begin from.
  if (fst.Start() == fst::kNoStateId) return paths;
  std::vector<int> in;
  std::vector<int> out;
  Walk(fst, fst.Start(), 0, &in, &out, &paths);
  return paths;
}

::testing::AssertionResult PathsNear(const PathMap& actual,
                                     const PathMap& expected) {
  auto print = [](const std::pair<std::vector<int>, std::vector<int>>& key) {
    std::string s;
    for (int l : key.first) s += std::to_string(l) + " ";
    s += ":";
    for (int l : key.second) s += " " + std::to_string(l);
    return s;
  };
  for (const auto& kv : expected) {
    auto it = actual.find(kv.first);
    if (it == actual.end()) {
      return ::testing::AssertionFailure()
             << "missing path " << print(kv.first);
    }
    if (std::fabs(it->second - kv.second) > 1e-3) {
      return ::testing::AssertionFailure()
             << "path " << print(kv.first) << " weighs " << it->second
             << ", expected " << kv.second;
    }
  }
  // The first loop cannot see keys that occur only in `actual`, so a second pass in the other
  // direction is needed.
  for (const auto& kv : actual) {
    if (!expected.count(kv.first)) {
      return ::testing::AssertionFailure() << "extra path " << print(kv.first);
    }
  }
  return ::testing::AssertionSuccess();
}

fst::StdVectorFst MakeGrammar(int b) {
  // 0 -a:x-> 1 -eps:y-> 2 -b:eps-> 3(final 0.5)
  // 0 -eps:eps-> 4 -c:z-> 5(final 1) -d:x-> 3
  // 0 -a:w/1.5-> 5, 1 -e:e-> 6(final 0), 4 -a:a-> 6, 6 -e:a-> 6
  fst::StdVectorFst g;
  for (int i = 0; i < 7; ++i) g.AddState();
  g.SetStart(0);
  // bb is the label drawn as b above, because the parameter b is the label base. The path for a, b
  // weighs 0.5 + 0 + 1 plus the final 0.5, so 2.
  const int a = b + 1, bb = b + 3, c = b + 7, d = b + 20, e = b + 40;
  const int x = b + 2, y = b + 5, z = b + 11, w = b + 13;
  g.AddArc(0, StdArc(a, x, 0.5, 1));
  g.AddArc(0, StdArc(0, 0, 0.25, 4));
  g.AddArc(0, StdArc(a, w, 1.5, 5));
  g.AddArc(1, StdArc(0, y, 0, 2));
  g.AddArc(1, StdArc(e, e, 2, 6));
  g.AddArc(2, StdArc(bb, 0, 1, 3));
  g.AddArc(4, StdArc(c, z, 0.75, 5));
  g.AddArc(4, StdArc(a, a, 3, 6));
  g.AddArc(5, StdArc(d, x, 0.125, 3));
  g.AddArc(6, StdArc(e, a, 0.5, 6));  // A loop.
  g.SetFinal(3, 0.5);
  g.SetFinal(5, 1);
  g.SetFinal(6, 0);
  return g;
}

fst::StdVectorFst MakeInput(int b) {
  // Strings over the grammar's input labels, and one unknown label.
  const int a = b + 1, bb = b + 3, c = b + 7, d = b + 20, e = b + 40;
  // Lies inside the grammar's label range but on none of its arcs, so the strings that contain it
  // must vanish in composition.
  const int unknown = b + 33;
  const std::vector<std::vector<int>> strings = {
      {a},    {a, bb},      {a, e},    {a, e, e}, {c},
      {c, d}, {a, unknown}, {unknown}, {a, d}};
  fst::StdVectorFst in;
  const auto start = in.AddState();
  in.SetStart(start);
  int n = 1;
  for (const auto& s : strings) {
    auto state = start;
    for (size_t i = 0; i < s.size(); ++i) {
      const auto next = in.AddState();
      // Input side: its own labels; output side: the grammar's.
      in.AddArc(state, StdArc(n * 100 + static_cast<int>(i), s[i], 0.5, next));
      state = next;
    }
    in.SetFinal(state, 0.25);
    ++n;
  }
  return in;
}

fst::StdVectorFst PlainCompose(const fst::Fst<StdArc>& left,
                               const fst::Fst<StdArc>& right) {
  // Sorting changes an FST in place, hence the copies. Composition matches left output labels with
  // right input labels, so those are the sides sorted.
  fst::StdVectorFst l(left);
  fst::StdVectorFst r(right);
  fst::ArcSort(&l, fst::OLabelCompare<StdArc>());
  fst::ArcSort(&r, fst::ILabelCompare<StdArc>());
  fst::StdVectorFst out;
  fst::Compose(l, r, &out);
  fst::Connect(&out);
  return out;
}

fst::StdVectorFst GenericCompose(const fst::Fst<StdArc>& left,
                                 const fst::Fst<StdArc>& right) {
  fst::StdVectorFst out;
  // The operands go in as they are, since a copy into a vector FST would lose a look-ahead matcher
  // attached to its type. One of them must therefore already be sorted on its matching side or
  // bring its own matcher.
  fst::Compose(left, right, &out);
  fst::Connect(&out);
  return out;
}

bool SameArcs(const fst::Fst<StdArc>& a, const fst::Fst<StdArc>& b) {
  if (a.Start() != b.Start()) return false;
  fst::StateIterator<fst::Fst<StdArc>> sa(a);
  fst::StateIterator<fst::Fst<StdArc>> sb(b);
  for (; !sa.Done() && !sb.Done(); sa.Next(), sb.Next()) {
    const auto s = sa.Value();
    if (s != sb.Value() || a.Final(s) != b.Final(s) ||
        a.NumArcs(s) != b.NumArcs(s)) {
      return false;
    }
    fst::ArcIterator<fst::Fst<StdArc>> ia(a, s);
    fst::ArcIterator<fst::Fst<StdArc>> ib(b, s);
    for (; !ia.Done() && !ib.Done(); ia.Next(), ib.Next()) {
      const auto& x = ia.Value();
      const auto& y = ib.Value();
      if (x.ilabel != y.ilabel || x.olabel != y.olabel ||
          x.weight != y.weight || x.nextstate != y.nextstate) {
        return false;
      }
    }
    if (!ia.Done() || !ib.Done()) return false;
  }
  // The loop stops at the shorter FST, so both iterators must be finished for the state counts to
  // agree.
  return sa.Done() && sb.Done();
}

}  // namespace testing
}  // namespace nlp_fst
