/*
 * Converts between the numeric codes of a voice and their texts. Only the voice type is parsed
 * from text; model and compression types are turned into names. Values outside the known range
 * yield a fallback instead of a failure.
 */
#include "zovoru/kelvo/engine/hmm/core/types.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

VoiceType VoiceTypeFromName(const std::string& name) {
  for (int32 type = 0; type < kVoiceTypeUnknown; ++type) {
    // Comparing with the plain decimal form accepts one spelling per type, so "01" or " 1" is
    // unknown although it denotes a number in range.
    if (name == std::to_string(type)) return type;
  }
  return kVoiceTypeUnknown;
}

std::string ModelTypeName(const ModelType& type) {
  switch (static_cast<uint32>(type)) {
    case MODEL_TYPE_DUR:
      return "dur";
    case MODEL_TYPE_MCP:
      return "mcp";
    case MODEL_TYPE_ME:
      return "me";
    case MODEL_TYPE_LF0:
      return "lf0";
    case MODEL_TYPE_SUPRA_SEGMENTAL:
      return "supra_segmental";
    default:
      KELVO_LOG_ERROR("Unknown model type");
      return "UNKNOWN!";
  }
}

std::string CompressionTypeName(int32 type) {
  switch (type) {
    case COMPRESSION_16BIT:
      return "16bit compression";
    case COMPRESSION_8BIT:
      return "8bit compression";
    case COMPRESSION_LOSSLESS_BINARY:
      return "lossless binary";
    // Value 0 also arrives here, so an unrecognised value cannot be told from the flexible kind by
    // its name.
    default:
      return "flexible";
  }
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
