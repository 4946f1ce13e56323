// Makes an empty HMM voice of the storage kind a voice file holds: peeks at
// the voice header tag and the optional compression section and returns a
// new voice of the matching kind, with the file back where it was. The
// storage kinds register their constructors here (kind 0 flexible, 1 and 2
// quantized, 3 lossless binary).
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_ABSTRACT_VOICE_FACTORY_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_ABSTRACT_VOICE_FACTORY_H_

#include <string>

#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Reads the storage kind (0 to 3; 0 without a compression section) of the
// HMM voice that starts at the file's position and puts the file back there.
// False, with an error, for a damaged header or a kind out of range; for
// the latter `fault`, when not null, is set to the record that refuses the
// file, naming the field and its text as written.
bool PeekVoiceCompressionKind(tts::FileResource* file, int* kind,
                              std::string* fault = nullptr);

class AbstractVoiceFactory {
 public:
  typedef HmmVoice* (*VoiceCreator)();

  // The file is positioned where the HMM voice data begins. A new voice
  // (owned by the caller) with the file back at its entry position, or null
  // after an error.
  static HmmVoice* CreateVoice(tts::FileResource* file);
  // A new voice of the compression kind (kinds other than 1, 2, 3 give
  // kind 0); null, with an error, when no voice of that kind is registered.
  static HmmVoice* NewVoice(int compression_kind);
  // Registers (or, with null, removes) the constructor of a kind; returns
  // the constructor it replaces.
  static VoiceCreator RegisterVoiceCreator(int compression_kind,
                                           VoiceCreator creator);
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_ABSTRACT_VOICE_FACTORY_H_
