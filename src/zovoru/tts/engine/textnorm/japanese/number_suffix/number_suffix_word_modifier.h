// Rewrites the readings of every number token directly followed by a
// counter token (by their part-of-speech features) through the
// counter-suffix verbalizer, writing the new readings into the ids of the
// number's last word and the counter's first word ("reading_accent", the
// accent types kept).
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_NUMBER_SUFFIX_WORD_MODIFIER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_NUMBER_SUFFIX_WORD_MODIFIER_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class NumberSuffixWordModifier {
 public:
  NumberSuffixWordModifier() = default;

  // Takes the verbalizer (owned), dropping one held before. True.
  bool Init(japanese::SuffixWordVerbalizerInterface* verbalizer);

  // Always true. Pairs whose word links are missing or name no word are
  // skipped, and so is everything without a verbalizer.
  bool Modify(Utterance* utterance) const;

  static bool IsNumberToken(const std::string& name,
                            const std::string& features);
  // ParseWordId, the accent 0 when the id does not parse.
  static void ParseWordIdOrZero(const std::string& word_id,
                                std::string* reading, int* accent);

 private:
  std::unique_ptr<japanese::SuffixWordVerbalizerInterface> verbalizer_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_NUMBER_SUFFIX_WORD_MODIFIER_H_
