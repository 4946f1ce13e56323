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

// Reads the whole of the open `file` and parses it into `message`, first as
// the binary wire format (all required fields must be present), then, when
// that fails, as the text format. False after an ERROR record when the file
// cannot be read ("Failed to read contents of file!"), when neither format
// fits ("Failed parsing proto - not binary or text!", preceded by a record
// of the text parser's errors), when it nests messages past the parsers'
// depth limit of 100, in either form (one record naming the file: "The
// message file "PATH" is refused: it nests messages more than 100 levels
// deep"), or when the read and the parse would hold
// more than the load bound of the file's bytes
// (zovoru/portable/compat/base/load_memory_meter.h: the allocations are
// counted as they are made; a binary file whose forecast from the wire
// passes the bound is refused before it is parsed), with one record naming
// the file and the bound. A refused message is left empty, its memory
// freed. Fields that the message's schema does not know are dropped from a
// message read. The file is neither closed nor deleted.
bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message);

// A forecast of what parsing the binary `bytes` into a message of the type
// of `message` allocates, taken from the wire without parsing: object
// sizes, string bytes and repeated-field slots of the fields it knows. Less
// than the parse takes for shapes it does not foresee (unknown fields kept
// as strings, extensions, what is built after the parse): the load bound's
// count is the bound. -1 when the bytes are not a well-formed message of the
// type; a value above `limit` (which the walk stops at) when it passes it.
int64_t EstimateParsedBytes(const google::protobuf::Message& message,
                            const std::string& bytes, int64_t limit);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_
