// The phoneme, syllable, word and phrase levels of the feature evaluation,
// and the Japanese pitch-accent syllable features.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/specification/linguistic_features.h"
#include "zovoru/tts/engine/specification/linguistic_features_links.h"
#include "zovoru/tts/engine/utterance/syntax_util.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace tts {

using features_internal::At;
using features_internal::FirstChild;
using features_internal::IsPauseWord;
using features_internal::kPause;
using features_internal::LastChild;
using features_internal::OwnIndex;
using features_internal::Parent;
using features_internal::SyllableOf;
using features_internal::WordOf;

namespace {

// Computes the value of one named feature at a phoneme, syllable, word or phrase, and fills in the
// Japanese mora counts that some syllable features read back. The level methods match the name
// against string constants, work from the index links between the lists, and store type and
// payload together through the small setters; an unknown name is logged and returns false. Phrase
// counts come from shared walks that skip the first and last list entries and stop at a pause
// word. AddJapaneseSyllableFeatures has to run before the mora features are read, or they give -1
// unless the utterance already carries them.
void SetString(const std::string& text, LinguisticFeatureValue* value) {
  value->type = STRING;
  value->string_value = text;
}
// Takes 64 bits so that callers can subtract link values without overflow; the narrowing to 32
// bits happens here, in one place.
void SetInt(int64 number, LinguisticFeatureValue* value) {
  value->type = INT;
  value->int_value = static_cast<int32>(number);
}
void SetBool(bool flag, LinguisticFeatureValue* value) {
  value->type = BOOL;
  value->bool_value = flag;
}
void SetFloat(float number, LinguisticFeatureValue* value) {
  value->type = FLOAT;
  value->float_value = number;
}

// Whether syllable k's word is a pause word.
bool InPauseWord(const LinguisticStructure& s, int k) {
  // Indexes the list directly, so k must be valid. The walks below keep it between 1 and
  // syllables_size() - 2.
  return IsPauseWord(WordOf(s, &s.syllables(k)));
}

// A stressed syllable; with `accented`, a primary-stressed syllable of a word
// with prominence.
bool Qualifies(const LinguisticStructure& s, const Syllable& syllable,
               bool accented, const Phonology& phonology) {
  if (!phonology.IsStressed(syllable.stress())) return false;
  if (!accented) return true;
  // The accented case is stricter: a syllable with secondary stress in a prominent word counts as
  // stressed but not as accented.
  if (!phonology.IsPrimaryStress(syllable.stress())) return false;
  const Word* word = WordOf(s, &syllable);
  return word != nullptr && word->has_prominence() &&
         word->prominence().prominence_level() != NONE;
}

// The counting functions over the syllables of a phrase; each gives 0 for a
// missing syllable or one of a pause word.
int NumSyllablesToPreviousStressedSyllable(const LinguisticStructure& s,
                                           const Syllable* syllable,
                                           bool accented,
                                           const Phonology& phonology) {
  if (syllable == nullptr) return 0;
  const Word* word = WordOf(s, syllable);
  const int o = OwnIndex(syllable->links());
  // The own index comes from the message, so it is checked against the list before the walk starts
  // from it. Below 2 there is nothing to visit, as syllable 0 is left out of the walk.
  if (Parent(syllable->links()) <= 0 || word == nullptr || IsPauseWord(word) ||
      o < 2 || o >= s.syllables_size()) {
    return 0;
  }
  for (int k = o - 1; k >= 1; --k) {
    // Tested before the stress, so a pause ends the phrase even if its syllable is marked as
    // stressed.
    if (InPauseWord(s, k)) return 0;
    // The distance is at least 1, which leaves 0 free to mean that nothing was found. With o = 5,
    // syllable 4 unstressed and syllable 3 stressed, the result is 2.
    if (Qualifies(s, s.syllables(k), accented, phonology)) return o - k;
  }
  return 0;
}

int NumSyllablesToNextStressedSyllable(const LinguisticStructure& s,
                                       const Syllable* syllable, bool accented,
                                       const Phonology& phonology) {
  if (syllable == nullptr) return 0;
  const Word* word = WordOf(s, syllable);
  const int o = OwnIndex(syllable->links());
  if (o <= 0 || Parent(syllable->links()) <= 0 || word == nullptr ||
      IsPauseWord(word)) {
    return 0;
  }
  // Mirror of the walk above. The last syllable is left out: in a list of 6, k goes no further
  // than 4.
  for (int k = o + 1; k <= s.syllables_size() - 2; ++k) {
    if (InPauseWord(s, k)) return 0;
    if (Qualifies(s, s.syllables(k), accented, phonology)) return k - o;
  }
  return 0;
}

// Counts syllables of the phrase before (step -1) or after (+1) the syllable,
// all of them or only the qualifying ones.
int CountInPhrase(const LinguisticStructure& s, const Syllable* syllable,
                  int step, bool only_stressed, bool accented,
                  const Phonology* phonology) {
  if (syllable == nullptr) return 0;
  const Word* word = WordOf(s, syllable);
  const int o = OwnIndex(syllable->links());
  if (IsPauseWord(word)) return 0;
  // Walking back from index 0 or 1 would reach no syllable that counts.
  if (step < 0 && o < 2) return 0;
  int count = 0;
  // The bounds are tested on both sides before k is used, so an own index beyond the list gives a
  // count of 0 when walking back. The syllable itself is not counted.
  for (int k = o + step; k >= 1 && k <= s.syllables_size() - 2; k += step) {
    // Stops but keeps the count so far, unlike the distance functions, which return 0 here. With o
    // = 4 and a pause at syllable 1, the backward count is 2, for syllables 3 and 2.
    if (InPauseWord(s, k)) break;
    // The phonology is dereferenced only when only_stressed is set, which is why the two wrappers
    // below can pass a null pointer.
    if (!only_stressed || Qualifies(s, s.syllables(k), accented, *phonology)) {
      ++count;
    }
  }
  return count;
}

int NumPrecedingSyllablesInPhrase(const LinguisticStructure& s,
                                  const Syllable* syllable) {
  return CountInPhrase(s, syllable, -1, false, false, nullptr);
}
int NumSucceedingSyllablesInPhrase(const LinguisticStructure& s,
                                   const Syllable* syllable) {
  return CountInPhrase(s, syllable, +1, false, false, nullptr);
}

// The distance to the nearest foot boundary: a pause word or a word with
// prominence, looking back or ahead at its left or right edge. The walk ends
// at the ends of the word list, giving 0.
int NumSyllablesToFootBoundary(const LinguisticStructure& s,
                               const Syllable* syllable, bool previous,
                               bool left) {
  if (syllable == nullptr) return 0;
  const Word* word = WordOf(s, syllable);
  if (word == nullptr || IsPauseWord(word)) return 0;
  const int o = OwnIndex(syllable->links());
  const int step = previous ? -1 : 1;
  // Looking back at a left edge or ahead at a right edge, the syllable's own word can supply the
  // boundary, so the walk starts there with skip 0. In the other two cases its own edge lies on
  // the wrong side, so the walk starts one word further on.
  const int skip = previous != left ? 1 : 0;
  // The position is 64 bits wide, so adding the step to an arbitrary parent link cannot overflow
  // before the range test.
  for (int64 w = int64{Parent(syllable->links())} + skip * step;
       w >= 0 && w < s.words_size(); w += step) {
    const Word& v = s.words(static_cast<int>(w));
    if (v.id() == kPause) {
      // A pause is measured at its first syllable whichever edge was asked for, and the result is
      // the number of syllables strictly between. With the pause at syllable 2 and o = 4, that is
      // 1.
      return std::abs(FirstChild(v.links()) - o) - 1;
    }
    if (v.prominence().prominence_level() != NONE) {
      const int boundary = left ? FirstChild(v.links()) : LastChild(v.links());
      // With skip 1, the boundary syllable belongs to another word and is taken off. For syllable
      // 4 in word 3..5 and a prominent next word starting at 6, the next left boundary gives |6 -
      // 4| - 1 = 1. If the own word is prominent, the previous left boundary gives |3 - 4| - 0 =
      // 1.
      return std::abs(boundary - o) - skip;
    }
  }
  return 0;
}

// Word classes of the phrase counts.
bool IsContentWord(const Word& word) {
  // This wrapper and the next give two differently shaped tests, one on the syntax value and one
  // on a word pointer, the single signature that the in_class parameter needs.
  return IsContentWordSyntax(word.lexical_syntax());
}
bool IsCategoryContent(const Word& word) {
  return IsCategoryContentWord(&word);
}

// Rules A to D of the phrase-bounded word counts.
int DistanceToClassWord(const LinguisticStructure& s, const Word* word,
                        int step, bool (*in_class)(const Word&)) {
  if (word == nullptr || IsPauseWord(word)) return 0;
  const int o = OwnIndex(word->links());
  if (step < 0 && o < 2) return 0;
  for (int k = o + step; k >= 1 && k <= s.words_size() - 2; k += step) {
    const Word& other = s.words(k);
    // A pause before any match means that the phrase holds no such word on this side, reported as
    // 0. The test comes before in_class, so a pause cannot match itself.
    if (other.id() == kPause) return 0;
    // Counts steps, so the neighbouring word gives 1: from o = 5 back to a match at 3 the result
    // is 2.
    if (in_class(other)) return std::abs(k - o);
  }
  return 0;
}

int CountClassWords(const LinguisticStructure& s, const Word* word, int step,
                    bool (*in_class)(const Word&)) {
  if (word == nullptr || IsPauseWord(word)) return 0;
  const int o = OwnIndex(word->links());
  if (step < 0 && o < 2) return 0;
  int count = 0;
  for (int k = o + step; k >= 1 && k <= s.words_size() - 2; k += step) {
    const Word& other = s.words(k);
    // Ends the phrase but keeps the words counted so far. The starting word is not included, so
    // callers that want the whole phrase add 1.
    if (other.id() == kPause) break;
    if (in_class(other)) ++count;
  }
  return count;
}

// Accepts any word, which turns CountClassWords into a plain count of the words up to the pause.
bool AnyWord(const Word&) { return true; }

int NumPrecedingWordsInPhrase(const LinguisticStructure& s, const Word* word) {
  return CountClassWords(s, word, -1, AnyWord);
}
int NumSucceedingWordsInPhrase(const LinguisticStructure& s, const Word* word) {
  return CountClassWords(s, word, +1, AnyWord);
}

// The syllable's phonemes, bounded to the phoneme list.
int FirstVowel(const LinguisticStructure& s, const Syllable& syllable,
               const Phonology& phonology) {
  const int last = LastChild(syllable.links());
  // The child links may point outside the phoneme list, so the start is raised to 0 and the end is
  // capped by the list size.
  for (int k = std::max(FirstChild(syllable.links()), 0);
       k <= last && k < s.phonemes_size(); ++k) {
    // The result is an index into the whole phoneme list, not an offset within the syllable; the
    // onset test compares it with such an index. Syllabic consonants are not filtered out here,
    // unlike in the "vowel" feature.
    if (phonology.IsVowel(s.phonemes(k).name())) return k;
  }
  return -1;
}

}  // namespace

