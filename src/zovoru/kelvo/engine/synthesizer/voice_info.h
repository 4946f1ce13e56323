// The header line that starts every Kelvo voice file: the identifier, the
// voice type as one digit, CR LF.
#ifndef ZOVORU_KELVO_ENGINE_SYNTHESIZER_VOICE_INFO_H_
#define ZOVORU_KELVO_ENGINE_SYNTHESIZER_VOICE_INFO_H_

#include <string>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

extern const char kVoiceFileIdentifier[];  // "DUVEDURO-ZIVA"

class VoiceInfo {
 public:
  enum Type {
    VOICE_TYPE_ASCII = 0,
    VOICE_TYPE_MEMORY_MAPPED = 1,
    VOICE_TYPE_HMM = 2,
    VOICE_TYPE_COMPRESSED_HMM = 3,
    VOICE_TYPE_UNKNOWN = 4,
  };

  explicit VoiceInfo(int type) : type_(type) {}

  // Writes the identifier, the type in decimal and CR LF.
  void WriteHeader(tts::FileResource* file) const;
  // Reads one line; the type of a valid header, else VOICE_TYPE_UNKNOWN
  // (logged unless the file simply ended). The line is consumed either way.
  int ReadHeader(tts::FileResource* file);

  int type() const { return type_; }

 private:
  int type_;
};

// The type of the file's header; the file is left at its start.
int ReadVoiceType(tts::FileResource* file);
// "ASCII", "Memory mapped", "HMM", "Compressed HMM"; "Unknown" otherwise.
std::string VoiceTypeName(int type);
// '0' to '3' give types 0 to 3, anything else VOICE_TYPE_UNKNOWN.
int VoiceTypeFromDigit(char digit);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_SYNTHESIZER_VOICE_INFO_H_
