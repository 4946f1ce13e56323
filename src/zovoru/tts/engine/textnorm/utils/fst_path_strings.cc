#include "zovoru/tts/engine/textnorm/utils/fst_path_strings.h"

#include <utility>
#include <vector>

#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"

// OpenFst after the engine's logging.
#include <fst/project.h>
#include <fst/properties.h>
#include <fst/rmepsilon.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

bool GetFstPathStrings(const fst::Fst<fst::StdArc>& lattice, bool input_side,
                       std::set<std::string>* strings) {
  strings->clear();
  if (lattice.Start() == fst::kNoStateId) return true;
  fst::StdVectorFst copy(lattice);
  if (input_side) {
    fst::Project(&copy, fst::ProjectType::INPUT);
    copy.SetOutputSymbols(copy.InputSymbols());
  } else {
    fst::Project(&copy, fst::ProjectType::OUTPUT);
    copy.SetInputSymbols(copy.OutputSymbols());
  }
  const std::string cycle = nlp_fst::FindNegativeCostCycle(
      copy, nlp_fst::CycleArcs::kEpsilons, nlp_fst::CycleStates::kEvery);
  if (!cycle.empty()) {
    LOG(ERROR) << "Lattice has " << cycle
               << ": its path strings cannot be listed";
    return false;
  }
  if (!RmEpsilonWithin(&copy)) {
    LOG(ERROR) << "Lattice path strings not listed: they spent the budget "
                  "of the text's work";
    return false;
  }
  if (!copy.Properties(fst::kAcyclic, /*test=*/true)) {
    LOG(ERROR) << "Lattice has a cycle: its path strings cannot be listed";
    return false;
  }
  CollectPathStrings(copy, strings);
  return true;
}

void CollectPathStrings(const fst::Fst<fst::StdArc>& lattice,
                        std::set<std::string>* strings) {
  using StateId = fst::StdArc::StateId;
  const StateId start = lattice.Start();
  if (start == fst::kNoStateId) return;
  // (state, index of its next arc); arcs are reread by index so that no
  // iterator outlives its entry.
  std::vector<std::pair<StateId, size_t>> stack;
  std::string current;
  stack.emplace_back(start, 0);
  // Each step charged: the paths of a lattice can be many.
  TextWorkScope work;
  while (!stack.empty() && work.Charge(1)) {
    auto& top = stack.back();
    fst::ArcIterator<fst::Fst<fst::StdArc>> arcs(lattice, top.first);
    arcs.Seek(top.second);
    if (!arcs.Done()) {
      const fst::StdArc& arc = arcs.Value();
      current.push_back(static_cast<char>(arc.olabel & 0xFF));
      ++top.second;
      stack.emplace_back(arc.nextstate, 0);
      continue;
    }
    if (lattice.Final(top.first) != fst::StdArc::Weight::Zero()) {
      strings->insert(current);
    }
    // Every entry but the first was pushed with one byte.
    if (stack.size() > 1) current.pop_back();
    stack.pop_back();
  }
}

}  // namespace tts
}  // namespace zovoru