// Phoneme level.

bool LinguisticFeatures::GetPhonemeFeature(
    const Utterance* utterance, int index, const Phoneme* phoneme,
    const std::string& feature, LinguisticFeatureValue* value) const {
  // A missing phoneme is not an error: the features below give it an empty name, 0 or false.
  const std::string name = phoneme == nullptr ? "" : phoneme->name();
  if (feature == "name") {
    SetString(name, value);
    return true;
  }
  if (feature == "index") {
    SetInt(index, value);
    return true;
  }
  // Features of the phoneme's place in the utterance.
  static const char* const kNeedUtterance[] = {
      "index_from_end_of_sentence",
      "num_preceding_phonemes_in_syllable",
      "num_succeeding_phonemes_in_syllable",
      "num_preceding_phonemes_in_word",
      "num_succeeding_phonemes_in_word",
      "onset"};
  // Guards the dereferences of utterance further down; the other features can be computed without
  // one. A new feature that reads utterance has to be added to this list.
  for (const char* needs : kNeedUtterance) {
    if (feature == needs && utterance == nullptr) {
      LOG(ERROR) << "Error: utterance == NULL";
      return false;
    }
  }
  if (feature == "index_from_end_of_sentence") {
    // Counts down to 0 at the last phoneme: with 10 phonemes, index 9 gives 0 and index 0 gives 9.
    SetInt(int64{utterance->linguistic().phonemes_size()} - 1 - index, value);
    return true;
  }
  if (feature == "poa") {
    SetInt(phoneme ? phonology_.GetPlaceOfArticulation(name) : 0, value);
    return true;
  }
  if (feature == "manner") {
    SetInt(phoneme ? phonology_.GetManner(name) : 0, value);
    return true;
  }
  if (feature == "height") {
    SetInt(phoneme ? phonology_.GetHeight(name) : 0, value);
    return true;
  }
  if (feature == "position") {
    SetInt(phoneme ? phonology_.GetPosition(name) : 0, value);
    return true;
  }
  if (feature == "length") {
    SetInt(phoneme ? phonology_.GetLength(name) : 0, value);
    return true;
  }
  if (feature == "vowel") {
    // Narrower than IsVowel alone, so a phoneme defined both as a vowel and as a syllabic
    // consonant gives false.
    SetBool(phoneme != nullptr && phonology_.IsVowel(name) &&
                !phonology_.IsSyllabicConsonant(name),
            value);
    return true;
  }
  if (feature == "rounded") {
    SetBool(phoneme != nullptr && phonology_.IsRounded(name), value);
    return true;
  }
  if (feature == "voiced") {
    SetBool(phoneme != nullptr && phonology_.IsVoiced(name), value);
    return true;
  }
  if (feature == "closed_syllable") {
    SetBool(phoneme != nullptr && phonology_.IsClosedSyllable(name), value);
    return true;
  }
  if (feature == "schwa") {
    SetBool(phoneme != nullptr && phonology_.IsSchwa(name), value);
    return true;
  }
  // These flags let four counting features share one computation: two choose the unit that is
  // measured, and preceding chooses the side.
  const bool in_syllable = feature == "num_preceding_phonemes_in_syllable" ||
                           feature == "num_succeeding_phonemes_in_syllable";
  const bool in_word = feature == "num_preceding_phonemes_in_word" ||
                       feature == "num_succeeding_phonemes_in_word";
  const bool preceding = feature == "num_preceding_phonemes_in_syllable" ||
                         feature == "num_preceding_phonemes_in_word";
  if (in_syllable || in_word || feature == "onset") {
    const LinguisticStructure& s = utterance->linguistic();
    const Syllable* syllable = SyllableOf(s, phoneme);
    const int own = phoneme == nullptr ? 0 : OwnIndex(phoneme->links());
    if (feature == "onset") {
      // The onset is what comes before the first vowel. In a syllable with phonemes 4..6 and its
      // vowel at 5, only phoneme 4 is in it. A syllable without a vowel gives false for all its
      // phonemes.
      const int vowel =
          syllable == nullptr ? -1 : FirstVowel(s, *syllable, phonology_);
      SetBool(syllable != nullptr && vowel >= 0 && index < vowel, value);
      return true;
    }
    int64 count = 0;
    if (in_syllable && syllable != nullptr) {
      // Child links are inclusive, so a plain difference leaves out the phoneme itself: own index
      // 5 in 4..6 has one before it and one after it.
      count = preceding ? int64{own} - FirstChild(syllable->links())
                        : int64{LastChild(syllable->links())} - own;
    } else if (in_word) {
      const Word* word = WordOf(s, syllable);
      // The word links to syllables, not to phonemes, so the outer phoneme is reached through the
      // word's first or last syllable. If syllables cover phonemes 4..5 and 6..8, phoneme 6 has 6
      // - 4 = 2 before it and 8 - 6 = 2 after it.
      const Syllable* edge =
          word == nullptr
              ? nullptr
              : At(s.syllables(), preceding ? FirstChild(word->links())
                                            : LastChild(word->links()));
      // An edge syllable that cannot be found leaves the count at 0.
      if (edge != nullptr) {
        count = preceding ? int64{own} - FirstChild(edge->links())
                          : int64{LastChild(edge->links())} - own;
      }
    }
    SetInt(count, value);
    return true;
  }
  LOG(ERROR) << "Phoneme does not have a feature called: " << feature;
  return false;
}

