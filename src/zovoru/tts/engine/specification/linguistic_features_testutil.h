// Test helpers for the feature code: a ten-phoneme phonology and a builder
// that turns a pronunciation text into a linked utterance.
//
//   BuildUtterance("sil | k a1 . t o0 | sil", &utterance);
//
// Words are separated by "|", syllables by ".", phonemes by blanks; a
// trailing digit marks a vowel and gives its syllable's stress. A word "sil"
// is a pause word with one syllable and one phoneme "sil"; other words get
// the ids w1, w2, ... by position. Every word has a token of its own named
// after the word's id.
#ifndef ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_TESTUTIL_H_

#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "strings/split.h"
#include "strings/strip.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// Vowels a (open front), o (mid back rounded), i (close front, closed
// syllables), e (schwa, long); consonants t (alveolar stop), k (velar
// stop), s (fricative), n (nasal), l (lateral); the syllabic consonant r,
// also marked as vowel. Stress 1 primary, 2 secondary, 0 unstressed.
inline PhonologyDefinitions TenPhonemeDefinitions() {
  PhonologyDefinitions defs;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(
language: "xx" region: "YY"
wordid_definition: "[a-z_0-9]+"
spelling_definition: "[a-zA-Z']+"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true height: OPEN position: FRONT }
phoneme_def { name: "o" vowel: true height: MID position: BACK rounded: true }
phoneme_def { name: "i" vowel: true closed_syllable: true height: CLOSE }
phoneme_def { name: "e" vowel: true schwa: true length: LONG }
phoneme_def { name: "t" manner: STOP poa: ALVEOLAR }
phoneme_def { name: "k" manner: STOP poa: VELAR }
phoneme_def { name: "s" manner: FRICATIVE poa: ALVEOLAR }
phoneme_def { name: "n" manner: NASAL poa: ALVEOLAR voiced: true }
phoneme_def { name: "l" manner: LATERAL poa: ALVEOLAR voiced: true }
phoneme_def { name: "r" vowel: true syllabic_consonant: true manner: APPROXIMANT }
stress_def { stress: 0 vowels: "a o i e r" }
stress_def { stress: 1 vowels: "a o i e r" }
stress_def { stress: 2 vowels: "a o i e r" }
primary_stress: PRIMARY
secondary_stress: SECONDARY
)",
      &defs));
  return defs;
}

inline void BuildUtterance(const std::string& text, Utterance* utterance) {
  LinguisticStructure* s = utterance->mutable_linguistic();
  s->Clear();
  const std::vector<std::string> words = strings::Split(text, "|");
  for (size_t w = 0; w < words.size(); ++w) {
    std::string word_text = words[w];
    StripWhiteSpace(&word_text);
    const bool pause = word_text == "sil";
    Token* token = s->add_tokens();
    Word* word = s->add_words();
    word->set_id(pause ? "sil" : "w" + std::to_string(w));
    token->set_name(word->id());
    token->mutable_links()->set_own_index(w);
    token->mutable_links()->set_parent(0);
    token->mutable_links()->set_first_child(w);
    token->mutable_links()->set_last_child(w);
    word->mutable_links()->set_own_index(w);
    word->mutable_links()->set_parent(w);
    word->mutable_links()->set_first_child(s->syllables_size());
    for (StringPiece syllable_piece : strings::Split(word_text, ".")) {
      std::string syllable_text = syllable_piece.ToString();
      StripWhiteSpace(&syllable_text);
      Syllable* syllable = s->add_syllables();
      const int y = s->syllables_size() - 1;
      syllable->set_name(syllable_text);
      syllable->mutable_links()->set_own_index(y);
      syllable->mutable_links()->set_parent(w);
      syllable->mutable_links()->set_first_child(s->phonemes_size());
      for (StringPiece name_piece :
           strings::Split(syllable_text, " ", strings::SkipEmpty())) {
        std::string name = name_piece.ToString();
        Phoneme* phoneme = s->add_phonemes();
        phoneme->mutable_links()->set_own_index(s->phonemes_size() - 1);
        phoneme->mutable_links()->set_parent(y);
        const char last = name.back();
        if (last >= '0' && last <= '9') {
          phoneme->set_vowel(true);
          syllable->set_stress(static_cast<Stress>(last - '0'));
          name.pop_back();
        }
        phoneme->set_name(name);
      }
      syllable->mutable_links()->set_last_child(s->phonemes_size() - 1);
    }
    word->mutable_links()->set_last_child(s->syllables_size() - 1);
  }
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_SPECIFICATION_LINGUISTIC_FEATURES_TESTUTIL_H_
