#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/kept_states.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

namespace zovoru {
namespace tts {
namespace {

typedef fst::StdArc Arc;
typedef Arc::StateId StateId;
typedef google::protobuf::RepeatedPtrField<ConsonantCluster> ClusterList;

const float kDelta = 1.0f / 1024.0f;

class GrammarBuilder {
 public:
  // Each state and arc made is charged to `work`; once it is spent no more
  // arcs are added.
  GrammarBuilder(const Phonology& phonology, const fst::SymbolTable& symbols,
                 fst::StdVectorFst* fst, TextWorkScope* work)
      : phonology_(phonology), symbols_(symbols), fst_(fst), work_(work) {}

  void AddArc(StateId from, const std::string& phoneme, StateId to) {
    const int64 label = symbols_.Find(phoneme);
    if (label == fst::kNoSymbol || !work_->Charge(1)) return;
    fst_->AddArc(from, Arc(label, label, Arc::Weight::One(), to));
  }

  StateId AddState() {
    work_->Charge(1);
    return nlp_fst::AddStateKept(fst_);
  }

  void AddEpsilon(StateId from, StateId to) {
    fst_->AddArc(from, Arc(0, 0, Arc::Weight::One(), to));
  }

  void AddClusterPaths(const ClusterList& clusters, StateId from, StateId to) {
    for (const ConsonantCluster& cluster : clusters) {
      const int n = cluster.group_size();
      if (n == 0) continue;
      StateId current = from;
      for (int k = 0; k < n && !work_->Spent(); ++k) {
        const StateId next = k + 1 == n ? to : AddState();
        for (const std::string& phoneme : kelvo::Split(cluster.group(k), ' ')) {
          AddArc(current, phoneme, next);
        }
        current = next;
      }
    }
  }

  void AddFilteredVowelArc(const std::string& vowel,
                           const std::set<std::string>& consonants,
                           StateId from, StateId target, bool permit) {
    const StateId state = AddState();
    AddArc(from, vowel, state);
    std::vector<Arc> copies;
    for (fst::ArcIterator<fst::StdVectorFst> it(*fst_, target); !it.Done();
         it.Next()) {
      if (!work_->Charge(1)) return;
      const Arc& arc = it.Value();
      const std::string name = symbols_.Find(arc.ilabel);
      if ((consonants.count(name) != 0) == permit) copies.push_back(arc);
    }
    for (const Arc& arc : copies) fst_->AddArc(state, arc);
  }

  void AddVowelArcs(const std::set<std::string>& vowels, StateId nucleus,
                    StateId open_end, StateId onset_start, StateId coda_start,
                    StateId coda_end) {
    for (const std::string& vowel : vowels) {
      const std::set<std::string> banned = phonology_.GetBannedCodas(vowel);
      const std::set<std::string> permitted =
          phonology_.GetPermittedCodas(vowel);
      if (!permitted.empty()) {
        AddFilteredVowelArc(vowel, permitted, nucleus, onset_start, true);
        AddFilteredVowelArc(vowel, permitted, nucleus, coda_start, true);
      } else if (phonology_.IsClosedSyllable(vowel)) {
        if (!banned.empty()) {
          AddFilteredVowelArc(vowel, banned, nucleus, onset_start, false);
          AddFilteredVowelArc(vowel, banned, nucleus, coda_start, false);
        } else {
          AddArc(nucleus, vowel, onset_start);
          AddArc(nucleus, vowel, coda_start);
        }
      } else if (!banned.empty()) {
        AddFilteredVowelArc(vowel, banned, nucleus, onset_start, false);
        AddFilteredVowelArc(vowel, banned, nucleus, coda_start, false);
        AddArc(nucleus, vowel, coda_end);
      } else {
        AddArc(nucleus, vowel, open_end);
      }
    }
  }

