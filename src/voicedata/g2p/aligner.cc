/*
 * Learns how spellings map to phonemes by expectation maximization, then cuts a word into its most
 * probable joint units. Each word becomes a grid of positions whose possible steps carry unit ids;
 * Train builds these grids once, then alternates between summing expected counts over them and
 * normalising the counts into probabilities. Align builds a grid without adding units and searches
 * it for the cheapest path, so it finds nothing until Train has run. The passes share one
 * convention: ForEachStep visits the steps of a cell in a fixed order, and the ids stored in the
 * grid are read back in that order.
 */
#include "voicedata/g2p/aligner.h"

#include <algorithm>
#include <cmath>

namespace voicedata {
namespace {

// Marks an empty phoneme side in a name. A real phoneme spelled this way would be parsed back as
// no phoneme.
const char kNoPhoneme[] = "_";

std::string JoinBar(const std::vector<std::string>& items, size_t begin,
                    size_t end) {
  std::string out;
  for (size_t k = begin; k < end; ++k) {
    if (k > begin) out += '|';
    out += items[k];
  }
  return out;
}

// Empty parts are kept, so "a||b" gives "a", "" and "b"; ParseJointUnitName relies on this to
// reject such names.
std::vector<std::string> SplitBar(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    // When no bar is left, bar is npos and the oversized count makes substr take the rest of the
    // text.
    out.push_back(text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Gives the same text as JointUnitName, but straight from ranges of the example: a graphemes from
// i and b phonemes from j.
std::string UnitName(const G2pExample& example, int i, int a, int j, int b) {
  std::string name = JoinBar(example.graphemes, i, i + a);
  name += '}';
  name +=
      b == 0 ? std::string(kNoPhoneme) : JoinBar(example.phonemes, j, j + b);
  return name;
}

}  // namespace

std::string JointUnitName(const JointUnit& unit) {
  std::string name = JoinBar(unit.graphemes, 0, unit.graphemes.size());
  name += '}';
  name += unit.phonemes.empty()
              ? std::string(kNoPhoneme)
              : JoinBar(unit.phonemes, 0, unit.phonemes.size());
  return name;
}

bool ParseJointUnitName(const std::string& name, JointUnit* unit) {
  // The last brace is the separator, so a grapheme may itself be a brace: "}}_" splits into "}"
  // and "_". A phoneme containing a brace would be split in the wrong place.
  const size_t brace = name.rfind('}');
  if (brace == std::string::npos || brace == 0 || brace + 1 >= name.size()) {
    return false;
  }
  const std::string left = name.substr(0, brace);
  const std::string right = name.substr(brace + 1);
  // A single grapheme may itself be "|".
  unit->graphemes =
      left.size() == 1 ? std::vector<std::string>{left} : SplitBar(left);
  unit->phonemes.clear();
  if (right != kNoPhoneme) unit->phonemes = SplitBar(right);
  for (const std::string& g : unit->graphemes) {
    if (g.empty()) return false;
  }
  for (const std::string& p : unit->phonemes) {
    if (p.empty()) return false;
  }
  return true;
}

ManyToManyAligner::ManyToManyAligner(const AlignerOptions& options)
    : options_(options) {}

// With the default options the shapes are one grapheme with 0, 1 or 2 phonemes and two graphemes
// with 1. Each step takes at least one grapheme and so leads to a later row, which is why a single
// pass over the rows in order suffices.
template <typename Visit>
void ManyToManyAligner::ForEachStep(int n, int m, int i, int j,
                                    Visit visit) const {
  for (int a = 1; a <= options_.max_graphemes && i + a <= n; ++a) {
    for (int b = 0; b <= options_.max_phonemes && j + b <= m; ++b) {
      // Several graphemes to nothing is left out: single-letter deletions
      // describe the same words with fewer units.
      if (a > 1 && (b == 0 || b > options_.max_phonemes_of_grapheme_pairs)) {
        continue;
      }
      visit(a, b);
    }
  }
}

ManyToManyAligner::Grid ManyToManyAligner::MakeGrid(const G2pExample& example,
                                                    bool grow) {
  Grid grid;
  grid.n = static_cast<int>(example.graphemes.size());
  grid.m = static_cast<int>(example.phonemes.size());
  for (int i = 0; i <= grid.n; ++i) {
    for (int j = 0; j <= grid.m; ++j) {
      // Offsets are pushed in row order, so cell (i, j) is found at index i * (m + 1) + j.
      grid.cell_start.push_back(static_cast<int>(grid.units.size()));
      ForEachStep(grid.n, grid.m, i, j, [&](int a, int b) {
        const std::string name = UnitName(example, i, a, j, b);
        auto it = unit_ids_.find(name);
        int id = -1;
        if (it != unit_ids_.end()) {
          id = it->second;
        } else if (grow) {
          id = static_cast<int>(unit_names_.size());
          unit_ids_[name] = id;
          unit_names_.push_back(name);
        }
        grid.units.push_back(id);
      });
    }
  }
  grid.cell_start.push_back(static_cast<int>(grid.units.size()));
  return grid;
}

ManyToManyAligner::Grid ManyToManyAligner::MakeGrid(
    const G2pExample& example) const {
  // The cast is sound only while MakeGrid changes no member when grow is false; a new write there
  // must stay under the grow branch.
  return const_cast<ManyToManyAligner*>(this)->MakeGrid(example, false);
}

// alpha holds the summed probability of all ways to reach a cell from the start, beta that of all
// ways from the cell to the end. A step's expected count is alpha before it, times its unit's
// probability, times beta after it, divided by the total for the word.
bool ManyToManyAligner::Expect(const Grid& grid,
                               std::vector<double>* counts) const {
  const int n = grid.n, m = grid.m, width = m + 1;
  std::vector<double> alpha((n + 1) * width, 0.0);
  std::vector<double> beta((n + 1) * width, 0.0);
  alpha[0] = 1.0;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      const double from = alpha[i * width + j];
      int k = grid.cell_start[i * width + j];
      ForEachStep(n, m, i, j, [&](int a, int b) {
        // k must advance on every step, including those then skipped, or the later ids of the cell
        // would be paired with the wrong shapes.
        const int unit = grid.units[k++];
        if (from != 0.0 && unit >= 0) {
          alpha[(i + a) * width + j + b] += from * probabilities_[unit];
        }
      });
    }
  }
  const double total = alpha[n * width + m];
  // The negated comparison also catches NaN. Returning here leaves counts untouched, so a word
  // without a segmentation, or one whose probability underflows to zero, adds nothing.
  if (!(total > 0.0) || !std::isfinite(total)) return false;
  beta[n * width + m] = 1.0;
  for (int i = n; i >= 0; --i) {
    for (int j = m; j >= 0; --j) {
      // The end cell has no outgoing steps, so without this skip its beta of 1 would be
      // overwritten by an empty sum.
      if (i == n && j == m) continue;
      double sum = 0.0;
      int k = grid.cell_start[i * width + j];
      ForEachStep(n, m, i, j, [&](int a, int b) {
        const int unit = grid.units[k++];
        if (unit >= 0) {
          sum += probabilities_[unit] * beta[(i + a) * width + j + b];
        }
      });
      beta[i * width + j] = sum;
    }
  }
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      const double from = alpha[i * width + j];
      int k = grid.cell_start[i * width + j];
      ForEachStep(n, m, i, j, [&](int a, int b) {
        const int unit = grid.units[k++];
        if (from == 0.0 || unit < 0) return;
        (*counts)[unit] +=
            from * probabilities_[unit] * beta[(i + a) * width + j + b] / total;
      });
    }
  }
  return true;
}

