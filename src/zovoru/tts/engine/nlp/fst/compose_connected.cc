#include "zovoru/tts/engine/nlp/fst/compose_connected.h"

#include <fst/compose.h>
#include <fst/lookahead-filter.h>
#include <fst/properties.h>
#include <fst/state-table.h>
#include <fst/symbol-table.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

namespace zovoru {
namespace tts {

namespace {

using Arc = fst::StdArc;
using StateId = Arc::StateId;
using Weight = Arc::Weight;

// Makes `fst` a new empty vector FST. By a copy of one made here: the
// library's move assignment, which may not throw, makes an FST for what it
// moved from, and ends the process when there is no memory for it.
void MakeEmpty(fst::VectorFst<Arc>* fst) {
  const fst::VectorFst<Arc> empty;
  *fst = empty;
}

// Every state of a composition, numbered as the composition numbers them.
// Deques grow without copying what they hold.
struct ExpandedStates {
  StateId start = fst::kNoStateId;
  std::deque<Weight> finals;
  // The arcs of state s are arcs[first_arcs[s]] to arcs[first_arcs[s + 1]].
  std::deque<uint32_t> first_arcs;
  std::deque<Arc> arcs;
  // As a copy of the composition into a vector FST has them.
  uint64 properties = 0;
  std::unique_ptr<fst::SymbolTable> input_symbols;
  std::unique_ptr<fst::SymbolTable> output_symbols;
};

// Which states reach a final state, found backwards from the final states.
std::vector<bool> Coaccessible(const ExpandedStates& states) {
  const size_t n = states.finals.size();
  // The arcs into each state, by their source: into[t] to into[t + 1].
  std::vector<uint32_t> into(n + 1, 0);
  for (const Arc& arc : states.arcs) ++into[arc.nextstate + 1];
  for (size_t t = 0; t < n; ++t) into[t + 1] += into[t];
  std::vector<StateId> sources(states.arcs.size());
  {
    std::vector<uint32_t> next(into.begin(), into.end() - 1);
    for (size_t s = 0; s < n; ++s) {
      for (uint32_t a = states.first_arcs[s]; a < states.first_arcs[s + 1];
           ++a) {
        sources[next[states.arcs[a].nextstate]++] = static_cast<StateId>(s);
      }
    }
  }
  std::vector<bool> coaccessible(n, false);
  std::vector<StateId> queue;
  for (size_t s = 0; s < n; ++s) {
    if (states.finals[s] != Weight::Zero()) {
      coaccessible[s] = true;
      queue.push_back(static_cast<StateId>(s));
    }
  }
  while (!queue.empty()) {
    const StateId t = queue.back();
    queue.pop_back();
    for (uint32_t i = into[t]; i < into[t + 1]; ++i) {
      if (!coaccessible[sources[i]]) {
        coaccessible[sources[i]] = true;
        queue.push_back(sources[i]);
      }
    }
  }
  return coaccessible;
}

// The composition's table of states (pairs of states of the two FSTs with
// the filter's state), numbered in the order found, as OpenFst's default
// table numbers them. The tuples are kept in a deque (no copy as it grows)
// and found through an open-addressed array of their numbers, so that a
// state costs its tuple and a few bytes of index rather than a hash node
// of its own as well.
template <class FilterState>
class FlatComposeStateTable {
 public:
  using StateTuple = fst::DefaultComposeStateTuple<StateId, FilterState>;

  FlatComposeStateTable(const fst::Fst<Arc>& /*first*/,
                        const fst::Fst<Arc>& /*second*/)
      : slots_(size_t{1} << kInitialBits, fst::kNoStateId) {}
  FlatComposeStateTable(const FlatComposeStateTable&) = default;
  FlatComposeStateTable& operator=(const FlatComposeStateTable&) = delete;

  // The number of the tuple, a new one if it is not in the table yet.
  StateId FindState(const StateTuple& tuple) {
    // At most three quarters of the slots are taken.
    if (4 * (tuples_.size() + 1) > 3 * slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Slot(tuple);; i = (i + 1) & mask) {
      const StateId id = slots_[i];
      if (id == fst::kNoStateId) {
        const StateId added = static_cast<StateId>(tuples_.size());
        tuples_.push_back(tuple);
        slots_[i] = added;
        return added;
      }
      if (tuples_[id] == tuple) return id;
    }
  }

  const StateTuple& Tuple(StateId s) const { return tuples_[s]; }
  bool Error() const { return false; }

 private:
  static constexpr int kInitialBits = 6;

  // Fibonacci hashing: the top bits of the tuple's hash times the golden
  // ratio spread the tuples' (nearly sequential) hashes over the slots.
  size_t Slot(const StateTuple& tuple) const {
    return static_cast<size_t>(
        (static_cast<uint64_t>(tuple.Hash()) * 0x9E3779B97F4A7C15ull) >>
        (64 - bits_));
  }

