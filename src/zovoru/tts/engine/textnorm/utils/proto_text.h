// Single-line text of a message, as the normalization grammars and the
// diagnostics see it.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTO_TEXT_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTO_TEXT_H_

#include <google/protobuf/message.h>

#include <string>

namespace zovoru {
namespace tts {

// The message in the protobuf text format on one line (fields separated by
// single blanks, valid UTF-8 printed as it is), without the blank that the
// printer leaves after the last field. An empty message gives "".
std::string SingleLineText(const google::protobuf::Message& message);

// A float as "%.*g" with 6 significant digits, or with 8 when the 6-digit
// text does not read back as the same float.
std::string FloatToText(float value);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTO_TEXT_H_
