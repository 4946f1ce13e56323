#include "zovoru/tts/engine/nlp/fst/text_work_within.h"

#include <fst/concat.h>
#include <fst/rmepsilon.h>
#include <fst/union.h>
#include <fst/vector-fst.h>

#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

namespace zovoru {
namespace tts {

namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;

bool IsEpsilon(const Arc& arc) { return arc.ilabel == 0 && arc.olabel == 0; }

}  // namespace

std::string TextWorkFstExcerpt(const fst::Fst<Arc>& text) {
  std::string bytes;
  StateId s = text.Start();
  // A path may loop: as many steps as bytes are wanted, and a few more for
  // labels that write nothing.
  const size_t wanted = kTextWorkRecordBytes + 4;
  for (size_t steps = 0;
       s != fst::kNoStateId && bytes.size() < wanted && steps < 4 * wanted;
       ++steps) {
    fst::ArcIterator<fst::Fst<Arc>> it(text, s);
    if (it.Done()) break;
    const Arc& arc = it.Value();
    if (arc.ilabel > 0 && arc.ilabel < 256) {
      bytes.push_back(static_cast<char>(arc.ilabel));
    }
    s = arc.nextstate;
  }
  return bytes;
}

bool RmEpsilonWithin(fst::MutableFst<Arc>* fst, float delta) {
  TextWorkScope work;
  if (work.Spent() || !work.Charge(1)) return false;
  const StateId n = fst->NumStates();
  // The last state whose closure reached each state, so that a closure
  // costs its own states and arcs only.
  std::vector<StateId> reached(n, fst::kNoStateId);
  std::vector<StateId> pending;
  for (StateId s = 0; s < n; ++s) {
    int64_t units = 0;
    reached[s] = s;
    pending.assign(1, s);
    while (!pending.empty()) {
      const StateId t = pending.back();
      pending.pop_back();
      // The state, its final weight and every arc of it: each epsilon arc
      // followed, each other arc copied to `s`.
      units += 1 + static_cast<int64_t>(fst->NumArcs(t));
      for (fst::ArcIterator<fst::MutableFst<Arc>> it(*fst, t); !it.Done();
           it.Next()) {
        const Arc& arc = it.Value();
        if (!IsEpsilon(arc) || arc.nextstate < 0 || arc.nextstate >= n ||
            reached[arc.nextstate] == s) {
          continue;
        }
        reached[arc.nextstate] = s;
        pending.push_back(arc.nextstate);
      }
      if (units >= 4096) {
        if (!work.Charge(units)) return false;
        units = 0;
      }
    }
    if (!work.Charge(units)) return false;
  }
  fst::RmEpsilon(fst, /*connect=*/true, Arc::Weight::Zero(), fst::kNoStateId,
                 delta);
  return true;
}

bool TextGrowthWithin(int64_t input_bytes, int64_t output_bytes,
                      std::string* error) {
  if (output_bytes > MaxTextOutputBytes(input_bytes)) {
    *error = "its output of " + std::to_string(output_bytes) +
             " bytes grows past the bound of a rewrite of " +
             std::to_string(input_bytes) + " bytes (" +
             std::to_string(MaxTextOutputBytes(input_bytes)) + " bytes)";
    return false;
  }
  TextWorkScope work;
  if (!work.Charge(output_bytes - input_bytes)) {
    *error = "the bytes of its output spent the budget of the text's work";
    return false;
  }
  return true;
}

namespace {

// The states and arcs of `fst`: what a copy of it makes.
int64_t SizeOf(const fst::Fst<Arc>& fst) {
  int64_t units = 0;
  for (fst::StateIterator<fst::Fst<Arc>> it(fst); !it.Done(); it.Next()) {
    units += 1 + static_cast<int64_t>(fst.NumArcs(it.Value()));
  }
  return units;
}

}  // namespace

bool UnionWithTwiceWithin(fst::MutableFst<Arc>* fst,
                          const fst::Fst<Arc>& other) {
  TextWorkScope work;
  if (work.Spent()) return false;
  const int64_t size = SizeOf(other);
  // The first copy, the second one that the concatenation adds, and the
  // union's copy of both into `fst` (with a new start state).
  if (!work.Charge(4 * size + 2)) return false;
  fst::VectorFst<Arc> twice(other);
  fst::Concat(&twice, other);
  fst::Union(fst, twice);
  return true;
}

bool CopyWithin(const fst::Fst<Arc>& fst, fst::MutableFst<Arc>* copy) {
  TextWorkScope work;
  if (work.Spent() || !work.Charge(SizeOf(fst))) return false;
  *copy = fst;
  return true;
}

}  // namespace tts
}  // namespace zovoru
