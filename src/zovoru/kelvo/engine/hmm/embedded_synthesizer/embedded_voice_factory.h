// Makes an empty embedded HMM voice of the storage kind a voice file holds:
// peeks at the voice header tag and the optional compression section and
// returns a new voice of the matching kind (0 flexible, 1 16-bit and 2 8-bit
// quantized, 3 lossless binary), with the file back where it was.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_VOICE_FACTORY_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_VOICE_FACTORY_H_

#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

class AbstractVoiceFactory {
 public:
  // The file is positioned at the line of the voice's opening tag. A new
  // voice (owned by the caller, not loaded) with the file back at its entry
  // position, or null after an error.
  static HmmVoice* CreateVoice(tts::FileResource* file);
  // A new voice of the compression kind: 1, 2 and 3 their kinds, any other
  // value the standard kind.
  static HmmVoice* NewVoice(int compression_kind);
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_VOICE_FACTORY_H_
