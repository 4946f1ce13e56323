// Reading a message file whose format is not known in advance: binary first,
// text second.
//
//   if (!zovoru::tts::ReadProtoFromFile(file, &config)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_

#include <google/protobuf/message.h>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

// Reads the whole of the open `file` and parses it into `message`, first as
// the binary wire format (all required fields must be present), then, when
// that fails, as the text format. False after an ERROR record when the file
// cannot be read ("Failed to read contents of file!") or when neither format
// fits ("Failed parsing proto - not binary or text!", preceded by a record
// of the text parser's errors). The file is neither closed nor deleted.
bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_READ_PROTO_FROM_FILE_H_
