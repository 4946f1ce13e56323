#include "timepoints/kelvo2_word_timepoints.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool CollectWordTimepoints(const zovoru::kelvo::UtteranceP& utterance,
                           std::vector<float>* times,
                           std::vector<int32>* positions) {
  const int64 num_syllables = utterance.syllables_size();
  const int64 num_phonemes = utterance.phonemes_size();
  for (const zovoru::kelvo::Word& word : utterance.words()) {
    CHECK_LT(word.parent(), static_cast<uint32>(utterance.tokens_size()))
        << "word's token index out of range";
    const zovoru::kelvo::Token& token = utterance.tokens(word.parent());
    // A first syllable index that is negative as a signed value contributes
    // nothing.
    for (int64 s = static_cast<int32>(word.first_daughter());
         s >= 0 && s < num_syllables && s <= int64{word.last_daughter()}; ++s) {
      const zovoru::kelvo::Syllable& syllable = utterance.syllables(s);
      for (int64 p = syllable.first_daughter();
           p <= int64{syllable.last_daughter()} && p < num_phonemes; ++p) {
        const zovoru::kelvo::Phoneme& phoneme = utterance.phonemes(p);
        if (!phoneme.has_first_daughter()) continue;
        CHECK_LT(phoneme.first_daughter(),
                 static_cast<uint32>(utterance.specifications_size()))
            << "phoneme's specification index out of range";
        const zovoru::kelvo::Specification& specification =
            utterance.specifications(phoneme.first_daughter());
        if (!specification.has_end()) continue;
        positions->push_back(static_cast<int32>(token.end_index()));
        times->push_back(specification.end());
      }
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