// Starts afresh on each call. For the single word "ab" with phonemes "a b", ten units start at
// 0.1; three segmentations are equally likely, so the six units they use collect 1/3 each, sum to
// 2 and become 1/6, while the other four drop to 0.
void ManyToManyAligner::Train(const std::vector<G2pExample>& examples) {
  unit_ids_.clear();
  unit_names_.clear();
  std::vector<Grid> grids;
  grids.reserve(examples.size());
  for (const G2pExample& example : examples) {
    // Unit ids do not change between iterations, so the names are built and looked up just once
    // per word.
    grids.push_back(MakeGrid(example, true));
  }
  // Uniform start over every unit that some word can use.
  probabilities_.assign(unit_names_.size(),
                        1.0 / std::max<size_t>(1, unit_names_.size()));
  for (int iteration = 0; iteration < options_.iterations; ++iteration) {
    std::vector<double> counts(unit_names_.size(), 0.0);
    for (const Grid& grid : grids) Expect(grid, &counts);
    double sum = 0.0;
    for (double c : counts) sum += c;
    if (!(sum > 0.0)) {
      // No word can be segmented.
      std::fill(probabilities_.begin(), probabilities_.end(), 0.0);
      break;
    }
    for (size_t u = 0; u < counts.size(); ++u) {
      probabilities_[u] = counts[u] / sum;
    }
  }
}

int ManyToManyAligner::num_units() const {
  int used = 0;
  for (double p : probabilities_) used += p > 0.0 ? 1 : 0;
  return used;
}

bool ManyToManyAligner::Align(const G2pExample& example,
                              std::vector<JointUnit>* units) const {
  const Grid grid = MakeGrid(example);
  const int n = grid.n, m = grid.m, width = m + 1;
  // Costs are minus logs of probabilities no greater than 1 and so are not negative, which leaves
  // -1 free to mark a cell not reached.
  const double kNone = -1.0;
  std::vector<double> best((n + 1) * width, kNone);
  std::vector<int> back_a((n + 1) * width, 0), back_b((n + 1) * width, 0);
  best[0] = 0.0;  // minus log probability
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      const double from = best[i * width + j];
      int k = grid.cell_start[i * width + j];
      ForEachStep(n, m, i, j, [&](int a, int b) {
        const int unit = grid.units[k++];
        if (from == kNone || unit < 0 || probabilities_[unit] <= 0.0) return;
        const double score = from - std::log(probabilities_[unit]);
        const int to = (i + a) * width + j + b;
        // The strict comparison keeps the first path found when two cost the same.
        if (best[to] == kNone || score < best[to]) {
          best[to] = score;
          back_a[to] = a;
          back_b[to] = b;
        }
      });
    }
  }
  if (best[n * width + m] == kNone) return false;
  units->clear();
  int i = n, j = m;
  // Walks back from the end cell. Every reached cell other than the start has a back_a of at least
  // 1, so the walk ends; an empty word with no phonemes skips it and yields an empty list with
  // success.
  while (i > 0 || j > 0) {
    const int a = back_a[i * width + j], b = back_b[i * width + j];
    JointUnit unit;
    unit.graphemes.assign(example.graphemes.begin() + (i - a),
                          example.graphemes.begin() + i);
    unit.phonemes.assign(example.phonemes.begin() + (j - b),
                         example.phonemes.begin() + j);
    units->push_back(unit);
    i -= a;
    j -= b;
  }
  std::reverse(units->begin(), units->end());
  return true;
}

}  // namespace voicedata