// Syllable level.

bool LinguisticFeatures::GetSyllableFeature(
    const Utterance& utterance, int index, const Syllable* syllable,
    const std::string& feature, LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  const Word* word = WordOf(s, syllable);
  const Phonology& ph = phonology_;
  if (feature == "name") {
    SetString(syllable == nullptr ? "" : syllable->name(), value);
  } else if (feature == "index") {
    SetInt(index, value);
  } else if (feature == "index_from_end_of_sentence") {
    SetInt(int64{s.syllables_size()} - 1 - index, value);
  } else if (feature == "stress") {
    // -1 marks a missing syllable, since 0 is a stress value in its own right.
    SetInt(syllable == nullptr ? -1 : syllable->stress(), value);
  } else if (feature == "tone") {
    SetInt(syllable == nullptr ? -1 : syllable->tone(), value);
  } else if (feature == "num_phonemes") {
    // Both child links are inclusive, hence the + 1: phonemes 4..6 make 3.
    SetInt(syllable == nullptr ? 0
                               : int64{LastChild(syllable->links())} -
                                     FirstChild(syllable->links()) + 1,
           value);
  } else if (feature == "vowel_of_syllable") {
    const int vowel = syllable == nullptr ? -1 : FirstVowel(s, *syllable, ph);
    SetString(vowel < 0 ? "" : s.phonemes(vowel).name(), value);
  } else if (feature ==
             "num_syllables_to_previous_stressed_syllable_in_phrase") {
    SetInt(NumSyllablesToPreviousStressedSyllable(s, syllable, false, ph),
           value);
  } else if (feature == "num_syllables_to_next_stressed_syllable_in_phrase") {
    SetInt(NumSyllablesToNextStressedSyllable(s, syllable, false, ph), value);
  } else if (feature ==
             "num_syllables_to_previous_accented_syllable_in_phrase") {
    SetInt(NumSyllablesToPreviousStressedSyllable(s, syllable, true, ph),
           value);
  } else if (feature == "num_syllables_to_next_accented_syllable_in_phrase") {
    SetInt(NumSyllablesToNextStressedSyllable(s, syllable, true, ph), value);
  } else if (feature == "is_even_distance_before_accent") {
    bool even = false;
    if (syllable != nullptr) {
      // The accented syllable itself is at distance 0, which counts as even. It is handled apart
      // because the search below starts at the next syllable and would miss it.
      if (ph.IsPrimaryStress(syllable->stress()) && word != nullptr &&
          word->prominence().prominence_level() != NONE) {
        even = true;
      } else {
        const int d = NumSyllablesToNextStressedSyllable(s, syllable, true, ph);
        // A distance of 0 means that no accent follows, so it must not pass as even. With the
        // accent at syllable 7, syllable 5 gives true and syllable 6 gives false.
        even = d > 0 && d % 2 == 0;
      }
    }
    SetBool(even, value);
  } else if (feature == "neighboring_accented_syllables") {
    // A distance of 1 means that the adjacent syllable is accented with no pause in between.
    // Larger distances and 0 both count as no neighbour on that side.
    const int l = NumSyllablesToPreviousStressedSyllable(s, syllable, true, ph);
    const int r = NumSyllablesToNextStressedSyllable(s, syllable, true, ph);
    SetString(l == 1 && r == 1 ? "BOTH"
              : l == 1         ? "LEFT"
              : r == 1         ? "RIGHT"
                               : "NEITHER",
              value);
  } else if (feature == "num_preceding_syllables_in_word") {
    // Testing word alone is enough only as long as WordOf gives null for a missing syllable,
    // because syllable is read without a check of its own. Syllable 5 in a word covering 3..6 has
    // 2 before it, and 1 after it in the next branch.
    SetInt(word == nullptr
               ? 0
               : int64{OwnIndex(syllable->links())} - FirstChild(word->links()),
           value);
  } else if (feature == "num_succeeding_syllables_in_word") {
    SetInt(word == nullptr
               ? 0
               : int64{LastChild(word->links())} - OwnIndex(syllable->links()),
           value);
  } else if (feature == "num_preceding_syllables_in_phrase") {
    // The arguments after the step choose what is counted: all syllables, the stressed ones, or
    // with both flags set the accented ones.
    SetInt(CountInPhrase(s, syllable, -1, false, false, &ph), value);
  } else if (feature == "num_succeeding_syllables_in_phrase") {
    SetInt(CountInPhrase(s, syllable, +1, false, false, &ph), value);
  } else if (feature == "num_preceding_stressed_syllables_in_phrase") {
    SetInt(CountInPhrase(s, syllable, -1, true, false, &ph), value);
  } else if (feature == "num_succeeding_stressed_syllables_in_phrase") {
    SetInt(CountInPhrase(s, syllable, +1, true, false, &ph), value);
  } else if (feature == "num_preceding_accented_syllables_in_phrase") {
    SetInt(CountInPhrase(s, syllable, -1, true, true, &ph), value);
  } else if (feature == "num_succeeding_accented_syllables_in_phrase") {
    SetInt(CountInPhrase(s, syllable, +1, true, true, &ph), value);
  } else if (feature == "num_syllables_to_previous_left_foot_boundary") {
    // The two flags are the direction and the edge: true, true looks back for a left edge, and
    // false, true looks ahead for one.
    SetInt(NumSyllablesToFootBoundary(s, syllable, true, true), value);
  } else if (feature == "num_syllables_to_next_left_foot_boundary") {
    SetInt(NumSyllablesToFootBoundary(s, syllable, false, true), value);
  } else if (feature == "num_syllables_to_previous_right_foot_boundary") {
    SetInt(NumSyllablesToFootBoundary(s, syllable, true, false), value);
  } else if (feature == "num_syllables_to_next_right_foot_boundary") {
    SetInt(NumSyllablesToFootBoundary(s, syllable, false, false), value);
  } else if (feature == "syllable_prominence_level") {
    // The word's level shows up on its primary-stressed syllable; the other syllables give 0.
    SetInt(syllable != nullptr && word != nullptr &&
                   ph.IsPrimaryStress(syllable->stress())
               ? word->prominence().prominence_level()
               : 0,
           value);
  } else if (feature == "num_preceding_morae_in_pitch_accent_phrase" ||
             feature == "num_succeeding_morae_in_pitch_accent_phrase" ||
             feature == "num_preceding_morae_to_pitch_accent_nuclear" ||
             feature == "num_succeeding_morae_to_pitch_accent_nuclear") {
    // Looked up by index rather than through the syllable pointer, so index has to be the
    // syllable's position in the list.
    const Syllable::JapaneseSyllableLinguisticFeatures* japanese =
        GetJapaneseSyllableFeatures(utterance, index);
    // Stays -1 when the features, or the one field asked for, are not set. The has_ tests are
    // needed because 0 is a real count.
    int32 count = -1;
    if (japanese != nullptr) {
      if (feature == "num_preceding_morae_in_pitch_accent_phrase") {
        if (japanese->has_number_of_preceding_morae_in_pitch_accent_phrase()) {
          count = japanese->number_of_preceding_morae_in_pitch_accent_phrase();
        }
      } else if (feature == "num_succeeding_morae_in_pitch_accent_phrase") {
        if (japanese->has_number_of_succeeding_morae_in_pitch_accent_phrase()) {
          count = japanese->number_of_succeeding_morae_in_pitch_accent_phrase();
        }
      } else if (feature == "num_preceding_morae_to_pitch_accent_nuclear") {
        if (japanese->has_number_of_preceding_morae_to_pitch_accent_nuclear()) {
          count = japanese->number_of_preceding_morae_to_pitch_accent_nuclear();
        }
      } else if (
          japanese->has_number_of_succeeding_morae_to_pitch_accent_nuclear()) {
        count = japanese->number_of_succeeding_morae_to_pitch_accent_nuclear();
      }
    }
    SetInt(count, value);
  } else {
    LOG(ERROR) << "Syllable does not have any features called: " << feature;
    return false;
  }
  return true;
}

