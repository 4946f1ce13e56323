#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"

#include <set>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace tts {
namespace {

typedef fst::StdArc Arc;
typedef Arc::StateId StateId;
typedef google::protobuf::RepeatedPtrField<ConsonantCluster> ClusterList;

const float kDelta = 1.0f / 1024.0f;

class GrammarBuilder {
 public:
  GrammarBuilder(const Phonology& phonology, const fst::SymbolTable& symbols,
                 fst::StdVectorFst* fst)
      : phonology_(phonology), symbols_(symbols), fst_(fst) {}

  void AddArc(StateId from, const std::string& phoneme, StateId to) {
    const int64 label = symbols_.Find(phoneme);
    if (label == fst::kNoSymbol) return;
    fst_->AddArc(from, Arc(label, label, Arc::Weight::One(), to));
  }

  void AddEpsilon(StateId from, StateId to) {
    fst_->AddArc(from, Arc(0, 0, Arc::Weight::One(), to));
  }

  void AddClusterPaths(const ClusterList& clusters, StateId from, StateId to) {
    for (const ConsonantCluster& cluster : clusters) {
      const int n = cluster.group_size();
      if (n == 0) continue;
      StateId current = from;
      for (int k = 0; k < n; ++k) {
        const StateId next = k + 1 == n ? to : fst_->AddState();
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
    const StateId state = fst_->AddState();
    AddArc(from, vowel, state);
    std::vector<Arc> copies;
    for (fst::ArcIterator<fst::StdVectorFst> it(*fst_, target); !it.Done();
         it.Next()) {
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
};

}  // namespace

bool BuildPhonotacticGrammar(const Phonology& phonology,
                             const fst::SymbolTable& symbols,
                             fst::StdVectorFst* grammar) {
  fst::StdVectorFst fst;
  fst.SetInputSymbols(&symbols);
  fst.SetOutputSymbols(&symbols);
  GrammarBuilder builder(phonology, symbols, &fst);
  const PhonologyDefinitions& defs = phonology.definitions();
  const std::set<std::string> vowels = GetVowelPhonemes(phonology);

  const StateId word_start = fst.AddState();
  const StateId onset_start = fst.AddState();
  const StateId onset_end = fst.AddState();
  const StateId nucleus = fst.AddState();
  const StateId open_end = fst.AddState();
  const StateId coda_start = fst.AddState();
  const StateId coda_end = fst.AddState();
  const StateId final_state = fst.AddState();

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
    const StateId pre_word_start = fst.AddState();
    const StateId pre_onset_start = fst.AddState();
    const StateId pre_onset_end = fst.AddState();
    const StateId pre_nucleus = fst.AddState();
    const StateId pre_open_end = fst.AddState();
    const StateId pre_coda_start = fst.AddState();
    const StateId pre_coda_end = fst.AddState();
    const StateId pre_boundary = fst.AddState();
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

  // Epsilon is an ordinary label for determinization; the epsilons go after
  // minimization.
  fst::StdVectorFst result;
  fst::DeterminizeOptions<Arc> options(kDelta, Arc::Weight::Zero(),
                                       fst::kNoStateId, 0,
                                       fst::DETERMINIZE_FUNCTIONAL);
  fst::Determinize(fst, &result, options);
  fst::Minimize(&result, static_cast<fst::StdVectorFst*>(nullptr), kDelta);
  fst::RmEpsilon(&result, true, Arc::Weight::Zero(), fst::kNoStateId, kDelta);
  fst::ArcSort(&result, fst::ILabelCompare<Arc>());
  result.SetInputSymbols(&symbols);
  result.SetOutputSymbols(&symbols);
  *grammar = result;
  return true;
}

}  // namespace tts
}  // namespace zovoru
