// A tiny phonology for the tests of the phonology and the lexicons: vowels
// a, e (open) and i (closed-syllable); consonants t, d, s, n, l; the foreign
// consonant x; stress values 1, 0 and 2; a fallback group for e.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_TESTUTIL_H_

#include <google/protobuf/text_format.h>

#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {
namespace testing_util {

inline const char* TinyPhonologyText() {
  return R"(
language: "en" region: "US"
wordid_definition: "[a-z_0-9]+"
spelling_definition: "[a-zA-Z']+"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true height: OPEN position: FRONT }
phoneme_def { name: "e" vowel: true height: MID }
phoneme_def { name: "i" vowel: true closed_syllable: true height: CLOSE }
phoneme_def { name: "t" manner: STOP poa: ALVEOLAR voiced: false }
phoneme_def { name: "d" manner: STOP poa: ALVEOLAR voiced: true }
phoneme_def { name: "s" manner: FRICATIVE poa: ALVEOLAR }
phoneme_def { name: "n" manner: NASAL voiced: true }
phoneme_def { name: "l" manner: LATERAL voiced: true }
foreign_phoneme_def { name: "x" manner: FRICATIVE }
onset { group: "s" }
onset { group: "t  d" }
onset { group: "n" }
onset { group: "l" }
onset { group: "s" group: "t" }
coda { group: "n" }
coda { group: "t" }
coda { group: "s" }
coda { group: "n" group: "t" }
foreign_onset { group: "x" }
foreign_onset { group: "x" group: "l" }
foreign_coda { group: "x" }
banned_rhyme { vowel: "a" coda: "l" }
stress_def { stress: 1 vowels: "a e i" }
stress_def { stress: 0 vowels: "a e i" }
stress_def { stress: 2 vowels: "a e" }
primary_stress: PRIMARY
secondary_stress: SECONDARY
legal_geminate: "n"
phoneme_fallback_map { phoneme: "e" group: "i a" }
)";
}

inline PhonologyDefinitions TinyDefinitions() {
  PhonologyDefinitions defs;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(TinyPhonologyText(),
                                                            &defs));
  return defs;
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_TESTUTIL_H_
