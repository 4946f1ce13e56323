// Word-level prosody of an utterance: the pause after a word, the pitch and
// duration scales of the word's voice modification, and the pauses at the
// two ends of the utterance.
//
//   WordProsodyHelper prosody(&utterance, /*apply_duration_scale=*/true);
//   prosody.SetBoundaryPauses(/*overwrite=*/false, 0.2f, 0.4f);
//   float pause = prosody.GetPauseLength(word_index, 0.0f);
//
// A view over the utterance's words that owns nothing; the utterance must
// outlive it. A word index outside the word list ends the process.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_WORD_PROSODY_HELPER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_WORD_PROSODY_HELPER_H_

#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class WordProsodyHelper {
 public:
  // Read-only: nothing is created; an utterance without a structure reads as
  // one without words.
  WordProsodyHelper(const Utterance& utterance, bool apply_duration_scale);
  // Editable: creates the utterance's structure when absent.
  WordProsodyHelper(Utterance* utterance, bool apply_duration_scale);

  // Gives the first word the initial pause and the last word the final one,
  // each only when it is above 0 and, without `overwrite`, only where the
  // word has no pause yet. Nothing happens on the read-only form (an ERROR
  // record) or on an utterance without words.
  void SetBoundaryPauses(bool overwrite, float initial_pause,
                         float final_pause);

  // The word's `voice_mod` scale, 1 when the word has none.
  float GetF0Scale(int word_index) const;
  float GetDurationScale(int word_index) const;

  // The word's pause: false (and NaN) when it has none.
  bool GetPauseLength(int word_index, float* pause) const;
  // The word's pause, or `default_pause`; times the word's duration scale
  // when the helper applies duration scales.
  float GetPauseLength(int word_index, float default_pause) const;

 private:
  const Word& word(int word_index) const {
    return linguistic_->words(word_index);
  }

  LinguisticStructure* mutable_linguistic_;
  const LinguisticStructure* linguistic_;
  bool apply_duration_scale_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_WORD_PROSODY_HELPER_H_
