// LexicalPronunciation: a word's pronunciation as a list of syllables, with
// the text form "k a1 . t o0" (syllables joined by " . ").
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_PRONUNCIATION_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_PRONUNCIATION_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"

namespace zovoru {
namespace tts {

class LexicalPronunciation {
 public:
  LexicalPronunciation() = default;
  explicit LexicalPronunciation(const std::vector<std::string>* legal_vowels)
      : legal_vowels_(UnownedLegalVowels(legal_vowels)) {}
  explicit LexicalPronunciation(LegalVowelsPtr legal_vowels)
      : legal_vowels_(std::move(legal_vowels)) {}

  int num_syllables() const { return static_cast<int>(syllables_.size()); }
  const LexicalSyllable& syllable(int i) const { return syllables_[i]; }
  LexicalSyllable* mutable_syllable(int i) { return &syllables_[i]; }
  // Appends a new empty syllable bound to this pronunciation's list.
  LexicalSyllable* add_syllable();
  // Appends a copy (which keeps its own list).
  void add_syllable(const LexicalSyllable& syllable);
  LexicalSyllable* InsertSyllableAtStart();
  void RemoveSyllable(int i);
  void Clear() { syllables_.clear(); }

  std::vector<std::string> GetPhonemes() const;
  // The syllables without stress joined by single blanks.
  std::string GetPhonemeString() const;
  std::vector<int> GetStresses() const;
  int GetStress(int i) const { return syllables_[i].stress(); }

  std::string ToString() const;
  // Parses the text form; on failure *error receives the reason and the
  // syllables completed before the failure stay.
  bool FromString(const std::string& text, std::string* error);
  // The same, logging the reason as an ERROR record.
  bool FromString(const std::string& text);

  const std::vector<std::string>* legal_vowels() const {
    return legal_vowels_.get();
  }
  const LegalVowelsPtr& shared_legal_vowels() const { return legal_vowels_; }

  bool operator==(const LexicalPronunciation& other) const {
    return syllables_ == other.syllables_;
  }
  bool operator!=(const LexicalPronunciation& other) const {
    return !(*this == other);
  }

 private:
  std::vector<LexicalSyllable> syllables_;
  LegalVowelsPtr legal_vowels_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_PRONUNCIATION_H_
