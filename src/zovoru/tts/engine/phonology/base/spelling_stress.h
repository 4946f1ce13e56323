// Stress marks written inside a spelling ("нау+ка"): the phonology's
// `spelling_stress_mark` (primary) and `spelling_secondary_stress_mark`
// follow the vowel letter of the syllable they stress. Syllables are counted
// by the phonology's `vowel_letters`, one syllable per vowel letter, so
// "нау+ка" with the vowel letters "а у ..." stresses syllable 1.
//
//   std::string vowel;
//   int syllable = -1;
//   if (SetStressFromSpelling(definitions, "нау+ка", &vowel, &syllable)) ...
//
// Text normalization reads the marks to pick the lexicon word a marked
// spelling names; the pronunciation generator stresses generated
// pronunciations by them.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_SPELLING_STRESS_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_SPELLING_STRESS_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"

namespace zovoru {
namespace tts {

// The spelling without the first primary mark and without any secondary
// mark; an empty mark removes nothing.
std::string RemoveStressMarks(const std::string& spelling,
                              const std::string& primary_mark,
                              const std::string& secondary_mark);

// For each mark in the spelling, the vowel letter before it and that
// letter's syllable (counted from 0 by the definitions' vowel letters).
// False when there is none, or when a mark comes before every vowel letter.
bool FindStressMarks(const PhonologyDefinitions& definitions,
                     const std::string& spelling, const std::string& mark,
                     std::vector<std::string>* vowel_letters,
                     std::vector<int>* syllable_indexes);

// The first primary mark's vowel letter and syllable.
bool SetStressFromSpelling(const PhonologyDefinitions& definitions,
                           const std::string& spelling,
                           std::string* vowel_letter, int* syllable_index);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_SPELLING_STRESS_H_
