// Word timepoints of a finished Kelvo2 utterance: for every phoneme of every
// word whose first synthesis target carries an end time, the pair (that time,
// the text position where the word's token ends). Many pairs share a
// position; a caller that reports progress through the text keeps the first
// pair of each new position.
#ifndef TIMEPOINTS_KELVO2_WORD_TIMEPOINTS_H_
#define TIMEPOINTS_KELVO2_WORD_TIMEPOINTS_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo2/arch/item.pb.h"

namespace zovoru {
namespace tts {

// Appends the pairs of `utterance` to the two parallel vectors (which are
// not cleared) and returns true. Syllable and phoneme ranges are clipped to
// their levels. A word without a token, a token index outside its level or
// a first-target index outside the targets makes it return false after an
// ERROR record; pairs appended before stay.
bool CollectWordTimepoints(const zovoru::kelvo::UtteranceP& utterance,
                           std::vector<float>* times,
                           std::vector<int32>* positions);

// The same, under the name the synthesis engine uses.
inline bool TimepointsFromKelvo2Utterance(
    const zovoru::kelvo::UtteranceP& utterance, std::vector<float>* times,
    std::vector<int32>* positions) {
  return CollectWordTimepoints(utterance, times, positions);
}

}  // namespace tts
}  // namespace zovoru

#endif  // TIMEPOINTS_KELVO2_WORD_TIMEPOINTS_H_
