// Reading a message file whose format is not known in advance: binary first,
// text second.
//
//   if (!zovoru::tts::ReadProtoFromFile(file, &config)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_

#include <google/protobuf/message.h>

#include <cstdint>
#include <string>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

// What a message parsed from a file of N bytes may hold in memory:
// kParsedBytesAllowance + N * kParsedBytesPerFileByte bytes. The shipped
// files hold under 8 times their bytes; a file of many empty strings or
// empty messages would hold 30 to 100 times.
constexpr int64_t kParsedBytesPerFileByte = 16;
constexpr int64_t kParsedBytesAllowance = int64_t{1} << 20;

// Reads the whole of the open `file` and parses it into `message`, first as
// the binary wire format (all required fields must be present), then, when
// that fails, as the text format. False after an ERROR record when the file
// cannot be read ("Failed to read contents of file!"), when neither format
// fits ("Failed parsing proto - not binary or text!", preceded by a record
// of the text parser's errors), or when the message would hold more than
// the bound above ("The message file ... is refused: ..."; binary files are
// measured before they are parsed, text files after). The file is neither
// closed nor deleted.
bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message);

// What parsing the binary `bytes` into a message of the type of `message`
// would allocate, measured from the wire without parsing: object sizes,
// string bytes and repeated-field slots. -1 when the bytes are not a
// well-formed message of the type; a value above `limit` (which the walk
// stops at) when it passes it.
int64_t EstimateParsedBytes(const google::protobuf::Message& message,
                            const std::string& bytes, int64_t limit);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_
