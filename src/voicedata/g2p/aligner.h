// Many-to-many alignment of spellings and pronunciations, trained with
// expectation maximization.
//
// A word is cut into joint units, each pairing one grapheme with zero, one
// or two phonemes, or two graphemes with one phoneme (so silent letters,
// letters that sound as two phonemes, such as x, and letter pairs that sound
// as one, such as ph, are units of their own). Training starts from
// uniform unit probabilities and re-estimates them from the expected unit
// counts over all segmentations of every training word (forward-backward
// over the grid of grapheme and phoneme positions); the alignment of a word
// is then its most probable segmentation.
#ifndef VOICEDATA_G2P_ALIGNER_H_
#define VOICEDATA_G2P_ALIGNER_H_

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace voicedata {

// One training pair: the graphemes of a spelling and its phonemes.
struct G2pExample {
  std::vector<std::string> graphemes;
  std::vector<std::string> phonemes;
};

// One joint unit of an alignment.
struct JointUnit {
  std::vector<std::string> graphemes;
  std::vector<std::string> phonemes;
  bool operator==(const JointUnit& other) const {
    return graphemes == other.graphemes && phonemes == other.phonemes;
  }
};

// The text name of a unit: graphemes joined by "|", "}", phonemes joined by
// "|" ("_" for none), e.g. "p|h}f" or "x}k|s" or "e}_".
std::string JointUnitName(const JointUnit& unit);
// The inverse of JointUnitName; false for a malformed name.
bool ParseJointUnitName(const std::string& name, JointUnit* unit);

struct AlignerOptions {
  int max_graphemes = 2;
  int max_phonemes = 2;
  // Units of several graphemes have at most this many phonemes.
  int max_phonemes_of_grapheme_pairs = 1;
  int iterations = 15;
};

class ManyToManyAligner {
 public:
  explicit ManyToManyAligner(const AlignerOptions& options = AlignerOptions());

  // Trains the unit probabilities. Words that cannot be segmented (more
  // than max_phonemes phonemes per grapheme) take no part.
  void Train(const std::vector<G2pExample>& examples);

  // The most probable segmentation; false when there is none.
  bool Align(const G2pExample& example, std::vector<JointUnit>* units) const;

  // Units with a probability above zero.
  int num_units() const;

 private:
  // The segmentation grid of one word: for every cell (grapheme i,
  // phoneme j), in row order, the units that may start there, as unit ids
  // in the order of ForEachStep.
  struct Grid {
    int n = 0, m = 0;
    std::vector<int> cell_start;  // (n + 1) * (m + 1) + 1 offsets
    std::vector<int> units;
  };
  // Calls `visit(a, b)` for every unit shape that may start at cell (i, j).
  template <typename Visit>
  void ForEachStep(int n, int m, int i, int j, Visit visit) const;
  // Builds the grid of a word, adding new units to the inventory when
  // `grow` is set (unknown units get id -1 otherwise).
  Grid MakeGrid(const G2pExample& example, bool grow);
  Grid MakeGrid(const G2pExample& example) const;
  // Adds the expected unit counts of one word; false when it has no
  // segmentation.
  bool Expect(const Grid& grid, std::vector<double>* counts) const;

  AlignerOptions options_;
  std::unordered_map<std::string, int> unit_ids_;
  std::vector<std::string> unit_names_;
  std::vector<double> probabilities_;
};

}  // namespace voicedata

#endif  // VOICEDATA_G2P_ALIGNER_H_
