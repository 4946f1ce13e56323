// Reading message files that may be in the binary or the text format. The
// reader itself lives with the pipeline framework's base streams, which the
// resource loaders share; this header is where the controller and its users
// find it.
//
//   vrella::PipelineDef def;
//   if (!zovoru::tts::ReadProtoFromFile(file, &def)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_PROTO_UTILS_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_PROTO_UTILS_H_

#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_PROTO_UTILS_H_
