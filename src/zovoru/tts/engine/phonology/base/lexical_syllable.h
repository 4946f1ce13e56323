// LexicalSyllable: onset consonants, one vowel with its stress value, and
// coda consonants, with a text form such as "k l a1 t".
//
// Parsing needs a legal-vowel list (the phonology's, or a lexicon's): a token
// is the vowel exactly when it is an entry of that list. Each entry is a
// vowel name followed by the decimal stress value it may carry; the parser
// reads the stress off the end of the entry ("e12" is vowel e1, stress 2;
// "a-1" is vowel a, stress -1).
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_SYLLABLE_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_SYLLABLE_H_

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace zovoru {
namespace tts {

// A shared, read-only legal-vowel list. Records built from a raw pointer do
// not own the list; records built from a shared list keep it alive.
typedef std::shared_ptr<const std::vector<std::string>> LegalVowelsPtr;

// A non-owning handle of a list that outlives its holders.
inline LegalVowelsPtr UnownedLegalVowels(
    const std::vector<std::string>* legal_vowels) {
  return LegalVowelsPtr(LegalVowelsPtr(), legal_vowels);
}

// Splits a legal-vowel entry into the vowel name and the stress it carries:
// a trailing "-1" is stress -1, a trailing digit 0 to 8 that stress; any
// other entry is a bare vowel with stress -1.
void SplitLegalVowel(const std::string& entry, std::string* vowel, int* stress);

class LexicalSyllable {
 public:
  LexicalSyllable() = default;
  explicit LexicalSyllable(const std::vector<std::string>* legal_vowels)
      : legal_vowels_(UnownedLegalVowels(legal_vowels)) {}
  explicit LexicalSyllable(LegalVowelsPtr legal_vowels)
      : legal_vowels_(std::move(legal_vowels)) {}

  const std::vector<std::string>& onset() const { return onset_; }
  std::vector<std::string>* mutable_onset() { return &onset_; }
  const std::string& vowel() const { return vowel_; }
  std::string* mutable_vowel() { return &vowel_; }
  const std::vector<std::string>& coda() const { return coda_; }
  std::vector<std::string>* mutable_coda() { return &coda_; }
  int stress() const { return stress_; }

  void set_onset(const std::vector<std::string>& onset) { onset_ = onset; }
  void set_onset(const std::list<std::string>& onset) {
    onset_.assign(onset.begin(), onset.end());
  }
  void set_coda(const std::vector<std::string>& coda) { coda_ = coda; }
  void set_coda(const std::list<std::string>& coda) {
    coda_.assign(coda.begin(), coda.end());
  }
  void set_vowel(const std::string& vowel) { vowel_ = vowel; }
  void set_stress(int stress) { stress_ = stress; }

  const std::vector<std::string>* legal_vowels() const {
    return legal_vowels_.get();
  }
  const LegalVowelsPtr& shared_legal_vowels() const { return legal_vowels_; }

  // Onset, vowel (without stress), coda.
  std::vector<std::string> GetPhonemes() const;
  // Empties onset, vowel and coda and sets stress -1; the list stays.
  void Clear();
  // "k l a1 t"; the stress digit only with_stress, for a vowel other than
  // "sil" and a stress other than -1.
  std::string ToString(bool with_stress = true) const;
  // Parses the text form; on failure *error receives the reason.
  bool FromString(const std::string& text, std::string* error);
  // The same, logging the reason as an ERROR record.
  bool FromString(const std::string& text);

  bool operator==(const LexicalSyllable& other) const;
  bool operator!=(const LexicalSyllable& other) const {
    return !(*this == other);
  }

 private:
  std::vector<std::string> onset_;
  std::string vowel_;
  std::vector<std::string> coda_;
  int stress_ = -1;
  LegalVowelsPtr legal_vowels_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_SYLLABLE_H_
