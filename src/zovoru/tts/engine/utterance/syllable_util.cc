/*
 * Works in passes over the words and syllables: it counts the morae of each word, groups the words
 * into phrases with running mora offsets and a nucleus, then writes stress and counts to each
 * syllable. The last pass needs complete phrase totals, so it cannot be merged into the earlier
 * ones. Syllables of a word are numbered in their list order.
 */
#include "zovoru/tts/engine/utterance/syllable_util.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {
namespace {

constexpr char kSilenceId[] = "sil";

// Counts are kept in 64 bits so that an outlandish accent type cannot
// overflow them; the stored values saturate at the int32 range.
int32 Saturate(int64 value) {
  if (value > std::numeric_limits<int32>::max()) {
    return std::numeric_limits<int32>::max();
  }
  if (value < std::numeric_limits<int32>::min()) {
    return std::numeric_limits<int32>::min();
  }
  return static_cast<int32>(value);
}

// The index of the syllable's word, or -1 when it has none.
int WordIndex(const Syllable& syllable, int num_words) {
  if (!syllable.has_links() || !syllable.links().has_parent()) return -1;
  const int parent = syllable.links().parent();
  // A parent outside the word list counts as none, so a result other than -1 can index the
  // per-word vectors.
  return parent >= 0 && parent < num_words ? parent : -1;
}

struct Phrase {
  int64 morae = 0;
  bool may_have_nucleus = false;
  bool has_nucleus = false;
  int64 nucleus = 0;  // Position of the nucleus among the phrase's morae.
};

}  // namespace

void SetJapaneseMoraFeatures(LinguisticStructure* structure) {
  const int num_words = structure->words_size();
  std::vector<bool> silence(num_words);
  std::vector<int64> word_morae(num_words, 0);
  for (int w = 0; w < num_words; ++w) {
    silence[w] = structure->words(w).id() == kSilenceId;
  }
  for (const Syllable& syllable : structure->syllables()) {
    const int w = WordIndex(syllable, num_words);
    if (w >= 0) ++word_morae[w];
  }

  // Group the words into phrases; every non-silence word gets its phrase and
  // the number of the phrase's morae before its own.
  std::vector<Phrase> phrases;
  // Silence words keep -1; the last pass skips them before it uses this as an index.
  std::vector<int> phrase_of(num_words, -1);
  std::vector<int64> morae_before(num_words, 0);
  for (int w = 0; w < num_words; ++w) {
    if (silence[w]) continue;
    const Word& word = structure->words(w);
    const bool after_silence = w > 0 && silence[w - 1];
    if (w == 0 || after_silence || word.pitch_accent_phrase_start()) {
      Phrase phrase;
      phrase.may_have_nucleus =
          after_silence || word.pitch_accent_phrase_start();
      phrases.push_back(phrase);
    }
    // A phrase exists here: a non-silence word that opens none follows another non-silence word,
    // which already has one.
    Phrase& phrase = phrases.back();
    phrase_of[w] = static_cast<int>(phrases.size()) - 1;
    morae_before[w] = phrase.morae;
    phrase.morae += word_morae[w];
    // The first non-zero accent type wins and later ones in the phrase are ignored. Positions
    // count from 0, so type 2 on a word with three morae before it gives 3 + 2 - 1 = 4.
    if (phrase.may_have_nucleus && !phrase.has_nucleus &&
        word.pitch_accent() != 0) {
      phrase.has_nucleus = true;
      phrase.nucleus = morae_before[w] + word.pitch_accent() - 1;
    }
  }

  std::vector<int64> seen(num_words, 0);
  for (Syllable& syllable : *structure->mutable_syllables()) {
    const int w = WordIndex(syllable, num_words);
    if (w < 0 || silence[w]) {
      syllable.set_stress(UNSPECIFIED_STRESS);
      syllable.clear_japanese_linguistic_features();
      continue;
    }
    const Word& word = structure->words(w);
    const Phrase& phrase = phrases[phrase_of[w]];
    // Must be read before the next line advances the word's counter.
    const bool first_in_word = seen[w] == 0;
    const int64 position = morae_before[w] + seen[w]++;
    // Has a meaning only when the phrase has a nucleus; otherwise `nucleus` is just its initial 0.
    const int64 d = position - phrase.nucleus;

    Syllable::JapaneseSyllableLinguisticFeatures features;
    features.set_number_of_preceding_morae_in_pitch_accent_phrase(
        Saturate(position));
    features.set_number_of_succeeding_morae_in_pitch_accent_phrase(
        Saturate(phrase.morae - 1 - position));
    if (phrase.has_nucleus) {
      if (d <= 0) {
        features.set_number_of_preceding_morae_to_pitch_accent_nuclear(
            Saturate(-d));
      }
      if (d >= 0) {
        features.set_number_of_succeeding_morae_to_pitch_accent_nuclear(
            Saturate(d));
      }
    }
    syllable.mutable_japanese_linguistic_features()->CopyFrom(features);

    // With accent type 3, a marked word of four morae becomes low, high, high, low: the first by
    // its start mark, the last because d is 1.
    const bool low = (first_in_word && word.pitch_accent_phrase_start() &&
                      word.pitch_accent() != 1) ||
                     (phrase.has_nucleus && d > 0);
    syllable.set_stress(low ? UNSTRESSED : PRIMARY);
  }
}

}  // namespace tts
}  // namespace zovoru
