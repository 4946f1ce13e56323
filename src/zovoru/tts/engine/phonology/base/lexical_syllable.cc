/*
 * Converts one syllable between its parts and its text. Parsing looks each token up in the
 * legal-vowel list: tokens before the single match become the onset, those after it the coda, and
 * the match itself is split into vowel name and stress.
 */
#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace tts {

void SplitLegalVowel(const std::string& entry, std::string* vowel,
                     int* stress) {
  const size_t n = entry.size();
  // "-1" must be tested before the single digit, or "a-1" would split into vowel "a-" and stress
  // 1. The length checks keep the name non-empty, so the entry "1" is a bare vowel, as is "a9",
  // whose digit is out of range.
  if (n > 2 && entry.compare(n - 2, 2, "-1") == 0) {
    *vowel = entry.substr(0, n - 2);
    *stress = -1;
  } else if (n > 1 && entry[n - 1] >= '0' && entry[n - 1] <= '8') {
    *vowel = entry.substr(0, n - 1);
    *stress = entry[n - 1] - '0';
  } else {
    *vowel = entry;
    *stress = -1;
  }
}

std::vector<std::string> LexicalSyllable::GetPhonemes() const {
  std::vector<std::string> phonemes(onset_);
  phonemes.push_back(vowel_);
  phonemes.insert(phonemes.end(), coda_.begin(), coda_.end());
  return phonemes;
}

void LexicalSyllable::Clear() {
  onset_.clear();
  vowel_.clear();
  coda_.clear();
  stress_ = -1;
}

std::string LexicalSyllable::ToString(bool with_stress) const {
  std::string text = kelvo::Join(onset_, " ");
  if (!text.empty()) text += ' ';
  text += vowel_;
  if (with_stress && vowel_ != "sil" && stress_ != -1) {
    text += std::to_string(stress_);
  }
  if (!coda_.empty()) {
    text += ' ';
    text += kelvo::Join(coda_, " ");
  }
  return text;
}

bool LexicalSyllable::FromString(const std::string& text, std::string* error) {
  std::string trimmed = text;
  kelvo::StripWhitespace(&trimmed);
  if (legal_vowels_ == nullptr || legal_vowels_->empty()) {
    *error = "Cannot call FromString() unless legal_vowels are defined";
    return false;
  }
  Clear();
  // Silence is accepted without being in the list, but only as the whole syllable; its stress
  // stays -1.
  if (trimmed == "sil") {
    vowel_ = "sil";
    return true;
  }
  bool have_vowel = false;
  for (const std::string& piece : kelvo::Split(trimmed, ' ')) {
    if (piece == ".") {
      // Each failure inside the parse empties the syllable again, so no half-read onset or vowel
      // remains.
      Clear();
      *error = "Extra syllable boundary marker '.' found in syllable";
      return false;
    }
    // The whole token must match, stress included: if the list has "a1" but not "a2", then "k a2"
    // puts both tokens in the onset and fails for want of a vowel.
    if (std::find(legal_vowels_->begin(), legal_vowels_->end(), piece) !=
        legal_vowels_->end()) {
      if (have_vowel) {
        Clear();
        *error = "Second vowel found in syllable: " + trimmed;
        return false;
      }
      have_vowel = true;
      SplitLegalVowel(piece, &vowel_, &stress_);
    } else if (have_vowel) {
      coda_.push_back(piece);
    } else {
      onset_.push_back(piece);
    }
  }
  if (!have_vowel) {
    Clear();
    *error = "Syllable is missing a vowel: " + trimmed;
    return false;
  }
  return true;
}

bool LexicalSyllable::FromString(const std::string& text) {
  std::string error;
  if (FromString(text, &error)) return true;
  LOG(ERROR) << error;
  return false;
}

// The legal-vowel list is not compared, so syllables parsed with different lists can be equal.
bool LexicalSyllable::operator==(const LexicalSyllable& other) const {
  return onset_ == other.onset_ && vowel_ == other.vowel_ &&
         coda_ == other.coda_ && stress_ == other.stress_;
}

}  // namespace tts
}  // namespace zovoru
