#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"

#include <cstdio>
#include <string>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr int kNumKinds = 4;

AbstractVoiceFactory::VoiceCreator* Creators() {
  static AbstractVoiceFactory::VoiceCreator creators[kNumKinds] = {};
  return creators;
}

}  // namespace

AbstractVoiceFactory::VoiceCreator AbstractVoiceFactory::RegisterVoiceCreator(
    int compression_kind, VoiceCreator creator) {
  if (compression_kind < 0 || compression_kind >= kNumKinds) return nullptr;
  VoiceCreator previous = Creators()[compression_kind];
  Creators()[compression_kind] = creator;
  return previous;
}

HmmVoice* AbstractVoiceFactory::NewVoice(int compression_kind) {
  const int kind =
      compression_kind >= 1 && compression_kind <= 3 ? compression_kind : 0;
  const VoiceCreator creator = Creators()[kind];
  if (creator == nullptr) {
    KELVO_LOG(LogError, "No HMM voice of compression type %d (%s) available",
              kind, CompressionTypeName(kind).c_str());
    return nullptr;
  }
  return creator();
}

bool PeekVoiceCompressionKind(tts::FileResource* file, int* kind) {
  const int64 start = file->Tell();
  if (ReadLine(file) != OpeningTag(kSectionVoice)) {
    KELVO_LOG(LogError, "Invalid opening tag in HMM voice");
    return false;
  }
  *kind = 0;
  if (ReadToken(file) == OpeningTag(kSectionCompression)) {
    const int32 value = StringToInt(ReadLine(file));
    if (static_cast<uint32>(value) > 3) {
      KELVO_LOG(LogError, "Invalid compression type: %d", value);
      return false;
    }
    *kind = value;
    if (ReadToken(file) != ClosingTag(kSectionCompression)) {
      // Named by the section, as every section reader names a missing
      // closing tag.
      KELVO_LOG(LogError, "Closing tag \"%s\" not found", kSectionCompression);
      return false;
    }
  }
  if (!file->Seek(SEEK_SET, start)) {
    KELVO_LOG(LogError, "Cannot return to the start of the HMM voice");
    return false;
  }
  return true;
}

HmmVoice* AbstractVoiceFactory::CreateVoice(tts::FileResource* file) {
  int kind = 0;
  if (!PeekVoiceCompressionKind(file, &kind)) return nullptr;
  return NewVoice(kind);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