  void Grow() {
    ++bits_;
    slots_.assign(size_t{1} << bits_, fst::kNoStateId);
    const size_t mask = slots_.size() - 1;
    for (size_t id = 0; id < tuples_.size(); ++id) {
      size_t i = Slot(tuples_[id]);
      while (slots_[i] != fst::kNoStateId) i = (i + 1) & mask;
      slots_[i] = static_cast<StateId>(id);
    }
  }

  std::deque<StateTuple> tuples_;
  std::vector<StateId> slots_;
  int bits_ = kInitialBits;
};

// What expanding a composition came to.
enum class Expansion {
  kDone,      // every state expanded
  kNoStart,   // no start state
  kTooLarge,  // stopped past its bound of states or arcs
  kSpent,     // stopped when it spent the budget of the text's work
};

// Expands every state of the composition with the matcher and filter that
// OpenFst's Compose would choose, as long as at most `max_states` states
// and `max_arcs` arcs have been expanded, each state and arc charged to
// `work`.
template <class Matcher, class Filter>
Expansion ExpandComposition(const fst::Fst<Arc>& first,
                            const fst::Fst<Arc>& second, int64_t max_states,
                            int64_t max_arcs, TextWorkBudget* work,
                            ExpandedStates* states) {
  // As OpenFst's Compose makes it: only the last state cached.
  fst::ComposeFstOptions<Arc, Matcher, Filter,
                         FlatComposeStateTable<typename Filter::FilterState>>
      options;
  options.gc_limit = 0;
  const fst::ComposeFst<Arc> composed(first, second, options);
  states->start = composed.Start();
  if (states->start == fst::kNoStateId) return Expansion::kNoStart;
  // The states in the order in which the copy into a vector FST visits
  // (and so numbers) them.
  for (fst::StateIterator<fst::Fst<Arc>> siter(composed); !siter.Done();
       siter.Next()) {
    const StateId s = siter.Value();
    DCHECK_EQ(static_cast<size_t>(s), states->finals.size());
    if (static_cast<int64_t>(states->finals.size()) >= max_states) {
      return Expansion::kTooLarge;
    }
    if (!work->Charge(1)) return Expansion::kSpent;
    states->finals.push_back(composed.Final(s));
    states->first_arcs.push_back(static_cast<uint32_t>(states->arcs.size()));
    for (fst::ArcIterator<fst::Fst<Arc>> aiter(composed, s); !aiter.Done();
         aiter.Next()) {
      if (static_cast<int64_t>(states->arcs.size()) >= max_arcs) {
        return Expansion::kTooLarge;
      }
      if (!work->Charge(1)) return Expansion::kSpent;
      states->arcs.push_back(aiter.Value());
    }
  }
  states->first_arcs.push_back(static_cast<uint32_t>(states->arcs.size()));
  states->properties = composed.Properties(fst::kCopyProperties, false) |
                       fst::kExpanded | fst::kMutable;
  if (composed.InputSymbols() != nullptr) {
    states->input_symbols.reset(composed.InputSymbols()->Copy());
  }
  if (composed.OutputSymbols() != nullptr) {
    states->output_symbols.reset(composed.OutputSymbols()->Copy());
  }
  return Expansion::kDone;
}

// The composition's states under the bounds, with the matchers and filter
// that `filter` names (for kAuto: by the look-ahead the two FSTs offer, as
// OpenFst's ComposeFst chooses them).
Expansion Expand(const fst::Fst<Arc>& first, const fst::Fst<Arc>& second,
                 ComposeFilterChoice filter, int64_t max_states,
                 int64_t max_arcs, TextWorkBudget* work,
                 ExpandedStates* states) {
  using Plain = fst::Matcher<fst::Fst<Arc>>;
  if (filter == ComposeFilterChoice::kAltSequence) {
    return ExpandComposition<Plain, fst::AltSequenceComposeFilter<Plain>>(
        first, second, max_states, max_arcs, work, states);
  }
  switch (fst::LookAheadMatchType(first, second)) {
    case fst::MATCH_OUTPUT: {
      using LookAhead = fst::DefaultLookAhead<Arc, fst::MATCH_OUTPUT>;
      return ExpandComposition<typename LookAhead::FstMatcher,
                               typename LookAhead::ComposeFilter>(
          first, second, max_states, max_arcs, work, states);
    }
    case fst::MATCH_INPUT: {
      using LookAhead = fst::DefaultLookAhead<Arc, fst::MATCH_INPUT>;
      return ExpandComposition<typename LookAhead::FstMatcher,
                               typename LookAhead::ComposeFilter>(
          first, second, max_states, max_arcs, work, states);
    }
    default:
      return ExpandComposition<Plain, fst::SequenceComposeFilter<Plain>>(
          first, second, max_states, max_arcs, work, states);
  }
}

// The connected states of an expanded composition into `output`.
void Connected(const ExpandedStates& states, fst::VectorFst<Arc>* output) {
  // Every state of the composition is reached from its start; those that
  // reach no final state go, with the arcs into them.
  const std::vector<bool> kept = Coaccessible(states);
  const size_t n = states.finals.size();
  std::vector<StateId> new_ids(n, fst::kNoStateId);
  StateId count = 0;
  for (size_t s = 0; s < n; ++s) {
    if (kept[s]) new_ids[s] = count++;
  }
  // A new vector FST, as a copy makes (no error property kept from before).
  MakeEmpty(output);
  output->SetInputSymbols(states.input_symbols.get());
  output->SetOutputSymbols(states.output_symbols.get());
  output->ReserveStates(count);
  for (StateId s = 0; s < count; ++s) output->AddState();
  for (size_t s = 0; s < n; ++s) {
    if (!kept[s]) continue;
    const StateId id = new_ids[s];
    output->SetFinal(id, states.finals[s]);
    const uint32_t begin = states.first_arcs[s];
    const uint32_t end = states.first_arcs[s + 1];
    size_t arcs = 0;
    for (uint32_t a = begin; a < end; ++a) {
      arcs += kept[states.arcs[a].nextstate];
    }
    output->ReserveArcs(id, arcs);
    for (uint32_t a = begin; a < end; ++a) {
      const Arc& arc = states.arcs[a];
      if (kept[arc.nextstate]) {
        output->AddArc(id, Arc(arc.ilabel, arc.olabel, arc.weight,
                               new_ids[arc.nextstate]));
      }
    }
  }
  output->SetStart(new_ids[states.start]);
  // What the copy's properties become when Connect deletes the states that
  // lead nowhere and marks the rest accessible and coaccessible.
  const uint64 connected = fst::kAccessible | fst::kCoAccessible;
  output->SetProperties(
      (fst::DeleteStatesProperties(states.properties) & ~connected) |
          connected | (states.properties & fst::kError),
      fst::kFstProperties);
}

// The composition without a start state, as OpenFst's Compose makes it.
void ComposeEmpty(const fst::Fst<Arc>& first, const fst::Fst<Arc>& second,
                  ComposeFilterChoice filter, fst::VectorFst<Arc>* output) {
  if (filter == ComposeFilterChoice::kAltSequence) {
    fst::Compose(
        first, second, output,
        fst::ComposeOptions(/*connect=*/true, fst::ALT_SEQUENCE_FILTER));
  } else {
    fst::Compose(first, second, output);
  }
}

std::string SpentError() {
  return "its composition with this text spent the budget of the text's "
         "work";
}

}  // namespace

bool ComposeTextWithRule(const fst::Fst<Arc>& text, const fst::Fst<Arc>& rule,
                         ComposeFilterChoice filter, bool text_relabeled,
                         fst::VectorFst<Arc>* output, std::string* error,
                         int64_t max_states, int64_t max_arcs) {
  namespace grm_utils = nlp_fst::grm_utils;
  TextWorkScope work;
  const grm_utils::LookAheadSide side = grm_utils::GetLookAheadSide(rule);
  // An input-side rule matches the text's output labels in its numbering.
  std::unique_ptr<fst::VectorFst<Arc>> relabeled;
  const fst::Fst<Arc>* first = &text;
  if (side == grm_utils::LookAheadSide::kInput && !text_relabeled) {
    relabeled.reset(new fst::VectorFst<Arc>(text));
    grm_utils::RelabelForLookAhead(rule, relabeled.get());
    first = relabeled.get();
  }
  {
    // The composition's own tables go before the connected states are
    // built.
    ExpandedStates states;
    switch (Expand(*first, rule, filter, max_states, max_arcs, work.budget(),
                   &states)) {
      case Expansion::kDone:
        // Connecting visits every state and arc again (backwards, then
        // to copy those kept).
        if (!work.Charge(static_cast<int64_t>(states.finals.size() +
                                              states.arcs.size()))) {
          MakeEmpty(output);
          *error = SpentError();
          return false;
        }
        Connected(states, output);
        break;
      case Expansion::kNoStart:
        ComposeEmpty(*first, rule, filter, output);
        return true;
      case Expansion::kTooLarge:
        MakeEmpty(output);
        *error =
            "its composition with this text passes the bound of one "
            "text's work (" +
            std::to_string(max_states) + " states, " +
            std::to_string(max_arcs) + " arcs)";
        return false;
      case Expansion::kSpent:
        MakeEmpty(output);
        *error = SpentError();
        return false;
    }
  }
  if (side == grm_utils::LookAheadSide::kOutput &&
      !grm_utils::RestoreLookAheadLabels(rule, output, error)) {
    MakeEmpty(output);
    return false;
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
