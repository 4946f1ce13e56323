// Voice-modification commands on unit audio: word-level command sets are
// distributed to the phrase, word, syllables and phonemes they address;
// a unit's own command set can lengthen or shorten its left and right parts
// (a pause: silence added, audio cut off) or mute it.
//
// Command sets live on linguistic items under "voicemod" and
// "voicemod_command":
//   voicemod_command { pause_duration { left 0.2 ; right 0.1 ; } ; mute 1 ; }
// and, on a word before distribution, with the parts "phrase", "word",
// "syllable" { "0" {...} "1" {...} } and "phoneme" { ... }.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_VOICEMOD_COMMAND_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_VOICEMOD_COMMAND_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

namespace sigmod {

// samples[start + k] *= k / (end - start) for k = 0 .. end - start (gain 0
// at start, 1 at end), in float, truncated toward zero. False (nothing
// changed) unless 0 <= start < end < size.
bool ApplyFadeIn(int32 start, int32 end, std::vector<int16>* samples);
// samples[end - k] *= k / (end - start): gain 1 at start, 0 at end.
bool ApplyFadeOut(int32 start, int32 end, std::vector<int16>* samples);

}  // namespace sigmod

namespace zovoru {
namespace kelvo {

// Inserts `count` copies of `value` before the first element; false for a
// negative count.
template <typename T>
bool PushFront(const T& value, int32 count, std::vector<T>* vec);
// Removes the first `count` elements; false for a negative count or one not
// below the size. A count of 0 changes nothing.
template <typename T>
bool PopFront(int32 count, std::vector<T>* vec);

// For every word that holds a command set under `name`, merges its
// "phrase", "word", "syllable" and "phoneme" parts into the items they
// address and removes them; a set left empty is removed from the word. A
// part addressed to items the word does not have is logged and dropped.
void DistributeWordCommands(const std::string& name,
                            LinguisticUtterance* utterance);
// Merges `part` into the `name` set of `first` (when `last` is null), or
// part["i"] into the i-th item from `first` to `last`.
void MergeIndexedCommands(const std::string& name, const TreeMap& part,
                          LinguisticItem* first, LinguisticItem* last);

// Applies the unit's command set: "pause_duration" (ApplyPauseCommand),
// "mute" (every sample 0), "audioclip" (recognised, no effect); keys are
// visited in sorted order and a failing pause stops the visit.
bool ApplyVoicemodCommand(const TreeMap& command, UnitAudio* unit);
// Brings the unit's left part (before mid_frame_centre) to
// pause_duration.left seconds and its right part to pause_duration.right:
// silence with unvoiced pitch marks every 10 ms is added, audio beyond the
// target cut off. Works on a copy: on failure the unit is unchanged.
bool ApplyPauseCommand(const TreeMap& command, UnitAudio* unit);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_VOICEMOD_COMMAND_H_
