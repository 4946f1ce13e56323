#include "nlp/grm/language/abstract_grm_manager.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/nlp/fst/compose_connected.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
// OpenFst after the engine's logging.
#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/extensions/mpdt/compose.h>
#include <fst/extensions/pdt/compose.h>

namespace nlp_grm_language {
namespace {

// The stacks of OpenFst's multi-stack composition: ids 1 and 2.
constexpr int kMinStackId = 1;
constexpr int kMaxStackId = 2;

// How an expansion under the bounds ended.
enum class Expansion { kDone, kPastStates, kPastArcs, kSpent };

// An arc's labels and target, for finding the parallel arcs of a state.
template <class Arc>
struct ArcKey {
  typename Arc::Label ilabel;
  typename Arc::Label olabel;
  typename Arc::StateId nextstate;
  bool operator==(const ArcKey& other) const {
    return ilabel == other.ilabel && olabel == other.olabel &&
           nextstate == other.nextstate;
  }
};

template <class Arc>
struct ArcKeyHash {
  size_t operator()(const ArcKey<Arc>& key) const {
    size_t hash = std::hash<int64>()(key.ilabel);
    hash = hash * 7853 + std::hash<int64>()(key.olabel);
    return hash * 7867 + std::hash<int64>()(key.nextstate);
  }
};

// Copies the states of `lazy` that its start state reaches into `output`,
// breadth first, as long as there are at most `max_states` of them and at
// most `max_arcs` arcs are read from `lazy` (the work of the expansion,
// whatever is kept of it), each state taken and arc read charged to `work`.
// Past either bound, or once the budget is spent, `output` is emptied and
// the bound named. Each state costs its own arcs: the table of parallel
// arcs is emptied of the keys that the state put in, not cleared whole
// (which costs its bucket array, as large as the largest state's arcs).
// In a semiring whose sum takes the lighter weight, an arc
// after one of the same state with the same labels and target that is at
// least as light is left out: no path through it is lighter than the same
// path through the earlier arc, and no search that takes a state's arcs in
// their order meets it before that arc, so best paths stay as they are.
template <class Arc>
Expansion ExpandWithin(const fst::Fst<Arc>& lazy, int64 max_states,
                       int64 max_arcs, zovoru::tts::TextWorkBudget* work,
                       fst::MutableFst<Arc>* output) {
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;
  constexpr bool kMergesParallelArcs =
      (Weight::Properties() & fst::kIdempotent) != 0;
  output->DeleteStates();
  const StateId start = lazy.Start();
  if (start != fst::kNoStateId) {
    std::unordered_map<StateId, StateId> ids;
    std::vector<StateId> queue;
    const auto id = [&](StateId s) {
      const auto inserted = ids.emplace(s, fst::kNoStateId);
      if (inserted.second) {
        inserted.first->second = output->AddState();
        queue.push_back(s);
      }
      return inserted.first->second;
    };
    // The lightest weight so far of each labels and target of one state.
    std::unordered_map<ArcKey<Arc>, Weight, ArcKeyHash<Arc>> lightest;
    // The keys that the current state put in `lightest`.
    std::vector<ArcKey<Arc>> keys;
    int64 arcs = 0;
    output->SetStart(id(start));
    for (size_t next = 0; next < queue.size(); ++next) {
      if (static_cast<int64>(queue.size()) > max_states) {
        output->DeleteStates();
        return Expansion::kPastStates;
      }
      if (!work->Charge(1)) {
        output->DeleteStates();
        return Expansion::kSpent;
      }
      const StateId s = queue[next];
      const StateId to = ids[s];
      output->SetFinal(to, lazy.Final(s));
      // The keys of the state before, one unit each.
      if (!work->Charge(static_cast<int64>(keys.size()))) {
        output->DeleteStates();
        return Expansion::kSpent;
      }
      for (const ArcKey<Arc>& key : keys) lightest.erase(key);
      keys.clear();
      for (fst::ArcIterator<fst::Fst<Arc>> it(lazy, s); !it.Done(); it.Next()) {
        if (++arcs > max_arcs) {
          output->DeleteStates();
          return Expansion::kPastArcs;
        }
        if (!work->Charge(1)) {
          output->DeleteStates();
          return Expansion::kSpent;
        }
        Arc arc = it.Value();
        if (kMergesParallelArcs) {
          const ArcKey<Arc> key{arc.ilabel, arc.olabel, arc.nextstate};
          const auto found = lightest.emplace(key, arc.weight);
          if (found.second) {
            keys.push_back(key);
          } else {
            Weight& best = found.first->second;
            if (fst::Plus(best, arc.weight) == best) continue;
            best = arc.weight;
          }
        }
        arc.nextstate = id(arc.nextstate);
        output->AddArc(to, arc);
      }
    }
  }
  if (lazy.Properties(fst::kError, false)) {
    output->SetProperties(fst::kError, fst::kError);
  }
  return Expansion::kDone;
}

}  // namespace

template <class Arc>
AbstractGrmManager<Arc>::~AbstractGrmManager() {
  ClearFsts();
}

template <class Arc>
void AbstractGrmManager<Arc>::ClearFsts() {
  for (auto& entry : fsts_) delete entry.second;
  fsts_.clear();
}

template <class Arc>
fst::Fst<Arc>* AbstractGrmManager<Arc>::CopyFst(const std::string& name) const {
  const auto it = fsts_.find(name);
  if (it == fsts_.end() || it->second == nullptr) return nullptr;
  return it->second->Copy(/*safe=*/true);
}

template <class Arc>
bool AbstractGrmManager<Arc>::Rewrite(
    const std::string& rule, const fst::Fst<Arc>& input,
    fst::MutableFst<Arc>* output, const std::string& pdt_parens_rule,
    const std::string& mpdt_assignments_rule) const {
  // The budget of the piece being worked on, or one of this rewrite's own.
  zovoru::tts::TextWorkScope work;
  // A piece whose budget is spent has its record: nothing more is done.
  if (work.Spent()) {
    output->DeleteStates();
    return false;
  }
  const std::unique_ptr<fst::Fst<Arc>> rule_fst(CopyFst(rule));
  if (rule_fst == nullptr) {
    LOG(ERROR) << "Rule " << rule << " not found.";
    return false;
  }
  std::unique_ptr<fst::Fst<Arc>> parens_fst;
  if (!pdt_parens_rule.empty()) {
    parens_fst.reset(CopyFst(pdt_parens_rule));
    if (parens_fst == nullptr) {
      LOG(ERROR) << "PDT parentheses rule " << pdt_parens_rule << " not found.";
      return false;
    }
  }
  std::unique_ptr<fst::Fst<Arc>> assignments_fst;
  if (!mpdt_assignments_rule.empty()) {
    assignments_fst.reset(CopyFst(mpdt_assignments_rule));
    if (assignments_fst == nullptr) {
      LOG(ERROR) << "MPDT assignments rule " << mpdt_assignments_rule
                 << " not found.";
      return false;
    }
  }

  if (parens_fst == nullptr) {
    // Bounded by the work one text may make, and read as a rule of a
    // look-ahead type means it.
    auto* vector_output = dynamic_cast<fst::VectorFst<Arc>*>(output);
    fst::VectorFst<Arc> composed;
    std::string error;
    if (!zovoru::tts::ComposeTextWithRule(
            input, *rule_fst, zovoru::tts::ComposeFilterChoice::kAltSequence,
            /*text_relabeled=*/false,
            vector_output != nullptr ? vector_output : &composed, &error)) {
      output->DeleteStates();
      if (zovoru::tts::TextWorkSpent()) {
        zovoru::tts::ReportTextWorkSpent(
            "Rewrite with rule " + rule,
            zovoru::tts::TextWorkFstExcerpt(input));
      } else {
        LOG(ERROR) << "Rewrite with rule " << rule << " stopped: " << error
                   << ".";
      }
      return false;
    }
    if (vector_output == nullptr) *output = composed;
    // A rule used in place whose state failed its checks when the
    // composition reached it (recorded there).
    if (output->Properties(fst::kError, false)) {
      LOG(ERROR) << "Rule " << rule << " is damaged.";
      return false;
    }
    return true;
  }

  std::vector<std::pair<Label, Label>> parens;
  if (!MakeParensPairVector(fst::VectorFst<Arc>(*parens_fst), &parens)) {
    return false;
  }
  // The pushdown compositions are OpenFst's with the expanding filter and
  // without the parentheses, expanded under the bound.
  std::unique_ptr<fst::Fst<Arc>> lazy;
  if (assignments_fst == nullptr) {
    fst::PdtComposeFstOptions<Arc, false> options(input, *rule_fst, parens,
                                                  /*expand=*/true,
                                                  /*keep_parens=*/false);
    options.gc_limit = 0;
    lazy.reset(new fst::ComposeFst<Arc>(input, *rule_fst, options));
    return ExpandBounded(rule, input, *lazy, output);
  }
  std::vector<Label> assignments;
  if (!MakeAssignmentsVector(fst::VectorFst<Arc>(*assignments_fst), parens,
                             &assignments)) {
    return false;
  }
  // OpenFst's multi-stack composition ends the process on other stack ids.
  for (size_t i = 0; i < assignments.size(); ++i) {
    if (assignments[i] < kMinStackId || assignments[i] > kMaxStackId) {
      LOG(ERROR) << "MPdtCompose: left parenthesis " << parens[i].first
                 << " is assigned to stack " << assignments[i]
                 << "; the stacks are " << kMinStackId << " and " << kMaxStackId
                 << ".";
      return false;
    }
  }
  fst::MPdtComposeFstOptions<Arc, false> options(input, *rule_fst, parens,
                                                 assignments, /*expand=*/true,
                                                 /*keep_parens=*/false);
  options.gc_limit = 0;
  lazy.reset(new fst::ComposeFst<Arc>(input, *rule_fst, options));
  return ExpandBounded(rule, input, *lazy, output);
}

template <class Arc>
bool AbstractGrmManager<Arc>::ExpandBounded(
    const std::string& rule, const fst::Fst<Arc>& input,
    const fst::Fst<Arc>& lazy, fst::MutableFst<Arc>* output) const {
  zovoru::tts::TextWorkScope work;
  switch (ExpandWithin(lazy, max_pushdown_states_, max_pushdown_arcs_,
                       work.budget(), output)) {
    case Expansion::kDone:
      break;
    case Expansion::kSpent:
      zovoru::tts::ReportTextWorkSpent("Pushdown rewrite with rule " + rule,
                                       zovoru::tts::TextWorkFstExcerpt(input));
      return false;
    case Expansion::kPastStates:
      LOG(ERROR) << "Pushdown rewrite with rule " << rule
                 << " stopped: its expansion exceeds " << max_pushdown_states_
                 << " states.";
      return false;
    case Expansion::kPastArcs:
      LOG(ERROR) << "Pushdown rewrite with rule " << rule
                 << " stopped: its expansion exceeds " << max_pushdown_arcs_
                 << " arcs.";
      return false;
  }
  // As for plain rewrites: a rule used in place whose state failed its
  // checks when the expansion reached it.
  if (output->Properties(fst::kError, false)) {
    LOG(ERROR) << "Rule " << rule << " is damaged.";
    return false;
  }
  // Connecting visits the states and arcs kept (no more than were
  // charged).
  fst::Connect(output);
  return true;
}

template <class Arc>
bool MakeParensPairVector(
    const fst::VectorFst<Arc>& parens_fst,
    std::vector<std::pair<typename Arc::Label, typename Arc::Label>>* parens) {
  for (typename Arc::StateId s = 0; s < parens_fst.NumStates(); ++s) {
    for (fst::ArcIterator<fst::VectorFst<Arc>> it(parens_fst, s); !it.Done();
         it.Next()) {
      const Arc& arc = it.Value();
      // A 0 label cannot be a parenthesis.
      if (arc.ilabel == 0 || arc.olabel == 0) continue;
      if (arc.ilabel == arc.olabel) {
        LOG(ERROR) << "PdtCompose: left parenthesis " << arc.ilabel
                   << " is identical to right parenthesis " << arc.olabel;
        return false;
      }
      parens->emplace_back(arc.ilabel, arc.olabel);
    }
  }
  return true;
}

template <class Arc>
bool MakeAssignmentsVector(
    const fst::VectorFst<Arc>& assignments_fst,
    const std::vector<std::pair<typename Arc::Label, typename Arc::Label>>&
        parens,
    std::vector<typename Arc::Label>* assignments) {
  using Label = typename Arc::Label;
  std::map<Label, Label> stacks;
  for (typename Arc::StateId s = 0; s < assignments_fst.NumStates(); ++s) {
    for (fst::ArcIterator<fst::VectorFst<Arc>> it(assignments_fst, s);
         !it.Done(); it.Next()) {
      const Arc& arc = it.Value();
      if (arc.ilabel == 0 || arc.olabel == 0) continue;
      stacks[arc.ilabel] = arc.olabel;
    }
  }
  for (const auto& pair : parens) {
    const auto it = stacks.find(pair.first);
    if (it == stacks.end()) {
      LOG(ERROR) << "MPdtCompose: left parenthesis " << pair.first
                 << " has no stack assignment.";
      return false;
    }
    assignments->push_back(it->second);
  }
  return true;
}

template class AbstractGrmManager<fst::StdArc>;
template bool MakeParensPairVector<fst::StdArc>(
    const fst::VectorFst<fst::StdArc>&,
    std::vector<std::pair<fst::StdArc::Label, fst::StdArc::Label>>*);
template bool MakeAssignmentsVector<fst::StdArc>(
    const fst::VectorFst<fst::StdArc>&,
    const std::vector<std::pair<fst::StdArc::Label, fst::StdArc::Label>>&,
    std::vector<fst::StdArc::Label>*);

}  // namespace nlp_grm_language
