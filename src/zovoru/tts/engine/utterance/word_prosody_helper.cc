/*
 * Reads and sets pauses and reads voice scales on the words of an utterance's linguistic
 * structure. Reads go through linguistic_, which both constructors set; writes go through
 * mutable_linguistic_, which stays null in the read-only form and so marks it.
 */
#include "zovoru/tts/engine/utterance/word_prosody_helper.h"

#include <limits>

#include "base/logging.h"

namespace zovoru {
namespace tts {

WordProsodyHelper::WordProsodyHelper(const Utterance& utterance,
                                     bool apply_duration_scale)
    : mutable_linguistic_(nullptr),
      linguistic_(&utterance.linguistic()),
      apply_duration_scale_(apply_duration_scale) {}

// linguistic_ is initialized from mutable_linguistic_, so the latter must stay declared first in
// the class.
WordProsodyHelper::WordProsodyHelper(Utterance* utterance,
                                     bool apply_duration_scale)
    : mutable_linguistic_(utterance->mutable_linguistic()),
      linguistic_(mutable_linguistic_),
      apply_duration_scale_(apply_duration_scale) {}

void WordProsodyHelper::SetBoundaryPauses(bool overwrite, float initial_pause,
                                          float final_pause) {
  // Written as a negated comparison so that NaN also counts as no pause. As this precedes the
  // read-only check, a call with nothing to set logs no error.
  if (!(initial_pause > 0) && !(final_pause > 0)) return;
  if (mutable_linguistic_ == nullptr) {
    LOG(ERROR) << "SetBoundaryPauses needs an editable utterance";
    return;
  }
  const int num_words = mutable_linguistic_->words_size();
  // Without words there is no boundary to give a pause to.
  if (num_words == 0) return;
  if (initial_pause > 0) {
    Word* first = mutable_linguistic_->mutable_words(0);
    if (overwrite || !first->has_pause_length()) {
      first->set_pause_length(initial_pause);
    }
  }
  if (final_pause > 0) {
    // In an utterance of one word this is the first word again. With pauses 0.2 and 0.4 and no
    // pause set before, it ends with 0.4 under overwrite, otherwise with 0.2.
    Word* last = mutable_linguistic_->mutable_words(num_words - 1);
    if (overwrite || !last->has_pause_length()) {
      last->set_pause_length(final_pause);
    }
  }
}

float WordProsodyHelper::GetF0Scale(int word_index) const {
  const Word& w = word(word_index);
  if (w.has_voice_mod() && w.voice_mod().has_f0_scale()) {
    return w.voice_mod().f0_scale();
  }
  return 1.0f;
}

float WordProsodyHelper::GetDurationScale(int word_index) const {
  const Word& w = word(word_index);
  if (w.has_voice_mod() && w.voice_mod().has_dur_scale()) {
    return w.voice_mod().dur_scale();
  }
  return 1.0f;
}

// Gives the stored pause unscaled, even when the helper applies duration scales.
bool WordProsodyHelper::GetPauseLength(int word_index, float* pause) const {
  *pause = std::numeric_limits<float>::quiet_NaN();
  const Word& w = word(word_index);
  if (!w.has_pause_length()) return false;
  *pause = w.pause_length();
  return true;
}

float WordProsodyHelper::GetPauseLength(int word_index,
                                        float default_pause) const {
  const Word& w = word(word_index);
  float pause = w.has_pause_length() ? w.pause_length() : default_pause;
  // The default is scaled too: a default of 0.2 with a duration scale of 1.5 gives 0.3.
  if (apply_duration_scale_) pause *= GetDurationScale(word_index);
  return pause;
}

}  // namespace tts
}  // namespace zovoru
