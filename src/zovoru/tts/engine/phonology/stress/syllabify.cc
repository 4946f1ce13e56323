#include "zovoru/tts/engine/phonology/stress/syllabify.h"

#include <algorithm>
#include <list>

namespace zovoru {
namespace tts {

namespace {

// The name without digits, and the stress its last digit gives (-1 when
// none).
std::string BareName(const std::string& phoneme, int* stress) {
  std::string name = phoneme;
  int value = -1;
  ExtractStress(&name, &value);
  if (stress != nullptr) *stress = value;
  return name;
}

}  // namespace

bool Syllabify::SyllabifyPhonemes(const std::vector<std::string>& phonemes,
                                  bool allow_foreign,
                                  LexicalPronunciation* pronunciation) const {
  // Syllables are inserted in front, so the current one is always the first
  // syllable made by this call.
  const int first_new = pronunciation->num_syllables();
  pronunciation->add_syllable();
  auto current = [&]() {
    return pronunciation->mutable_syllable(
        pronunciation->num_syllables() == first_new + 1 ? first_new : 0);
  };
  std::list<std::string> pending_coda;
  const int n = static_cast<int>(phonemes.size());
  int i = n - 1;
  while (i >= 0) {
    // Vowel search.
    int v = -1;
    for (; i >= 0; --i) {
      int stress = -1;
      const std::string bare = BareName(phonemes[i], &stress);
      if (IsVowel(bare)) {
        LexicalSyllable* syllable = current();
        syllable->set_vowel(bare);
        syllable->set_stress(stress);
        syllable->set_coda(pending_coda);
        pending_coda.clear();
        v = i;
        break;
      }
      pending_coda.push_front(phonemes[i]);
    }
    if (v <= 0) break;

    // Onset search: the smallest start whose sequence is a legal onset.
    int onset_start = -1;
    bool vowel_met = false;
    std::vector<std::string> sequence;
    for (int j = v - 1; j >= 0; --j) {
      const std::string bare = BareName(phonemes[j], nullptr);
      if (IsVowel(bare)) {
        vowel_met = true;
        break;
      }
      sequence.insert(sequence.begin(), bare);
      if (IsLegalOnsetSequence(sequence, allow_foreign)) onset_start = j;
    }

    if (!vowel_met) {
      // Word-initial consonants are all the first syllable's onset, even
      // where only their tail is a legal onset: none is lost, and the later
      // legality test reports them.
      current()->set_onset(
          std::vector<std::string>(phonemes.begin(), phonemes.begin() + v));
      break;
    }
    if (onset_start >= 0) {
      current()->set_onset(std::vector<std::string>(
          phonemes.begin() + onset_start, phonemes.begin() + v));
      pronunciation->InsertSyllableAtStart();
      i = onset_start - 1;
    } else {
      // Every consonant between the two vowels closes the earlier syllable.
      pronunciation->InsertSyllableAtStart();
      i = v - 1;
    }
  }
  for (int s = 0; s < pronunciation->num_syllables(); ++s) {
    if (pronunciation->syllable(s).vowel().empty()) return false;
  }
  return true;
}

std::vector<std::string> Syllabify::LegalizePhonemes(
    const std::vector<std::string>& phonemes, bool allow_foreign) const {
  if (phonemes.empty()) return {};
  const std::string& legalizing = legalizing_vowel();
  const size_t max_onset = std::max(0, definitions().max_onset_order());
  const size_t max_coda = std::max(0, definitions().max_coda_order());
  enum Mode { kOnset, kCoda } mode = kCoda;
  std::vector<std::string> onset;
  std::vector<std::string> coda;
  // Built from the end, reversed at the end.
  std::vector<std::string> reversed;
  for (auto it = phonemes.rbegin(); it != phonemes.rend(); ++it) {
    const std::string& phoneme = *it;
    if (IsVowel(BareName(phoneme, nullptr))) {
      onset.clear();
      coda.clear();
      mode = kOnset;
      reversed.push_back(phoneme);
      continue;
    }
    if (mode == kOnset) {
      onset.insert(onset.begin(), phoneme);
      if (onset.size() > max_onset || !IsLegalOnset(onset, allow_foreign)) {
        // This consonant closes the syllable before.
        coda.assign(1, phoneme);
        mode = kCoda;
      }
      reversed.push_back(phoneme);
      continue;
    }
    coda.insert(coda.begin(), phoneme);
    if (coda.size() > max_coda || !IsLegalCoda(coda, allow_foreign)) {
      // The legalizing vowel follows the consonant, which becomes its onset.
      reversed.push_back(legalizing);
      coda.clear();
      onset.assign(1, phoneme);
      mode = kOnset;
    }
    reversed.push_back(phoneme);
  }
  if (mode == kCoda) reversed.push_back(legalizing);
  return std::vector<std::string>(reversed.rbegin(), reversed.rend());
}

}  // namespace tts
}  // namespace zovoru