// Word level.

bool LinguisticFeatures::GetWordFeature(const Utterance& utterance, int index,
                                        const Word* w,
                                        const std::string& feature,
                                        LinguisticFeatureValue* value) const {
  const LinguisticStructure& s = utterance.linguistic();
  const int n = s.words_size();
  // The 0 for a missing word is a placeholder: the silence counts, which use o, test w first.
  const int o = w == nullptr ? 0 : OwnIndex(w->links());
  // Null unless the word has syntax with dependency data, so the dependency features below need
  // one test and fall back to 0 or an empty string.
  const DependencyData* dep =
      w != nullptr && w->has_syntax() && w->syntax().has_dependency_data()
          ? &w->syntax().dependency_data()
          : nullptr;
  if (feature == "id") {
    SetString(w ? w->id() : "", value);
  } else if (feature == "index") {
    SetInt(index, value);
  } else if (feature == "index_from_end_of_sentence") {
    SetInt(int64{n} - 1 - index, value);
  } else if (feature == "variant") {
    SetString(w ? w->variant() : "", value);
  } else if (feature == "lexical_syntax") {
    // The has_ test keeps a word without the field from being reported under the enum's default
    // name.
    SetString(w && w->has_lexical_syntax()
                  ? LexiconProto_Entry_Syntax_Name(w->lexical_syntax())
                  : "SILENCE",
              value);
  } else if (feature == "word_type" || feature == "id_word_type") {
    // Content words share one label. For the rest, word_type gives the name of the syntax class
    // while id_word_type gives the word's own id. A missing word, or one without lexical syntax,
    // stays SILENCE.
    std::string type = "SILENCE";
    if (w != nullptr && w->has_lexical_syntax()) {
      if (IsContentWordSyntax(w->lexical_syntax())) {
        type = "CONTENT";
      } else {
        type = feature == "word_type"
                   ? LexiconProto_Entry_Syntax_Name(w->lexical_syntax())
                   : w->id();
      }
    }
    SetString(type, value);
  } else if (feature == "prominence_level") {
    SetInt(w && w->has_prominence() && w->prominence().has_prominence_level()
               ? w->prominence().prominence_level()
               : 0,
           value);
  } else if (feature == "prominence_type") {
    // Remains "na" when the type is not set or is none of the three cases below.
    std::string type = "na";
    if (w && w->has_prominence() && w->prominence().has_prominence_type()) {
      switch (w->prominence().prominence_type()) {
        case STANDARD:
          type = "st";
          break;
        case CONTRASTIVE_FIRST:
          type = "c1";
          break;
        case CONTRASTIVE_SECOND:
          type = "c2";
          break;
        default:
          break;
      }
    }
    SetString(type, value);
  } else if (feature == "num_syllables") {
    SetInt(w ? int64{LastChild(w->links())} - FirstChild(w->links()) + 1 : 0,
           value);
  } else if (feature == "num_phonemes") {
    // Measured from the first phoneme of the first syllable to the last phoneme of the last one.
    // With syllables over 4..5 and 6..8, that is 8 - 4 + 1 = 5. If either syllable cannot be
    // found, the count is 0.
    int64 count = 0;
    if (w != nullptr) {
      const Syllable* first = At(s.syllables(), FirstChild(w->links()));
      const Syllable* last = At(s.syllables(), LastChild(w->links()));
      if (first != nullptr && last != nullptr) {
        count =
            int64{LastChild(last->links())} - FirstChild(first->links()) + 1;
      }
    }
    SetInt(count, value);
  } else if (feature == "num_words_to_previous_content_word_in_phrase") {
    // In this group the step gives the direction and the function gives the word class. The
    // distance calls return 0 when there is no match before a pause, and the count calls return
    // how many were passed.
    SetInt(DistanceToClassWord(s, w, -1, IsContentWord), value);
  } else if (feature == "num_words_to_next_content_word_in_phrase") {
    SetInt(DistanceToClassWord(s, w, +1, IsContentWord), value);
  } else if (feature == "num_preceding_content_words_in_phrase") {
    SetInt(CountClassWords(s, w, -1, IsContentWord), value);
  } else if (feature == "num_succeeding_content_words_in_phrase") {
    SetInt(CountClassWords(s, w, +1, IsContentWord), value);
  } else if (feature ==
             "num_words_to_previous_category_content_word_in_phrase") {
    SetInt(DistanceToClassWord(s, w, -1, IsCategoryContent), value);
  } else if (feature == "num_words_to_next_category_content_word_in_phrase") {
    SetInt(DistanceToClassWord(s, w, +1, IsCategoryContent), value);
  } else if (feature == "num_preceding_category_content_words_in_phrase") {
    SetInt(CountClassWords(s, w, -1, IsCategoryContent), value);
  } else if (feature == "num_succeeding_category_content_words_in_phrase") {
    SetInt(CountClassWords(s, w, +1, IsCategoryContent), value);
  } else if (feature == "num_preceding_words_in_phrase") {
    SetInt(NumPrecedingWordsInPhrase(s, w), value);
  } else if (feature == "num_succeeding_words_in_phrase") {
    SetInt(NumSucceedingWordsInPhrase(s, w), value);
  } else if (feature == "num_preceding_silences_in_sentence" ||
             feature == "num_succeeding_silences_in_sentence") {
    int count = 0;
    if (w != nullptr) {
      const bool before = feature == "num_preceding_silences_in_sentence";
      // Covers the sentence rather than the phrase, so pauses are counted and do not stop the
      // loop. The first and last words are left out: with n = 10 and o = 4, the ranges are 1..3
      // before and 5..8 after.
      const int from = before ? 1 : o + 1;
      const int to = before ? o - 1 : n - 2;
      // The own index may be any number in the message, so the start is raised to 0 and k is
      // tested against the list size before the word is read.
      for (int k = std::max(from, 0); k <= to && k < n; ++k) {
        if (s.words(k).id() == kPause) ++count;
      }
    }
    SetInt(count, value);
  } else if (feature == "syntax_category") {
    SetString(w && w->has_syntax() ? w->syntax().category() : "", value);
  } else if (feature == "syntax_tag") {
    SetString(w && w->has_syntax() ? w->syntax().tag() : "", value);
  } else if (feature == "dependency_depth") {
    SetInt(dep ? dep->depth() : 0, value);
  } else if (feature == "dependency_label") {
    SetString(dep ? dep->label() : "", value);
  } else if (feature == "dependency_offset_from_head") {
    SetInt(dep ? dep->offset_from_head() : 0, value);
  } else if (feature == "dependency_size_to_left_lower_bound") {
    SetInt(dep ? dep->size_to_left_lower_bound() : 0, value);
  } else if (feature == "dependency_size_to_left_upper_bound") {
    SetInt(dep ? dep->size_to_left_upper_bound() : 0, value);
  } else if (feature == "dependency_size_to_right_lower_bound") {
    SetInt(dep ? dep->size_to_right_lower_bound() : 0, value);
  } else if (feature == "dependency_size_to_right_upper_bound") {
    SetInt(dep ? dep->size_to_right_upper_bound() : 0, value);
  } else if (feature == "dependency_crossing_links_to_right") {
    SetInt(dep ? dep->crossing_links_to_right() : 0, value);
  } else if (feature == "dependency_weighted_crossing_links_to_right") {
    SetFloat(dep ? dep->weighted_crossing_links_to_right() : 0.0f, value);
  } else if (feature == "dependency_boundary_strength_to_right") {
    SetFloat(dep ? dep->boundary_strength_to_right() : 0.0f, value);
  } else if (feature == "dependency_weighted_boundary_strength_to_right") {
    SetFloat(dep ? dep->weighted_boundary_strength_to_right() : 0.0f, value);
  } else if (feature == "dependency_link_steps_to_right") {
    SetInt(dep ? dep->link_steps_to_right() : 0, value);
  } else if (feature == "word_lm_score_unigram" ||
             feature == "word_lm_score_bigram" ||
             feature == "word_lm_score_trigram") {
    // A missing word scores 0, but a word that is present without a score is an error: the method
    // returns false and value stays untouched.
    if (w != nullptr && !w->has_lm_score()) {
      LOG(ERROR) << "Error: w && !w->has_lm_score()";
      return false;
    }
    float score = 0.0f;
    if (w != nullptr) {
      score = feature == "word_lm_score_unigram"  ? w->lm_score().unigram()
              : feature == "word_lm_score_bigram" ? w->lm_score().bigram()
                                                  : w->lm_score().trigram();
    }
    SetFloat(score, value);
  } else if (feature == "word_pitch_accent") {
    SetInt(w ? w->pitch_accent() : 0, value);
  } else if (feature == "pitch_accent_phrase_start") {
    SetBool(w != nullptr && w->pitch_accent_phrase_start(), value);
  } else if (feature == "word_pos_from_user_features") {
    SetString(WordPosFromUserFeatures(utterance, index), value);
  } else if (feature == "morvay_word_embedding") {
    value->type = FLOAT_VECTOR;
    // A missing word gives an empty vector, so a reader cannot count on a fixed length.
    value->float_vector_value =
        w ? w->external_word_vectors().quelt_word_embedding() : FloatVector();
  } else {
    LOG(ERROR) << "Word does not have a feature called: " << feature;
    return false;
  }
  return true;
}

