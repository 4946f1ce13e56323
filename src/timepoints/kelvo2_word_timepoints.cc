/*
 * Walks the utterance's links from each word down through syllables and phonemes to a phoneme's
 * first specification, and pairs that specification's end time with the end index of the word's
 * token. The links are indices into flat lists of one message, so each is clipped or checked
 * before it fetches an element. A bad token or specification link ends the walk with false, while
 * syllable and phoneme ranges are merely cut short.
 */
#include "timepoints/kelvo2_word_timepoints.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool CollectWordTimepoints(const zovoru::kelvo::UtteranceP& utterance,
                           std::vector<float>* times,
                           std::vector<int32>* positions) {
  const int64 num_syllables = utterance.syllables_size();
  const int64 num_phonemes = utterance.phonemes_size();
  const int64 num_specifications = utterance.specifications_size();
  for (const zovoru::kelvo::Word& word : utterance.words()) {
    if (!word.has_parent() ||
        int64{word.parent()} >= int64{utterance.tokens_size()}) {
      LOG(ERROR) << "Inconsistent utterance links: word's token index "
                 << (word.has_parent() ? int64{word.parent()} : int64{-1})
                 << " outside 0.." << utterance.tokens_size() - 1;
      return false;
    }
    const zovoru::kelvo::Token& token = utterance.tokens(word.parent());
    // A first syllable index that is negative as a signed value contributes
    // nothing.
    for (int64 s = static_cast<int32>(word.first_daughter());
         s >= 0 && s < num_syllables && s <= int64{word.last_daughter()}; ++s) {
      const zovoru::kelvo::Syllable& syllable = utterance.syllables(s);
      for (int64 p = syllable.first_daughter();
           p <= int64{syllable.last_daughter()} && p < num_phonemes; ++p) {
        const zovoru::kelvo::Phoneme& phoneme = utterance.phonemes(p);
        // Tested before the index is read, because an unset field reads as its default value and
        // not as absent.
        if (!phoneme.has_first_daughter()) continue;
        if (int64{phoneme.first_daughter()} >= num_specifications) {
          LOG(ERROR) << "Inconsistent utterance links: phoneme " << p
                     << "'s specification index " << phoneme.first_daughter()
                     << " outside 0.." << num_specifications - 1;
          return false;
        }
        const zovoru::kelvo::Specification& specification =
            utterance.specifications(phoneme.first_daughter());
        if (!specification.has_end()) continue;
        // Both pushes come after the last skip, so entry i of one vector belongs to entry i of the
        // other.
        positions->push_back(static_cast<int32>(token.end_index()));
        times->push_back(specification.end());
      }
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
