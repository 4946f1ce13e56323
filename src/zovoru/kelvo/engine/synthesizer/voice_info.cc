/*
 * Writes and parses the line that names a voice file's type. ReadVoiceType wraps ReadHeader in two
 * seeks, so a caller can learn the type and then read the file from its start.
 */
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

#include <cstring>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

const char kVoiceFileIdentifier[] = "DUVEDURO-ZIVA";

void VoiceInfo::WriteHeader(tts::FileResource* file) const {
  const std::string line = kVoiceFileIdentifier + std::to_string(type_);
  file->Printf("%s\r\n", line.c_str());
}

int VoiceInfo::ReadHeader(tts::FileResource* file) {
  // Reset first, so that a failed read does not leave the previous type behind.
  type_ = VOICE_TYPE_UNKNOWN;
  const std::string line = ReadLine(file);
  const size_t id_length = std::strlen(kVoiceFileIdentifier);
  // The length must be exactly 13 + 1 characters, so a missing or a second digit is refused. A
  // right-sized line whose last character is not '0' to '3' passes here and yields the unknown
  // type without a log entry.
  if (line.size() == id_length + 1 &&
      line.compare(0, id_length, kVoiceFileIdentifier) == 0) {
    type_ = VoiceTypeFromDigit(line.back());
    return type_;
  }
  // An empty line with more data after it still counts as a bad header.
  if (line.empty() && file->Eof()) return type_;
  KELVO_LOG_ERROR("Invalid voice header \"%s\" in file \"%s\"", line.c_str(),
                  file->path().c_str());
  return type_;
}

int ReadVoiceType(tts::FileResource* file) {
  file->Seek(0, 0);
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  const int type = info.ReadHeader(file);
  file->Seek(0, 0);
  return type;
}

std::string VoiceTypeName(int type) {
  switch (type) {
    case VoiceInfo::VOICE_TYPE_ASCII:
      return "ASCII";
    case VoiceInfo::VOICE_TYPE_MEMORY_MAPPED:
      return "Memory mapped";
    case VoiceInfo::VOICE_TYPE_HMM:
      return "HMM";
    case VoiceInfo::VOICE_TYPE_COMPRESSED_HMM:
      return "Compressed HMM";
    default:
      return "Unknown";
  }
}

int VoiceTypeFromDigit(char digit) {
  if (digit >= '0' && digit <= '3') return digit - '0';
  return VoiceInfo::VOICE_TYPE_UNKNOWN;
}

}  // namespace kelvo
}  // namespace zovoru
