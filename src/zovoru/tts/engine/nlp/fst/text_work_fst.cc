#include "zovoru/tts/engine/nlp/fst/text_work_fst.h"

#include <fst/rmepsilon.h>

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

bool ReportIfTextWorkSpent(const std::string& what, const std::string& text) {
  TextWorkBudget* budget = CurrentTextWork();
  if (budget == nullptr || !budget->Spent()) return false;
  budget->ReportSpent(what, text);
  return true;
}

bool ReportIfTextWorkSpent(const std::string& what, const fst::Fst<Arc>& text) {
  TextWorkBudget* budget = CurrentTextWork();
  if (budget == nullptr || !budget->Spent()) return false;
  if (!budget->reported()) {
    budget->ReportSpent(
        what, budget->piece().empty() ? TextWorkFstExcerpt(text) : "");
  }
  return true;
}

bool RmEpsilonWithin(fst::MutableFst<Arc>* fst, float delta) {
  TextWorkScope work;
  if (!work.Charge(1)) return false;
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

}  // namespace tts
}  // namespace zovoru
