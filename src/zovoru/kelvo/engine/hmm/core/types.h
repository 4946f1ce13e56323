// The model streams, voice types and storage kinds of an HMM voice, with the
// names under which they appear in the voice file and in log messages.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_TYPES_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_TYPES_H_

#include <string>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Voice files hold little-endian IEEE-754 values that are read in place
// without byte swapping.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "HMM voice files are read on little-endian hosts only");

// The model streams of a voice.
enum ModelType : int32 {
  MODEL_TYPE_DUR = 0,
  MODEL_TYPE_MCP = 1,
  MODEL_TYPE_ME = 2,
  MODEL_TYPE_LF0 = 3,
  MODEL_TYPE_SUPRA_SEGMENTAL = 4,
};

// Voice types 0 to 11 as stored in the file; 12 is unknown.
typedef int32 VoiceType;
constexpr VoiceType kVoiceTypeUnknown = 12;

// Storage kinds of the voice file.
enum CompressionType : int32 {
  COMPRESSION_FLEXIBLE = 0,
  COMPRESSION_16BIT = 1,
  COMPRESSION_8BIT = 2,
  COMPRESSION_LOSSLESS_BINARY = 3,
};

// "0" ... "11" give 0 to 11; any other text gives kVoiceTypeUnknown.
VoiceType VoiceTypeFromName(const std::string& name);

// "dur", "mcp", "me", "lf0", "supra_segmental"; any other value logs
// "Unknown model type" and gives "UNKNOWN!".
std::string ModelTypeName(const ModelType& type);

// 1 to 3 give their names; every other value gives "flexible".
std::string CompressionTypeName(int32 type);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_TYPES_H_
