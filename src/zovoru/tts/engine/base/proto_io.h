// Human-readable text of the engine's messages: any message in the protobuf
// text format with UTF-8 text left readable, and two compact renderings of a
// script line (its source text, properties and the utterances built from
// it) for dumps and reviews.
#ifndef ZOVORU_TTS_ENGINE_BASE_PROTO_IO_H_
#define ZOVORU_TTS_ENGINE_BASE_PROTO_IO_H_

#include <google/protobuf/message.h>

#include <string>

#include "zovoru/tts/engine/utterance/script_line.pb.h"

namespace zovoru {
namespace tts {

// The message in the protobuf text format. Multi-byte UTF-8 sequences are
// printed as they are; only quotes, backslashes and control bytes are
// escaped. In single-line mode every field is followed by a space, the last
// one included.
std::string PrintProtoToString(const google::protobuf::Message& message,
                               bool single_line,
                               bool short_repeated_primitives);

// The script line as an indented block, one line per say element, token and
// word, each element on one line in the text format. Tokens keep only their
// name and type, words only their parent link, id, a forced variant, a
// defined prominence and the short-pause status.
std::string ScriptLineToText(const ScriptLine& line);

// Two comment lines:
//   # Tokens: "<token texts>"
//   # Words: "<word ids>"
// Token texts are joined with spaces, punctuation attached to the text
// before it, backslashes and double quotes escaped with a backslash; a word
// is its id, followed by "|" and its variant when the variant is forced.
std::string ScriptLineTokenSummary(const ScriptLine& line);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_BASE_PROTO_IO_H_