// Phrase level.

bool LinguisticFeatures::GetPhraseFeature(const LinguisticStructure& s,
                                          const Word* phrase,
                                          const std::string& feature,
                                          LinguisticFeatureValue* value) const {
  // The phrase is represented by one of its words, and the counts spread out from it in both
  // directions. A pause word has no phrase and gives 0.
  const bool none = phrase == nullptr || IsPauseWord(phrase);
  if (feature == "num_syllables") {
    const Syllable* first =
        none ? nullptr : At(s.syllables(), FirstChild(phrase->links()));
    // The + 1 is the starting syllable, which neither count includes. In a phrase covering
    // syllables 2..7, starting from 4, that is 2 + 3 + 1 = 6.
    SetInt(first == nullptr ? 0
                            : NumPrecedingSyllablesInPhrase(s, first) +
                                  NumSucceedingSyllablesInPhrase(s, first) + 1,
           value);
    return true;
  }
  if (feature == "num_words") {
    // Same sum over words, so any word of the phrase gives the same total when the own indices
    // match the list positions.
    SetInt(none ? 0
                : NumPrecedingWordsInPhrase(s, phrase) +
                      NumSucceedingWordsInPhrase(s, phrase) + 1,
           value);
    return true;
  }
  LOG(ERROR) << "Phrase does not have a feature called: " << feature;
  return false;
}

