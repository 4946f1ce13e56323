// A joint-sequence n-gram model over the units of aligned words, smoothed
// with interpolated Kneser-Ney (three discounts per order, estimated from
// the counts of counts), and its compilation into the grapheme-to-phoneme
// transducer.
//
// The model is turned into backoff form: every n-gram seen in training
// keeps its interpolated probability, and every history its backoff weight
// (the interpolation weight of the lower order). As a weighted automaton,
// each history is a state, each n-gram an arc to the state of its longest
// suffix that is a history, each backoff an epsilon arc to the shorter
// history, and the end-of-word probability the final weight. Arcs are then
// spelt out as grapheme:phoneme arcs (a unit of two graphemes or two
// phonemes becomes a chain of two arcs), which gives the transducer from
// graphemes to phonemes that the engine's grapheme-to-phoneme reader loads.
#ifndef VOICEDATA_G2P_JOINT_NGRAM_H_
#define VOICEDATA_G2P_JOINT_NGRAM_H_

#include <fst/fstlib.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "voicedata/g2p/aligner.h"

namespace voicedata {

class JointNgramModel {
 public:
  explicit JointNgramModel(int order);

  // Trains on sentences of unit ids in 0 .. num_units - 1 (without
  // boundary symbols).
  void Train(const std::vector<std::vector<int>>& sentences, int num_units);

  // Count cut-off: n-grams of `from_order` units or more whose count (raw
  // at the highest order, continuation count below) is under `min_count`
  // are dropped, unless a longer kept n-gram needs them as its history;
  // histories left without n-grams are dropped with them. The backoff
  // weights are then recomputed so that every history's distribution sums
  // to one again, except where that would need a weight above one (kept at
  // one: the sum stays a little under one). Keeps the transducer small at
  // little cost in accuracy.
  void Prune(int min_count, int from_order);

  // The probability of unit (or end of word, `end_symbol()`) after a
  // history of units, with backoff; for tests and for checking that the
  // model sums to one.
  double Probability(const std::vector<int>& history, int unit) const;

  // The weighted automaton over unit labels (unit id + 1; 0 is epsilon).
  void BuildAcceptor(fst::StdVectorFst* out) const;

  // The number of states of BuildAcceptor's automaton whose histories
  // have at most `length` units: its first states.
  int ShortHistoryStates(int length) const;

  int order() const { return order_; }
  int begin_symbol() const { return num_units_; }
  int end_symbol() const { return num_units_ + 1; }
  size_t num_ngrams() const;

 private:
  struct HistoryStats {
    double total = 0;
    double n1 = 0, n2 = 0, n3 = 0;
    double gamma = 0;  // interpolation (backoff) weight
  };
  std::string Key(const std::vector<int>& ids, size_t begin, size_t end) const;
  double Discount(int k, double count) const;
  double LowerProbability(const std::string& key) const;

  int order_;
  int num_units_ = 0;
  // counts_[k]: n-grams of k units; raw counts at the highest order and for
  // n-grams that start at the word's beginning, continuation counts else.
  std::vector<std::unordered_map<std::string, double>> counts_;
  std::vector<std::unordered_map<std::string, double>> probs_;
  std::vector<std::unordered_map<std::string, HistoryStats>> histories_;
  std::vector<double> d1_, d2_, d3_;
};

// Spells out the unit automaton of `model` as a transducer from graphemes
// to phonemes with input and output symbol tables; `units` are indexed by
// unit id. For each lower-case ASCII letter the transducer also reads its
// capital. The accented letters "é", "è", "ê", "ç" and "ñ" (in lower case)
// are read as the units of their bare letters that give their sounds in
// English ("e" read "ey", "eh", "c" read "s", "n" read "n" with a "y"
// after it), after histories of at most one unit (the others back off to
// them); an "i" before an "è" or "ê" there is read "y", at no cost, so
// that "ière" is one syllable.
bool BuildG2pTransducer(const JointNgramModel& model,
                        const std::vector<JointUnit>& units,
                        fst::StdVectorFst* out, std::string* error);

}  // namespace voicedata

#endif  // VOICEDATA_G2P_JOINT_NGRAM_H_
