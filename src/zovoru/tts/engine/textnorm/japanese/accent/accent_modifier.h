// Writes the accent of every word of a Japanese sentence in its context:
// the labeler gives each word between the two "sil" words a label "B-n" or
// "I-n"; the word id becomes "reading_n" and `pitch_accent_phrase_start`
// marks the B words, which begin an accent phrase.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_MODIFIER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_MODIFIER_H_

#include <vector>

#include "zovoru/tts/engine/textnorm/japanese/accent/crf_accent_labeler.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {
namespace japanese {

class AccentModifier {
 public:
  explicit AccentModifier(const AccentLabelerInterface* labeler = nullptr)
      : labeler_(labeler) {}

  // Not owned.
  void set_labeler(const AccentLabelerInterface* labeler) {
    labeler_ = labeler;
  }

  // False (ERROR record) when the words are not framed by "sil" words or a
  // label is malformed; true otherwise, also when the labeler gave no
  // usable labels or there is no labeler. Words whose token link names no
  // token get "*" for the token's text and features.
  bool Modify(Utterance* utterance) const;

  static AccentLabelerInput MakeInput(const LinguisticStructure& structure,
                                      int word_index);

 private:
  const AccentLabelerInterface* labeler_;  // not owned
};

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_ACCENT_ACCENT_MODIFIER_H_
