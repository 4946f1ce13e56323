// Word timepoints of a synthesized pipeline utterance: pairs of a time in
// seconds and a position in the input text, one at the start and one at the
// end of each word, so that a listener can follow speech through the text.
//
// The words and their text positions come from a kept copy of an utterance
// (TimepointUtterance); the times come from a second utterance that carries
// the synthesis timing (unit-selection or parametric). Text positions are
// those of the tokens (`start_index`, `end_index`), passed on as they are:
// the tokenizer counts them in UTF-16 code units of the say element's text,
// the units in which the pages that receive them index their strings.
#ifndef TIMEPOINTS_PIPELINE_WORD_TIMEPOINTS_H_
#define TIMEPOINTS_PIPELINE_WORD_TIMEPOINTS_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/phoneme.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// A kept utterance and the last text position reported for it (-1 before
// the first report).
struct TimepointUtterance {
  Utterance utterance;
  int32 last_position = -1;
};

// The end time in seconds of a phoneme from the timing utterance, through
// the phoneme's first synthesis unit (its first child): with unit-selection
// output, the end of that unit selected in the first output; else, with
// parametric output, the end of that unit's timing entry in the first output
// (one entry per synthesis target); -1.0 when unknown (no such output, no
// unit for the phoneme, no end time). A unit index outside the output's list
// writes an ERROR record, gives -1.0 and clears *consistent when given.
float PhonemeTimepointSeconds(const Utterance& timing, const Phoneme& phoneme,
                              bool* consistent = nullptr);

// Appends (time, position) and sets the record's last position.
void AddTimepoint(TimepointUtterance* record, float time, int32 position,
                  std::vector<float>* times, std::vector<int32>* positions);

// Appends the new pairs of the record's words: for a fresh record first
// (0.0, 0); then, in word order, the start and end positions of each word's
// token that lie beyond the last position reported, each with the time of
// the word's first or last phoneme when that time is above 0. Words of
// phrase-break tokens, and words without syllables or phonemes, are skipped.
// False when a token lacks a start or end position, or when a link (a word's
// token, a syllable, a phoneme, a synthesis unit) points outside its list,
// after an ERROR record; the scan stops there and pairs already appended
// stay.
bool CollectPipelineWordTimepoints(TimepointUtterance* record,
                                   const Utterance& timing,
                                   std::vector<float>* times,
                                   std::vector<int32>* positions);

// The same, under the name the synthesis engine uses.
inline bool TimepointsFromUtterance(TimepointUtterance* record,
                                    const Utterance& timing,
                                    std::vector<float>* times,
                                    std::vector<int32>* positions) {
  return CollectPipelineWordTimepoints(record, timing, times, positions);
}

}  // namespace tts
}  // namespace zovoru

#endif  // TIMEPOINTS_PIPELINE_WORD_TIMEPOINTS_H_
