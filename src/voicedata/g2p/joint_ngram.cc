#include "voicedata/g2p/joint_ngram.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>

namespace voicedata {
namespace {

// Keys pack unit ids as two bytes each; short keys stay inside the
// string's own storage.
int KeyLength(const std::string& key) {
  return static_cast<int>(key.size()) / 2;
}

int KeyAt(const std::string& key, int i) {
  return static_cast<unsigned char>(key[2 * i]) |
         (static_cast<unsigned char>(key[2 * i + 1]) << 8);
}

std::string SubKey(const std::string& key, int begin, int end) {
  return key.substr(2 * begin, 2 * (end - begin));
}

}  // namespace

JointNgramModel::JointNgramModel(int order) : order_(std::max(1, order)) {}

std::string JointNgramModel::Key(const std::vector<int>& ids, size_t begin,
                                 size_t end) const {
  std::string key;
  key.reserve(2 * (end - begin));
  for (size_t i = begin; i < end; ++i) {
    key.push_back(static_cast<char>(ids[i] & 0xff));
    key.push_back(static_cast<char>((ids[i] >> 8) & 0xff));
  }
  return key;
}

size_t JointNgramModel::num_ngrams() const {
  size_t total = 0;
  for (const auto& level : probs_) total += level.size();
  return total;
}

double JointNgramModel::Discount(int k, double count) const {
  if (count <= 0) return 0;
  if (count < 1.5) return d1_[k];
  if (count < 2.5) return d2_[k];
  return d3_[k];
}

void JointNgramModel::Train(const std::vector<std::vector<int>>& sentences,
                            int num_units) {
  num_units_ = num_units;
  counts_.assign(order_ + 1, {});
  probs_.assign(order_ + 1, {});
  histories_.assign(order_ + 1, {});
  d1_.assign(order_ + 1, 0.5);
  d2_.assign(order_ + 1, 1.0);
  d3_.assign(order_ + 1, 1.5);
  // Raw counts of the longest n-grams each position has.
  for (const std::vector<int>& sentence : sentences) {
    std::vector<int> seq;
    seq.push_back(begin_symbol());
    seq.insert(seq.end(), sentence.begin(), sentence.end());
    seq.push_back(end_symbol());
    for (size_t i = 1; i < seq.size(); ++i) {
      const size_t k = std::min<size_t>(order_, i + 1);
      counts_[k][Key(seq, i + 1 - k, i + 1)] += 1;
    }
  }
  // Continuation counts: the number of distinct units seen before an
  // n-gram. N-grams at the word's beginning keep their raw counts.
  for (int k = order_; k >= 2; --k) {
    for (const auto& item : counts_[k]) {
      const std::string suffix = SubKey(item.first, 1, k);
      counts_[k - 1][suffix] += 1;
    }
  }
  // Discounts from the counts of counts.
  for (int k = 1; k <= order_; ++k) {
    double n[5] = {0, 0, 0, 0, 0};
    for (const auto& item : counts_[k]) {
      const double c = item.second;
      if (c >= 0.5 && c < 4.5) n[static_cast<int>(c + 0.5)] += 1;
    }
    if (n[1] > 0 && n[2] > 0) {
      const double y = n[1] / (n[1] + 2 * n[2]);
      const double d1 = 1 - 2 * y * n[2] / n[1];
      const double d2 = n[3] > 0 ? 2 - 3 * y * n[3] / n[2] : d2_[k];
      const double d3 = n[4] > 0 && n[3] > 0 ? 3 - 4 * y * n[4] / n[3] : d3_[k];
      if (d1 > 0 && d1 < 1) d1_[k] = d1;
      if (d2 > 0 && d2 < 2) d2_[k] = d2;
      if (d3 > 0 && d3 < 3) d3_[k] = d3;
    }
  }
  // History totals and interpolation weights.
  for (int k = 1; k <= order_; ++k) {
    for (const auto& item : counts_[k]) {
      HistoryStats& stats = histories_[k - 1][SubKey(item.first, 0, k - 1)];
      stats.total += item.second;
      if (item.second < 1.5) {
        stats.n1 += 1;
      } else if (item.second < 2.5) {
        stats.n2 += 1;
      } else {
        stats.n3 += 1;
      }
    }
    for (auto& item : histories_[k - 1]) {
      HistoryStats& stats = item.second;
      stats.gamma =
          stats.total > 0
              ? (d1_[k] * stats.n1 + d2_[k] * stats.n2 + d3_[k] * stats.n3) /
                    stats.total
              : 1.0;
    }
  }
  // Interpolated probabilities, lowest order first.
  const double uniform = 1.0 / (num_units_ + 1);
  for (int k = 1; k <= order_; ++k) {
    for (const auto& item : counts_[k]) {
      const std::string history = SubKey(item.first, 0, k - 1);
      const HistoryStats& stats = histories_[k - 1].at(history);
      const double lower =
          k == 1 ? uniform : LowerProbability(SubKey(item.first, 1, k));
      probs_[k][item.first] =
          std::max(item.second - Discount(k, item.second), 0.0) / stats.total +
          stats.gamma * lower;
    }
  }
}

void JointNgramModel::Prune(int min_count, int from_order) {
  if (probs_.empty() || min_count <= 1) return;
  from_order = std::max(from_order, 2);
  // Highest order first: an n-gram stays when it is frequent enough or is
  // the history of a longer n-gram that stays.
  for (int k = order_; k >= from_order; --k) {
    for (auto it = probs_[k].begin(); it != probs_[k].end();) {
      const bool frequent = counts_[k].at(it->first) >= min_count;
      const bool needed = k < order_ && histories_[k].count(it->first) > 0;
      it = frequent || needed ? std::next(it) : probs_[k].erase(it);
    }
    // Histories of this order's n-grams that have none left.
    std::unordered_map<std::string, HistoryStats> kept;
    for (const auto& item : probs_[k]) {
      const std::string history = SubKey(item.first, 0, k - 1);
      kept.emplace(history, histories_[k - 1].at(history));
    }
    histories_[k - 1].swap(kept);
  }
  // Backoff weights that make each history's distribution sum to one,
  // shortest histories first (the lower orders they back off to are final
  // by then).
  for (int k = from_order; k <= order_; ++k) {
    std::unordered_map<std::string, std::pair<double, double>> sums;
    for (const auto& item : probs_[k]) {
      auto& sum = sums[SubKey(item.first, 0, k - 1)];
      sum.first += item.second;
      sum.second += LowerProbability(SubKey(item.first, 1, k));
    }
    for (auto& item : histories_[k - 1]) {
      const auto& sum = sums[item.first];
      const double left = 1 - sum.first, lower_left = 1 - sum.second;
      // At most one: a backoff arc never has a negative cost (the engine
      // refuses such arcs without a grapheme). Where renormalizing would
      // ask for more, the history keeps a little less than all its mass.
      item.second.gamma = left > 1e-9 && lower_left > 1e-9
                              ? std::min(1.0, left / lower_left)
                              : 1e-9;
    }
  }
}

double JointNgramModel::LowerProbability(const std::string& key) const {
  // The probability of the key's last unit after the rest, with backoff.
  const int k = KeyLength(key);
  if (k == 0 || k >= static_cast<int>(probs_.size())) return 0;
  auto it = probs_[k].find(key);
  if (it != probs_[k].end()) return it->second;
  if (k == 1) return 1.0 / (num_units_ + 1);
  double weight = 1.0;
  auto h = histories_[k - 1].find(SubKey(key, 0, k - 1));
  if (h != histories_[k - 1].end()) weight = h->second.gamma;
  return weight * LowerProbability(SubKey(key, 1, k));
}

double JointNgramModel::Probability(const std::vector<int>& history,
                                    int unit) const {
  std::vector<int> ids;
  const size_t keep = std::min<size_t>(history.size(), order_ - 1);
  ids.insert(ids.end(), history.end() - keep, history.end());
  ids.push_back(unit);
  return LowerProbability(Key(ids, 0, ids.size()));
}

void JointNgramModel::BuildAcceptor(fst::StdVectorFst* out) const {
  out->DeleteStates();
  if (histories_.empty()) return;  // not trained
  // One state per history (histories_[k] holds those of length k).
  std::map<std::string, int> state;
  for (int k = 0; k < order_; ++k) {
    for (const auto& item : histories_[k]) {
      state.emplace(item.first, out->AddState());
    }
  }
  auto longest_state = [&](const std::string& key) {
    int k = std::min(KeyLength(key), order_ - 1);
    const int n = KeyLength(key);
    for (; k >= 0; --k) {
      auto it = state.find(SubKey(key, n - k, n));
      if (it != state.end()) return it->second;
    }
    return -1;
  };
  const std::string begin = Key({begin_symbol()}, 0, 1);
  auto start = state.find(begin);
  if (start == state.end()) return;
  out->SetStart(start->second);
  for (int k = 1; k <= order_; ++k) {
    for (const auto& item : probs_[k]) {
      const int unit = KeyAt(item.first, k - 1);
      auto from = state.find(SubKey(item.first, 0, k - 1));
      if (from == state.end() || item.second <= 0) continue;
      const float weight = static_cast<float>(-std::log(item.second));
      if (unit == end_symbol()) {
        out->SetFinal(from->second, fst::TropicalWeight(weight));
        continue;
      }
      if (unit == begin_symbol()) continue;
      const int to = longest_state(item.first);
      if (to < 0) continue;
      out->AddArc(from->second, fst::StdArc(unit + 1, unit + 1, weight, to));
    }
  }
  for (int k = 1; k < order_; ++k) {
    for (const auto& item : histories_[k]) {
      const int from = state.at(item.first);
      const int to = longest_state(SubKey(item.first, 1, k));
      if (to < 0 || item.second.gamma <= 0) continue;
      out->AddArc(
          from,
          fst::StdArc(0, 0, static_cast<float>(-std::log(item.second.gamma)),
                      to));
    }
  }
}

int JointNgramModel::ShortHistoryStates(int length) const {
  int states = 0;
  for (int k = 0; k <= length && k < static_cast<int>(histories_.size()); ++k) {
    states += static_cast<int>(histories_[k].size());
  }
  return states;
}

bool BuildG2pTransducer(const JointNgramModel& model,
                        const std::vector<JointUnit>& units,
                        fst::StdVectorFst* out, std::string* error) {
  for (const JointUnit& unit : units) {
    if (unit.graphemes.empty()) {
      *error = "unit \"" + JointUnitName(unit) + "\" cannot be spelt out";
      return false;
    }
  }
  fst::StdVectorFst acceptor;
  model.BuildAcceptor(&acceptor);
  if (acceptor.Start() == fst::kNoStateId) {
    *error = "the model is empty";
    return false;
  }
  fst::SymbolTable graphemes("graphemes");
  fst::SymbolTable phonemes("phonemes");
  graphemes.AddSymbol("<eps>", 0);
  phonemes.AddSymbol("<eps>", 0);
  for (const JointUnit& unit : units) {
    for (const std::string& g : unit.graphemes) graphemes.AddSymbol(g);
  }
  // Capitals read as their lower-case letters.
  std::map<int64_t, int64_t> capital;
  for (char c = 'a'; c <= 'z'; ++c) {
    const int64_t lower = graphemes.Find(std::string(1, c));
    if (lower < 0) continue;
    capital[lower] = graphemes.AddSymbol(std::string(1, c - 'a' + 'A'));
  }
  for (const JointUnit& unit : units) {
    for (const std::string& p : unit.phonemes) phonemes.AddSymbol(p);
  }
  // The accented letters whose sound an English reader keeps read as the
  // units of their bare letter that give that sound: "é" as "e" read "ey"
  // (the final "é" of "café"), "è" and "ê" as "e" read "eh", "ç" as "c"
  // read "s", "ñ" as "n" read "n", followed by "y". So the model reads the
  // rest of such a word as it reads any word, and the accented letter
  // always with its sound. Their arcs leave the states of histories of at
  // most one unit only, which every longer history backs off to: a few
  // arcs more instead of one for every history before such a unit. The
  // spellings reach the model in lower case. Symbols come after the
  // letters' and capitals', which keep their labels.
  struct Accented {
    const char* letter;
    const char* base;
    const char* sound;
    const char* after;  // a phoneme that follows the sound, or ""
  };
  static const Accented kAccented[] = {
      {"\xc3\xa9", "e", "ey", ""}, {"\xc3\xa8", "e", "eh", ""},
      {"\xc3\xaa", "e", "eh", ""}, {"\xc3\xa7", "c", "s", ""},
      {"\xc3\xb1", "n", "n", "y"},
  };
  const int short_states = model.ShortHistoryStates(1);
  // The accented letters of each unit (one grapheme read as one phoneme).
  std::vector<std::vector<const Accented*>> accented(units.size());
  for (size_t u = 0; u < units.size(); ++u) {
    const JointUnit& unit = units[u];
    if (unit.graphemes.size() != 1 || unit.phonemes.size() != 1) continue;
    for (const Accented& letter : kAccented) {
      if (unit.graphemes[0] == letter.base &&
          unit.phonemes[0] == letter.sound &&
          (letter.after[0] == '\0' || phonemes.Find(letter.after) >= 0) &&
          // A letter the training words hold is read as they taught it.
          graphemes.Find(letter.letter) < 0) {
        accented[u].push_back(&letter);
      }
    }
  }
  for (const Accented& letter : kAccented) {
    for (const auto& of_unit : accented) {
      if (std::find(of_unit.begin(), of_unit.end(), &letter) != of_unit.end()) {
        graphemes.AddSymbol(letter.letter);
        break;
      }
    }
  }

  // The arcs of the accented letters, added once the others are sorted:
  // their labels come last, so each state's arcs stay sorted.
  struct ExtraArc {
    int from;
    const Accented* letter;
    fst::TropicalWeight weight;
    int to;
  };
  std::vector<ExtraArc> extra;

  out->DeleteStates();
  for (int s = 0; s < acceptor.NumStates(); ++s) out->AddState();
  out->SetStart(acceptor.Start());
  auto add = [&](int from, int64_t ilabel, int64_t olabel, float weight,
                 int to) {
    out->AddArc(from, fst::StdArc(ilabel, olabel, weight, to));
    auto it = capital.find(ilabel);
    if (it != capital.end()) {
      out->AddArc(from, fst::StdArc(it->second, olabel, weight, to));
    }
  };
  for (int s = 0; s < acceptor.NumStates(); ++s) {
    out->SetFinal(s, acceptor.Final(s));
    for (fst::ArcIterator<fst::StdVectorFst> aiter(acceptor, s); !aiter.Done();
         aiter.Next()) {
      const fst::StdArc& arc = aiter.Value();
      if (arc.ilabel == 0) {
        out->AddArc(s, arc);
        continue;
      }
      const JointUnit& unit = units[arc.ilabel - 1];
      if (s < short_states) {
        for (const Accented* letter : accented[arc.ilabel - 1]) {
          extra.push_back({s, letter, arc.weight, arc.nextstate});
        }
      }
      const size_t length =
          std::max(unit.graphemes.size(), unit.phonemes.size());
      int from = s;
      for (size_t k = 0; k < length; ++k) {
        const int64_t ilabel =
            k < unit.graphemes.size() ? graphemes.Find(unit.graphemes[k]) : 0;
        const int64_t olabel =
            k < unit.phonemes.size() ? phonemes.Find(unit.phonemes[k]) : 0;
        const int to = k + 1 == length ? arc.nextstate : out->AddState();
        add(from, ilabel, olabel,
            k == 0 ? arc.weight.Value() : fst::TropicalWeight::One().Value(),
            to);
        from = to;
      }
    }
  }
  out->SetInputSymbols(&graphemes);
  out->SetOutputSymbols(&phonemes);
  fst::ArcSort(out, fst::ILabelCompare<fst::StdArc>());
  // By state, then by label (the letters' order is their labels' order).
  std::stable_sort(
      extra.begin(), extra.end(), [](const ExtraArc& a, const ExtraArc& b) {
        return a.from != b.from ? a.from < b.from : a.letter < b.letter;
      });
  for (const ExtraArc& arc : extra) {
    const int64_t ilabel = graphemes.Find(arc.letter->letter);
    const int64_t sound = phonemes.Find(arc.letter->sound);
    if (arc.letter->after[0] == '\0') {
      out->AddArc(arc.from, fst::StdArc(ilabel, sound, arc.weight, arc.to));
      continue;
    }
    const int middle = out->AddState();
    out->AddArc(arc.from, fst::StdArc(ilabel, sound, arc.weight, middle));
    out->AddArc(middle, fst::StdArc(0, phonemes.Find(arc.letter->after),
                                    fst::TropicalWeight::One(), arc.to));
  }
  // An "i" before an "è" or "ê" is the "y" their sound begins with
  // ("première", "pièce"), where the model, which saw neither letter,
  // would often read the "i" as a vowel of its own ("iy"): wherever such a
  // letter is read, an "i" read "y" at no cost leads to a state that reads
  // only them, as they are read there.
  const int64_t i_label = graphemes.Find("i");
  const int64_t y_label = phonemes.Find("y");
  if (i_label >= 0 && y_label >= 0) {
    std::map<int, int> glide;  // the state after the "i", by state
    for (const ExtraArc& arc : extra) {
      if (std::string(arc.letter->sound) != "eh") continue;
      auto it = glide.find(arc.from);
      if (it == glide.end()) {
        it = glide.emplace(arc.from, out->AddState()).first;
        out->AddArc(arc.from,
                    fst::StdArc(i_label, y_label, fst::TropicalWeight::One(),
                                it->second));
      }
      out->AddArc(it->second, fst::StdArc(graphemes.Find(arc.letter->letter),
                                          phonemes.Find(arc.letter->sound),
                                          arc.weight, arc.to));
    }
    if (!glide.empty()) fst::ArcSort(out, fst::ILabelCompare<fst::StdArc>());
  }
  return true;
}

}  // namespace voicedata
