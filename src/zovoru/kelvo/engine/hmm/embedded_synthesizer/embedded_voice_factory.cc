#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"

#include <cstdio>
#include <string>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"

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
    default:
      return new StandardEmbeddedVoice;
  }
}

HmmVoice* AbstractVoiceFactory::CreateVoice(tts::FileResource* file) {
  const int64 start = file->Tell();
  if (ReadLine(file) != OpeningTag(kSectionVoice)) {
    KELVO_LOG(LogError, "Invalid opening tag in HMM voice");
    return nullptr;
  }
  int kind = 0;
  if (ReadToken(file) == OpeningTag(kSectionCompression)) {
    const int32 value = StringToInt(ReadLine(file));
    if (static_cast<uint32>(value) > 3) {
      KELVO_LOG(LogError, "Invalid compression type: %d", value);
      return nullptr;
    }
    kind = value;
    if (ReadToken(file) != ClosingTag(kSectionCompression)) {
      KELVO_LOG(LogError, "Closing tag \"%s\" not found", kSectionCompression);
      return nullptr;
    }
  }
  if (!file->Seek(SEEK_SET, start)) {
    KELVO_LOG(LogError, "Cannot return to the start of the HMM voice");
    return nullptr;
  }
  return NewVoice(kind);
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
