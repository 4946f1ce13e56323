/*
 * Keeps a word's syllables in order and converts between that list and its text. Parsing cuts the
 * text at the syllable marks and hands each stretch to LexicalSyllable::FromString, which finds
 * the vowel. Syllables created in place share this pronunciation's legal-vowel list, and parsing
 * needs that list to be non-empty.
 */
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

// The pointer refers to a vector element, so a later append, insertion or removal can leave it
// dangling.
LexicalSyllable* LexicalPronunciation::add_syllable() {
  syllables_.emplace_back(legal_vowels_);
  return &syllables_.back();
}

void LexicalPronunciation::add_syllable(const LexicalSyllable& syllable) {
  syllables_.push_back(syllable);
}

LexicalSyllable* LexicalPronunciation::InsertSyllableAtStart() {
  syllables_.emplace(syllables_.begin(), legal_vowels_);
  return &syllables_.front();
}

// The caller must pass an index from 0 to num_syllables() - 1; later syllables move down by one.
void LexicalPronunciation::RemoveSyllable(int i) {
  syllables_.erase(syllables_.begin() + i);
}

std::vector<std::string> LexicalPronunciation::GetPhonemes() const {
  std::vector<std::string> phonemes;
  for (const LexicalSyllable& syllable : syllables_) {
    const std::vector<std::string> part = syllable.GetPhonemes();
    phonemes.insert(phonemes.end(), part.begin(), part.end());
  }
  return phonemes;
}

std::string LexicalPronunciation::GetPhonemeString() const {
  std::string text;
  for (size_t i = 0; i < syllables_.size(); ++i) {
    if (i > 0) text += ' ';
    text += syllables_[i].ToString(false);
  }
  return text;
}

std::vector<int> LexicalPronunciation::GetStresses() const {
  std::vector<int> stresses;
  for (const LexicalSyllable& syllable : syllables_) {
    stresses.push_back(syllable.stress());
  }
  return stresses;
}

std::string LexicalPronunciation::ToString() const {
  std::string text;
  for (size_t i = 0; i < syllables_.size(); ++i) {
    if (i > 0) text += " . ";
    text += syllables_[i].ToString(true);
  }
  return text;
}

bool LexicalPronunciation::FromString(const std::string& text,
                                      std::string* error) {
  if (legal_vowels_ == nullptr || legal_vowels_->empty()) {
    *error = "Cannot call FromString() unless legal_vowels are defined";
    return false;
  }
  // Cleared only after the list check, so a call without legal vowels leaves the earlier syllables
  // in place.
  syllables_.clear();
  // Pieces between single blanks, empty ones kept, and a closing mark.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t blank = text.find(' ', start);
    if (blank == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  // The added mark makes the loop finish the last syllable like the others: "k a1 . t o0" becomes
  // k, a1, ., t, o0, . and yields two syllables. Text that already ends in a mark gives two in a
  // row, and the second finds nothing accumulated.
  pieces.push_back(".");
  std::string accumulated;
  for (const std::string& piece : pieces) {
    if (piece != ".") {
      accumulated += piece;
      accumulated += ' ';
      continue;
    }
    if (accumulated.empty()) {
      *error = "Trailing syllable marker: " + text;
      return false;
    }
    if (!add_syllable()->FromString(accumulated, error)) return false;
    accumulated.clear();
  }
  return true;
}

bool LexicalPronunciation::FromString(const std::string& text) {
  std::string error;
  if (FromString(text, &error)) return true;
  LOG(ERROR) << error;
  return false;
}

}  // namespace tts
}  // namespace zovoru