// Japanese pitch accent.

const Syllable::JapaneseSyllableLinguisticFeatures* GetJapaneseSyllableFeatures(
    const Utterance& utterance, int syllable_index) {
  const Syllable* syllable =
      At(utterance.linguistic().syllables(), syllable_index);
  if (syllable == nullptr || !syllable->has_japanese_linguistic_features()) {
    return nullptr;
  }
  // Points into the utterance, so it is valid only while the utterance lives and this syllable is
  // not changed.
  return &syllable->japanese_linguistic_features();
}

void AddJapaneseSyllableFeatures(const Phonology& phonology,
                                 Utterance* utterance) {
  // A phonology without a language is treated like "ja"; for any other language the utterance is
  // left as it was.
  if (!phonology.language().empty() && phonology.language() != "ja") return;
  LinguisticStructure* s = utterance->mutable_linguistic();
  const int num_words = s->words_size();
  const int num_syllables = s->syllables_size();
  // Takes 64 bits so that the parent link plus one, used in the backward pass, cannot overflow
  // before the range test.
  auto word_at = [s, num_words](int64 w) -> const Word* {
    return w >= 0 && w < num_words ? &s->words(static_cast<int>(w)) : nullptr;
  };
  auto num_syllables_of = [](const Word& word) -> int64 {
    return int64{LastChild(word.links())} + 1 - FirstChild(word.links());
  };
  // A pause word counts as the start of a phrase as well as a flagged word, so accents and counts
  // do not carry over a pause.
  auto starts_phrase = [](const Word& word) {
    return word.id() == kPause || word.pitch_accent_phrase_start();
  };
  // A syllable is taken at its position in the list, which is its index.
  constexpr int64 kUnset = -1073741823;
  std::vector<int64> preceding(num_syllables, -1);
  std::vector<int64> succeeding(num_syllables, -1);
  std::vector<int64> offset(num_syllables, kUnset);

  // Forward pass: running holds the number of syllables in the earlier words of the same phrase.
  // Syllables stand for morae throughout, one each.
  int64 running = 0;
  for (int j = 0; j < num_syllables; ++j) {
    const int w = Parent(s->syllables(j).links());
    const Word* word = word_at(w);
    if (word == nullptr) continue;
    // The total changes only at a word's first syllable, so that the word before it is added once.
    // This relies on syllables being listed in word order.
    if (j == FirstChild(word->links())) {
      if (starts_phrase(*word)) {
        running = 0;
      } else if (w > 0) {
        const Word& before = s->words(w - 1);
        // With words over syllables 0..1 and 2..4 in one phrase, running becomes 2 at syllable 2,
        // and syllable 3 gets 2 + 1 = 3.
        running =
            before.id() == kPause ? 0 : running + num_syllables_of(before);
      }
    }
    preceding[j] = running + (j - FirstChild(word->links()));
  }
  // Backward pass, the mirror of the one above: running now holds the syllables in the later words
  // of the phrase and changes at a word's last syllable.
  running = 0;
  for (int j = num_syllables - 1; j >= 0; --j) {
    const int w = Parent(s->syllables(j).links());
    const Word* word = word_at(w);
    if (word == nullptr) continue;
    if (j == LastChild(word->links())) {
      const Word* after = word_at(int64{w} + 1);
      // The phrase ends where the next word starts a new one or where there is no next word. With
      // words over 0..1 and 2..4, syllable 4 gets 0, and at syllable 1 running grows by 3, so
      // syllable 0 gets 3 + 1 = 4.
      if (after == nullptr || starts_phrase(*after)) {
        running = 0;
      } else {
        running += num_syllables_of(*after);
      }
    }
    succeeding[j] = running + (LastChild(word->links()) - j);
  }
  // Third pass: signed distance to the accented syllable. The accent word is found at the start of
  // a phrase and kept for the rest of it; syllables ahead of the first phrase start have none.
  int accent_word = -1;
  for (int j = 0; j < num_syllables; ++j) {
    const int w = Parent(s->syllables(j).links());
    const Word* word = word_at(w);
    if (word == nullptr) continue;
    if (starts_phrase(*word) && j == FirstChild(word->links())) {
      accent_word = -1;
      for (int k = w; k < num_words; ++k) {
        // The test for k > w keeps the starting word itself from ending the search. The first word
        // with a non-zero accent is used, and later ones in the same phrase are ignored.
        if (k > w && starts_phrase(s->words(k))) break;
        if (s->words(k).pitch_accent() != 0) {
          accent_word = k;
          break;
        }
      }
    }
    // Without an accent the offset stays unset, so neither of the nuclear counts is written for
    // these syllables.
    if (accent_word < 0) continue;
    const Word& accent = s->words(accent_word);
    const int64 a = accent.pitch_accent();
    int64 between = 0;
    // Adds up the words strictly between this one and the accent word, in either direction. Pause
    // words add nothing, and a negative size from inconsistent links is raised to 0 so that it
    // cannot shorten the distance.
    for (int k = std::min(w, accent_word) + 1; k < std::max(w, accent_word);
         ++k) {
      const Word& middle = s->words(k);
      if (middle.id() != kPause)
        between += std::max<int64>(num_syllables_of(middle), 0);
    }
    if (w == accent_word) {
      // The accent number counts from 1 within its word. For a word over 2..4 with accent 2, the
      // offsets are -1, 0 and 1, with 0 on the accented syllable.
      offset[j] = (j - FirstChild(word->links())) + 1 - a;
    } else if (w < accent_word) {
      // Before the accent word: the rest of the own word, the words between, then the accent's
      // place in its word. From syllable 0 of 0..1 to accent 2 in the next word, that is -(1 + 0 +
      // 2) = -3.
      offset[j] = -((LastChild(word->links()) - j) + between + a);
    } else {
      const int64 accent_size =
          accent.id() == kPause ? 0 : num_syllables_of(accent);
      // After the accent word: what is left of it behind the accent, then the words between, then
      // the place in the own word. With 3 syllables and accent 2, the first syllable of the next
      // word gets 3 + 1 - 2 = 2.
      offset[j] =
          accent_size + 1 - a + between + (j - FirstChild(word->links()));
    }
  }
  // The sums are 64 bits wide and can exceed the 32-bit fields when links hold extreme numbers, so
  // they are capped instead of wrapped.
  auto clamp = [](int64 v) {
    return static_cast<int32>(
        std::max<int64>(std::min<int64>(v, 2147483647), -2147483647));
  };
  for (int j = 0; j < num_syllables; ++j) {
    Syllable* syllable = s->mutable_syllables(j);
    const Word* word = word_at(Parent(syllable->links()));
    // Such syllables lose their stress value, and the early continue leaves any Japanese features
    // they already had in place.
    if (word == nullptr || word->id() == kPause) {
      syllable->set_stress(UNSPECIFIED_STRESS);
      continue;
    }
    // Starts empty and replaces the old message as a whole, so fields from an earlier run do not
    // survive next to new ones.
    Syllable::JapaneseSyllableLinguisticFeatures features;
    if (preceding[j] != -1) {
      features.set_number_of_preceding_morae_in_pitch_accent_phrase(
          clamp(preceding[j]));
    }
    if (succeeding[j] != -1) {
      features.set_number_of_succeeding_morae_in_pitch_accent_phrase(
          clamp(succeeding[j]));
    }
    // The sign picks the field: a syllable before the accent gets the preceding count, one after
    // it the succeeding count. The accented syllable has offset 0 and passes both tests, so it
    // gets both as 0.
    if (offset[j] != kUnset) {
      if (offset[j] <= 0) {
        features.set_number_of_preceding_morae_to_pitch_accent_nuclear(
            clamp(-offset[j]));
      }
      if (offset[j] >= 0) {
        features.set_number_of_succeeding_morae_to_pitch_accent_nuclear(
            clamp(offset[j]));
      }
    }
    *syllable->mutable_japanese_linguistic_features() = features;
    // Pitch is low on the first syllable of a flagged phrase, unless the accent falls right there,
    // and on what follows the accent. A flagged word of 4 syllables forming its own phrase with
    // accent 3 gives low, high, high, low; with accent 1 it gives high, low, low, low.
    const bool low =
        (word->pitch_accent_phrase_start() && j == FirstChild(word->links()) &&
         word->pitch_accent() != 1) ||
        features.number_of_succeeding_morae_to_pitch_accent_nuclear() > 0;
    // Stress carries the pitch level from here on: PRIMARY stands for high and UNSTRESSED for low,
    // replacing whatever stress the syllable had.
    syllable->set_stress(low ? UNSTRESSED : PRIMARY);
  }
}

}  // namespace tts
}  // namespace zovoru