 private:
  const Phonology& phonology_;
  const fst::SymbolTable& symbols_;
  fst::StdVectorFst* fst_;
  TextWorkScope* work_;
};

int64_t CountArcs(const fst::StdVectorFst& fst) {
  int64_t arcs = 0;
  for (StateId s = 0; s < fst.NumStates(); ++s) arcs += fst.NumArcs(s);
  return arcs;
}

// Copies the part of the lazy automaton reachable from its start into
// `out`, state by state in the order the lazy automaton numbers them,
// charging one unit for each state and each arc as it is made. False as
// soon as the budget is spent.
bool CopyCharged(const fst::Fst<Arc>& lazy, fst::StdVectorFst* out,
                 TextWorkScope* work) {
  out->DeleteStates();
  const StateId start = lazy.Start();
  if (start == fst::kNoStateId) return true;
  StateId known = start + 1;
  for (StateId s = 0; s < known; ++s) {
    while (out->NumStates() <= s) nlp_fst::AddStateKept(out);
    if (!work->Charge(1)) return false;
    out->SetFinal(s, lazy.Final(s));
    for (fst::ArcIterator<fst::Fst<Arc>> it(lazy, s); !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (!work->Charge(1)) return false;
      if (arc.nextstate >= known) known = arc.nextstate + 1;
      out->AddArc(s, arc);
    }
  }
  while (out->NumStates() < known) nlp_fst::AddStateKept(out);
  out->SetStart(start);
  return true;
}

// Hash of a set of states (sorted state ids).
struct SubsetHash {
  size_t operator()(const std::vector<StateId>& subset) const {
    size_t hash = subset.size();
    for (const StateId s : subset) {
      hash = hash * 1000003u ^ static_cast<size_t>(s);
    }
    return hash;
  }
};

// Determinizes the unweighted acceptor `in` (every weight One; epsilon an
// ordinary label) by subset construction into `out`: the automaton the
// functional determinization of OpenFst gives for it, up to the numbering
// of its states. Charges one unit for each member of each subset made and
// for each arc of a member that is examined, so that the work and the
// memory of the subsets stay within the budget. False once it is spent.
bool DeterminizeCharged(const fst::StdVectorFst& in, fst::StdVectorFst* out,
                        TextWorkScope* work) {
  out->DeleteStates();
  if (in.Start() == fst::kNoStateId) return true;
  std::unordered_map<std::vector<StateId>, StateId, SubsetHash> ids;
  // The subsets in the order they were made (the keys of `ids`, whose
  // addresses stay put).
  std::vector<const std::vector<StateId>*> subsets;
  auto intern = [&](std::vector<StateId> subset, StateId* id) {
    auto found = ids.find(subset);
    if (found != ids.end()) {
      *id = found->second;
      return true;
    }
    if (!work->Charge(1 + static_cast<int64_t>(subset.size()))) return false;
    *id = nlp_fst::AddStateKept(out);
    auto inserted = ids.emplace(std::move(subset), *id).first;
    subsets.push_back(&inserted->first);
    return true;
  };
  StateId start;
  if (!intern({in.Start()}, &start)) return false;
  out->SetStart(start);
  std::vector<std::pair<Arc::Label, StateId>> steps;
  std::vector<StateId> next;
  for (size_t s = 0; s < subsets.size(); ++s) {
    steps.clear();
    bool final = false;
    for (const StateId member : *subsets[s]) {
      if (in.Final(member) != Arc::Weight::Zero()) final = true;
      if (!work->Charge(1 + static_cast<int64_t>(in.NumArcs(member)))) {
        return false;
      }
      for (fst::ArcIterator<fst::StdVectorFst> it(in, member); !it.Done();
           it.Next()) {
        steps.emplace_back(it.Value().ilabel, it.Value().nextstate);
      }
    }
    if (final) out->SetFinal(static_cast<StateId>(s), Arc::Weight::One());
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    for (size_t i = 0; i < steps.size();) {
      const Arc::Label label = steps[i].first;
      next.clear();
      for (; i < steps.size() && steps[i].first == label; ++i) {
        next.push_back(steps[i].second);
      }
      StateId target;
      if (!intern(next, &target)) return false;
      out->AddArc(static_cast<StateId>(s),
                  Arc(label, label, Arc::Weight::One(), target));
    }
  }
  return true;
}

// False, with the reason in `error`, when a cluster of the list has more
// positions than the longest onset or coda the definitions allow.
bool CheckOrder(const ClusterList& clusters, const char* list,
                const char* order_name, int order, std::string* error) {
  for (int i = 0; i < clusters.size(); ++i) {
    if (clusters.Get(i).group_size() <= order) continue;
    if (error != nullptr) {
      *error = std::string(list) + " cluster " + std::to_string(i) + " has " +
               std::to_string(clusters.Get(i).group_size()) +
               " positions, more than the " + order_name + " of " +
               std::to_string(order);
    }
    return false;
  }
  return true;
}

bool Refuse(const TextWorkBudget& budget, const char* step,
            std::string* error) {
  if (error != nullptr) {
    *error = std::string(
                 "building the phonotactic grammar spent its budget "
                 "of ") +
             std::to_string(budget.limit()) + " states and arcs in " + step;
  }
  return false;
}

}  // namespace

bool CheckClusterOrders(const PhonologyDefinitions& defs, std::string* error) {
  return CheckOrder(defs.onset(), "onset", "max_onset_order",
                    defs.max_onset_order(), error) &&
         CheckOrder(defs.foreign_onset(), "foreign_onset", "max_onset_order",
                    defs.max_onset_order(), error) &&
         CheckOrder(defs.coda(), "coda", "max_coda_order",
                    defs.max_coda_order(), error) &&
         CheckOrder(defs.foreign_coda(), "foreign_coda", "max_coda_order",
                    defs.max_coda_order(), error);
}

namespace {

// BuildPhonotacticGrammar, whatever a load's bound says.
bool BuildUnrefused(const Phonology& phonology, const fst::SymbolTable& symbols,
                    fst::StdVectorFst* grammar, std::string* error) {
  const PhonologyDefinitions& defs = phonology.definitions();
  if (!CheckClusterOrders(defs, error)) return false;
  // Every step is charged to the build's own budget as it makes states and
  // arcs, so that clusters whose union determinizes into exponentially many
  // states (or rhymes times clusters past any use) stop the build instead of
  // exhausting memory.
  TextWorkBudget budget(kPhonotacticGrammarWork);
  TextWorkScope work(&budget);
  fst::StdVectorFst fst;
  fst.SetInputSymbols(&symbols);
  fst.SetOutputSymbols(&symbols);
  GrammarBuilder builder(phonology, symbols, &fst, &work);
  const std::set<std::string> vowels = GetVowelPhonemes(phonology);

  const StateId word_start = nlp_fst::AddStateKept(&fst);
  const StateId onset_start = nlp_fst::AddStateKept(&fst);
  const StateId onset_end = nlp_fst::AddStateKept(&fst);
  const StateId nucleus = nlp_fst::AddStateKept(&fst);
  const StateId open_end = nlp_fst::AddStateKept(&fst);
  const StateId coda_start = nlp_fst::AddStateKept(&fst);
  const StateId coda_end = nlp_fst::AddStateKept(&fst);
  const StateId final_state = nlp_fst::AddStateKept(&fst);

  builder.AddClusterPaths(defs.onset(), onset_start, onset_end);
  builder.AddClusterPaths(defs.foreign_onset(), onset_start, onset_end);
  builder.AddClusterPaths(defs.coda(), coda_start, coda_end);
  builder.AddClusterPaths(defs.foreign_coda(), coda_start, coda_end);
  builder.AddVowelArcs(vowels, nucleus, open_end, onset_start, coda_start,
                       coda_end);
  builder.AddEpsilon(word_start, onset_start);
  builder.AddEpsilon(onset_end, nucleus);
  builder.AddEpsilon(word_start, nucleus);
  builder.AddEpsilon(open_end, final_state);
  builder.AddEpsilon(open_end, coda_start);
  builder.AddEpsilon(coda_end, final_state);
  builder.AddEpsilon(coda_end, word_start);
  builder.AddEpsilon(open_end, word_start);
  builder.AddEpsilon(word_start, final_state);

  const std::set<std::string> primary = phonology.GetStressDefinition(1);
  bool needs_primary = false;
  if (defs.has_single_primary_stress_required() &&
      defs.single_primary_stress_required()) {
    for (const std::string& vowel : vowels) {
      if (primary.count(vowel) == 0) needs_primary = true;
    }
  }
  if (needs_primary) {
    std::set<std::string> unstressable;
    for (const std::string& vowel : vowels) {
      if (primary.count(vowel) == 0) unstressable.insert(vowel);
    }
    const StateId pre_word_start = nlp_fst::AddStateKept(&fst);
    const StateId pre_onset_start = nlp_fst::AddStateKept(&fst);
    const StateId pre_onset_end = nlp_fst::AddStateKept(&fst);
    const StateId pre_nucleus = nlp_fst::AddStateKept(&fst);
    const StateId pre_open_end = nlp_fst::AddStateKept(&fst);
    const StateId pre_coda_start = nlp_fst::AddStateKept(&fst);
    const StateId pre_coda_end = nlp_fst::AddStateKept(&fst);
    const StateId pre_boundary = nlp_fst::AddStateKept(&fst);
    builder.AddClusterPaths(defs.onset(), pre_onset_start, pre_onset_end);
    builder.AddClusterPaths(defs.foreign_onset(), pre_onset_start,
                            pre_onset_end);
    builder.AddClusterPaths(defs.coda(), pre_coda_start, pre_coda_end);
    builder.AddClusterPaths(defs.foreign_coda(), pre_coda_start, pre_coda_end);
    builder.AddVowelArcs(primary, pre_nucleus, open_end, onset_start,
                         coda_start, coda_end);
    builder.AddVowelArcs(unstressable, pre_nucleus, pre_open_end,
                         pre_onset_start, pre_coda_start, pre_coda_end);
    builder.AddEpsilon(pre_word_start, pre_onset_start);
    builder.AddEpsilon(pre_onset_end, pre_nucleus);
    builder.AddEpsilon(pre_word_start, pre_nucleus);
    builder.AddEpsilon(pre_open_end, pre_boundary);
    builder.AddEpsilon(pre_open_end, pre_coda_start);
    builder.AddEpsilon(pre_coda_end, pre_boundary);
    builder.AddEpsilon(pre_boundary, pre_onset_start);
    builder.AddEpsilon(pre_boundary, pre_nucleus);
    builder.AddEpsilon(pre_word_start, final_state);
    fst.SetStart(pre_word_start);
  } else {
    fst.SetStart(word_start);
  }
  fst.SetFinal(final_state, Arc::Weight::One());

  if (work.Spent()) {
    return Refuse(budget, "the automaton of its clusters", error);
  }
  // Epsilon is an ordinary label for determinization; the epsilons go after
  // minimization.
  fst::StdVectorFst result;
  if (!DeterminizeCharged(fst, &result, &work)) {
    return Refuse(budget, "determinization", error);
  }
  fst::Minimize(&result, static_cast<fst::StdVectorFst*>(nullptr), kDelta);
  if (!work.Charge(result.NumStates() + CountArcs(result))) {
    return Refuse(budget, "minimization", error);
  }
  {
    const fst::RmEpsilonFstOptions options(fst::CacheOptions(), kDelta);
    fst::RmEpsilonFst<Arc> lazy(result, options);
    fst::StdVectorFst removed;
    if (!CopyCharged(lazy, &removed, &work)) {
      return Refuse(budget, "epsilon removal", error);
    }
    fst::Connect(&removed);
    result = removed;
  }
  fst::ArcSort(&result, fst::ILabelCompare<Arc>());
  result.SetInputSymbols(&symbols);
  result.SetOutputSymbols(&symbols);
  *grammar = result;
  return true;
}

}  // namespace

bool BuildPhonotacticGrammar(const Phonology& phonology,
                             const fst::SymbolTable& symbols,
                             fst::StdVectorFst* grammar, std::string* error) {
  // OpenFst's determinization, minimization and trimming lose what they
  // made when an allocation throws (a load refused past its bound): the
  // build runs unrefused, as its own budget bounds it, and its grammar is
  // dropped and the load refused after it if that passed the load's bound.
  bool built = false;
  zovoru::RunWithoutRefusals(
      [&] { built = BuildUnrefused(phonology, symbols, grammar, error); },
      [&] { grammar->DeleteStates(); });
  return built;
}

}  // namespace tts
}  // namespace zovoru
