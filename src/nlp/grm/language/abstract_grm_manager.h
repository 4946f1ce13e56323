// The base of the grammar managers: a map from rule name to FST, and
// rewriting through a named rule, optionally as a pushdown (PDT) or
// multi-stack pushdown (MPDT) rule.
//
// A pushdown rule comes with a second FST, its parentheses rule: each arc
// with a non-zero input label i and output label o declares the pair (i, o)
// of an opening and a closing parenthesis label, which must balance along a
// path. A multi-stack rule adds a third FST, its assignments rule: an arc
// with input label i and output label s puts the pair whose opening label is
// i on stack s (1 or 2). Data that breaks these rules fails the rewrite with
// an ERROR record; nothing in here ends the process.
#ifndef NLP_GRM_LANGUAGE_ABSTRACT_GRM_MANAGER_H_
#define NLP_GRM_LANGUAGE_ABSTRACT_GRM_MANAGER_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/tts/engine/nlp/fst/compose_connected.h"
// OpenFst after the engine's logging.
#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>
#include <fst/vector-fst.h>

namespace nlp_grm_language {

template <class Arc>
class AbstractGrmManager {
 public:
  using Label = typename Arc::Label;
  // Rule name to FST, ordered by byte-wise comparison of the names. The
  // manager owns the FSTs; a null value counts as absent.
  using FstMap = std::map<std::string, const fst::Fst<Arc>*>;

  AbstractGrmManager() = default;
  AbstractGrmManager(const AbstractGrmManager&) = delete;
  AbstractGrmManager& operator=(const AbstractGrmManager&) = delete;
  // Deletes every FST in the map.
  virtual ~AbstractGrmManager();

  virtual void ExportFar(const std::string& filename) const = 0;

  // Composes `input` with the rule into `output`. With a PDT parentheses rule
  // name the composition is the pushdown one (expanded, parentheses removed,
  // connected); with an MPDT assignments rule name as well, the multi-stack
  // one. Empty names mean no such rule; an MPDT rule named without a PDT rule
  // must exist but is not used. True when the rules were found and their
  // data is sound, also when `output` ends up empty (the rule rejected the
  // input); false with an ERROR record otherwise.
  //
  // A plain rewrite composes as ComposeTextWithRule does: a rule of a
  // compact look-ahead type is read as the rule it was made from, and a
  // composition that passes the bound of one text's work fails with an
  // ERROR record naming the rule and the bound, and an empty `output`.
  //
  // A pushdown rule can describe an unbounded expansion (an opening
  // parenthesis on a loop that nothing closes), or one whose states each
  // hold many arcs (parallel copies of one arc), so a pushdown rewrite stops
  // after max_pushdown_states() states of the expanded composition, or once
  // it has read more than max_pushdown_arcs() of their arcs, and then fails
  // with an ERROR record that names the rule and the bound, and an empty
  // `output`. Every rewrite charges the budget of the text's work current on
  // its thread (text_work_budget.h) with the states and arcs it expands; one
  // that spends it fails with the budget's one record and an empty
  // `output`. Of the parallel arcs of an expanded state (same labels, same
  // target), one after another at least as light is left out: best paths
  // are as they were.
  bool Rewrite(const std::string& rule, const fst::Fst<Arc>& input,
               fst::MutableFst<Arc>* output, const std::string& pdt_parens_rule,
               const std::string& mpdt_assignments_rule) const;

  // The default bounds of one pushdown rewrite: its expanded states, and
  // the arcs of theirs that it reads, the same bound of one text's arcs
  // that the plain rewrites' composition keeps.
  static constexpr int64 kDefaultMaxPushdownStates = int64{1} << 16;
  static constexpr int64 kDefaultMaxPushdownArcs = zovoru::tts::kTextWorkArcs;

  int64 max_pushdown_states() const { return max_pushdown_states_; }
  int64 max_pushdown_arcs() const { return max_pushdown_arcs_; }
  // Not to be changed while rewrites run.
  void set_max_pushdown_states(int64 states) { max_pushdown_states_ = states; }
  void set_max_pushdown_arcs(int64 arcs) { max_pushdown_arcs_ = arcs; }

 protected:
  // A thread-safe copy of the named FST, owned by the caller; null when
  // the name is absent.
  fst::Fst<Arc>* CopyFst(const std::string& name) const;

  // Deletes every FST and empties the map.
  void ClearFsts();

  // Expands a pushdown composition of `input` with `rule` into `output`
  // under the bound and the budget of the text's work (each state taken and
  // arc read charged), then connects it. False after an ERROR record past
  // the bound, once the budget is spent (its one record), or when the
  // composition is in error (a damaged rule used in place).
  bool ExpandBounded(const std::string& rule, const fst::Fst<Arc>& input,
                     const fst::Fst<Arc>& lazy,
                     fst::MutableFst<Arc>* output) const;

  FstMap fsts_;

 private:
  int64 max_pushdown_states_ = kDefaultMaxPushdownStates;
  int64 max_pushdown_arcs_ = kDefaultMaxPushdownArcs;
};

// Appends the parenthesis pairs that `parens_fst` declares, in state and arc
// order; arcs with a 0 label on either side are skipped. An arc whose two
// labels are equal fails with an ERROR record ("PdtCompose: left parenthesis
// L is identical to right parenthesis R"); the pairs found before it stay.
template <class Arc>
bool MakeParensPairVector(
    const fst::VectorFst<Arc>& parens_fst,
    std::vector<std::pair<typename Arc::Label, typename Arc::Label>>* parens);

// Appends one stack id per pair of `parens`: the output label of the last
// arc of `assignments_fst` whose input label is the pair's left label (arcs
// with a 0 label on either side are skipped). A pair without such an arc
// fails with an ERROR record ("MPdtCompose: left parenthesis L has no stack
// assignment."); the ids found before it stay.
template <class Arc>
bool MakeAssignmentsVector(
    const fst::VectorFst<Arc>& assignments_fst,
    const std::vector<std::pair<typename Arc::Label, typename Arc::Label>>&
        parens,
    std::vector<typename Arc::Label>* assignments);

extern template class AbstractGrmManager<fst::StdArc>;
extern template bool MakeParensPairVector<fst::StdArc>(
    const fst::VectorFst<fst::StdArc>&,
    std::vector<std::pair<fst::StdArc::Label, fst::StdArc::Label>>*);
extern template bool MakeAssignmentsVector<fst::StdArc>(
    const fst::VectorFst<fst::StdArc>&,
    const std::vector<std::pair<fst::StdArc::Label, fst::StdArc::Label>>&,
    std::vector<fst::StdArc::Label>*);

}  // namespace nlp_grm_language

#endif  // NLP_GRM_LANGUAGE_ABSTRACT_GRM_MANAGER_H_
