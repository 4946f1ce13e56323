// The US English phonology of the voice data: the 40 phones of the CMU
// pronouncing dictionary as Festival ships it (the 39 phones of the
// dictionary plus the reduced vowel "ax"), stress values 0, 1 and 2, the
// syllable onsets and codas of English, and "ax" as the vowel that makes a
// syllable legal. Every field of every record is written explicitly, so
// readers that only know the binary form see the same values as readers
// that apply the schema's defaults.
#ifndef VOICEDATA_PHONOLOGY_EN_US_PHONOLOGY_H_
#define VOICEDATA_PHONOLOGY_EN_US_PHONOLOGY_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"

namespace voicedata {

// The phonology definitions record for en-US.
zovoru::tts::PhonologyDefinitions MakeEnUsPhonologyDefinitions();

// The vowel and consonant names of the inventory, in inventory order.
std::vector<std::string> EnUsVowels();
std::vector<std::string> EnUsConsonants();

// Writes the record in binary form to `path`; false with `error` set when
// the file cannot be written.
bool WritePhonologyDefinitions(const zovoru::tts::PhonologyDefinitions& defs,
                               const std::string& path, std::string* error);

// Reads a binary record written by WritePhonologyDefinitions.
bool ReadPhonologyDefinitions(const std::string& path,
                              zovoru::tts::PhonologyDefinitions* defs,
                              std::string* error);

}  // namespace voicedata

#endif  // VOICEDATA_PHONOLOGY_EN_US_PHONOLOGY_H_
