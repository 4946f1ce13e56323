/*
 * Chooses the embedded voice class that matches the storage kind read from a voice file, and
 * returns it empty for the caller to load.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"

#include <cstdio>
#include <string>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

HmmVoice* AbstractVoiceFactory::NewVoice(int compression_kind) {
  switch (compression_kind) {
    case 1:
      return new Quantized16EmbeddedVoice;
    case 2:
      return new Quantized8EmbeddedVoice;
    case 3:
      return new BinaryEmbeddedVoice;
    // Kind 0 arrives here, as does any number outside 1 to 3 that is passed in directly.
    default:
      return new StandardEmbeddedVoice;
  }
}

HmmVoice* AbstractVoiceFactory::CreateVoice(tts::FileResource* file) {
  int kind = 0;
  // The header check runs before anything is allocated, so an error leaves no voice to release.
  if (!PeekVoiceCompressionKind(file, &kind)) return nullptr;
  return NewVoice(kind);
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
