// Mandarin third-tone sandhi: a low dipping (third) tone followed by another
// third tone becomes a mid rising (second) tone. Tones travel in the
// syllables' `stress` field. Word-inner syllables are handled first, then
// every word's last syllable against the syllable after it.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_SANDHI_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_SANDHI_H_

#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class ChineseSandhi : public TextnormAlgorithm {
 public:
  ChineseSandhi() : TextnormAlgorithm("chinese_sandhi") {}

  // Changes tones in place. Words without both child links, or whose links
  // lie outside the syllables, are left out with one ERROR record each kind.
  // Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_SANDHI_H_
